#pragma once

#include "ui/reports/ReportDialog.hpp"

namespace ui {

// Asks for a report's period; the command that opens it sets its caption ("Cash Book").
class TForm21 : public ReportDialog {
    Q_OBJECT
public:
    explicit TForm21(QWidget* owner);
};

}  // namespace ui
