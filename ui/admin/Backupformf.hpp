#pragma once

#include <QDialog>

#include "ui/common/AppContext.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

// Asks the service for a backup of the books; the service makes and keeps it.
class TForm10 : public QDialog {
    Q_OBJECT
public:
    TForm10(AppContext& context, QWidget* owner);

    QProgressBar* Bar() const { return ProgressBar1; }
    QLabel* Note() const { return note_; }

public slots:
    void BitBtn1Click();  // Cancel
    void BitBtn2Click();  // Start

private:
    AppContext& context_;
    QProgressBar* ProgressBar1;
    QLabel* note_;
    QPushButton *BitBtn1, *BitBtn2;
};

}  // namespace ui
