#pragma once

#include "ui/vouchers/VoucherEditor.hpp"

namespace ui {

// The window of cash payment (debit) vouchers: money paid out of the cash-in-hand account.
class TForm13 : public VoucherEditor {
    Q_OBJECT
public:
    TForm13(AppContext& context, QWidget* owner);
};

}  // namespace ui
