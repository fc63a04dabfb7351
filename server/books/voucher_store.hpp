#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/books/audit.hpp"
#include "server/books/voucher_draft.hpp"
#include "server/store/database.hpp"

namespace books {

// Saves a new voucher: checks it against the books (accounts exist and have no sub-accounts, the
// cash account is set, amounts not all zero, a journal voucher balances), gives it the next number
// of its kind, posts its lines and the generated cash line, updates the aggregates and records it
// in the audit trail, all in the caller's transaction. Returns the number ("DV-7").
std::string CreateVoucher(store::Transaction& tx, const Draft& draft, const Actor& actor, std::int64_t now);

// The change that made a voucher what it is: the id of its latest entry in the audit trail (the
// revision clients load and send back; ids only grow, so it never comes back), who made it and when.
struct Revision {
    long long id = 0;
    std::string userName;
    std::int64_t at = 0;
};
std::optional<Revision> CurrentRevision(soci::session& sql, const std::string& voucherNo);

// Replaces date, description and lines of voucher `number` of the draft's kind; the number stays.
// With `loadedRevision` (the decimal revision the client loaded), refuses with the errorcode
// VOUCHER_CHANGED, naming who changed it and when, if the voucher changed since then.
void ModifyVoucher(store::Transaction& tx, long long number, const Draft& draft, const Actor& actor,
                   std::int64_t now, const std::optional<std::string>& loadedRevision = std::nullopt);

struct StoredLine {
    std::string acccode;
    std::string accname;
    std::string description;
    long long debit = 0;
    long long credit = 0;
    bool generated = false;  // the cash line the service adds to debit and credit vouchers
};

struct StoredVoucher {
    long long id = 0;
    std::string voucherNo;
    wire::Date date;
    std::string description;
    std::vector<StoredLine> lines;  // in line order, the generated line last
};

std::optional<StoredVoucher> LoadVoucher(soci::session& sql, Kind kind, long long number);

// The voucher as its user entered it (without the generated line).
Draft ToDraft(Kind kind, const StoredVoucher& voucher);

}  // namespace books
