#pragma once

#include <QDialog>
#include <QTimer>

class QPushButton;

namespace ui {

// The splash shown at start-up for three seconds, and the About window.
class TForm24 : public QDialog {
    Q_OBJECT
public:
    explicit TForm24(QWidget* owner = nullptr);

    // At start-up: the timer closes the window after 3000 ms.
    void StartTimer() { Timer1.start(); }
    // As the About window: an "Ok" button closes it.
    void ShowOkButton();

private:
    QTimer Timer1;
    QPushButton* Ok = nullptr;
};

}  // namespace ui
