/*
 * The cash receipt window is the shared voucher editor given the credit voucher kind.
 */
#include "ui/vouchers/Cvformf.hpp"

namespace ui {

TForm14::TForm14(AppContext& context, QWidget* owner) : VoucherEditor(context, owner, app::kCreditVoucher) {}

}  // namespace ui
