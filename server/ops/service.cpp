#include "server/ops/service.hpp"

#include <array>

#include <spdlog/spdlog.h>

#include "server/ops/accounts.hpp"
#include "server/ops/opening_balances.hpp"
#include "server/ops/options.hpp"
#include "server/ops/sessions.hpp"
#include "server/ops/users.hpp"
#include "server/roles.hpp"
#include "wire/envelope.hpp"
#include "wire/error.hpp"
#include "wire/form_body.hpp"
#include "wire/reply.hpp"

namespace ops {
namespace {

using store::Intent;

// Who may call an operation: anyone (Login only), any live session, or a session whose user
// holds `role`; `denied` completes "You do not have permission to ...".
struct Operation {
    std::string_view path;
    std::string_view root;  // the reply's root element: the operation's name
    std::string_view role;  // empty: a live session is enough
    std::string_view denied;
    Intent intent;
    Handler handler;
};

constexpr std::array kOperations{
    Operation{"/ChangePassword", "ChangePassword", {}, {}, Intent::Write, ChangePassword},
    Operation{"/GetOptions", "GetOptions", {}, {}, Intent::Read, GetOptions},
    Operation{"/ModifyOptions", "ModifyOptions", roles::kManageOptions, "change the company options",
              Intent::Write, ModifyOptions},
    Operation{"/GetChartOfAccounts", "GetChartOfAccounts", {}, {}, Intent::Read, GetChartOfAccounts},
    Operation{"/CreateAccount", "CreateAccount", roles::kCreateAccounts, "create accounts",
              Intent::Write, CreateAccount},
    Operation{"/ModifyAccount", "ModifyAccount", roles::kModifyAccounts, "change accounts",
              Intent::Write, ModifyAccount},
    Operation{"/GetOpeningBalances", "GetOptions", roles::kOpeningBalances, "see the opening balances",
              Intent::Read, GetOpeningBalances},
    Operation{"/UpdateOpeningBalances", "UpdateOpeningBalances", roles::kOpeningBalances,
              "change the opening balances", Intent::Write, UpdateOpeningBalances},
    Operation{"/GetUsers", "GetUsers", roles::kManageUsers, "manage users", Intent::Read, GetUsers},
    Operation{"/CreateUser", "CreateUser", roles::kManageUsers, "manage users", Intent::Write, CreateUser},
    Operation{"/ModifyUser", "ModifyUser", roles::kManageUsers, "manage users", Intent::Write, ModifyUser},
    Operation{"/GetUserRoles", "GetRoles", roles::kManageUsers, "manage users", Intent::Read, GetUserRoles},
    Operation{"/UpdateUserRoles", "UpdateUserRoles", roles::kManageUsers, "manage users", Intent::Write,
              UpdateUserRoles},
};

const Operation* FindOperation(std::string_view path) {
    for (const auto& op : kOperations) {
        if (op.path == path) return &op;
    }
    return nullptr;
}

Reply Failure(std::string_view root, const std::string& message, std::string code, std::string result) {
    Reply reply;
    reply.body = wire::ReplyEnvelope::Failure(std::string(root), message, std::move(code)).Serialize();
    reply.result = std::move(result);
    return reply;
}

// Database errors quote the statement's bound values (hashes, names); the log keeps the error only.
std::string WithoutValues(std::string message) {
    if (const auto at = message.find(" with :"); at != std::string::npos) message.erase(at);
    return message;
}

struct Outcome {
    std::string user;
    std::string touchHash;  // a session whose last-seen time is due for a refresh
};

void RunOperation(store::Database& db, const Settings& settings, std::int64_t now, const Operation& op,
                  pugi::xml_node request, wire::XmlElement& reply, Outcome& outcome) {
    store::Transaction tx(db, op.intent);
    bool stale = false;
    const auto caller = FindSession(tx, settings, now, ReadOptional(request, "sessionid"), stale);
    if (!caller) throw Refusal(std::string(kSessionExpiredMessage), std::string(wire::kSessionExpired));
    outcome.user = caller->userName;
    if (!op.role.empty() && !HasRole(tx, caller->userId, op.role)) {
        throw Refusal("You do not have permission to " + std::string(op.denied) + ".");
    }
    Context ctx{tx, settings, now, *caller};
    op.handler(ctx, request, reply);
    tx.Commit();
    if (stale) outcome.touchHash = caller->tokenHash;
}

}  // namespace

Service::Service(store::Database& db, Settings settings, clock_source::Clock clock)
    : db_(db), settings_(settings), clock_(std::move(clock)) {}

void Service::RefreshSession(const std::string& tokenHash, std::int64_t now) {
    // The operation has committed; a failed refresh only shortens the session's idle time.
    try {
        TouchSession(db_, tokenHash, now);
    } catch (const std::exception& e) {
        spdlog::warn("Could not refresh a session: {}", e.what());
    }
}

Reply Service::Handle(std::string_view path, std::string_view body, const std::string& clientAddress) {
    const bool isLogin = path == "/Login";
    const Operation* op = isLogin ? nullptr : FindOperation(path);
    if (!isLogin && !op) {
        Reply reply = Failure("Error", "There is no operation at " + std::string(path) + ".", {}, "unknown path");
        reply.status = 404;
        return reply;
    }
    const std::string_view root = isLogin ? "Login" : op->root;
    Outcome outcome;
    try {
        const auto document = wire::ParseXml(wire::FormDecodeBody(body));
        const auto request = document.document_element();
        const std::int64_t now = clock_();
        auto envelope = wire::ReplyEnvelope::Success(std::string(root));
        if (isLogin) {
            Login(db_, settings_, now, clientAddress, request, envelope.Payload(), outcome.user);
        } else {
            RunOperation(db_, settings_, now, *op, request, envelope.Payload(), outcome);
        }
        if (!outcome.touchHash.empty()) RefreshSession(outcome.touchHash, now);
        return Reply{200, envelope.Serialize(), outcome.user, "ok"};
    } catch (const Refusal& e) {
        auto reply = Failure(root, e.what(), e.Code(), e.Code().empty() ? "refused" : e.Code());
        reply.user = outcome.user;
        return reply;
    } catch (const wire::WireError& e) {
        auto reply = Failure(root, std::string("The request could not be read: ") + e.what(), {}, "unreadable");
        reply.user = outcome.user;
        return reply;
    } catch (const std::exception& e) {
        spdlog::error("{} failed: {}", path, WithoutValues(e.what()));
        auto reply = Failure(root, "The service could not complete the request; nothing was changed.", {},
                             "internal error");
        reply.user = outcome.user;
        return reply;
    }
}

}  // namespace ops
