/*
 * The journal voucher window is the shared voucher editor given the journal voucher kind.
 */
#include "ui/vouchers/Jvformf.hpp"

namespace ui {

TForm15::TForm15(AppContext& context, QWidget* owner) : VoucherEditor(context, owner, app::kJournalVoucher) {}

}  // namespace ui
