#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "service/client.hpp"

class QWidget;

namespace ui {

// Runs while a service call waits: processes window events so that windows repaint and can be
// moved, holds back keyboard and mouse input (which could start a second request), and after a
// second shows a small busy window whose Cancel ends the call.
class BusyPump : public QObject, public service::WaitPump {
    Q_OBJECT
public:
    explicit BusyPump(service::CallEnvironment& environment);
    ~BusyPump() override;

    void Pump(service::CallProgress& call) override;
    void CallEnded(const service::CallProgress& call) override;

    QWidget* BusyWindow() const { return busy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    service::CallEnvironment& environment_;
    QPointer<QWidget> busy_;
    service::CallProgress* current_ = nullptr;
    bool filtering_ = false;
};

}  // namespace ui
