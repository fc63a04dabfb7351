#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace ui {

// The roles of one user: every role the service knows, checked where the user holds it; saving
// sends the checked set as the user's whole set of roles.
class TForm8 : public QDialog {
    Q_OBJECT
public:
    // The item data role of an entry's role id.
    static constexpr int kRoleIdRole = Qt::UserRole + 2;

    // Loads the roles of the user whose id is `userId` (the text the user list holds).
    TForm8(AppContext& context, QWidget* owner, QString userId);

    QListWidget* List() const { return AList; }
    QGroupBox* Group() const { return GroupBox5; }
    void SetListHeader(const QString& caption);
    QString ListHeader() const;
    // The role ids of the checked entries, in list order.
    std::vector<long long> CheckedRoleIds() const;

public slots:
    void ToolButton1Click();  // Save
    void Button1Click();      // Save

private:
    void FormCreate();
    void Save();

    AppContext& context_;
    QString userId_;
    QGroupBox* GroupBox5;
    QLabel* header_;
    QListWidget* AList;
    QPushButton* Button1;
};

}  // namespace ui
