#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store/database.hpp"

// Requests that carry an Idempotency-Key header: the service keeps the reply of each one it
// carried out, per user, and answers a repeat of the key with that reply instead of doing the
// work again. A client that saved, lost the reply (cancelled, timed out, connection broken) and
// saves the same content again with the same key so never books it twice. Refused requests are
// not kept (their transaction rolls back), so a repeat after a refusal is tried afresh.
namespace ops::idempotency {

// How long a key is answered from memory: at least a day, as promised to clients.
inline constexpr std::int64_t kKeepSeconds = 2 * 24 * 3600;

// Refuses a key that is empty, longer than 200 characters, or not printable ASCII.
void CheckKey(std::string_view key);

// What identifies the request behind a key: its path and its text without the session id (a
// new login between two tries leaves the same request).
std::string Digest(std::string_view path, std::string_view requestText);

// Serialises the requests of one user that carry the same key until the caller's transaction
// ends, so a repeat that arrives while the first is still being carried out waits for it and then
// finds its reply. Requests with other keys go on.
void Lock(store::Transaction& tx, long long userId, std::string_view key);

// The reply kept for `key` of this user, if any, after forgetting every key past its keeping time.
// Refuses a key that came with another request.
std::optional<std::string> Find(store::Transaction& tx, long long userId, std::string_view key,
                                const std::string& digest, std::int64_t now);

// Keeps the reply in the caller's transaction (so it exists exactly when the change does).
void Remember(store::Transaction& tx, long long userId, std::string_view key, const std::string& digest,
              const std::string& reply, std::int64_t now);

}  // namespace ops::idempotency
