#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace wire {

// Exact money: a whole number of cents. Sums and differences are exact; an overflow throws
// WireError instead of wrapping.
class Amount {
public:
    constexpr Amount() = default;
    static constexpr Amount FromCents(std::int64_t cents) { return Amount(cents); }

    struct ParseOptions {
        bool allowNegative = false;  // a leading "-" (report data and balances, never user entry)
        bool blankIsZero = false;    // text that is empty after trimming blanks reads as 0
    };

    // Digits with at most one decimal point and at most two digits after it ("12", "12.5", ".5",
    // "12."), with blanks around them allowed. Throws WireError naming the text otherwise.
    static Amount Parse(std::string_view text, ParseOptions options);
    static Amount Parse(std::string_view text) { return Parse(text, ParseOptions{}); }

    constexpr std::int64_t Cents() const { return cents_; }
    constexpr bool IsZero() const { return cents_ == 0; }
    constexpr bool IsNegative() const { return cents_ < 0; }

    // Plain general form of the exact value: "1500", "1234.5", "10.1", "0", "-0.05".
    std::string ToGeneral() const;
    // Two decimals always (the "0.00" mask): "1500.00", "-0.50".
    std::string ToFixed2() const;

    Amount operator+(Amount other) const;
    Amount operator-(Amount other) const;
    Amount operator-() const;
    Amount& operator+=(Amount other) { return *this = *this + other; }
    Amount& operator-=(Amount other) { return *this = *this - other; }
    Amount Abs() const { return cents_ < 0 ? -*this : *this; }

    constexpr auto operator<=>(const Amount&) const = default;

private:
    constexpr explicit Amount(std::int64_t cents) : cents_(cents) {}
    std::int64_t cents_ = 0;
};

}  // namespace wire
