/*
 * Wraps one long service call in a scoped guard. The guard turns the window's bar into a busy bar,
 * shows the note and disables the listed widgets, then undoes all of it when the call returns or
 * throws. It first records the bar's range, value and visibility so the destructor can put them
 * back. It keeps only the widgets that were enabled, so a widget that was already disabled stays
 * disabled afterwards.
 */
#include "ui/admin/LongRequest.hpp"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace ui {
namespace {

// Shows the work going on for the lifetime of one call.
class WorkingShown {
public:
    explicit WorkingShown(const WorkingDisplay& display)
        : display_(display), wasVisible_(display.bar->isVisibleTo(display.bar->parentWidget())),
          minimum_(display.bar->minimum()), maximum_(display.bar->maximum()), value_(display.bar->value()) {
        for (QWidget* widget : display_.idle) {
            if (widget->isEnabled()) disabled_ << widget;
        }
        for (QWidget* widget : disabled_) widget->setEnabled(false);
        // A range of 0 to 0 makes a QProgressBar show a busy indicator instead of a percentage.
        display_.bar->setRange(0, 0);
        display_.bar->setVisible(true);
        if (display_.note) display_.note->setText(display_.doing);
    }
    ~WorkingShown() {
        display_.bar->setRange(minimum_, maximum_);
        display_.bar->setValue(value_);
        display_.bar->setVisible(wasVisible_);
        if (display_.note) display_.note->clear();
        for (QWidget* widget : disabled_) {
            if (widget) widget->setEnabled(true);
        }
    }
    WorkingShown(const WorkingShown&) = delete;
    WorkingShown& operator=(const WorkingShown&) = delete;

private:
    // Held by reference, so the caller's display must outlive the guard, as it does inside
    // SendLongRequest.
    const WorkingDisplay& display_;
    // A QPointer becomes null if its widget is deleted meanwhile, and the destructor skips those.
    QList<QPointer<QWidget>> disabled_;
    bool wasVisible_;
    int minimum_, maximum_, value_;
};

}  // namespace

pugi::xml_document SendLongRequest(AppContext& context, QWidget* window, const WorkingDisplay& display,
                                   std::string_view path, const std::string& request) {
    const WorkingShown working(display);
    return context.service.Call(window, Client::PerCall, path, request, CallOptions::UntilAnswered());
}

}  // namespace ui
