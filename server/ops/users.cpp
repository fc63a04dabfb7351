/*
 * Manages user accounts and their roles: listing, creating, modifying and replacing a user's role
 * set, each inside the operation's transaction from Context. Every change takes the users lock
 * before reading the rows it judges by, so the rule that another enabled user must still be able
 * to manage users is checked against a settled state. Changes go to the audit trail as before and
 * after texts from DescribeUser and DescribeRoles. Creation always adds an entry, while
 * modifications and role changes add one only when the texts differ. New passwords follow
 * RequireAcceptablePassword and end sessions through EndSessionsOf.
 */
#include "server/ops/users.hpp"

#include <set>
#include <vector>

#include "server/books/audit.hpp"
#include "server/ops/sessions.hpp"
#include "server/roles.hpp"
#include "wire/reply.hpp"

namespace ops {
namespace {

// The fields of a user row that are shown and audited; the password hash is never loaded into it.
struct UserRow {
    std::string userName;
    std::string fullName;
    std::string description;
    bool enabled = false;
};

// Throws a Refusal naming the id when no row matches, which lets callers use it as an existence
// check, as GetUserRoles does.
UserRow LoadUser(store::Transaction& tx, long long id) {
    UserRow row;
    int enabled = 0;
    tx.Sql() << "SELECT username, fullname, description, enabled FROM users WHERE id = :id", soci::use(id),
        soci::into(row.userName), soci::into(row.fullName), soci::into(row.description), soci::into(enabled);
    if (!tx.Sql().got_data()) throw Refusal("There is no user with id " + std::to_string(id) + ".");
    row.enabled = enabled == 1;
    return row;
}

// What the audit trail records of a user: never anything of the password.
std::string DescribeUser(const UserRow& user) {
    // A user with full name "A", an empty description and enabled gives three lines ending in
    // "enabled: yes"; ModifyUser compares two such texts to decide whether to audit.
    return "full name: " + user.fullName + "\ndescription: " + user.description +
           "\nenabled: " + (user.enabled ? "yes" : "no");
}

// Joins the held role names with line breaks, in role id order, and gives an empty text for a user
// with none; the fixed order lets before and after texts be compared directly.
std::string DescribeRoles(store::Transaction& tx, long long userId) {
    std::string text;
    std::string name;
    soci::statement st = (tx.Sql().prepare << "SELECT r.name FROM user_roles ur JOIN roles r ON r.id = ur.role_id"
                                              " WHERE ur.user_id = :u ORDER BY r.id",
                          soci::use(userId), soci::into(name));
    st.execute();
    while (st.fetch()) text += (text.empty() ? "" : "\n") + name;
    return text;
}

books::Actor ActorOf(const Context& ctx) { return {ctx.caller.userId, ctx.caller.userName}; }
std::string Subject(const std::string& userName) { return "user " + userName; }

// The user-management rules read several rows and then write; every change to users or their
// roles takes the same lock, so two managers cannot each remove "the other" last manager.
void LockUsers(store::Transaction& tx) { tx.Lock("users"); }

// Counts enabled users other than userId who hold the role, so a disabled manager never counts
// toward keeping someone able to manage users.
int OtherActiveManagers(store::Transaction& tx, long long userId) {
    const std::string role(roles::kManageUsers);
    int count = 0;
    tx.Sql() << "SELECT COUNT(*) FROM users u JOIN user_roles ur ON ur.user_id = u.id"
                " JOIN roles r ON r.id = ur.role_id WHERE r.name = :r AND u.enabled = 1 AND u.id <> :u",
        soci::use(role), soci::use(userId), soci::into(count);
    return count;
}

// Refuses `change` when it would leave no other enabled user with the role; both callers run it
// after taking the users lock.
void RequireAnotherManager(store::Transaction& tx, long long userId, const std::string& userName,
                           const std::string& change) {
    if (OtherActiveManagers(tx, userId) == 0) {
        throw Refusal(userName + " is the last active user who can manage users and cannot " + change +
                      ".");
    }
}

// Each Role item's roleid must exist in the roles table, and the first unknown one refuses the
// whole request. The set drops repeats, so a role listed twice is requested once.
std::set<long long> RequestedRoles(store::Transaction& tx, pugi::xml_node request) {
    std::set<long long> wanted;
    for (auto item : wire::ListItems(request, "Roles", "Role")) {
        const long long id = ReadId(item, "roleid");
        int count = 0;
        tx.Sql() << "SELECT COUNT(*) FROM roles WHERE id = :id", soci::use(id), soci::into(count);
        if (count == 0) throw Refusal("There is no role with id " + std::to_string(id) + ".");
        wanted.insert(id);
    }
    return wanted;
}

// Looks the role up by name in roles::All; gives 0 when it is not listed there.
long long ManageUsersRoleId() {
    for (const auto& role : roles::All()) {
        if (role.name == roles::kManageUsers) return role.id;
    }
    return 0;
}

}  // namespace

long long AddUser(store::Transaction& tx, const NewUser& user, passwords::Cost cost, std::int64_t now) {
    const std::string name = Trim(user.userName);
    // The name is trimmed before every check and stored trimmed, so names differing only in
    // surrounding spaces count as the same name.
    if (name.empty()) throw Refusal("A user needs a user name.");
    // A name is one line of plain text: it appears in logs and in the audit trail.
    if (name.find_first_of("\t\r\n") != std::string::npos) {
        throw Refusal("A user name cannot hold tabs or line breaks.");
    }
    // The rule applies only when a plain password is to be hashed here; a given hash is stored as
    // it is.
    if (user.passwordHash.empty()) RequireAcceptablePassword(user.password);
    // Taking the lock before the taken check means two requests for the same name cannot both pass
    // it.
    LockUsers(tx);
    int taken = 0;
    tx.Sql() << "SELECT COUNT(*) FROM users WHERE username = :u", soci::use(name), soci::into(taken);
    if (taken > 0) throw Refusal("The user name \"" + name + "\" is already taken.");
    const long long id = tx.NextId("user");
    const std::string hash = user.passwordHash.empty() ? passwords::Hash(user.password, cost) : user.passwordHash;
    const int enabled = user.enabled ? 1 : 0;
    const long long at = now;
    tx.Sql() << "INSERT INTO users (id, username, fullname, description, password_hash, enabled, created_at)"
                " VALUES (:id, :u, :f, :d, :h, :e, :c)",
        soci::use(id), soci::use(name), soci::use(user.fullName), soci::use(user.description),
        soci::use(hash), soci::use(enabled), soci::use(at);
    return id;
}

void GrantAllRoles(store::Transaction& tx, long long userId) {
    // Inserts one row for each role in the roles table, in a single statement.
    tx.Sql() << "INSERT INTO user_roles (user_id, role_id) SELECT :u, id FROM roles", soci::use(userId);
}

void GetUsers(Context& ctx, pugi::xml_node, wire::XmlElement& reply) {
    auto& list = reply.AddGroup("Users");
    long long id = 0;
    std::string userName;
    std::string fullName;
    std::string description;
    int enabled = 0;
    soci::statement st = (ctx.Sql().prepare << "SELECT id, username, fullname, description, enabled"
                                               " FROM users ORDER BY id",
                          soci::into(id), soci::into(userName), soci::into(fullName),
                          soci::into(description), soci::into(enabled));
    st.execute();
    // Every user is listed in id order, with enabled sent as "1" or "0".
    while (st.fetch()) {
        list.AddGroup("User")
            .Add("username", userName)
            .Add("fullname", fullName)
            .Add("userid", std::to_string(id))
            .Add("description", description)
            .Add("isenabled", enabled == 1 ? "1" : "0");
    }
}

void CreateUser(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    // The user name is passed untrimmed because AddUser trims it; a non-empty ctx.passwordHash
    // travels in NewUser and is stored instead of hashing the password.
    NewUser user{ReadOptional(request, "username"), Trim(ReadOptional(request, "fullname")),
                 Trim(ReadOptional(request, "description")), ReadOptional(request, "password"),
                 ReadEnabledFlag(request, "isenabled"), ctx.passwordHash};
    const long long id = AddUser(ctx.tx, user, ctx.settings.passwordCost, ctx.now);
    // The row is read back so the audit records the values as stored, including the trimmed name.
    const UserRow made = LoadUser(ctx.tx, id);
    books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "user-create", Subject(made.userName), "", DescribeUser(made));
    reply.Add("userid", std::to_string(id));
}

// The user name is not changed here (the client shows it read-only). An empty password keeps
// the current one; a new one ends the user's other sessions, and disabling ends all of them.
void ModifyUser(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    const long long id = ReadId(request, "userid");
    const std::string fullName = Trim(ReadOptional(request, "fullname"));
    const std::string description = Trim(ReadOptional(request, "description"));
    const std::string password = ReadOptional(request, "password");
    const bool enabled = ReadEnabledFlag(request, "isenabled");
    // The password rule is checked before the lock and any write, so a refused password changes
    // nothing.
    if (!password.empty()) RequireAcceptablePassword(password);

    LockUsers(ctx.tx);
    const UserRow user = LoadUser(ctx.tx, id);
    // The last-manager check applies only when an enabled user holding the role is being disabled;
    // a user who is already disabled can stay so.
    if (!enabled && user.enabled && HasRole(ctx.tx, id, roles::kManageUsers)) {
        RequireAnotherManager(ctx.tx, id, user.userName, "be disabled");
    }
    const int enabledValue = enabled ? 1 : 0;
    ctx.Sql() << "UPDATE users SET fullname = :f, description = :d, enabled = :e WHERE id = :id",
        soci::use(fullName), soci::use(description), soci::use(enabledValue), soci::use(id);
    const UserRow after{user.userName, fullName, description, enabled};
    // An audit entry is written only when the full name, description or enabled flag actually
    // changed.
    if (DescribeUser(after) != DescribeUser(user)) {
        books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "user-modify", Subject(user.userName), DescribeUser(user),
                           DescribeUser(after));
    }
    if (!password.empty()) {
        // As in CreateUser, a non-empty ctx.passwordHash replaces hashing the sent password.
        const std::string hash =
            ctx.passwordHash.empty() ? passwords::Hash(password, ctx.settings.passwordCost) : ctx.passwordHash;
        ctx.Sql() << "UPDATE users SET password_hash = :h WHERE id = :id", soci::use(hash), soci::use(id);
        // Callers who set their own password keep their current session; for any other user every
        // session ends.
        EndSessionsOf(ctx.tx, id, id == ctx.caller.userId ? ctx.caller.tokenHash : std::string());
        books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "password-reset", Subject(user.userName), "",
                           "password set by " + ctx.caller.userName);
    }
    // Disabling ends all of the user's sessions, the caller's own included when callers disable
    // themselves.
    if (!enabled) EndSessionsOf(ctx.tx, id, std::string());
}

void GetUserRoles(Context& ctx, pugi::xml_node request, wire::XmlElement& reply) {
    const long long id = ReadId(request, "userid");
    // Called only for its refusal when the user does not exist.
    LoadUser(ctx.tx, id);
    auto& all = reply.AddGroup("Roles");
    // Every defined role is listed with its id, then the names the user holds, in role id order.
    for (const auto& role : roles::All()) {
        all.AddGroup("Role")
            .Add("name", std::string(role.name))
            .Add("description", std::string(role.description))
            .Add("roleid", std::to_string(role.id));
    }
    auto& held = reply.AddGroup("UserRoles");
    std::string name;
    soci::statement st = (ctx.Sql().prepare << "SELECT r.name FROM user_roles ur JOIN roles r"
                                               " ON r.id = ur.role_id WHERE ur.user_id = :u ORDER BY r.id",
                          soci::use(id), soci::into(name));
    st.execute();
    while (st.fetch()) held.AddGroup("UserRole").Add("name", name);
}

// The request carries the whole set the user is to hold.
void UpdateUserRoles(Context& ctx, pugi::xml_node request, wire::XmlElement&) {
    const long long id = ReadId(request, "userid");
    // The role ids are checked before the users lock is taken; the set is the complete list of
    // roles the user is to hold afterwards.
    const auto wanted = RequestedRoles(ctx.tx, request);
    LockUsers(ctx.tx);
    const UserRow user = LoadUser(ctx.tx, id);
    // The last-manager check applies only when an enabled user who holds the manage-users role
    // would not keep it.
    if (user.enabled && !wanted.contains(ManageUsersRoleId()) && HasRole(ctx.tx, id, roles::kManageUsers)) {
        RequireAnotherManager(ctx.tx, id, user.userName, "lose the role " + std::string(roles::kManageUsers));
    }
    const std::string before = DescribeRoles(ctx.tx, id);
    // All held roles are removed and then the wanted set is inserted, so roles missing from the
    // request are taken away.
    ctx.Sql() << "DELETE FROM user_roles WHERE user_id = :u", soci::use(id);
    long long roleId = 0;
    // One prepared insert is run again for each role, with roleId updated before each run; an
    // empty set leaves the user with no roles.
    soci::statement st = (ctx.Sql().prepare << "INSERT INTO user_roles (user_id, role_id) VALUES (:u, :r)",
                          soci::use(id), soci::use(roleId));
    for (long long wantedId : wanted) {
        roleId = wantedId;
        st.execute(true);
    }
    // Comparing the role texts keeps an unchanged set out of the audit trail.
    if (const std::string after = DescribeRoles(ctx.tx, id); after != before) {
        books::AppendAudit(ctx.tx, ActorOf(ctx), ctx.now, "roles", Subject(user.userName), before, after);
    }
}

}  // namespace ops
