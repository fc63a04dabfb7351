/*
 * Drives the event loop while a service call waits. Each Pump call installs one application-wide
 * event filter, shows a busy window with an indeterminate bar and a Cancel button once the call
 * has run for kBusyAfter, and then processes pending events for up to 50 ms. The filter drops user
 * input aimed anywhere but the busy window. CallEnded removes the filter and the window only when
 * the outermost call ends; the environment reports more than one waiting call while calls are
 * nested.
 */
#include "ui/common/BusyPump.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

// Pump compares this with the call's elapsed time on every pump, so the window appears at the
// first pump after one second.
constexpr auto kBusyAfter = std::chrono::milliseconds(1000);

// Paint, resize and timer events are not listed here, so windows keep repainting while a call
// waits.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::ContextMenu:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

BusyPump::BusyPump(service::CallEnvironment& environment) : environment_(environment) {}

// busy_ is a QPointer, so it is already null here if the window was closed and deleted, and the
// delete does nothing.
BusyPump::~BusyPump() {
    if (filtering_) qApp->removeEventFilter(this);
    delete busy_;
}

void BusyPump::Pump(service::CallProgress& call) {
    // Replaced on every pump, so with nested calls Cancel reaches the call that pumped most
    // recently.
    current_ = &call;
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    // Checking busy_ first means the window is built once per waiting period; a null activeWindow
    // makes it a top-level window.
    if (!busy_ && call.Elapsed() >= kBusyAfter) {
        auto* window = new QWidget(QApplication::activeWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window->setObjectName(QStringLiteral("BusyWindow"));
        window->setWindowTitle(QStringLiteral("Quillmark"));
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(new QLabel(QStringLiteral("Waiting for the server %1...").arg(QString::fromStdString(call.Host())), window));
        auto* bar = new QProgressBar(window);
        bar->setRange(0, 0);
        layout->addWidget(bar);
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
        cancel->setObjectName(QStringLiteral("CancelCall"));
        // The slot reads current_ when the button is clicked, so it does nothing once CallEnded
        // has cleared it.
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (current_) current_->Cancel();
        });
        row->addWidget(cancel);
        layout->addLayout(row);
        // Closing the window deletes it and nulls the QPointer busy_, so a later pump past the
        // delay builds it again.
        window->setAttribute(Qt::WA_DeleteOnClose);
        busy_ = window;
        window->show();
    }
    // Returns after at most 50 ms of event processing so the waiting call can check on itself
    // again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BusyPump::CallEnded(const service::CallProgress& call) {
    static_cast<void>(call);
    // A nested call ending leaves the outer one waiting.
    if (environment_.CallsWaiting() > 1) return;
    current_ = nullptr;
    // deleteLater defers the window's deletion to the event loop.
    if (busy_) busy_->deleteLater();
    busy_ = nullptr;
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
}

bool BusyPump::eventFilter(QObject* watched, QEvent* event) {
    // Returning true with the event ignored discards it; any event that is not user input passes.
    if (!IsUserInput(event->type())) return false;
    // The busy window and its Cancel button take input; nothing else does while a call waits.
    for (QObject* object = watched; object; object = object->parent()) {
        // Walking up the parent chain lets the Cancel button and the other children of the busy
        // window through.
        if (object == busy_) return false;
    }
    // A close sent from code rather than by the window system passes; only a user's close is held
    // back.
    if (event->type() == QEvent::Close && !event->spontaneous()) return false;
    event->ignore();
    return true;
}

}  // namespace ui
