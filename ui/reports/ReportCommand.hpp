#pragma once

#include "report/Catalog.hpp"
#include "ui/common/AppContext.hpp"

namespace ui {

// One report command of the main window, after its role gate: the parameter dialog where the
// report has one, the request, a fresh report container with the session's heading, the pages,
// and a preview window beside the main window. For the trial balance the dialog's box chooses
// between the two layouts. A refused request or data that does not load ends in the top-level
// error display with no preview; a cancelled dialog sends nothing.
void RunReportCommand(AppContext& context, QWidget* mainWindow, report::ReportId command);

}  // namespace ui
