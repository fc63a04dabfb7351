/*
 * Reads and replaces the single closed_period row (id 1) and refuses work on closed days.
 * CurrentClosing is the one reader. The Require functions compare day keys with its untilDay and
 * throw an ops::Refusal whose message starts with ClosedUpTo. SetClosing takes the account lock,
 * compares the old and new dates, appends the audit entry, and then rewrites the row.
 */
#include "server/books/closing.hpp"

#include "server/books/balances.hpp"
#include "server/ops/context.hpp"

namespace books {
namespace {

using ops::Refusal;

std::string ClosedUpTo(const Closing& closing) {
    // Ends in "; " so each caller appends its own clause.
    return "The books are closed up to and including " + DayText(closing.untilDay) + "; ";
}

// The audit trail's picture of a closing: its last day, empty when nothing is closed.
std::string Describe(std::optional<long long> untilDay) { return untilDay ? DayText(*untilDay) : std::string(); }

}  // namespace

std::string DayText(long long day) { return FromDayKey(day).ToWire(); }

std::optional<Closing> CurrentClosing(soci::session& sql) {
    Closing closing;
    const bool found = store::RunKept(sql, "SELECT until_day, audit_id FROM closed_period WHERE id = 1",
                                      soci::into(closing.untilDay), soci::into(closing.auditId));
    // No row means nothing is closed.
    if (!found) return std::nullopt;
    return closing;
}

void RequireOpenForNewVoucher(soci::session& sql, long long day) {
    const auto closing = CurrentClosing(sql);
    // Day keys are yyyymmdd, so comparing numbers compares dates: with 20260331 closed, a voucher
    // of 20260331 is refused and one of 20260401 passes.
    if (closing && day <= closing->untilDay) {
        throw Refusal(ClosedUpTo(*closing) + "a voucher dated " + DayText(day) + " cannot be entered.");
    }
}

void RequireOpenForChange(soci::session& sql, const std::string& voucherNo, long long oldDay, long long newDay) {
    const auto closing = CurrentClosing(sql);
    if (!closing) return;
    // The old day is checked first, so a voucher on a closed day is refused as unchangeable even
    // when it is moved to an open day.
    if (oldDay <= closing->untilDay) {
        throw Refusal(ClosedUpTo(*closing) + voucherNo + ", dated " + DayText(oldDay) + ", cannot be changed.");
    }
    if (newDay <= closing->untilDay) {
        throw Refusal(ClosedUpTo(*closing) + voucherNo + " cannot be moved to " + DayText(newDay) + ".");
    }
}

void RequireOpeningBalancesOpen(soci::session& sql) {
    if (const auto closing = CurrentClosing(sql)) {
        throw Refusal(ClosedUpTo(*closing) + "the opening balances cannot be changed.");
    }
}

bool WouldReopen(soci::session& sql, std::optional<long long> untilDay) {
    const auto closing = CurrentClosing(sql);
    // Removing the closing or moving it earlier reopens; the same or a later day does not, and
    // with nothing closed nothing reopens.
    return closing && (!untilDay || *untilDay < closing->untilDay);
}

ClosingChange SetClosing(store::Transaction& tx, std::optional<long long> untilDay, const Actor& actor,
                         std::int64_t now) {
    // Voucher saves and opening balance changes take this lock before they look at the closing,
    // so each either ends before the closing or sees it.
    tx.Lock("account");
    auto& sql = tx.Sql();
    const auto current = CurrentClosing(sql);
    const std::optional<long long> before = current ? std::optional(current->untilDay) : std::nullopt;
    // No audit entry is written when the date stays the same.
    if (before == untilDay) return ClosingChange::Unchanged;
    const bool reopens = WouldReopen(sql, untilDay);
    // The entry comes first because the new row stores its id.
    const long long auditId = AppendAudit(tx, actor, now, reopens ? "reopen-period" : "close-period",
                                          "closed period", Describe(before), Describe(untilDay));
    sql << "DELETE FROM closed_period";
    if (untilDay) {
        const long long day = *untilDay;
        sql << "INSERT INTO closed_period (id, until_day, audit_id) VALUES (1, :d, :a)", soci::use(day),
            soci::use(auditId);
    }
    return reopens ? ClosingChange::Reopened : ClosingChange::Closed;
}

}  // namespace books
