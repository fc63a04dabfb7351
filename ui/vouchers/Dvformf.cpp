/*
 * The cash payment window is the shared voucher editor given the debit voucher kind.
 */
#include "ui/vouchers/Dvformf.hpp"

namespace ui {

TForm13::TForm13(AppContext& context, QWidget* owner) : VoucherEditor(context, owner, app::kDebitVoucher) {}

}  // namespace ui
