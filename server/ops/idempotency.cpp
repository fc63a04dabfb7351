#include "server/ops/idempotency.hpp"

#include <array>
#include <cstdint>
#include <string>

#include <sodium.h>

#include "server/ops/context.hpp"
#include "server/store/kept_statements.hpp"

namespace ops::idempotency {
namespace {

// 'Idem' in ASCII.
constexpr int kLockClass = 0x4964656d;

}  // namespace

void CheckKey(std::string_view key) {
    bool printable = !key.empty() && key.size() <= 200;
    for (const char c : key) printable = printable && c > ' ' && c < 127;
    if (!printable) {
        throw Refusal("The Idempotency-Key header must be 1 to 200 printable characters without blanks.");
    }
}

std::string Digest(std::string_view path, std::string_view requestText) {
    std::string text(requestText);
    const auto from = text.find("<sessionid>");
    const auto to = text.find("</sessionid>");
    if (from != std::string::npos && to != std::string::npos && to > from) {
        text.erase(from, to + std::string_view("</sessionid>").size() - from);
    }
    std::array<unsigned char, 32> hash{};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(path.data()), path.size());
    const unsigned char separator = 0;
    crypto_generichash_update(&state, &separator, 1);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_generichash_final(&state, hash.data(), hash.size());
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    return hex;
}

void Lock(store::Transaction& tx, long long userId, std::string_view key) {
    // SQLite writers hold the whole database. PostgreSQL takes a lock on the key alone, for the
    // transaction, known to every server on the database: a lock for all keys made every save
    // wait for the whole of the one before it. Two keys that share a lock number only wait for
    // each other.
    if (tx.GetBackend() != store::Backend::Postgresql) return;
    std::array<unsigned char, crypto_generichash_BYTES_MIN> hash{};  // the shortest hash it makes
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    const std::string user = std::to_string(userId) + '\0';
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(user.data()), user.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_generichash_final(&state, hash.data(), hash.size());
    const int number =
        static_cast<int>(static_cast<std::uint32_t>(hash[0]) << 24 | hash[1] << 16 | hash[2] << 8 | hash[3]);
    // The first number sets these locks apart from any other advisory lock on the database.
    int held = 0;
    store::RunKept(tx.Sql(), "SELECT 1 FROM (SELECT pg_advisory_xact_lock(" + std::to_string(kLockClass) +
                                 ", :n)) AS l", soci::use(number), soci::into(held));
}

std::optional<std::string> Find(store::Transaction& tx, long long userId, std::string_view key,
                                const std::string& digest, std::int64_t now) {
    const long long at = now;
    const std::string keyText(key);
    const long long cutoff = at - kKeepSeconds;
    std::string storedDigest;
    std::string reply;
    // Keys past their keeping time are forgotten here, before the save's work begins, rather than
    // as its reply is kept, when on PostgreSQL other saves may be waiting for it; there in the
    // same statement as the look-up (its query reads the table as it was before the removal).
    const std::string lookUp =
        "SELECT request_digest, reply FROM idempotency_keys WHERE user_id = :u AND request_key = :k"
        " AND created_at >= :c";
    // The cutoff is a sub-query's value, which the planner does not look into: with the value itself
    // in the removal's condition PostgreSQL planned the statement anew for every save, to estimate
    // how many keys it removes.
    const std::string forget = "DELETE FROM idempotency_keys WHERE created_at < (SELECT CAST(:f AS BIGINT))";
    const std::string forgetAndLookUp = "WITH gone AS (" + forget + ") " + lookUp;
    const bool postgresql = tx.GetBackend() == store::Backend::Postgresql;
    if (!postgresql) store::RunKept(tx.Sql(), forget, soci::use(cutoff, "f"));
    const bool found = store::RunKeptWith(
        tx.Sql(), postgresql ? forgetAndLookUp : lookUp, [&](soci::statement& st) {
            if (postgresql) st.exchange(soci::use(cutoff, "f"));
            st.exchange(soci::use(userId, "u"));
            st.exchange(soci::use(keyText, "k"));
            st.exchange(soci::use(cutoff, "c"));
            st.exchange(soci::into(storedDigest));
            st.exchange(soci::into(reply));
        });
    if (!found) return std::nullopt;
    if (storedDigest != digest) {
        throw Refusal("This Idempotency-Key was already used for another request; send a new key with each new "
                      "request.");
    }
    return reply;
}

void Remember(store::Transaction& tx, long long userId, std::string_view key, const std::string& digest,
              const std::string& reply, std::int64_t now) {
    const long long at = now;
    const std::string keyText(key);
    // A key of this user past its keeping time may still be there: it is replaced.
    store::RunKept(tx.Sql(),
                   "INSERT INTO idempotency_keys (user_id, request_key, request_digest, reply, created_at)"
                   " VALUES (:u, :k, :d, :r, :t) ON CONFLICT (user_id, request_key) DO UPDATE SET"
                   " request_digest = EXCLUDED.request_digest, reply = EXCLUDED.reply,"
                   " created_at = EXCLUDED.created_at",
                   soci::use(userId), soci::use(keyText), soci::use(digest), soci::use(reply), soci::use(at));
}

}  // namespace ops::idempotency
