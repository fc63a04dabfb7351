/*
 * Builds the company options dialog with two tab pages: one of profile boxes and one of four
 * special account codes. The constructor fills them from the service's GetOptions reply, and Save
 * sends them back through ModifyOptions. Options() reads every box into an app::CompanyOptions.
 * LoadOptions keeps a copy of that result in loaded_, so HasUnsavedInput can compare against it
 * and reject can ask before anything typed is lost. The profile boxes are reached by index through
 * ProfileText and SetProfileText. The account boxes keep the same order in every array here: cash
 * in hand, cash in banks, receivable, payable.
 */
#include "ui/main/Optionsformf.hpp"
#include "ui/common/Theme.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/General.hpp"
#include "ui/common/UnsavedInput.hpp"
#include "wire/success.hpp"

namespace ui {
namespace {

// Passes the explicit byte count, so the whole std::string is converted, including any embedded
// zero bytes.
QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A bold label with its box below it, in the given grid cell pair.
template <class Box>
Box* AddLabelledBox(QGridLayout* grid, int row, int column, int span, const char* name, const QString& label) {
    // Both widgets belong to the grid's own page. The caption takes `row` and the box takes `row +
    // 1`, both spanning `span` columns. Each call therefore uses two grid rows, which is why the
    // profile rows advance by two.
    auto* page = grid->parentWidget();
    auto* caption = BoldLabel(label, page);
    auto* box = new Box(page);
    box->setObjectName(QString::fromLatin1(name));
    caption->setBuddy(box);
    grid->addWidget(caption, row, column, 1, span);
    grid->addWidget(box, row + 1, column, 1, span);
    return box;
}

}  // namespace

TForm4::TForm4(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm4"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    Images = new QTabWidget(this);
    Images->setObjectName(QStringLiteral("Images"));
    Images->addTab(BuildProfilePage(), QStringLiteral("Profile"));
    Images->addTab(BuildAccountsPage(), QStringLiteral("Accounts"));
    layout->addWidget(Images, 1);

    auto* band = new QHBoxLayout;
    band->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Save"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton* button : {BitBtn1, BitBtn2}) {
        button->setAutoDefault(false);  // Enter in a box must neither save nor cancel by surprise
        band->addWidget(button);
    }
    layout->addLayout(band);
    resize(339, 380);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm4::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm4::BitBtn2Click);
    // Runs last because it writes into the boxes that the two page builders created, then records
    // loaded_ from them.
    LoadOptions();
}

QWidget* TForm4::BuildProfilePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    CompanyName_txt = AddLabelledBox<QLineEdit>(grid, 0, 0, 2, "CompanyName_txt", QStringLiteral("Company Name"));
    Address_txt = AddLabelledBox<QPlainTextEdit>(grid, 2, 0, 2, "Address_txt", QStringLiteral("Address"));
    // Three text lines plus 12 pixels for frame and margins; with a line spacing of 16 the box is
    // 60 pixels high.
    Address_txt->setFixedHeight(Address_txt->fontMetrics().lineSpacing() * 3 + 12);
    // Tab moves on to the next box instead of typing a tab character into the address.
    Address_txt->setTabChangesFocus(true);
    Phone1_txt = AddLabelledBox<QLineEdit>(grid, 4, 0, 1, "Phone1_txt", QStringLiteral("Phone (office)"));
    Phone2_txt = AddLabelledBox<QLineEdit>(grid, 4, 1, 1, "Phone2_txt", QStringLiteral("Phone (Res)"));
    Phone3_txt = AddLabelledBox<QLineEdit>(grid, 6, 0, 1, "Phone3_txt", QStringLiteral("Phone (Mob)"));
    Fax_txt = AddLabelledBox<QLineEdit>(grid, 6, 1, 1, "Fax_txt", QStringLiteral("Fax"));
    Email_txt = AddLabelledBox<QLineEdit>(grid, 8, 0, 2, "Email_txt", QStringLiteral("E-mail"));
    Web_txt = AddLabelledBox<QLineEdit>(grid, 10, 0, 2, "Web_txt", QStringLiteral("Web"));
    // The last box occupies rows 10 and 11, so the stretch on row 12 gathers the spare height
    // below the form.
    grid->setRowStretch(12, 1);
    return page;
}

QWidget* TForm4::BuildAccountsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* grid = new QGridLayout(page);
    auto* note = BoldLabel(QStringLiteral("This configuration is required at the start of your accounting system "
                                          "please do not change them once you started the transactions."),
                           page);
    theme::SetStyleSheet(note, QStringLiteral("color: {attention};"));
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 3);
    // Each entry ties a member-pointer slot, its object names, its caption and its click handler
    // together, so the loop builds all four rows the same way.
    struct Row {
        QLineEdit** box;
        const char* name;
        const char* button;
        QString label;
        void (TForm4::*handler)();
    };
    const Row rows[] = {
        {&acccashhand, "acccashhand", "SpeedButton1", QStringLiteral("Cash in hand Account code"),
         &TForm4::SpeedButton1Click},
        {&acccashbank, "acccashbank", "SpeedButton2", QStringLiteral("Cash in banks account code"),
         &TForm4::SpeedButton2Click},
        {&accparties, "accparties", "SpeedButton3", QStringLiteral("Accounts Receivable code"),
         &TForm4::SpeedButton3Click},
        {&accpayable, "accpayable", "SpeedButton4", QStringLiteral("Accounts Payable code"),
         &TForm4::SpeedButton4Click},
    };
    // Starts at 1 because row 0 holds the note spanning three columns. After the four rows, line
    // is 5, and that row receives the stretch.
    int line = 1;
    for (const auto& row : rows) {
        auto* caption = new QLabel(row.label, page);
        *row.box = new QLineEdit(page);
        (*row.box)->setObjectName(QString::fromLatin1(row.name));
        caption->setBuddy(*row.box);
        auto* button = new QToolButton(page);
        button->setObjectName(QString::fromLatin1(row.button));
        button->setText(QStringLiteral("..."));
        connect(button, &QToolButton::clicked, this, row.handler);
        grid->addWidget(caption, line, 0);
        grid->addWidget(*row.box, line, 1);
        grid->addWidget(button, line, 2);
        ++line;
    }
    grid->setRowStretch(line, 1);
    return page;
}

// Index 1 has no line edit because it stands for the multi-line address box. Every other index
// maps to a line edit, so index must be 0 to 7.
QString TForm4::ProfileText(std::size_t index) const {
    const QLineEdit* boxes[] = {CompanyName_txt, nullptr, Phone1_txt, Phone2_txt, Phone3_txt, Fax_txt, Email_txt, Web_txt};
    return boxes[index] ? boxes[index]->text() : Address_txt->toPlainText();
}

// Uses the same slot order as ProfileText; the two arrays must be kept in step.
void TForm4::SetProfileText(std::size_t index, const QString& text) {
    QLineEdit* boxes[] = {CompanyName_txt, nullptr, Phone1_txt, Phone2_txt, Phone3_txt, Fax_txt, Email_txt, Web_txt};
    if (boxes[index]) {
        boxes[index]->setText(text);
    } else {
        Address_txt->setPlainText(text);
    }
}

app::CompanyOptions TForm4::Options() const {
    app::CompanyOptions options;
    // Loops to options.profile's size, which has to fit the eight slots that ProfileText knows.
    for (std::size_t i = 0; i < options.profile.size(); ++i) options.profile[i] = ProfileText(i).toStdString();
    const QLineEdit* accounts[] = {acccashhand, acccashbank, accparties, accpayable};
    for (std::size_t i = 0; i < options.accounts.size(); ++i) options.accounts[i] = accounts[i]->text().toStdString();
    return options;
}

std::string TForm4::BuildModifyOptionsRequest() const { return app::BuildModifyOptionsRequest(context_.data, Options()); }

void TForm4::LoadOptions() {
    // If the call fails or reports an error, the boxes keep whatever they held up to that point;
    // fields are filled only after the error check.
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "GetOptions",
                                                 app::BuildGetOptionsRequest(context_.data));
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestB(root);
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
            return;
        }
        const auto loaded = app::ReadLoadedOptions(root);
        for (std::size_t i = 0; i < loaded.profile.size(); ++i) {
            // Only fields present in the reply overwrite a box. Absent ones stay as built, which
            // is empty.
            if (loaded.profile[i]) SetProfileText(i, FromUtf8(*loaded.profile[i]));
        }
        QLineEdit* accounts[] = {acccashhand, acccashbank, accparties, accpayable};
        for (std::size_t i = 0; i < loaded.accounts.size(); ++i) {
            if (loaded.accounts[i]) accounts[i]->setText(FromUtf8(*loaded.accounts[i]));
        }
    });
    // Sits outside the guarded block, so it runs even after a failure or the early return.
    // Whatever the boxes then hold becomes the unchanged baseline.
    loaded_ = Options();
}

void TForm4::BitBtn2Click() {
    // A ShowError outcome keeps the dialog open with the message. Succeeded closes it through
    // accept, which does not go through reject and so asks nothing. Any other outcome leaves the
    // dialog open silently.
    Guarded(context_, this, [&] {
        const auto reply = context_.service.Call(this, Client::PerCall, "ModifyOptions", BuildModifyOptionsRequest());
        const auto verdict = wire::ApplyTestA(reply.document_element());
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, FromUtf8(verdict.error));
        } else if (verdict.outcome == wire::Outcome::Succeeded) {
            accept();
        }
    });
}

// Calls the base class directly, skipping the override below, so Cancel closes without the discard
// question.
void TForm4::BitBtn1Click() { QDialog::reject(); }

void TForm4::reject() {
    // Esc and the close box land here. The dialog closes only when MayDiscard agrees, given
    // whether the boxes differ from loaded_.
    if (MayDiscard(context_, this, HasUnsavedInput())) QDialog::reject();
}

void TForm4::PickInto(QLineEdit* box) {
    // The box changes only when the picker returns a choice; otherwise it keeps its text.
    if (auto choice = PickAccount(context_, this)) box->setText(choice->code);
}

void TForm4::SpeedButton1Click() { PickInto(acccashhand); }
void TForm4::SpeedButton2Click() { PickInto(acccashbank); }
void TForm4::SpeedButton3Click() { PickInto(accparties); }
void TForm4::SpeedButton4Click() { PickInto(accpayable); }

}  // namespace ui
