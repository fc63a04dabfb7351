/*
 * Wraps a QProgressDialog on a 0 to 1000 scale that appears only after half a second. Step pumps
 * events so the windows repaint and a press of Cancel is noticed.
 */
#include "ui/common/WorkProgress.hpp"

#include <QApplication>
#include <QProgressDialog>

namespace ui {

WorkProgress::WorkProgress(QWidget* owner, QString label) {
    dialog_ = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 1000, owner);
    dialog_->setObjectName(QStringLiteral("WorkProgress"));
    dialog_->setWindowTitle(QStringLiteral("Please wait"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(500);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
}

WorkProgress::~WorkProgress() { delete dialog_; }

bool WorkProgress::Step(std::size_t done, std::size_t total) {
    if (!dialog_) return false;
    // Scales to thousandths and holds the value below 1000 so the dialog never reaches its
    // maximum. For example, 3 of 4 gives 750, and a total of 0 gives 999.
    const int value = total == 0 ? 1000 : static_cast<int>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
    dialog_->setValue(std::min(value, 999));
    QApplication::processEvents();
    // Checked again because the dialog may have been destroyed while events were processed.
    return dialog_ && !dialog_->wasCanceled();
}

}  // namespace ui
