#pragma once

#include <string>
#include <string_view>

#include <QList>
#include <QString>
#include <pugixml.hpp>

#include "ui/common/AppContext.hpp"

class QLabel;
class QProgressBar;

namespace ui {

// How a window shows that the service works on its request.
struct WorkingDisplay {
    QProgressBar* bar;        // runs as a busy bar (and is shown, if hidden)
    QLabel* note = nullptr;   // says `doing`
    QString doing;
    // Disabled meanwhile: they could not act before the reply anyway, and the call's own busy
    // window is where it is cancelled.
    QList<QWidget*> idle;
};

// Sends a request the service may work on for minutes (a backup, a restore): the reply is waited
// for until it comes or the user cancels, never cut off by a silence limit, and meanwhile the
// window shows that it works. The display returns to how it was when the call ends, before the
// reply is read. Throws what the service call throws.
pugi::xml_document SendLongRequest(AppContext& context, QWidget* window, const WorkingDisplay& display,
                                   std::string_view path, const std::string& request);

}  // namespace ui
