/*
 * Reads and prints exact amounts held as signed 64-bit cents. Parse walks the trimmed text once:
 * an optional sign, whole digits, then at most two decimals, checking every multiply and add for
 * overflow. ToFixed2 prints the cents with two decimals, and ToGeneral cuts trailing decimal zeros
 * from that text. The arithmetic operators use the same checked builtins, so a result outside the
 * range throws WireError instead of wrapping.
 */
#include "wire/amount.hpp"

#include <limits>

#include "wire/error.hpp"

namespace wire {
namespace {

[[noreturn]] void Invalid(std::string_view text, std::string_view why) {
    throw WireError("\"" + std::string(text) + "\" is not a valid amount" +
                    (why.empty() ? std::string(".") : ": " + std::string(why) + "."));
}

std::string_view TrimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Trace of "12.5": units becomes 12, the point is skipped, and fraction reads 5 with one decimal,
// which is scaled to 50, giving 12 * 100 + 50 = 1250 cents.
Amount Amount::Parse(std::string_view text, ParseOptions options) {
    const auto body = TrimBlanks(text);
    if (body.empty()) {
        if (options.blankIsZero) return Amount();
        Invalid(text, "an amount is required");
    }
    std::size_t pos = 0;
    const bool negative = body[0] == '-';
    if (negative) {
        if (!options.allowNegative) Invalid(text, "amounts cannot be negative");
        ++pos;
    }
    std::int64_t units = 0;
    std::size_t intDigits = 0;
    for (; pos < body.size() && IsDigit(body[pos]); ++pos, ++intDigits) {
        // Checked at each digit, so a run of digits too long for 64 bits fails here rather than
        // wrapping.
        if (__builtin_mul_overflow(units, 10, &units) || __builtin_add_overflow(units, body[pos] - '0', &units)) {
            Invalid(text, "the amount is too large");
        }
    }
    std::int64_t fraction = 0;
    std::size_t fracDigits = 0;
    if (pos < body.size() && body[pos] == '.') {
        for (++pos; pos < body.size() && IsDigit(body[pos]); ++pos, ++fracDigits) {
            // Fails on reaching a third decimal, so "1.005" is refused rather than rounded.
            if (fracDigits == 2) Invalid(text, "at most two decimals are allowed");
            fraction = fraction * 10 + (body[pos] - '0');
        }
    }
    // Refuses leftover characters such as "12a" or "1.2.3", and a lone "-" or "." with no digits;
    // the empty reason gives the plain message.
    if (pos != body.size() || intDigits + fracDigits == 0) Invalid(text, "");
    if (fracDigits == 1) fraction *= 10;
    std::int64_t cents = 0;
    if (__builtin_mul_overflow(units, 100, &cents) || __builtin_add_overflow(cents, fraction, &cents)) {
        Invalid(text, "the amount is too large");
    }
    return Amount(negative ? -cents : cents);
}

std::string Amount::ToFixed2() const {
    // Work on the magnitude as unsigned so that the most negative value prints too.
    const bool negative = cents_ < 0;
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(cents_) : static_cast<std::uint64_t>(cents_);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / 100);
    const auto fraction = magnitude % 100;
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    out += static_cast<char>('0' + fraction % 10);
    return out;
}

std::string Amount::ToGeneral() const {
    std::string out = ToFixed2();
    // From "1500.00" the last three characters go, leaving "1500"; from "1234.50" only the final
    // zero goes, leaving "1234.5".
    if (out.ends_with("00")) return out.substr(0, out.size() - 3);
    if (out.ends_with('0')) out.pop_back();
    return out;
}

Amount Amount::operator+(Amount other) const {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(cents_, other.cents_, &sum)) throw WireError("An amount total is too large.");
    return Amount(sum);
}

Amount Amount::operator-(Amount other) const {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(cents_, other.cents_, &difference)) {
        throw WireError("An amount total is too large.");
    }
    return Amount(difference);
}

Amount Amount::operator-() const {
    // The most negative value has no positive counterpart in 64 bits, so negating it is refused.
    if (cents_ == std::numeric_limits<std::int64_t>::min()) throw WireError("An amount total is too large.");
    return Amount(-cents_);
}

}  // namespace wire
