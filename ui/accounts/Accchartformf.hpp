#pragma once

#include <QDialog>

#include "ui/common/AppContext.hpp"
#include "ui/common/SaveKey.hpp"

class QAction;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QToolBar;

namespace ui {

class AccountTreeView;

// The chart of accounts: the account tree, the details of the selected account, and the pages
// that create an account under it and change its name and description.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    enum Page { DisplayPage = 0, CreatePage = 1, ChangePage = 2 };

    TForm12(AppContext& context, QWidget* owner);

    AccountTreeView* Tree() const { return TreeView1; }
    int CurrentPage() const;
    // The account the selection made current, as the commands read it.
    const QString& CurrentCode() const { return currentCode_; }
    const QString& CurrentNamePart() const { return currentNamePart_; }
    long long CurrentId() const { return currentId_; }
    // What the save of the open create or change page sends as the account reference.
    const QString& TargetId() const { return targetId_; }

public slots:
    void ToolButton1Click();  // Create
    void ToolButton3Click();  // Change
    void ToolButton7Click();  // Expand All
    void ToolButton6Click();  // Collapse All
    void BitBtn1Click();      // save on the create page
    void BitBtn2Click();      // cancel on the create page
    void BitBtn3Click();      // cancel on the change page
    void BitBtn4Click();      // save on the change page
    // Esc, the close box and Exit: asks first when a name or description typed on the create or
    // change page would be lost.
    void reject() override;

public:
    bool HasUnsavedInput() const;

private:
    // Shows the account at `node` in the display boxes and makes it the current account.
    void ShowAccount(const QModelIndex& node);
    // After a reload: the display boxes show the current account as the books now hold it.
    void RefreshCurrentAccount();
    void FormCreate();
    void TreeView1Change(const QModelIndex& current);
    void BuildToolBar(QToolBar* bar);
    void BuildPopupMenu();
    QWidget* BuildDisplayPage();
    QWidget* BuildCreatePage();
    QWidget* BuildChangePage();
    void ReloadTree();
    bool Permitted(const char* role);
    bool NameAndDescriptionGiven(const QLineEdit* name, const QLineEdit* description);
    // Sends a create or change request; true when the service accepted it (test A's "1").
    bool Send(const char* path, const std::string& request);
    void ShowPage(Page page);

    AppContext& context_;
    QString currentCode_, currentNamePart_, currentType_;
    long long currentId_ = 0;
    QString targetId_;
    bool createAtRoot_ = false;  // the create page was opened on the chart root
    bool reloading_ = false;
    QString changeName_, changeDescription_;  // what the change page was opened with
    SaveKey saveKey_;

    AccountTreeView* TreeView1;
    QMenu* PopupMenu1;
    QStackedWidget* PageControl1;
    QLineEdit *acccodedisp, *acctypedisp, *accnamedisp, *accdiscdisp;
    QLineEdit *paccount, *acccode, *acctype, *accname, *description;
    QLineEdit *pacccodeedit, *acccodeedit, *acctypeedit, *accnameedit, *accdiscedit;
};

}  // namespace ui
