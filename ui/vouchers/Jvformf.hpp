#pragma once

#include "ui/vouchers/VoucherEditor.hpp"

namespace ui {

// The window of non-cash transactions (journal vouchers), whose debits and credits balance.
class TForm15 : public VoucherEditor {
    Q_OBJECT
public:
    TForm15(AppContext& context, QWidget* owner);
};

}  // namespace ui
