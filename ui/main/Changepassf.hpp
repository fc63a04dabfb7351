/*
 * Declares the change-password dialog. The caller builds it with the shared application context
 * and runs it modally; the dialog keeps only a reference to that context.
 */
#pragma once

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QLineEdit;
class QPushButton;

namespace ui {

// Lets the logged-in user replace their own password.
class TForm9 : public QDialog {
    Q_OBJECT
public:
    TForm9(AppContext& context, QWidget* owner);

    std::string BuildChangePasswordRequest() const;

public slots:
    void BitBtn1Click();

private:
    AppContext& context_;
    QLineEdit* oldpassword;
    QLineEdit* newpassword;
    QLineEdit* confirmpassword;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

}  // namespace ui
