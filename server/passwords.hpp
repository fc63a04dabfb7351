#pragma once

#include <string>
#include <string_view>

namespace passwords {

// Argon2id work factors. Interactive is the default for real books; tests use the minimum so
// that hundreds of users can be made quickly.
enum class Cost { Interactive, Minimum };

// Initialises libsodium; call once before anything below. Throws when it cannot.
void Initialise();

std::string Hash(std::string_view password, Cost cost);
// Verifies against a stored hash; the hash records its own work factors.
bool Verify(std::string_view password, const std::string& hash);

// Called on the hashing thread as each Hash and Verify begins, when set: lets a test hold a slow
// hash for as long as it likes and act meanwhile. Null (the default) calls nothing.
using HashStartedHook = void (*)();
void SetHashStartedHook(HashStartedHook hook);

// A fresh session id: 32 random bytes as 64 lower-case hex digits.
std::string NewSessionId();
// What the database stores for a session id: its SHA-256, hex. Ids are random and long, so a
// plain hash is enough to make a stolen database useless for taking over sessions.
std::string HashSessionId(std::string_view sessionId);

// A random password of letters and digits, for the first administrator.
std::string GeneratePassword();

// Passwords are counted in characters (UTF-8 code points), not bytes.
inline constexpr std::size_t kMinimumLength = 8;
std::size_t CharacterCount(std::string_view text);

}  // namespace passwords
