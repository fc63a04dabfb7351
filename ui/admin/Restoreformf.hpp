#pragma once

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace ui {

// The backups the service holds, and the request to restore one of them in place of the books.
class TForm11 : public QDialog {
    Q_OBJECT
public:
    TForm11(AppContext& context, QWidget* owner);

    QListWidget* List() const { return ListBox1; }
    QProgressBar* Bar() const { return working_; }

public slots:
    void BitBtn1Click();  // Restore
    void BitBtn2Click();  // Cancel

private:
    void FormCreate();
    void LoadBackups();

    AppContext& context_;
    QListWidget* ListBox1;
    QProgressBar* working_;
    QPushButton *BitBtn1, *BitBtn2;
};

}  // namespace ui
