#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/books/closing.hpp"
#include "server/passwords.hpp"
#include "server/store/database.hpp"

namespace tools {

// What an administrator does on the server's own console, with access to the books' files
// rather than a session. Each is one transaction and throws ops::Refusal with a message for people.

// Sets the password of `userName` and ends that user's sessions. The audit trail records it with
// `consoleUser` (the operating system's account that ran the command) as the one who did it.
void SetPassword(store::Database& db, const std::string& userName, const std::string& password,
                 const std::string& consoleUser, passwords::Cost cost, std::int64_t now);

struct ClosingOutcome {
    books::ClosingChange change = books::ClosingChange::Unchanged;
    std::optional<long long> before;  // the closing's last day before the command, if any
};

// Closes the books up to and including `untilDay`, or reopens them when it is earlier than the
// current closing (or empty: nothing closed). The user must give their password; closing needs
// the role that changes the company options, reopening is for administrators only (the role that
// manages users, with which every other role can be granted).
ClosingOutcome ClosePeriod(store::Database& db, const std::string& userName, const std::string& password,
                           std::optional<long long> untilDay, std::int64_t now);

}  // namespace tools
