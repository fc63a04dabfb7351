/*
 * Builds the fixed-size main window: menus, a toolbar that reuses the menu handlers, and a content
 * area with a welcome band and three voucher shortcuts that follow the palette. The first time the
 * window becomes active with no login, it opens a non-modal login dialog. LoginSucceeded runs
 * inside that dialog's Login handler, marks the window as logged in and fetches the company
 * heading. Each gated command first checks the session's roles, then runs its window through
 * runModal. Logging out, or closing, ends the earlier session on the server it belonged to.
 */
#include "ui/main/Mainformf.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/General.hpp"
#include "ui/accounts/Accchartformf.hpp"
#include "ui/accounts/Openingbalancesformf.hpp"
#include "ui/admin/Backupformf.hpp"
#include "ui/admin/Restoreformf.hpp"
#include "ui/admin/Usersformf.hpp"
#include "ui/common/Artwork.hpp"
#include "ui/common/InstallLayout.hpp"
#include "ui/common/Theme.hpp"
#include "ui/main/Changepassf.hpp"
#include "ui/main/Loginformf.hpp"
#include "ui/main/Optionsformf.hpp"
#include "ui/main/Splashformf.hpp"
#include "ui/reports/ReportCommand.hpp"
#include "ui/vouchers/Cvformf.hpp"
#include "ui/vouchers/Dvformf.hpp"
#include "ui/vouchers/Jvformf.hpp"
#include "wire/success.hpp"

namespace ui {

using artwork::Tool;

TForm2::TForm2(AppContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("Quillmark Enterprise"));
    setWindowIcon(artwork::ApplicationIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    BuildMenus();
    BuildToolBar();
    setCentralWidget(BuildContent());
    theme::SetStyleSheet(this, QStringLiteral("TForm2 { background: {base}; }"));
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    // Adds the menu bar and the status bar to 391 pixels for the toolbar and content, so that area
    // keeps its size whatever the style's bar heights.
    setFixedSize(583, 391 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

void TForm2::BuildMenus() {
    // Each menu item gets an object name and is wired to its slot.
    auto add = [this](QMenu* menu, const char* name, const QString& text, void (TForm2::*handler)()) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* system = menuBar()->addMenu(QStringLiteral("&System"));
    add(system, "Options1", QStringLiteral("Options"), &TForm2::Options1Click);
    system->addSeparator();
    add(system, "UsersManagement1", QStringLiteral("Users Management"), &TForm2::UsersManagement1Click);
    system->addSeparator();
    add(system, "LogoutLogin1", QStringLiteral("Logout/Login"), &TForm2::LogoutLogin1Click);
    add(system, "ChangePassword1", QStringLiteral("Change Password"), &TForm2::ChangePassword1Click);
    system->addSeparator();
    add(system, "Backup1", QStringLiteral("Backup"), &TForm2::Backup1Click);
    add(system, "Restore1", QStringLiteral("Restore"), &TForm2::Restore1Click);
    system->addSeparator();
    add(system, "Exit1", QStringLiteral("Exit"), &TForm2::Exit1Click);

    QMenu* accounting = menuBar()->addMenu(QStringLiteral("&Accounting"));
    add(accounting, "ChartofAccounts1", QStringLiteral("Chart of Accounts"), &TForm2::ChartofAccounts1Click);
    accounting->addSeparator();
    add(accounting, "DebitVoucher1", QStringLiteral("Cash Payment (Debit Voucher)"), &TForm2::DebitVoucher1Click);
    add(accounting, "CreditVoucher1", QStringLiteral("Cash Receipt (Credit Voucher)"), &TForm2::CreditVoucher1Click);
    accounting->addSeparator();
    add(accounting, "JournalVoucher1", QStringLiteral("Non Cash Transaction (Journal Voucher)"),
        &TForm2::JournalVoucher1Click);
    accounting->addSeparator();
    add(accounting, "OpeningBalances1", QStringLiteral("Opening Balances"), &TForm2::OpeningBalances1Click);

    QMenu* reports = menuBar()->addMenu(QStringLiteral("&Reports"));
    add(reports, "VoucherBook1", QStringLiteral("Voucher Book"), &TForm2::VoucherBook1Click);
    reports->addSeparator();
    add(reports, "ChartofAccounts2", QStringLiteral("Chart of Accounts"), &TForm2::ChartofAccounts2Click);
    add(reports, "AccountLedger1", QStringLiteral("Account Ledger"), &TForm2::AccountLedger1Click);
    add(reports, "CashBook1", QStringLiteral("Cash Book"), &TForm2::CashBook1Click);
    add(reports, "rialBalance1", QStringLiteral("Trial Balance"), &TForm2::rialBalance1Click);
    add(reports, "BalanceSheet1", QStringLiteral("Balance Sheet"), &TForm2::BalanceSheet1Click);
    reports->addSeparator();
    add(reports, "AccountReceiveable1", QStringLiteral("Accounts Receiveable"), &TForm2::AccountReceiveable1Click);
    add(reports, "AccountsPayable1", QStringLiteral("Accounts Payable"), &TForm2::AccountsPayable1Click);
    reports->addSeparator();
    add(reports, "OpeningBalance1", QStringLiteral("Opening Balance"), &TForm2::OpeningBalance1Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, "Contents1", QStringLiteral("Contents"), &TForm2::Contents1Click);
    help->addSeparator();
    add(help, "SystemBasics1", QStringLiteral("System Basics"), &TForm2::SystemBasics1Click);
    add(help, "AccountingBasics1", QStringLiteral("Accounting Basics"), &TForm2::AccountingBasics1Click);
    help->addSeparator();
    add(help, "VantorisNet1", QStringLiteral("Check for updates"), &TForm2::VantorisNet1Click);
    add(help, "About1", QStringLiteral("About"), &TForm2::About1Click);
}

void TForm2::BuildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Numbered in the order of adding, with separators not counted, so the buttons are ToolButton1
    // to ToolButton9.
    int number = 0;
    auto add = [&](Tool tool, const QString& hint, void (TForm2::*handler)()) {
        QAction* action = bar->addAction(artwork::ToolIcon(tool), hint);
        action->setObjectName(QStringLiteral("ToolButton%1").arg(++number));
        action->setToolTip(hint);
        // A null handler leaves the button with no connection.
        if (handler) connect(action, &QAction::triggered, this, handler);
    };
    add(Tool::Options, QStringLiteral("Options"), &TForm2::Options1Click);
    add(Tool::Users, QStringLiteral("Users management"), &TForm2::UsersManagement1Click);
    add(Tool::Security, QStringLiteral("Security Settings"), nullptr);  // no command is bound to it
    bar->addSeparator();
    add(Tool::Chart, QStringLiteral("Chart of Account"), &TForm2::ChartofAccounts1Click);
    add(Tool::Debit, QStringLiteral("Debit Voucher"), &TForm2::DebitVoucher1Click);
    add(Tool::Credit, QStringLiteral("Credit Voucher"), &TForm2::CreditVoucher1Click);
    add(Tool::Journal, QStringLiteral("Journal Voucher"), &TForm2::JournalVoucher1Click);
    add(Tool::OpeningBalance, QStringLiteral("Opening Balance"), &TForm2::OpeningBalances1Click);
    bar->addSeparator();
    add(Tool::Exit, QStringLiteral("Exit"), &TForm2::Exit1Click);
}

QWidget* TForm2::BuildContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    // Selected by object name so the background does not cascade into child widgets.
    theme::SetStyleSheet(content, QStringLiteral("#Content { background: {base}; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* band = new QWidget(content);
    band->setObjectName(QStringLiteral("Panel1"));
    band->setFixedHeight(52);
    // One sheet sets the band colour and the white label text, and it is refilled with {band} on
    // each palette change.
    theme::SetStyleSheet(band, QStringLiteral("#Panel1 { background: {band}; } QLabel { color: white; }"));
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(12, 6, 12, 6);
    bandLayout->setSpacing(0);
    auto* welcome = new QLabel(QStringLiteral("Welcome to Quillmark (Client)"), band);
    QFont welcomeFont = welcome->font();
    welcomeFont.setBold(true);
    welcomeFont.setPointSize(welcomeFont.pointSize() + 3);
    welcome->setFont(welcomeFont);
    bandLayout->addWidget(welcome);
    bandLayout->addWidget(new QLabel(QStringLiteral("Double Entry Accounting Database System"), band));
    layout->addWidget(band);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 12, 8, 8);
    auto* shortcuts = new QGridLayout;
    shortcuts->setVerticalSpacing(2);
    shortcuts->setHorizontalSpacing(10);
    struct Shortcut {
        Tool tool;
        QString title;
        QString link;
        const char* name;
        void (TForm2::*handler)();
    };
    // Each shortcut takes three grid rows: a picture spanning the title and link rows, then a
    // spacer row at least 18 pixels high.
    const Shortcut items[] = {
        {Tool::Debit, QStringLiteral("Cash Payment"), QStringLiteral("Create New Debit Voucher"), "Label3",
         &TForm2::DebitVoucher1Click},
        {Tool::Credit, QStringLiteral("Cash Receipt"), QStringLiteral("Create New Credit Voucher"), "Label5",
         &TForm2::CreditVoucher1Click},
        {Tool::Journal, QStringLiteral("Non Cash Transaction"), QStringLiteral("Create New Journal Voucher"), "Label7",
         &TForm2::JournalVoucher1Click},
    };
    int row = 0;
    for (const auto& item : items) {
        auto* picture = new QLabel(content);
        // The picture is fetched again for its tool on each palette change.
        theme::FollowPalette(picture,
                             [picture, tool = item.tool] { picture->setPixmap(artwork::ShortcutPicture(tool)); });
        shortcuts->addWidget(picture, row, 0, 2, 1, Qt::AlignTop);
        auto* title = new QLabel(item.title, content);
        theme::SetStyleSheet(title, QStringLiteral("color: {muted}; font-weight: bold;"));
        shortcuts->addWidget(title, row, 1);
        auto* link = new QLabel(content);
        // The link colour is written into the rich text itself, so the text is rebuilt with the
        // current Muted shade instead of being set by a style sheet.
        theme::FollowPalette(link, [link, text = item.link] {
            link->setText(QStringLiteral("<a href=\"#\" style=\"color:%1;\">%2</a>")
                              .arg(theme::Colour(theme::Tint::Muted).name(), text));
        });
        link->setObjectName(QString::fromLatin1(item.name));
        link->setCursor(Qt::PointingHandCursor);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Activating the link runs the shortcut's command; the href is ignored.
        connect(link, &QLabel::linkActivated, this, item.handler);
        shortcuts->addWidget(link, row + 1, 1);
        shortcuts->setRowMinimumHeight(row + 2, 18);
        row += 3;
    }
    // After the loop, row is 9, and the stretch below the last shortcut keeps the shortcuts at the
    // top.
    shortcuts->setRowStretch(row, 1);
    // Column 2 is empty and takes the spare width, keeping the titles and links on the left.
    shortcuts->setColumnStretch(2, 1);
    body->addLayout(shortcuts, 1);
    auto* decoration = new QLabel(content);
    decoration->setObjectName(QStringLiteral("Image4"));
    theme::FollowPalette(decoration, [decoration] { decoration->setPixmap(artwork::DecorationPicture(270, 250)); });
    body->addWidget(decoration, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(body, 1);
    return content;
}

void TForm2::ShowSplash() {
    TForm24 splash;
    // Starts the splash's timer, then blocks in its modal loop until it closes.
    splash.StartTimer();
    splash.exec();
}

void TForm2::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Reacts only when the window gains activation.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // The automatic login is offered once in the window's lifetime, and not at all after a login.
    if (LoggedIn_ || loginOpenedByActivation_) return;
    loginOpenedByActivation_ = true;
    auto* login = new TForm3(context_, this);
    // A direct connection makes LoginSucceeded run inside the dialog's Login click, before the
    // dialog saves its settings and closes.
    connect(login, &TForm3::LoginSucceeded, this, &TForm2::LoginSucceeded, Qt::DirectConnection);
    autoLogin_ = login;
    login->show();  // not modal: the main window stays usable
}

void TForm2::LoginSucceeded() {
    LoggedIn_ = true;
    LoadCompanyHeader();
}

void TForm2::LoadCompanyHeader() {
    try {
        // Uses the per-call client profile and the session data just stored.
        const auto reply = context_.service.Call(this, Client::PerCall, "GetOptions", app::BuildGetOptionsRequest(context_.data));
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestB(root);
        // An error verdict is shown and the stored heading is left as it was.
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, QString::fromStdString(verdict.error));
            return;
        }
        app::StoreCompanyHeader(context_.data, root);
    } catch (const std::exception&) {
        // The heading is a convenience: the reports print what the session already holds.
    }
}

bool TForm2::OfferLogin(QWidget* window) {
    bool succeeded = false;
    // The parent is the waiting window when one is given, so the login appears over it.
    auto* login = new TForm3(context_, window ? window : this);
    // Switched off because this function deletes the dialog after runModal returns; deletion on
    // close as well would free it twice.
    login->setAttribute(Qt::WA_DeleteOnClose, false);
    // The lambda holds the local succeeded by reference, which is valid only because the dialog is
    // deleted before this function returns.
    connect(login, &TForm3::LoginSucceeded, this, [&] {
        succeeded = true;
        LoginSucceeded();
    }, Qt::DirectConnection);
    context_.runModal(*login);
    delete login;
    return succeeded;
}

bool TForm2::Gate(const char* role) { return GateAny({role}); }

// True at the first role the session holds. With none, a single Access Denied message is shown; an
// empty list always denies.
bool TForm2::GateAny(std::initializer_list<const char*> roles) {
    for (const char* role : roles) {
        if (context_.data.HasRole(role)) return true;
    }
    context_.dialogs.ShowMessage(this, QStringLiteral("Access Denied."), QStringLiteral("Warning"),
                                 MessageIcon::Information);
    return false;
}

void TForm2::NotAvailable(const QString& feature) {
    // Names the feature in an information message.
    context_.dialogs.ShowMessage(this, QStringLiteral("%1 is not available in this version of Quillmark.").arg(feature),
                                 QStringLiteral("Information"), MessageIcon::Information);
}

void TForm2::Options1Click() {
    if (!Gate("MANAGE_OPTIONS")) return;
    {
        // The braces destroy the options window before the heading is reloaded.
        TForm4 window(context_, this);
        context_.runModal(window);
    }
    LoadCompanyHeader();  // saved or cancelled, the heading is fetched afresh
}

void TForm2::UsersManagement1Click() {
    if (!Gate("MANAGE_USERS")) return;
    TForm7 window(context_, this);
    context_.runModal(window);
}

void TForm2::LogoutLogin1Click() {
    // The old session, host and port are captured before the login dialog can replace them, so the
    // right server is told to end that session.
    const std::string previous = context_.data.SessionId();
    const std::string previousHost = context_.data.Host();
    const std::string previousPort = context_.data.Port();
    auto* login = new TForm3(context_, this);
    login->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(login, &TForm3::LoginSucceeded, this, &TForm2::LoginSucceeded, Qt::DirectConnection);
    context_.runModal(*login);
    delete login;
    LoggedIn_ = true;
    // Only a changed session id is ended; if the dialog was cancelled, the id is the same and
    // nothing is sent.
    if (context_.data.SessionId() != previous) EndSession(previousHost, previousPort, previous);
}

void TForm2::EndSession(const std::string& host, const std::string& port, const std::string& sessionId) {
    // With no session there is nothing to end, and no call is made.
    if (sessionId.empty()) return;
    try {
        // The reply is discarded; only a thrown failure is caught.
        context_.service.CallServer(this, host, port, "Logout", app::BuildLogoutRequest(sessionId));
    } catch (const std::exception&) {
        // The session ends by itself when it has been idle long enough.
    }
}

void TForm2::closeEvent(QCloseEvent* event) {
    // The session is ended and cleared before the window closes, so nothing later reuses its id.
    EndSession(context_.data.Host(), context_.data.Port(), context_.data.SessionId());
    context_.data.SetSessionId({});
    QMainWindow::closeEvent(event);
}

void TForm2::ChangePassword1Click() {
    TForm9 window(context_, this);
    context_.runModal(window);
}

void TForm2::Backup1Click() {
    if (!Gate("BACKUP_DATABASE")) return;
    TForm10 window(context_, this);
    context_.runModal(window);
}

void TForm2::Restore1Click() {
    if (!Gate("RESTORE_DATABASE")) return;
    TForm11 window(context_, this);
    context_.runModal(window);
}

void TForm2::Exit1Click() { close(); }

void TForm2::ChartofAccounts1Click() {
    // Any one of the three roles opens the chart, so viewers and editors share the same window.
    if (!GateAny({"VIEW_CHART_OF_ACCOUNTS", "CREATE_ACCOUNT", "MODIFY_ACCOUNT"})) return;
    TForm12 window(context_, this);
    context_.runModal(window);
}

void TForm2::DebitVoucher1Click() {
    if (!Gate("NEW_DEBIT_VOUCHER")) return;
    TForm13 window(context_, this);
    context_.runModal(window);
    // Read after runModal returns, while the window object still exists on the stack.
    ShowSaved(window);
}

void TForm2::CreditVoucher1Click() {
    if (!Gate("NEW_CREDIT_VOUCHER")) return;
    TForm14 window(context_, this);
    context_.runModal(window);
    ShowSaved(window);
}

void TForm2::JournalVoucher1Click() {
    if (!Gate("NEW_JOURNAL_VOUCHER")) return;
    TForm15 window(context_, this);
    context_.runModal(window);
    ShowSaved(window);
}

// The number the service gave a saved voucher stays in the status bar until the next message.
void TForm2::ShowSaved(const VoucherEditor& window) {
    // An empty message, as after a cancelled window, leaves the status bar as it was.
    if (const QString message = window.SavedMessage(); !message.isEmpty()) statusBar()->showMessage(message);
}

void TForm2::OpeningBalances1Click() {
    if (!Gate("OPENING_BALANCES")) return;
    TForm16 window(context_, this);
    context_.runModal(window);
}

void TForm2::VoucherBook1Click() {
    // The report command runs only when the gate passes; Gate itself shows the denial.
    if (Gate("REPORT_VOUCHER_BOOK")) RunReportCommand(context_, this, report::ReportId::VoucherBook);
}

void TForm2::ChartofAccounts2Click() {
    if (Gate("REPORT_CHART_OF_ACCOUNTS")) RunReportCommand(context_, this, report::ReportId::ChartOfAccounts);
}

void TForm2::AccountLedger1Click() {
    if (Gate("REPORT_ACCOUNT_LEDGER")) RunReportCommand(context_, this, report::ReportId::AccountLedger);
}

void TForm2::CashBook1Click() {
    if (Gate("REPORT_CASH_BOOK")) RunReportCommand(context_, this, report::ReportId::CashBook);
}

void TForm2::rialBalance1Click() {
    if (Gate("REPORT_TRIAL_BALANCE")) RunReportCommand(context_, this, report::ReportId::TrialBalance);
}

void TForm2::BalanceSheet1Click() {
    if (Gate("REPORT_BALANCE_SHEET")) RunReportCommand(context_, this, report::ReportId::BalanceSheet);
}

void TForm2::AccountReceiveable1Click() {
    if (Gate("REPORT_ACCOUNTS_RECEIVEABLE")) RunReportCommand(context_, this, report::ReportId::AccountsReceivable);
}

void TForm2::AccountsPayable1Click() {
    if (Gate("REPORT_ACCOUNTS_PAYABLE")) RunReportCommand(context_, this, report::ReportId::AccountsPayable);
}

void TForm2::OpeningBalance1Click() {
    if (Gate("REPORT_OPENING_BALANCES")) RunReportCommand(context_, this, report::ReportId::OpeningBalances);
}

void TForm2::OpenHelpPage(const QString& page) {
    const QString program = QCoreApplication::applicationDirPath();
    const QString folder = HelpFolder(program);
    // An empty folder means the pages were not found; the message then names the places
    // HelpFolderCandidates gives for the program's folder.
    if (folder.isEmpty()) {
        context_.dialogs.ShowMessage(this, QStringLiteral("The help pages are not installed; they belong in %1.")
                                               .arg(HelpFolderCandidates(program)),
                                     QStringLiteral("Information"), MessageIcon::Information);
        return;
    }
    // openUrl may be unset. Both an unset opener and a failed open lead to the message telling the
    // user where the page is.
    if (context_.openUrl && context_.openUrl(QUrl::fromLocalFile(QDir(folder).filePath(page)))) return;
    context_.dialogs.ShowMessage(this,
                                 QStringLiteral("The help could not be opened: no web browser or other program is set up "
                                                "to show web pages on this computer.\n\nThe help pages are in the folder "
                                                "%1. Open %2 there with a web browser.")
                                     .arg(QDir::toNativeSeparators(folder), page),
                                 QStringLiteral("Information"), MessageIcon::Information);
}

void TForm2::Contents1Click() { OpenHelpPage(QStringLiteral("index.html")); }
void TForm2::SystemBasics1Click() { OpenHelpPage(QStringLiteral("system-basics.html")); }
void TForm2::AccountingBasics1Click() { OpenHelpPage(QStringLiteral("accounting-basics.html")); }
void TForm2::VantorisNet1Click() { OpenHelpPage(QStringLiteral("updates.html")); }

void TForm2::About1Click() {
    // The splash window, shown with an OK button and run modally.
    TForm24 about;
    about.ShowOkButton();
    context_.runModal(about);
}

}  // namespace ui
