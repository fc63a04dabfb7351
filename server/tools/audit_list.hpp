#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include <soci/soci.h>

#include "wire/date.hpp"

namespace tools {

// Which entries of the audit trail to list; every criterion given must hold.
struct AuditFilter {
    std::string voucher;  // a voucher number ("DV-7", any case)
    // An account code: changes of vouchers whose lines, before or after, name the account or one
    // of its sub-accounts. Cash payments and receipts also post to the cash in hand account of the
    // options, so they count for it (and its parents) too.
    std::string account;
    std::string user;  // the user name, exactly
    std::optional<wire::Date> from;  // the day of the change, inclusive
    std::optional<wire::Date> to;
    bool utc = false;  // days and times in UTC rather than the local time zone
};

enum class AuditFormat { Text, Csv };

// Writes the entries that pass `filter`, oldest first, each with its number, time, user, operation,
// subject and the values before and after the change. CSV has a header row and one row per entry
// (RFC 4180). Returns how many entries were written.
std::size_t ListAudit(soci::session& sql, const AuditFilter& filter, AuditFormat format, std::ostream& out);

// An entry's stored values as one line for people: a voucher's elements as name=value pairs, each
// line of it after "Line:"; text that is no XML as it is. Values with blanks or punctuation are
// quoted, and line breaks inside them written as \n, so one entry is always one line.
std::string ReadableContent(const std::string& content);

}  // namespace tools
