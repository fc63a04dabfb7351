#pragma once

#include <QMainWindow>
#include <QPointer>

#include "ui/common/AppContext.hpp"
#include "ui/main/Loginformf.hpp"

class QAction;

namespace ui {

class VoucherEditor;

// The main window: menus, tool bar and shortcut links; every command checks its role here and
// opens its window.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    TForm2(AppContext& context, QWidget* parent = nullptr);

    // The start-up splash, shown modally for three seconds.
    void ShowSplash();
    bool LoggedIn() const { return LoggedIn_; }
    // The login window opened by the first activation, while it is open.
    TForm3* AutoLoginWindow() const { return autoLogin_; }

    // Refreshes the company name and address of the session; shows only the service's refusal.
    void LoadCompanyHeader();
    // Offers the login window above `window` (a session that expired); true when a login succeeded.
    bool OfferLogin(QWidget* window);

public slots:
    void Options1Click();
    void UsersManagement1Click();
    void LogoutLogin1Click();
    void ChangePassword1Click();
    void Backup1Click();
    void Restore1Click();
    void Exit1Click();
    void ChartofAccounts1Click();
    void DebitVoucher1Click();
    void CreditVoucher1Click();
    void JournalVoucher1Click();
    void OpeningBalances1Click();
    void VoucherBook1Click();
    void ChartofAccounts2Click();
    void AccountLedger1Click();
    void CashBook1Click();
    void rialBalance1Click();
    void BalanceSheet1Click();
    void AccountReceiveable1Click();
    void AccountsPayable1Click();
    void OpeningBalance1Click();
    void Contents1Click();
    void SystemBasics1Click();
    void AccountingBasics1Click();
    void VantorisNet1Click();
    void About1Click();
    void LoginSucceeded();

protected:
    void changeEvent(QEvent* event) override;
    // Ends the session on the server as the program closes.
    void closeEvent(QCloseEvent* event) override;

private:
    bool Gate(const char* role);
    bool GateAny(std::initializer_list<const char*> roles);
    void NotAvailable(const QString& feature);
    void ShowSaved(const VoucherEditor& window);
    void OpenHelpPage(const QString& page);
    void BuildMenus();
    void BuildToolBar();
    QWidget* BuildContent();
    // Asks the server at host and port to end `sessionId`; says nothing when it cannot.
    void EndSession(const std::string& host, const std::string& port, const std::string& sessionId);

    AppContext& context_;
    bool LoggedIn_ = false;
    bool loginOpenedByActivation_ = false;
    QPointer<TForm3> autoLogin_;
};

}  // namespace ui
