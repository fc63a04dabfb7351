#pragma once

#include <cstddef>
#include <functional>

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace ui {

// A progress window with Cancel for long work done on the user-interface thread (producing or
// exporting a large report). It appears only when the work lasts, keeps the windows painted, and
// holds back other input meanwhile. Step returns false once the user pressed Cancel.
class WorkProgress {
public:
    WorkProgress(QWidget* owner, QString label);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    bool Step(std::size_t done, std::size_t total);
    // The callback form the report engine takes.
    std::function<bool(std::size_t, std::size_t)> Callback() {
        return [this](std::size_t done, std::size_t total) { return Step(done, total); };
    }

private:
    QPointer<QProgressDialog> dialog_;
};

}  // namespace ui
