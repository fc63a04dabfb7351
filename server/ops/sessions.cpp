/*
 * Logs users in, tracks their sessions and lets them change their own password, throttling failed
 * attempts through the login_failures table. Login and ChangePassword each open a short
 * transaction under the logins lock that checks the wait and counts the attempt as failed, then
 * commit. They then run the slow password hash with no transaction open. A second transaction
 * rechecks the stored hash before acting and takes the failure back. Sessions are stored only as
 * the hash of their id; FindSession reads one and reports whether its last-seen time is old enough
 * for TouchSession to refresh it.
 */
#include "server/ops/sessions.hpp"

#include <algorithm>

#include "server/books/audit.hpp"
#include "wire/envelope.hpp"

namespace ops {
namespace {

// Failed attempts: each key gets a few free failures within an hour; after that every further
// attempt must wait twice as long as the one before, up to five minutes. A quiet hour forgets
// the failures. Logins count under three keys: the user from one address (a few free failures),
// the address (more, for an office behind one address), and the user from anywhere (many more,
// against guessing spread over many addresses; addresses the user logged in from lately are
// spared it, so that failures from elsewhere never shut the user out).
constexpr int kFreePairFailures = 5;
constexpr int kFreeAddressFailures = 20;
constexpr int kFreeUserFailures = 100;
constexpr int kFreePasswordChangeFailures = 5;
constexpr std::int64_t kMaxDelaySeconds = 300;
constexpr std::int64_t kForgetAfterSeconds = 3600;
// A login from an address keeps it known for 90 days; IsKnownAddress and RememberAddress both
// measure against this window.
constexpr std::int64_t kKnownAddressSeconds = 90LL * 24 * 3600;
// ReadSession marks a session stale once its last-seen time is this many seconds old, so
// TouchSession writes at most about once a minute per session.
constexpr std::int64_t kTouchAfterSeconds = 60;

// The same text answers a wrong name, a wrong password and a hash changed during the check, so the
// reply never tells which it was.
const std::string kInvalidLogin = "Invalid user name or password.";

// Gives the wait after the latest failure: none while failures stay below the free count, then 2
// to the power of the excess. With 5 free, 5 failures give 1 second and 7 give 4. From 14 failures
// on, the doublings stop at 9 (512 seconds), which kMaxDelaySeconds holds down to 300.
std::int64_t DelayAfter(int failures, int freeFailures) {
    if (failures < freeFailures) return 0;
    const int doublings = std::min(failures - freeFailures, 9);
    return std::min<std::int64_t>(kMaxDelaySeconds, std::int64_t{1} << doublings);
}

// Seconds the key must still wait, 0 when it may try now.
std::int64_t WaitFor(store::Transaction& tx, const std::string& subject, int freeFailures,
                     std::int64_t now) {
    int failures = 0;
    long long lastAt = 0;
    tx.Sql() << "SELECT failures, last_at FROM login_failures WHERE subject = :s", soci::use(subject),
        soci::into(failures), soci::into(lastAt);
    // No row, or a last failure an hour or more ago, means no wait. Otherwise the wait runs from
    // the last failure: last_at 1000 with 7 failures and 5 free (delay 4) and now 1002 gives 2
    // seconds; at now 1004 it is 0.
    if (!tx.Sql().got_data() || now - lastAt >= kForgetAfterSeconds) return 0;
    return std::max<std::int64_t>(0, lastAt + DelayAfter(failures, freeFailures) - now);
}

void RecordFailure(store::Transaction& tx, const std::string& subject, std::int64_t now) {
    const long long at = now;
    // One hour boundary serves both the cleanup of other keys and, in the upsert's CASE, the
    // restart of this key's count.
    const long long forgetBefore = now - kForgetAfterSeconds;
    // Names tried at random must not fill the table: forgotten failures go.
    tx.Sql() << "DELETE FROM login_failures WHERE last_at < :forget AND subject <> :s",
        soci::use(forgetBefore), soci::use(subject);
    // One upsert: a new key starts at 1, and an existing one goes up by 1 or starts again at 1 if
    // its last failure is over an hour old. Either way last_at moves to now. `at` is bound twice
    // to fill both :at and :at2.
    tx.Sql() << "INSERT INTO login_failures (subject, failures, last_at) VALUES (:s, 1, :at)"
                " ON CONFLICT (subject) DO UPDATE SET failures = CASE WHEN login_failures.last_at < :forget"
                " THEN 1 ELSE login_failures.failures + 1 END, last_at = :at2",
        soci::use(subject), soci::use(at), soci::use(forgetBefore), soci::use(at);
}

// An attempt is counted as failed before its password is checked (so that attempts sent at
// once cannot all pass the throttle together); one that turns out right is taken back here.
void TakeBackFailure(store::Transaction& tx, const std::string& subject) {
    // last_at is left as it is, and the failures > 0 condition keeps the count from going below
    // zero; a missing row changes nothing.
    tx.Sql() << "UPDATE login_failures SET failures = failures - 1 WHERE subject = :s AND failures > 0",
        soci::use(subject);
}

void ForgetFailures(store::Transaction& tx, const std::string& subject) {
    // Removes the key's row outright, so its next failure starts again from 1 with no delay
    // carried over.
    tx.Sql() << "DELETE FROM login_failures WHERE subject = :s", soci::use(subject);
}

// Throws a Refusal stating the wait in whole seconds, so callers stop at this point without
// recording anything further.
[[noreturn]] void RefuseWait(std::string_view what, std::int64_t wait) {
    throw Refusal("Too many " + std::string(what) + ". Please wait " + std::to_string(wait) +
                  " seconds and try again.");
}

const std::string& DummyHash(passwords::Cost cost) {
    // Checked against when the user does not exist, so that a wrong name costs as much time
    // as a wrong password and does not reveal which names exist.
    static const std::string interactive = passwords::Hash("not a password", passwords::Cost::Interactive);
    static const std::string minimum = passwords::Hash("not a password", passwords::Cost::Minimum);
    // Each static is hashed once, on the first call; any cost other than Interactive gets the
    // Minimum hash.
    return cost == passwords::Cost::Interactive ? interactive : minimum;
}

// A user's row as read at admission, kept so Login can tell whether the id or hash changed while
// the password was being checked.
struct StoredUser {
    long long id = 0;
    std::string hash;
    bool enabled = false;
};

std::optional<StoredUser> FindUser(store::Transaction& tx, const std::string& name) {
    // An empty name is never looked up, so it counts as an unknown user.
    if (name.empty()) return std::nullopt;
    StoredUser user;
    int enabled = 0;
    tx.Sql() << "SELECT id, password_hash, enabled FROM users WHERE username = :u", soci::use(name),
        soci::into(user.id), soci::into(user.hash), soci::into(enabled);
    if (!tx.Sql().got_data()) return std::nullopt;
    // Only the stored value 1 counts as enabled.
    user.enabled = enabled == 1;
    return user;
}

bool IsKnownAddress(store::Transaction& tx, long long userId, const std::string& address, std::int64_t now) {
    long long lastAt = 0;
    tx.Sql() << "SELECT last_at FROM known_logins WHERE user_id = :u AND address = :a", soci::use(userId),
        soci::use(address), soci::into(lastAt);
    // Known only if a row exists and the last login from this address is under 90 days old; a row
    // exactly 90 days old no longer counts.
    return tx.Sql().got_data() && now - lastAt < kKnownAddressSeconds;
}

void RememberAddress(store::Transaction& tx, long long userId, const std::string& address, std::int64_t now) {
    const long long at = now;
    const long long forgetBefore = now - kKnownAddressSeconds;
    // Prunes this user's addresses that fall outside the 90-day window before recording the
    // current one, so the table keeps only addresses that still count.
    tx.Sql() << "DELETE FROM known_logins WHERE user_id = :u AND last_at < :f", soci::use(userId),
        soci::use(forgetBefore);
    // Upsert: a repeat login from the same address only moves its last_at to now.
    tx.Sql() << "INSERT INTO known_logins (user_id, address, last_at) VALUES (:u, :a, :at)"
                " ON CONFLICT (user_id, address) DO UPDATE SET last_at = excluded.last_at",
        soci::use(userId), soci::use(address), soci::use(at);
}

// The keys a login counts under.
struct LoginKeys {
    // Each key is a subject in login_failures, built in Login as "pair:" name "@" address,
    // "address:" address and "user:" name.
    std::string pair;
    std::string address;
    std::string user;
};

// The throttle's check and the attempt's count, in one short transaction that every login
// serialises on, before any password is hashed. Returns the user as stored, if there is one.
std::optional<StoredUser> AdmitLogin(store::Database& db, const std::string& name, const std::string& address,
                                     const LoginKeys& keys, std::int64_t now) {
    // The logins lock makes reading the waits and the three increments a single step, so attempts
    // sent in parallel each see the failures the others recorded.
    store::Transaction tx(db, store::Intent::Write);
    tx.Lock("logins");
    auto user = FindUser(tx, name);
    // A user known from this address skips the user-wide wait; a failure is still recorded under
    // that key below.
    const bool known = user && IsKnownAddress(tx, user->id, address, now);
    // The longest of the three waits decides, each key measured against its own free count (5, 20,
    // 100).
    const auto wait = std::max({WaitFor(tx, keys.pair, kFreePairFailures, now),
                                WaitFor(tx, keys.address, kFreeAddressFailures, now),
                                known ? std::int64_t{0} : WaitFor(tx, keys.user, kFreeUserFailures, now)});
    if (wait > 0) RefuseWait("failed logins", wait);
    // All three keys are counted before the password is known, and the commit keeps them if the
    // check later fails; Login takes them back after a right password.
    RecordFailure(tx, keys.pair, now);
    RecordFailure(tx, keys.address, now);
    RecordFailure(tx, keys.user, now);
    tx.Commit();
    return user;
}

std::string StartSession(store::Transaction& tx, const Settings& settings, long long userId,
                         std::int64_t now) {
    // Sessions past either limit are purged first; the <= here matches ReadSession's >=, so a row
    // is deleted exactly when it would be refused.
    const long long idleBefore = now - settings.sessionIdleSeconds;
    const long long createdBefore = now - settings.sessionAbsoluteSeconds;
    tx.Sql() << "DELETE FROM sessions WHERE last_seen <= :idle OR created_at <= :created",
        soci::use(idleBefore), soci::use(createdBefore);
    // The plain id goes only to the caller; the table keeps its hash, which is what ReadSession
    // looks up.
    const std::string id = passwords::NewSessionId();
    const std::string hash = passwords::HashSessionId(id);
    const long long at = now;
    tx.Sql() << "INSERT INTO sessions (token_hash, user_id, created_at, last_seen)"
                " VALUES (:h, :u, :c, :l)",
        soci::use(hash), soci::use(userId), soci::use(at), soci::use(at);
    return id;
}

void AddRoleNames(store::Transaction& tx, long long userId, wire::XmlElement& reply) {
    // Appends a Roles group with one Role per held role, in role id order; a user with no roles
    // gets an empty group.
    auto& list = reply.AddGroup("Roles");
    std::string name;
    auto st = store::RunOnce(tx.Sql(), "SELECT r.name FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                                       " WHERE ur.user_id = :u ORDER BY r.id",
                             soci::use(userId), soci::into(name));
    while (st.fetch()) list.AddGroup("Role").Add("name", name);
}

bool IsSessionIdShape(std::string_view id) {
    // Only 64 lowercase hex characters pass, so any other id is refused before it is hashed or
    // looked up.
    return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

namespace {

// A session row with the caller's hold of `role` when one is given (null: not asked).
std::optional<Caller> ReadSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, const std::string* role, bool& hasRole, bool& stale) {
    // Both outputs are reset first so that every early return leaves them false.
    stale = false;
    hasRole = false;
    if (!IsSessionIdShape(sessionId)) return std::nullopt;
    Caller caller;
    caller.tokenHash = passwords::HashSessionId(sessionId);
    long long createdAt = 0;
    long long lastSeen = 0;
    int roles = 0;
    // With a role, one query also counts the user's rows for that role name; without one, `roles`
    // stays 0 and hasRole comes out false. Both queries find only sessions of enabled users.
    const bool found =
        role ? store::RunKept(tx.Sql(),
                              "SELECT s.user_id, u.username, s.created_at, s.last_seen,"
                              " (SELECT COUNT(*) FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                              " WHERE ur.user_id = s.user_id AND r.name = :n) FROM sessions s"
                              " JOIN users u ON u.id = s.user_id WHERE s.token_hash = :h AND u.enabled = 1",
                              soci::use(*role), soci::use(caller.tokenHash), soci::into(caller.userId),
                              soci::into(caller.userName), soci::into(createdAt), soci::into(lastSeen),
                              soci::into(roles))
             : store::RunKept(tx.Sql(),
                              "SELECT s.user_id, u.username, s.created_at, s.last_seen FROM sessions s"
                              " JOIN users u ON u.id = s.user_id WHERE s.token_hash = :h AND u.enabled = 1",
                              soci::use(caller.tokenHash), soci::into(caller.userId), soci::into(caller.userName),
                              soci::into(createdAt), soci::into(lastSeen));
    if (!found) return std::nullopt;
    // The idle limit is measured from last_seen and the absolute one from created_at; reaching
    // either limit exactly ends the session.
    if (now - lastSeen >= settings.sessionIdleSeconds) return std::nullopt;
    if (now - createdAt >= settings.sessionAbsoluteSeconds) return std::nullopt;
    // Stale once 60 seconds have passed since last seen: with last_seen 1000, now 1059 is not
    // stale and now 1060 is.
    stale = now - lastSeen >= kTouchAfterSeconds;
    hasRole = roles > 0;
    return caller;
}

}  // namespace

std::optional<Caller> FindSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, bool& stale) {
    bool hasRole = false;
    // A null role selects the query without the role count.
    return ReadSession(tx, settings, now, sessionId, nullptr, hasRole, stale);
}

std::optional<Caller> FindSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, std::string_view role, bool& hasRole, bool& stale) {
    // Held as a std::string for the bound parameter; it stays alive for the whole ReadSession
    // call.
    const std::string name(role);
    return ReadSession(tx, settings, now, sessionId, &name, hasRole, stale);
}

void TouchSession(store::Database& db, const std::string& tokenHash, std::int64_t now) {
    store::Transaction tx(db, store::Intent::Write);
    const long long at = now;
    // The last_seen < condition makes a touch with an earlier time than the one stored change
    // nothing, so last_seen never moves backwards.
    tx.Sql() << "UPDATE sessions SET last_seen = :l WHERE token_hash = :h AND last_seen < :l2",
        soci::use(at), soci::use(tokenHash), soci::use(at);
    tx.Commit();
}

bool HasRole(store::Transaction& tx, long long userId, std::string_view role) {
    const std::string name(role);
    int count = 0;
    // Counts matching rows for the name; any count above zero means the role is held.
    store::RunKept(tx.Sql(),
                   "SELECT COUNT(*) FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                   " WHERE ur.user_id = :u AND r.name = :n",
                   soci::use(userId), soci::use(name), soci::into(count));
    return count > 0;
}

void EndSessionsOf(store::Transaction& tx, long long userId, const std::string& keepTokenHash) {
    tx.Sql() << "DELETE FROM sessions WHERE user_id = :u AND token_hash <> :keep", soci::use(userId),
        soci::use(keepTokenHash);
}

void RequireAcceptablePassword(std::string_view password) {
    if (passwords::CharacterCount(password) < passwords::kMinimumLength) {
        throw Refusal("A password must have at least " + std::to_string(passwords::kMinimumLength) +
                      " characters.");
    }
}

void Login(store::Database& db, const Settings& settings, std::int64_t now,
           const std::string& clientAddress, pugi::xml_node request, wire::XmlElement& reply,
           std::string& logUser) {
    // The name is trimmed, but the password is used exactly as sent.
    const std::string name = Trim(ReadOptional(request, "user"));
    const std::string password = ReadOptional(request, "password");
    logUser = name;
    // The pair key joins name and address, so the same name from two addresses, or two names from
    // one address, count separately.
    const LoginKeys keys{"pair:" + name + "@" + clientAddress, "address:" + clientAddress, "user:" + name};
    // Throws a wait refusal if any key is still held back; otherwise the attempt is already
    // counted and committed.
    const auto user = AdmitLogin(db, name, clientAddress, keys, now);

    // The slow check, outside any transaction.
    const bool passwordOk =
        passwords::Verify(password, user ? user->hash : DummyHash(settings.passwordCost)) && user;
    if (!passwordOk) throw Refusal(kInvalidLogin);

    store::Transaction tx(db, store::Intent::Write);
    // The password may have changed (or the user gone) while it was being checked.
    const auto current = FindUser(tx, name);
    // `user` is non-null here because passwordOk required it. A change of id or hash since
    // admission is answered as a wrong login, and the counted failures stay.
    if (!current || current->id != user->id || current->hash != user->hash) throw Refusal(kInvalidLogin);
    // A right password clears the pair key entirely but takes back only this attempt's count on
    // the address and user keys, so other failures there keep counting.
    ForgetFailures(tx, keys.pair);
    TakeBackFailure(tx, keys.address);
    TakeBackFailure(tx, keys.user);
    // For a disabled user the taken-back counts are committed before refusing, since the password
    // itself was right.
    if (!current->enabled) {
        tx.Commit();
        throw Refusal("This user is disabled. Ask a user manager to enable it.");
    }
    // Only a successful login of an enabled user marks the address as known.
    RememberAddress(tx, current->id, clientAddress, now);
    const std::string sessionId = StartSession(tx, settings, current->id, now);
    // The reply carries the new plain session id, the only copy of it the server gives out.
    reply.Add("userid", std::to_string(current->id)).Add("sessionid", sessionId);
    AddRoleNames(tx, current->id, reply);
    tx.Commit();
}

void ChangePassword(store::Database& db, const Settings& settings, std::int64_t now, const std::string&,
                    pugi::xml_node request, wire::XmlElement&, std::string& logUser) {
    const std::string sessionId = ReadOptional(request, "sessionid");
    const std::string oldPassword = ReadOptional(request, "oldpassword");
    const std::string newPassword = ReadOptional(request, "newpassword");
    const auto findCaller = [&](store::Transaction& tx) {
        bool stale = false;
        auto caller = FindSession(tx, settings, now, sessionId, stale);
        // A missing or expired session is refused with the session-expired code, before anything
        // is counted.
        if (!caller) throw Refusal(std::string(kSessionExpiredMessage), std::string(wire::kSessionExpired));
        logUser = caller->userName;
        return *caller;
    };

    // Counted as a wrong old password until it is known to be right, as logins are.
    std::string storedHash;
    Caller caller;
    {
        store::Transaction tx(db, store::Intent::Write);
        // Shares the logins lock with AdmitLogin, so checks and counts of wrong old passwords
        // serialise the same way.
        tx.Lock("logins");
        caller = findCaller(tx);
        // The key is per user id, so wrong old passwords count against the account whatever
        // session or address they come from.
        const std::string key = "password:" + std::to_string(caller.userId);
        if (const auto wait = WaitFor(tx, key, kFreePasswordChangeFailures, now); wait > 0) {
            RefuseWait("wrong passwords", wait);
        }
        // A new password that breaks the rule is refused before the failure is recorded, so it
        // costs no attempt.
        RequireAcceptablePassword(newPassword);
        RecordFailure(tx, key, now);
        // The stored hash is read under the lock and kept, so that a change made while the slow
        // check runs can be detected.
        tx.Sql() << "SELECT password_hash FROM users WHERE id = :u", soci::use(caller.userId), soci::into(storedHash);
        tx.Commit();
    }

    // Both slow hashes, outside any transaction.
    if (!passwords::Verify(oldPassword, storedHash)) throw Refusal("The current password is not correct.");
    // Reached only with the right old password; a wrong one has already thrown, and the failure
    // committed above stays counted.
    const std::string newHash = passwords::Hash(newPassword, settings.passwordCost);

    store::Transaction tx(db, store::Intent::Write);
    // The session is looked up again, so one that ended or expired during the hashing stops the
    // change.
    caller = findCaller(tx);
    std::string hashNow;
    tx.Sql() << "SELECT password_hash FROM users WHERE id = :u", soci::use(caller.userId), soci::into(hashNow);
    // Any change to the hash since the first read refuses the request, so of two concurrent
    // changes one wins and the other writes nothing.
    if (hashNow != storedHash) {
        throw Refusal("The password was changed meanwhile; nothing was changed. Please try again.");
    }
    tx.Sql() << "UPDATE users SET password_hash = :h WHERE id = :u", soci::use(newHash), soci::use(caller.userId);
    // The caller's own session is kept; every other session of the user ends.
    EndSessionsOf(tx, caller.userId, caller.tokenHash);
    // A completed change clears the account's wrong-password count.
    ForgetFailures(tx, "password:" + std::to_string(caller.userId));
    books::AppendAudit(tx, {caller.userId, caller.userName}, now, "password-change", "user " + caller.userName, "",
                       "password changed by the user");
    tx.Commit();
}

void Logout(Context& ctx, pugi::xml_node, wire::XmlElement&) {
    // Runs in the operation's transaction from Context; an unknown hash deletes nothing.
    ctx.Sql() << "DELETE FROM sessions WHERE token_hash = :h", soci::use(ctx.caller.tokenHash);
}

}  // namespace ops
