/*
 * Wraps libsodium for the server's secrets: Argon2id password hashes at one of two work factors,
 * checks against a stored hash, random session ids and their SHA-256 digests as hex, generated
 * passwords and a UTF-8 character count. Initialise must succeed before any other call. A
 * process-wide hook, when set, runs at the start of every Hash and Verify.
 */
#include "server/passwords.hpp"

#include <array>
#include <atomic>
#include <stdexcept>

#include <sodium.h>

namespace passwords {
namespace {

// Atomic because a test may set it while hashing threads read it.
std::atomic<HashStartedHook> hashStarted{nullptr};

void HashStarted() {
    // Loaded once into a local, so a hook cleared meanwhile is not called through null.
    if (const auto hook = hashStarted.load()) hook();
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex writes a closing NUL, hence the extra byte, dropped below; 32 bytes give 64
    // digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

}  // namespace

void Initialise() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised.");
}

void SetHashStartedHook(HashStartedHook hook) { hashStarted = hook; }

std::string Hash(std::string_view password, Cost cost) {
    HashStarted();
    const auto ops = cost == Cost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                               : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = cost == Cost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                               : crypto_pwhash_MEMLIMIT_MIN;
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("Out of memory while hashing a password.");
    }
    // The buffer holds a NUL-terminated string shorter than the array, so only the text up to the
    // NUL is copied.
    return out.data();
}

bool Verify(std::string_view password, const std::string& hash) {
    HashStarted();
    // False both for a wrong password and for a hash libsodium cannot read.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string NewSessionId() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return Hex(bytes.data(), bytes.size());
}

std::string HashSessionId(std::string_view sessionId) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(sessionId.data()),
                       sessionId.size());
    return Hex(digest.data(), digest.size());
}

std::string GeneratePassword() {
    // 24 lower-case letters, 24 capitals and 8 digits; randombytes_uniform picks each of the 16
    // characters evenly among the 56.
    static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string out;
    for (int i = 0; i != 16; ++i) {
        out += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    }
    return out;
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", stored as C3
        // A9, counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace passwords
