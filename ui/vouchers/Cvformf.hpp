#pragma once

#include "ui/vouchers/VoucherEditor.hpp"

namespace ui {

// The window of cash receipt (credit) vouchers: money received into the cash-in-hand account.
class TForm14 : public VoucherEditor {
    Q_OBJECT
public:
    TForm14(AppContext& context, QWidget* owner);
};

}  // namespace ui
