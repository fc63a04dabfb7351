// The controls of the voucher windows, top to bottom: tool bar, heading, date and description,
// the line grid, the totals, the save and cancel buttons, and an empty status bar.
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "ui/common/AmountFit.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/VoucherEditor.hpp"
#include "ui/common/Theme.hpp"

namespace ui {
namespace {

// Builds the QString from the view's pointer and its explicit length, so the view does not need a
// terminating null.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Makes the panel a child of the layout's parent widget and appends it to the vertical layout. A
// height of zero or less leaves the panel's height to the layout.
QWidget* Panel(QVBoxLayout* layout, const char* name, int height) {
    auto* panel = new QWidget(layout->parentWidget());
    panel->setObjectName(QString::fromLatin1(name));
    if (height > 0) panel->setFixedHeight(height);
    layout->addWidget(panel);
    return panel;
}

// Copies the label's inherited font and turns on bold only, so the family and size still follow
// the label's own font.
QLabel* BoldLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A read-only total: cream, flat, right-aligned, and passed over by the tab key.
QLineEdit* TotalBox(QWidget* parent, const char* name, int width) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    // NoFocus is what keeps the tab key from stopping here; a read-only box would still take the
    // focus without it.
    box->setFocusPolicy(Qt::NoFocus);
    // Uses whichever is wider, the nominal width or AmountWidth for this box. For example, a
    // nominal 73 gives way when AmountWidth reports more.
    box->setFixedWidth(std::max(width, AmountWidth(box)));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    theme::SetStyleSheet(box, QStringLiteral("QLineEdit { background: {cream}; border: 1px solid rgb(160, 160, 160); }"));
    return box;
}

QPushButton* BottomButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon) {
    auto* button = new QPushButton(icon, caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(115, 25);
    // Enter in a box or in the grid is then not taken by a default button.
    button->setAutoDefault(false);  // Enter in a box or the grid never presses a button
    return button;
}

}  // namespace

// The tool bar's save, cancel and delete buttons carry no action: saving and cancelling are the
// bottom buttons', which take the focus and so end an open cell edit first.
void VoucherEditor::BuildToolBar(QVBoxLayout* layout) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(22, 22));
    // A toolBarHeight of zero or less keeps the tool bar's own height.
    if (kind_.toolBarHeight > 0) bar->setFixedHeight(kind_.toolBarHeight);
    // Adds one action, with the hint as both its text and its tooltip. It returns the action so
    // the caller can connect it or disable it.
    const auto add = [bar](const char* name, const QIcon& icon, const QString& hint) {
        QAction* action = bar->addAction(icon, hint);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        return action;
    };
    // Of the buttons added here, only search (ToolButton1) and exit (ToolButton8) are connected to
    // slots.
    connect(add("ToolButton1", artwork::VoucherToolIcon(artwork::VoucherTool::Search), FromUtf8(kind_.searchHint)),
            &QAction::triggered, this, &VoucherEditor::ToolButton1Click);
    // addSeparator returns the separator's action, so separators get object names too.
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton3"));
    add("ToolButton4", artwork::AccountToolIcon(artwork::AccountTool::Save), FromUtf8(kind_.saveHint));
    add("ToolButton5", artwork::VoucherToolIcon(artwork::VoucherTool::Cancel), QStringLiteral("Cancel Changes"));
    // The delete-row action starts disabled, and nothing in this file enables it.
    add("ToolButton6", artwork::VoucherToolIcon(artwork::VoucherTool::DeleteRow), QStringLiteral("Delete Current Row"))
        ->setEnabled(false);
    bar->addSeparator()->setObjectName(QStringLiteral("ToolButton7"));
    connect(add("ToolButton8", artwork::ToolIcon(artwork::Tool::Exit), QStringLiteral("Exit")), &QAction::triggered, this,
            &VoucherEditor::ToolButton8Click);
    layout->addWidget(bar);
}

void VoucherEditor::BuildHeading(QVBoxLayout* layout) {
    // The heading panel has a fixed height of 41; the label sits in a horizontal row inside it.
    QWidget* panel = Panel(layout, "Panel1", 41);
    auto* row = new QHBoxLayout(panel);
    auto* heading = new QLabel(FromUtf8(kind_.heading), panel);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("Liberation Serif"), 14, QFont::Bold);
    // The serif style hint lets font matching fall back to some serif face where Liberation Serif
    // is not installed.
    font.setStyleHint(QFont::Serif);
    heading->setFont(font);
    theme::SetStyleSheet(heading, QStringLiteral("color: {heading};"));
    row->addWidget(heading);
    // The stretch after the label keeps the heading at the left edge.
    row->addStretch();
}

void VoucherEditor::BuildHeader(QVBoxLayout* layout) {
    // headerHeight comes from the voucher kind; zero or less leaves the panel's height free.
    QWidget* panel = Panel(layout, "Panel3", kind_.headerHeight);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(2);
    DateTimePicker1 = new DatePicker(panel);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    // The picker is at least 89 pixels wide. Where the font is wider, it takes the advance of the
    // sample text plus 30 pixels of room beyond the text.
    DateTimePicker1->setMinimumWidth(std::max(89, QFontMetrics(DateTimePicker1->font()).horizontalAdvance(QStringLiteral("88/88/88888")) + 30));
    description_txt = new QLineEdit(panel);
    description_txt->setObjectName(QStringLiteral("description_txt"));
    description_txt->setFixedWidth(401);
    auto* dateLabel = BoldLabel(panel, "Label3", QStringLiteral("Voucher Date"));
    auto* descriptionLabel = BoldLabel(panel, "Label4", QStringLiteral("Description"));
    dateLabel->setBuddy(DateTimePicker1);
    descriptionLabel->setBuddy(description_txt);
    // Row 0 holds the labels and row 1 the fields. The columns are the date (0), the description
    // (1) and the voucher number (2, placed by BuildVoucherNumber).
    grid->addWidget(dateLabel, 0, 0);
    grid->addWidget(descriptionLabel, 0, 1);
    grid->addWidget(DateTimePicker1, 1, 0);
    grid->addWidget(description_txt, 1, 1);
    BuildVoucherNumber(grid, panel);
    // Column 3 is empty and takes all spare width, so the three used columns stay packed at the
    // left.
    grid->setColumnStretch(3, 1);
}

// The number of a loaded voucher, beside its description; hidden while the voucher is new.
void VoucherEditor::BuildVoucherNumber(QGridLayout* grid, QWidget* panel) {
    voucherno_txt = new QLineEdit(panel);
    voucherno_txt->setObjectName(QStringLiteral("voucherno_txt"));
    voucherno_txt->setReadOnly(true);
    voucherno_txt->setFocusPolicy(Qt::NoFocus);
    // The box is sized to the sample number's advance in the box's font, plus 16 pixels of room.
    voucherno_txt->setFixedWidth(QFontMetrics(voucherno_txt->font()).horizontalAdvance(QStringLiteral("DV-8888888")) + 16);
    theme::SetStyleSheet(voucherno_txt, QStringLiteral("QLineEdit { background: {cream}; font-weight: bold; }"));
    auto* label = BoldLabel(panel, "LabelVoucherNo", QStringLiteral("Voucher No"));
    // The label is kept in a member as well as in the grid, beside voucher_txt.
    vouchernoLabel = label;
    grid->addWidget(label, 0, 2);
    grid->addWidget(voucherno_txt, 1, 2);
    // Runs only after both the box and its label are assigned, because it is called here to give
    // them their first state.
    ShowVoucherNumber();
}

void VoucherEditor::BuildTotals(QVBoxLayout* layout) {
    QWidget* panel = Panel(layout, "Panel4", 32);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 2, 8, 2);
    row->addStretch();
    row->addWidget(BoldLabel(panel, "Label5", FromUtf8(kind_.totalLabel)));
    // Journal vouchers get two totals, debit and credit, each with a nominal width of 73. Other
    // kinds get a single total with a nominal width of 121. Only the members of the chosen case
    // are assigned here.
    if (kind_.journal) {
        totaldebit = TotalBox(panel, "totaldebit", 73);
        totalcredit = TotalBox(panel, "totalcredit", 73);
        row->addWidget(totaldebit);
        row->addWidget(totalcredit);
    } else {
        total = TotalBox(panel, "total", 121);
        row->addWidget(total);
    }
}

void VoucherEditor::BuildButtons(QVBoxLayout* layout) {
    QWidget* panel = Panel(layout, "Panel5", 41);
    auto* row = new QHBoxLayout(panel);
    row->addStretch();
    // The & in each caption marks its Alt key: S for save and C for cancel.
    savebtn = BottomButton(panel, "savebtn", QStringLiteral("&Save Changes"),
                           artwork::AccountToolIcon(artwork::AccountTool::Save));
    cancelbtn = BottomButton(panel, "cancelbtn", QStringLiteral("&Cancel Changes"),
                             artwork::VoucherToolIcon(artwork::VoucherTool::Cancel));
    row->addWidget(savebtn);
    row->addWidget(cancelbtn);
    // A click moves the focus to the button, so an open cell edit ends before SaveVoucher or
    // CancelVoucher runs.
    connect(savebtn, &QPushButton::clicked, this, &VoucherEditor::SaveVoucher);
    connect(cancelbtn, &QPushButton::clicked, this, &VoucherEditor::CancelVoucher);
    // The status bar is added last, so it sits at the bottom of the window. No message is set on
    // it here, and its size grip is turned off.
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    layout->addWidget(status);
}

}  // namespace ui
