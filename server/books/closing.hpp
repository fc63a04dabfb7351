#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/books/audit.hpp"
#include "server/store/database.hpp"

namespace books {

// Closing the books up to a day: afterwards no voucher dated on or before that day is created,
// changed or moved there, and the opening balances stay as they are. The closing is kept beside
// the books rather than in them, like the users and the audit trail: a restore brings back older
// vouchers but never reopens a period, and every closing and reopening is an audit entry.
struct Closing {
    long long untilDay = 0;  // yyyymmdd, inclusive
    long long auditId = 0;   // the audit entry that set it
};

std::optional<Closing> CurrentClosing(soci::session& sql);

// Each refuses with an ops::Refusal whose message names the closing date. A new voucher dated
// `day`:
void RequireOpenForNewVoucher(soci::session& sql, long long day);
// A change of voucher `voucherNo`, dated `oldDay` before the change and `newDay` after it:
void RequireOpenForChange(soci::session& sql, const std::string& voucherNo, long long oldDay, long long newDay);
// A change of any opening balance:
void RequireOpeningBalancesOpen(soci::session& sql);

enum class ClosingChange { Closed, Reopened, Unchanged };

// Sets the closing to `untilDay` (nothing closed when empty) in the caller's transaction and
// records the change in the audit trail. Moving the date later closes more; moving it earlier or
// removing it reopens, which the caller allows to administrators only.
ClosingChange SetClosing(store::Transaction& tx, std::optional<long long> untilDay, const Actor& actor,
                         std::int64_t now);
// Whether setting `untilDay` would reopen part of the books.
bool WouldReopen(soci::session& sql, std::optional<long long> untilDay);

// "3/31/2026" for a day key.
std::string DayText(long long day);

}  // namespace books
