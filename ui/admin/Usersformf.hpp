#pragma once

#include <QDialog>

#include "app/UserRequests.hpp"
#include "ui/common/AppContext.hpp"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

// The users of the books: the list with the selected user's details, the pages that create a user
// and change one, and the way to the selected user's roles.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    enum Page { DisplayPage = 0, CreatePage = 1, ChangePage = 2 };
    // The state images a user row shows; the row's status is read back from them.
    static constexpr int kActiveImage = 4;
    static constexpr int kDisabledImage = 5;

    TForm7(AppContext& context, QWidget* owner);

    QTreeWidget* List() const { return userslist; }
    QMenu* Popup() const { return PopupMenu1; }
    int CurrentPage() const;
    static int StateImage(const QTreeWidgetItem& row);

    // What the open page's Save would send.
    app::UserFields CreatePageFields() const;
    app::UserFields ChangePageFields() const;

public slots:
    void ToolButton1Click();  // Create New User
    void ToolButton3Click();  // Change Selected User
    void UserRoles1Click();   // Manage User Roles
    void PopupMenu1Popup();
    void BitBtn1Click();  // save on the create page
    void BitBtn2Click();  // cancel on the create page
    void BitBtn3Click();  // save on the change page
    void BitBtn4Click();  // cancel on the change page

private:
    void FormCreate();
    void LoadUsers();
    void userslistSelectItem();
    QTreeWidgetItem* SelectedRow() const;
    void BuildToolBar(QLayout* layout);
    void BuildList();
    QWidget* BuildDisplayPage();
    QWidget* BuildCreatePage();
    QWidget* BuildChangePage();
    bool PasswordsAgree(const QLineEdit* password, const QLineEdit* confirm);
    // Sends a create or change; true when the service accepted it (test A's "1").
    bool Send(const char* path, const std::string& request);
    void ShowPage(Page page);

    AppContext& context_;
    QTreeWidget* userslist;
    QMenu* PopupMenu1;
    QAction *ToolButton3, *ChangeSelectedUser1, *UserRoles1;
    QStackedWidget* PageControl1;
    QLineEdit *usernamedisp, *statusdisp, *fullnamedisp, *descriptiondisp;
    QLineEdit *username, *fullname, *description, *password, *confirmpassword;
    QComboBox* status;
    QLineEdit *usernameedit, *fullnameedit, *descriptionedit, *passwordedit, *confirmpasswordedit, *UserID_txt;
    QComboBox* statusedit;
};

}  // namespace ui
