#pragma once

#include "ui/reports/ReportDialog.hpp"

class QCheckBox;

namespace ui {

// Asks for the trial balance's period and whether it shows the opening balances.
class TForm23 : public ReportDialog {
    Q_OBJECT
public:
    explicit TForm23(QWidget* owner);

    bool WithOpenings() const;

private:
    QCheckBox* CheckBox1;
};

}  // namespace ui
