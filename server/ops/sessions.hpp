#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/ops/context.hpp"

namespace ops {

inline constexpr std::string_view kSessionExpiredMessage =
    "Your session has expired. Please log in again.";

// The caller behind a session id, if the session exists, is within its idle and absolute
// limits and belongs to an enabled user. `stale` tells whether its last-seen time should be
// refreshed after the operation (refreshing at most once a minute keeps reads read-only).
std::optional<Caller> FindSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, bool& stale);
// The same, and whether the caller holds `role`, in one statement (every operation asks both).
std::optional<Caller> FindSession(store::Transaction& tx, const Settings& settings, std::int64_t now,
                                  std::string_view sessionId, std::string_view role, bool& hasRole, bool& stale);
void TouchSession(store::Database& db, const std::string& tokenHash, std::int64_t now);

bool HasRole(store::Transaction& tx, long long userId, std::string_view role);

// Ends every session of a user except the one whose hash is `keepTokenHash` (may be empty).
void EndSessionsOf(store::Transaction& tx, long long userId, const std::string& keepTokenHash);

// Refuses a new password that breaks the rules.
void RequireAcceptablePassword(std::string_view password);

// Login and ChangePassword run their own transactions: the slow password hashing happens between
// them, outside any lock, and an attempt is counted as failed before its password is checked,
// which must stay recorded when the reply is a refusal. Each sets `logUser` once it knows the user.
using SelfTransactingHandler = void (*)(store::Database& db, const Settings& settings, std::int64_t now,
                                        const std::string& clientAddress, pugi::xml_node request,
                                        wire::XmlElement& reply, std::string& logUser);
void Login(store::Database& db, const Settings& settings, std::int64_t now,
           const std::string& clientAddress, pugi::xml_node request, wire::XmlElement& reply,
           std::string& logUser);
void ChangePassword(store::Database& db, const Settings& settings, std::int64_t now,
                    const std::string& clientAddress, pugi::xml_node request, wire::XmlElement& reply,
                    std::string& logUser);

// Ends the caller's session (the client sends it when it closes).
void Logout(Context& ctx, pugi::xml_node request, wire::XmlElement& reply);

}  // namespace ops
