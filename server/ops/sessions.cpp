#include "server/ops/sessions.hpp"

#include <algorithm>

namespace ops {
namespace {

// Failed logins: each key (a user name, a client address) gets a few free failures; after that
// every further attempt must wait twice as long as the one before, up to five minutes. A
// quiet hour forgets the failures.
constexpr int kFreeUserFailures = 5;
constexpr int kFreeAddressFailures = 20;
constexpr std::int64_t kMaxDelaySeconds = 300;
constexpr std::int64_t kForgetAfterSeconds = 3600;
constexpr std::int64_t kTouchAfterSeconds = 60;

const std::string kInvalidLogin = "Invalid user name or password.";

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
    if (!tx.Sql().got_data() || now - lastAt >= kForgetAfterSeconds) return 0;
    return std::max<std::int64_t>(0, lastAt + DelayAfter(failures, freeFailures) - now);
}

void RecordFailure(store::Transaction& tx, const std::string& subject, std::int64_t now) {
    const long long at = now;
    const long long forgetBefore = now - kForgetAfterSeconds;
    // Names tried at random must not fill the table: forgotten failures go.
    tx.Sql() << "DELETE FROM login_failures WHERE last_at < :forget AND subject <> :s",
        soci::use(forgetBefore), soci::use(subject);
    tx.Sql() << "INSERT INTO login_failures (subject, failures, last_at) VALUES (:s, 1, :at)"
                " ON CONFLICT (subject) DO UPDATE SET failures = CASE WHEN login_failures.last_at < :forget"
                " THEN 1 ELSE login_failures.failures + 1 END, last_at = :at2",
        soci::use(subject), soci::use(at), soci::use(forgetBefore), soci::use(at);
}

void ForgetFailures(store::Transaction& tx, const std::string& subject) {
    tx.Sql() << "DELETE FROM login_failures WHERE subject = :s", soci::use(subject);
}

const std::string& DummyHash(passwords::Cost cost) {
    // Checked against when the user does not exist, so that a wrong name costs as much time
    // as a wrong password and does not reveal which names exist.
    static const std::string interactive = passwords::Hash("not a password", passwords::Cost::Interactive);
    static const std::string minimum = passwords::Hash("not a password", passwords::Cost::Minimum);
    return cost == passwords::Cost::Interactive ? interactive : minimum;
}

struct StoredUser {
    long long id = 0;
    std::string hash;
    bool enabled = false;
};

std::optional<StoredUser> FindUser(store::Transaction& tx, const std::string& name) {
    StoredUser user;
    int enabled = 0;
    tx.Sql() << "SELECT id, password_hash, enabled FROM users WHERE username = :u", soci::use(name),
        soci::into(user.id), soci::into(user.hash), soci::into(enabled);
    if (!tx.Sql().got_data()) return std::nullopt;
    user.enabled = enabled == 1;
    return user;
}

void CheckNotThrottled(store::Database& db, const std::string& userKey, const std::string& addressKey,
                       std::int64_t now) {
    store::Transaction tx(db, store::Intent::Read);
    const auto wait = std::max(WaitFor(tx, userKey, kFreeUserFailures, now),
                               WaitFor(tx, addressKey, kFreeAddressFailures, now));
    if (wait > 0) {
        throw Refusal("Too many failed logins. Please wait " + std::to_string(wait) +
                      " seconds and try again.");
    }
}

std::string StartSession(store::Transaction& tx, const Settings& settings, long long userId,
                         std::int64_t now) {
    const long long idleBefore = now - settings.sessionIdleSeconds;
    const long long createdBefore = now - settings.sessionAbsoluteSeconds;
    tx.Sql() << "DELETE FROM sessions WHERE last_seen <= :idle OR created_at <= :created",
        soci::use(idleBefore), soci::use(createdBefore);
    const std::string id = passwords::NewSessionId();
    const std::string hash = passwords::HashSessionId(id);
    const long long at = now;
    tx.Sql() << "INSERT INTO sessions (token_hash, user_id, created_at, last_seen)"
                " VALUES (:h, :u, :c, :l)",
        soci::use(hash), soci::use(userId), soci::use(at), soci::use(at);
    return id;
}

void AddRoleNames(store::Transaction& tx, long long userId, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Roles");
    std::string name;
    auto st = store::RunOnce(tx.Sql(), "SELECT r.name FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                                       " WHERE ur.user_id = :u ORDER BY r.id",
                             soci::use(userId), soci::into(name));
    while (st.fetch()) list.AddGroup("Role").Add("name", name);
}

bool IsSessionIdShape(std::string_view id) {
    return id.size() == 64 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::optional<Caller> FindSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, bool& stale) {
    stale = false;
    if (!IsSessionIdShape(sessionId)) return std::nullopt;
    Caller caller;
    caller.tokenHash = passwords::HashSessionId(sessionId);
    long long createdAt = 0;
    long long lastSeen = 0;
    tx.Sql() << "SELECT s.user_id, u.username, s.created_at, s.last_seen FROM sessions s"
                " JOIN users u ON u.id = s.user_id WHERE s.token_hash = :h AND u.enabled = 1",
        soci::use(caller.tokenHash), soci::into(caller.userId), soci::into(caller.userName),
        soci::into(createdAt), soci::into(lastSeen);
    if (!tx.Sql().got_data()) return std::nullopt;
    if (now - lastSeen >= settings.sessionIdleSeconds) return std::nullopt;
    if (now - createdAt >= settings.sessionAbsoluteSeconds) return std::nullopt;
    stale = now - lastSeen >= kTouchAfterSeconds;
    return caller;
}

void TouchSession(store::Database& db, const std::string& tokenHash, std::int64_t now) {
    store::Transaction tx(db, store::Intent::Write);
    const long long at = now;
    tx.Sql() << "UPDATE sessions SET last_seen = :l WHERE token_hash = :h AND last_seen < :l2",
        soci::use(at), soci::use(tokenHash), soci::use(at);
    tx.Commit();
}

bool HasRole(store::Transaction& tx, long long userId, std::string_view role) {
    const std::string name(role);
    int count = 0;
    tx.Sql() << "SELECT COUNT(*) FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                " WHERE ur.user_id = :u AND r.name = :n",
        soci::use(userId), soci::use(name), soci::into(count);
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
    const std::string name = Trim(ReadOptional(request, "user"));
    const std::string password = ReadOptional(request, "password");
    logUser = name;
    const std::string userKey = "user:" + name;
    const std::string addressKey = "address:" + clientAddress;
    CheckNotThrottled(db, userKey, addressKey, now);

    std::optional<StoredUser> user;
    {
        store::Transaction tx(db, store::Intent::Read);
        if (!name.empty()) user = FindUser(tx, name);
    }
    const bool passwordOk =
        passwords::Verify(password, user ? user->hash : DummyHash(settings.passwordCost)) && user;

    store::Transaction tx(db, store::Intent::Write);
    if (!passwordOk) {
        RecordFailure(tx, userKey, now);
        RecordFailure(tx, addressKey, now);
        tx.Commit();
        throw Refusal(kInvalidLogin);
    }
    if (!user->enabled) throw Refusal("This user is disabled. Ask a user manager to enable it.");
    ForgetFailures(tx, userKey);
    const std::string sessionId = StartSession(tx, settings, user->id, now);
    reply.Add("userid", std::to_string(user->id)).Add("sessionid", sessionId);
    AddRoleNames(tx, user->id, reply);
    tx.Commit();
}

void ChangePassword(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    const std::string oldPassword = ReadOptional(request, "oldpassword");
    const std::string newPassword = ReadOptional(request, "newpassword");
    std::string hash;
    ctx.Sql() << "SELECT password_hash FROM users WHERE id = :u", soci::use(ctx.caller.userId),
        soci::into(hash);
    if (!passwords::Verify(oldPassword, hash)) throw Refusal("The current password is not correct.");
    RequireAcceptablePassword(newPassword);
    const std::string newHash = passwords::Hash(newPassword, ctx.settings.passwordCost);
    ctx.Sql() << "UPDATE users SET password_hash = :h WHERE id = :u", soci::use(newHash),
        soci::use(ctx.caller.userId);
    EndSessionsOf(ctx.tx, ctx.caller.userId, ctx.caller.tokenHash);
}

}  // namespace ops
