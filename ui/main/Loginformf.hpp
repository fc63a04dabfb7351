#pragma once

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

// The login window: user name and password, and behind "Options >>" the server's address and port,
// which are remembered in gen.dat.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kExpandedHeight = 247;
    static constexpr int kCollapsedHeight = 161;

    TForm3(AppContext& context, QWidget* owner);

    void LoadSettings();
    void SaveSettings();
    std::string BuildLoginRequest() const;
    bool TryLogin();
    void SetOptionsExpanded(bool expanded);
    bool OptionsExpanded() const { return height() == kExpandedHeight; }

    QString SettingsPath() const;

signals:
    // Delivered synchronously; the main window handles it before the login goes on.
    void LoginSucceeded();

public slots:
    void BitBtn1Click();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppContext& context_;
    QLineEdit* Username;
    QLineEdit* password;
    QLineEdit* IP_txt;
    QLineEdit* Database_txt;
    QPushButton* BitBtn1;
    QPushButton* Button1;
    QWidget* band_;
    QWidget* serverLabels_[2];
    bool shown_ = false;
    bool activatedOnce_ = false;
};

}  // namespace ui
