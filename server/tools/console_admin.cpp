/*
 * Administrator commands that run on the console against the books' files, each in its own
 * transaction. Both look users up through FindUser, which refuses an unknown name. SetPassword
 * checks and hashes the new password before it opens the write transaction. It then stores the
 * hash, ends the user's sessions and records an audit entry, all in one commit. ClosePeriod
 * verifies the password in a short read transaction, then rechecks the user, their state and their
 * roles inside the write transaction before it changes the closing.
 */
#include "server/tools/console_admin.hpp"

#include "server/ops/context.hpp"
#include "server/ops/sessions.hpp"
#include "server/roles.hpp"

namespace tools {
namespace {

using ops::Refusal;

struct UserRow {
    long long id = 0;
    std::string hash;
    bool enabled = false;
};

// Looks up one user by exact name and throws Refusal when no row matches, so callers never see an
// empty row. The enabled column is read as an int, and only the value 1 counts as enabled.
UserRow FindUser(store::Transaction& tx, const std::string& userName) {
    UserRow row;
    int enabled = 0;
    tx.Sql() << "SELECT id, password_hash, enabled FROM users WHERE username = :u", soci::use(userName),
        soci::into(row.id), soci::into(row.hash), soci::into(enabled);
    if (!tx.Sql().got_data()) throw Refusal("There is no user named \"" + userName + "\".");
    row.enabled = enabled == 1;
    return row;
}

}  // namespace

void SetPassword(store::Database& db, const std::string& userName, const std::string& password,
                 const std::string& consoleUser, passwords::Cost cost, std::int64_t now) {
    // Validation and hashing both come before the write transaction, so a rejected password
    // changes nothing and the hashing time is not spent holding the write.
    ops::RequireAcceptablePassword(password);
    const std::string hash = passwords::Hash(password, cost);
    store::Transaction tx(db, store::Intent::Write);
    const auto user = FindUser(tx, userName);
    tx.Sql() << "UPDATE users SET password_hash = :h WHERE id = :u", soci::use(hash), soci::use(user.id);
    // The sessions end in the same transaction as the update, so the new password and the logouts
    // commit together or not at all.
    ops::EndSessionsOf(tx, user.id, {});
    // The actor is the console's account with a "console:" prefix, not the user whose password
    // changed.
    books::AppendAudit(tx, {0, "console:" + consoleUser}, now, "set-password", userName, "", "");
    tx.Commit();
}

ClosingOutcome ClosePeriod(store::Database& db, const std::string& userName, const std::string& password,
                           std::optional<long long> untilDay, std::int64_t now) {
    // The password is checked before the write transaction: hashing takes a moment, which the
    // service's writers should not spend waiting.
    std::string checkedHash;
    {
        store::Transaction read(db, store::Intent::Read);
        checkedHash = FindUser(read, userName).hash;
    }
    if (!passwords::Verify(password, checkedHash)) throw Refusal("Invalid user name or password.");
    store::Transaction tx(db, store::Intent::Write);
    // The user is read again under the write transaction because the hash verified earlier came
    // from a transaction that has already ended.
    const auto user = FindUser(tx, userName);
    // A different hash means the password changed between the two transactions, so the earlier
    // verification no longer proves anything.
    if (user.hash != checkedHash) throw Refusal("The password of " + userName + " changed just now; try again.");
    if (!user.enabled) throw Refusal(userName + " is disabled.");
    if (!ops::HasRole(tx, user.id, roles::kManageOptions)) {
        throw Refusal(userName + " may not close the books: that needs the role " +
                      std::string(roles::kManageOptions) + ".");
    }
    // The current closing is read, and the new one set, only after this lock is taken.
    tx.Lock("account");
    ClosingOutcome outcome;
    if (const auto current = books::CurrentClosing(tx.Sql())) outcome.before = current->untilDay;
    // Reopening needs the user-management role on top of the options role already checked above.
    if (books::WouldReopen(tx.Sql(), untilDay) && !ops::HasRole(tx, user.id, roles::kManageUsers)) {
        throw Refusal("Only an administrator may reopen closed books: " + userName + " does not hold the role " +
                      std::string(roles::kManageUsers) + ".");
    }
    outcome.change = books::SetClosing(tx, untilDay, {user.id, userName}, now);
    tx.Commit();
    return outcome;
}

}  // namespace tools
