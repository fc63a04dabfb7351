#pragma once

#include <array>

#include <QDialog>

#include "app/CompanyOptions.hpp"
#include "ui/common/AppContext.hpp"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace ui {

// The company options: the profile that report headings print and the four special accounts.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    TForm4(AppContext& context, QWidget* owner);

    // The options as the boxes hold them.
    app::CompanyOptions Options() const;
    std::string BuildModifyOptionsRequest() const;
    // True when a box differs from what the load left in it.
    bool HasUnsavedInput() const { return Options() != loaded_; }

public slots:
    void BitBtn1Click();  // Cancel
    void BitBtn2Click();  // Save
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // Esc and the close box: asks first when typed options would be lost. Cancel discards them.
    void reject() override;

private:
    void LoadOptions();
    QWidget* BuildProfilePage();
    QWidget* BuildAccountsPage();
    void PickInto(QLineEdit* box);
    QString ProfileText(std::size_t index) const;
    void SetProfileText(std::size_t index, const QString& text);

    AppContext& context_;
    QTabWidget* Images;
    QLineEdit *CompanyName_txt, *Phone1_txt, *Phone2_txt, *Phone3_txt, *Fax_txt, *Email_txt, *Web_txt;
    QPlainTextEdit* Address_txt;
    QLineEdit *acccashhand, *acccashbank, *accparties, *accpayable;
    QPushButton *BitBtn1, *BitBtn2;
    app::CompanyOptions loaded_;  // the boxes as the load left them
};

}  // namespace ui
