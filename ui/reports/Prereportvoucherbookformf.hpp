#pragma once

#include "ui/reports/ReportDialog.hpp"

class QCheckBox;

namespace ui {

// Asks for the voucher book's period and which kinds of vouchers it lists.
class TForm20 : public ReportDialog {
    Q_OBJECT
public:
    explicit TForm20(QWidget* owner);

    bool DebitVouchers() const;
    bool CreditVouchers() const;
    bool JournalVouchers() const;

private:
    QCheckBox* dv;
    QCheckBox* cv;
    QCheckBox* jv;
};

}  // namespace ui
