/*
 * Searches vouchers in a dialog. The constructor builds a heading, a criteria panel, a result list
 * and a status bar, then FormCreate seeds the date range, loads the account-name lookup and
 * focuses the voucher number box. The search button commits the typed dates, sends the criteria
 * through context_.service, fills the list from the reply and reports any vouchers left out. A
 * double click or Enter on a selected row accepts the dialog, and SelectedResult reads that row
 * back. Application-wide focus changes drive the status texts and the account code check, and the
 * destructor disconnects them.
 */
#include "ui/vouchers/Vouchersearchformf.hpp"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/accounts/AccountTree.hpp"
#include "ui/common/AmountFit.hpp"
#include "ui/vouchers/DatePicker.hpp"
#include "ui/vouchers/WireDates.hpp"
#include "ui/common/Theme.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

template <class Widget>
Widget* Named(Widget* widget, const char* name, int width = 0) {
    widget->setObjectName(QString::fromLatin1(name));
    if (width > 0) widget->setFixedWidth(width);
    return widget;
}

DatePicker* DateBox(QWidget* parent, const char* name) {
    auto* box = Named(new DatePicker(parent), name, 121);
    box->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setFixedSize(75, 25);
    // Enter is handled by keyPressEvent, which clicks only the focused button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TForm17::TForm17(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm17"));
    setWindowTitle(QStringLiteral("Voucher Search"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no margins or spacing, the panels sit edge to edge.
    layout->setSpacing(0);

    auto* headingPanel = Named(new QWidget(this), "Panel2");
    headingPanel->setFixedHeight(41);
    auto* headingRow = new QHBoxLayout(headingPanel);
    auto* heading = Named(new QLabel(QStringLiteral("Find Voucher"), headingPanel), "Label7");
    QFont font(QStringLiteral("Liberation Serif"), 14, QFont::Bold);
    font.setStyleHint(QFont::Serif);
    heading->setFont(font);
    theme::SetStyleSheet(heading, QStringLiteral("color: {heading};"));
    headingRow->addWidget(heading);
    layout->addWidget(headingPanel);

    auto* criteria = Named(new QWidget(this), "Panel1");
    criteria->setFixedHeight(97);
    BuildCriteria(criteria);
    layout->addWidget(criteria);

    ListView1 = Named(new QTreeWidget(this), "ListView1");
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("Voucher No"), QStringLiteral("Date"), QStringLiteral("Description"),
                                QStringLiteral("Amount")});
    // The amount column is at least 80 pixels wide, or wider where AmountWidth needs more.
    const int widths[] = {70, 80, 280, std::max(80, AmountWidth(ListView1))};
    for (int column = 0; column < 4; ++column) ListView1->setColumnWidth(column, widths[column]);
    // Only the amount header is right-aligned here; the result items are aligned as BitBtn1Click
    // adds them.
    ListView1->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter lets eventFilter close the dialog on an Enter release in the list.
    ListView1->installEventFilter(this);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TForm17::ListView1DblClick);
    // Stretch 1 gives the list all the spare height.
    layout->addWidget(ListView1, 1);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // As a permanent widget on the right, the left-out note is not hidden by the temporary status
    // messages. It stays hidden until a search reports vouchers left out.
    leftOut_ = Named(new QLabel(StatusBar1), "LeftOut");
    theme::SetStyleSheet(leftOut_, QStringLiteral("color: {attention};"));
    leftOut_->hide();
    StatusBar1->addPermanentWidget(leftOut_);
    layout->addWidget(StatusBar1);
    resize(615, 294);

    setTabOrder(vouchernofind, acccodefind);
    setTabOrder(acccodefind, datefromfind);
    setTabOrder(datefromfind, datetofind);
    setTabOrder(datetofind, amountfindcombo);
    setTabOrder(amountfindcombo, amountfind);
    setTabOrder(amountfind, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // accnamefind is read-only but still takes the focus, after the buttons and before the list.
    setTabOrder(BitBtn2, accnamefind);
    setTabOrder(accnamefind, ListView1);
    // Controls without an entry (the buttons, the account name) change no message, so the previous
    // text stays.
    statusTexts_ = {
        {vouchernofind, QStringLiteral("Enter voucher no to search")},
        {acccodefind, QStringLiteral("Enter account code to search.")},
        {datefromfind, QStringLiteral("Enter date from.")},
        {datetofind, QStringLiteral("Enter date to.")},
        {amountfindcombo, QStringLiteral("Enter amount comparison mark.")},
        {amountfind, QStringLiteral("Enter voucher amount to search.")},
        {ListView1, QStringLiteral("Press enter or double click on a row to select invoice.")},
    };
    connect(qApp, &QApplication::focusChanged, this, &TForm17::FocusChanged);
    TellDateRefusals(this, context_.dialogs);
    // FormCreate runs only after every control it touches exists.
    FormCreate();
}

// Focus moves while the window's widgets are torn down check no code and show no status.
TForm17::~TForm17() { disconnect(qApp, &QApplication::focusChanged, this, &TForm17::FocusChanged); }

void TForm17::BuildCriteria(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 2, 8, 2);
    grid->setVerticalSpacing(1);
    const auto label = [&](const QString& text, int row, int column, int span = 1) {
        // Every label spans one row; span sets how many grid columns it covers.
        grid->addWidget(new QLabel(text, panel), row, column, 1, span);
    };
    vouchernofind = Named(new QLineEdit(panel), "vouchernofind", 121);
    acccodefind = Named(new QLineEdit(panel), "acccodefind", 97);
    auto* SpeedButton2 = Named(new QToolButton(panel), "SpeedButton2");
    SpeedButton2->setText(QStringLiteral("..."));
    // A focusless button keeps the focus in acccodefind when clicked. Otherwise that focus move
    // would run acccodefindExit, which opens a second picker when the code is empty.
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm17::SpeedButton2Click);
    accnamefind = Named(new QLineEdit(panel), "accnamefind", 313);
    accnamefind->setReadOnly(true);
    theme::SetStyleSheet(accnamefind, QStringLiteral("QLineEdit { background: {cream}; }"));
    label(QStringLiteral("Voucher No"), 0, 0);
    label(QStringLiteral("Account Code"), 0, 1, 2);
    label(QStringLiteral("Account Name"), 0, 3, 3);
    grid->addWidget(vouchernofind, 1, 0);
    grid->addWidget(acccodefind, 1, 1);
    grid->addWidget(SpeedButton2, 1, 2);
    // Account name spans columns 3 to 6, the same columns as the amount fields and buttons below
    // it.
    grid->addWidget(accnamefind, 1, 3, 1, 4);

    datefromfind = DateBox(panel, "datefromfind");
    datetofind = DateBox(panel, "datetofind");
    amountfindcombo = Named(new QComboBox(panel), "amountfindcombo");
    amountfindcombo->addItems({QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("=")});
    // Index 2 is "=", so an exact amount match is the default comparison.
    amountfindcombo->setCurrentIndex(2);
    amountfind = Named(new QLineEdit(panel), "amountfind", 97);
    BitBtn1 = Button(panel, "BitBtn1", QStringLiteral("&Searrch"));
    BitBtn2 = Button(panel, "BitBtn2", QStringLiteral("E&xit"));
    connect(BitBtn1, &QPushButton::clicked, this, &TForm17::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm17::BitBtn2Click);
    label(QStringLiteral("Date From"), 2, 0);
    label(QStringLiteral("Date To"), 2, 1, 2);
    label(QStringLiteral("Amount"), 2, 3, 2);
    grid->addWidget(datefromfind, 3, 0);
    grid->addWidget(datetofind, 3, 1, 1, 2);
    grid->addWidget(amountfindcombo, 3, 3);
    grid->addWidget(amountfind, 3, 4);
    grid->addWidget(BitBtn1, 3, 5);
    grid->addWidget(BitBtn2, 3, 6);
    // Column 7 is empty and takes all spare width.
    grid->setColumnStretch(7, 1);
}

void TForm17::FormCreate() {
    // The default range runs from a fixed early date to today.
    datefromfind->setDate(QDate(1975, 8, 14));
    datetofind->setDate(QDate::currentDate());
    // The lookup is loaded once per dialog; acccodefindExit reads names from it.
    lookup_ = LoadAccountNameLookup(context_, this);
    vouchernofind->setFocus();
}

app::VoucherSearchCriteria TForm17::Criteria() const {
    // The fields follow the order of VoucherSearchCriteria. The dates go out through WireDate, and
    // the comparison is the combo's text.
    return {vouchernofind->text().toStdString(), acccodefind->text().toStdString(), WireDate(datefromfind->date()),
            WireDate(datetofind->date()),        amountfind->text().toStdString(), amountfindcombo->currentText().toStdString()};
}

void TForm17::BitBtn1Click() {
    // The list and the note are cleared first, so a refused date leaves an empty list and no stale
    // note.
    ListView1->clear();
    leftOut_->clear();
    leftOut_->hide();
    // The check short-circuits: when the from-date is refused, the to-date is not committed and no
    // search is sent.
    if (!datefromfind->CommitTyped() || !datetofind->CommitTyped()) return;
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "SearchVouchers",
                                                 app::BuildSearchRequest(context_.data, SearchKind_.toStdString(), Criteria()));
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestB(root);
        // An error verdict shows the failure and lists nothing; any other verdict goes on to read
        // the vouchers.
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            return;
        }
        for (const auto voucher : wire::ListItems(root, "Vouchers", "Voucher")) {
            const auto row = app::ReadSearchResult(voucher);
            auto* item = new QTreeWidgetItem(ListView1, {FromUtf8(row.voucherNo), FromUtf8(row.date),
                                                         FromUtf8(row.description), FromUtf8(row.amount)});
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        }
        ShowLeftOut(root);
    });
}

// A broad search brings the newest vouchers up to the service's limit and says how many it left
// out; the status bar keeps saying so until the next search.
void TForm17::ShowLeftOut(const pugi::xml_node& root) {
    bool isNumber = false;
    const qlonglong more =
        wire::ChildPresent(root, "more") ? QString::fromStdString(wire::ReadChildText(root, "more")).toLongLong(&isNumber) : 0;
    // A missing "more" child, a value that is not a number, zero or a negative count all leave the
    // note hidden.
    if (!isNumber || more <= 0) return;
    const QLocale numbers(QLocale::English);
    const qlonglong shown = ListView1->topLevelItemCount();
    leftOut_->setText(QStringLiteral("Showing the newest %1 of %2 vouchers: narrow the search.")
                          .arg(numbers.toString(shown), numbers.toString(shown + more)));
    leftOut_->show();
}

void TForm17::BitBtn2Click() { reject(); }

void TForm17::SpeedButton2Click() {
    // A cancelled pick leaves the code unchanged. The name box is filled only when the focus
    // leaves the code box.
    if (const auto choice = PickAccount(context_, this)) acccodefind->setText(choice->code);
}

void TForm17::ListView1DblClick() { CloseWhenSelected(); }

void TForm17::CloseWhenSelected() {
    // Without a selected row, nothing happens and the dialog stays open.
    if (SelectedResult()) accept();
}

// The result is rebuilt from the texts of the first selected row's four columns, in column order.
std::optional<app::VoucherSearchResult> TForm17::SelectedResult() const {
    const auto selected = ListView1->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTreeWidgetItem* row = selected.front();
    return app::VoucherSearchResult{row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString(),
                                    row->text(3).toStdString()};
}

void TForm17::acccodefindExit() {
    // An empty code opens the picker instead of a lookup.
    if (acccodefind->text().isEmpty()) {
        if (const auto choice = PickAccount(context_, this)) acccodefind->setText(choice->code);
        return;
    }
    const auto found = lookup_.find(acccodefind->text().toStdString());
    // An unknown code, or one with an empty name, leaves the name box as it was.
    if (found != lookup_.end() && !found->second.empty()) accnamefind->setText(FromUtf8(found->second));
}

// Focus moves inside this window show the status text of the control that receives it, and a
// move out of the account code box checks the code. The focus going to another window (the
// account picker, a message box) is no move.
void TForm17::FocusChanged(QWidget* old, QWidget* now) {
    // A focus change with no receiving widget, or into another window, shows nothing and does not
    // run the code check.
    if (!now || now->window() != this) return;
    if (old == acccodefind && now != acccodefind) acccodefindExit();
    // Walks up from the receiving widget to the dialog and shows the text of the first listed
    // control found. This way a child of a listed control also shows that control's text.
    for (const QWidget* control = now; control && control != this; control = control->parentWidget()) {
        if (const auto text = statusTexts_.constFind(control); text != statusTexts_.constEnd()) {
            StatusBar1->showMessage(*text);
            return;
        }
    }
}

bool TForm17::eventFilter(QObject* watched, QEvent* event) {
    // The dialog acts on the key release, not the press, and still passes the event on to QDialog.
    if (watched == ListView1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) CloseWhenSelected();
    }
    return QDialog::eventFilter(watched, event);
}

// Enter presses the focused button and nothing else.
void TForm17::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on anything but a push button is swallowed. QDialog never sees it, so no default
        // button is pressed.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace ui
