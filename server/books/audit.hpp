#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/store/database.hpp"

namespace books {

// Who changes the books.
struct Actor {
    long long userId = 0;
    std::string userName;
};

// Appends one entry to the audit trail in the caller's transaction, so the entry exists exactly
// when the change does. Entry ids are gapless; the database refuses to change or delete entries.
// Each entry carries the generation of the books (the number of restores before it). Returns the
// entry's id.
long long AppendAudit(store::Transaction& tx, const Actor& actor, std::int64_t now, std::string_view action,
                      const std::string& subject, const std::string& before, const std::string& after);

}  // namespace books
