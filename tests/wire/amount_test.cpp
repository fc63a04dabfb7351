/*
 * Tests wire::Amount, an exact amount kept as whole cents. It parses user text with at most two
 * decimals and refuses bad text with a WireError quoting it. Options allow blanks and a minus
 * sign. It prints general and fixed-two forms, and its arithmetic throws on overflow.
 */
#include <gtest/gtest.h>

#include "wire/amount.hpp"
#include "wire/error.hpp"

namespace {

using wire::Amount;

// Spaces are trimmed and leading zeros ignored: "12.05" is 1205 cents. The largest accepted text
// equals INT64_MAX cents.
TEST(Amount, ParsesUserText) {
    struct Case {
        const char* text;
        std::int64_t cents;
    } cases[] = {
        {"0", 0},      {"12", 1200},     {"12.5", 1250},  {"12.05", 1205}, {".5", 50},
        {"12.", 1200}, {" 7.25 ", 725},  {"0012", 1200},  {"10.1", 1010},  {"0.00", 0},
        {"92233720368547758.07", INT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Amount::Parse(c.text).Cents(), c.cents) << c.text;
    }
}

// Three decimals, a comma, an exponent or a sign are refused by default, and so is one cent past
// INT64_MAX. The quoted text must appear in the message.
TEST(Amount, RefusesBadTextNamingIt) {
    const char* bad[] = {"", "   ", ".", "1.2.3", "12.345", "1,5", "abc", "1e5", "-5", "+5",
                         "1 2", "12a", "92233720368547758.08", "99999999999999999999"};
    for (const char* text : bad) {
        try {
            Amount::Parse(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const wire::WireError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos) << e.what();
        }
    }
}

// blankIsZero turns blank text into a zero Amount. A lone or doubled minus is refused even when
// negatives are allowed.
TEST(Amount, OptionsAllowBlanksAndNegatives) {
    EXPECT_EQ(Amount::Parse("  ", {.allowNegative = false, .blankIsZero = true}), Amount());
    EXPECT_EQ(Amount::Parse("-3.5", {.allowNegative = true, .blankIsZero = false}).Cents(), -350);
    EXPECT_THROW(Amount::Parse("-", {.allowNegative = true, .blankIsZero = false}), wire::WireError);
    EXPECT_THROW(Amount::Parse("--1", {.allowNegative = true, .blankIsZero = false}), wire::WireError);
}

// The general form drops trailing zeros and a bare point; the fixed form always has two decimals.
// INT64_MIN prints as -92233720368547758.08.
TEST(Amount, PrintsGeneralAndFixedForms) {
    struct Case {
        std::int64_t cents;
        const char* general;
        const char* fixed;
    } cases[] = {
        {150000, "1500", "1500.00"}, {123450, "1234.5", "1234.50"}, {0, "0", "0.00"},
        {1010, "10.1", "10.10"},     {5, "0.05", "0.05"},           {-50, "-0.5", "-0.50"},
        {INT64_MIN, "-92233720368547758.08", "-92233720368547758.08"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Amount::FromCents(c.cents).ToGeneral(), c.general);
        EXPECT_EQ(Amount::FromCents(c.cents).ToFixed2(), c.fixed);
    }
}

// Cent integers make 0.1 plus 0.2 exactly 0.3, and 1000 additions of 10.1 give 10100. Negating
// INT64_MIN has no representable result.
TEST(Amount, SumsAreExactAndOverflowIsAnError) {
    EXPECT_EQ(Amount::Parse("0.1") + Amount::Parse("0.2"), Amount::Parse("0.3"));
    Amount total;
    for (int i = 0; i < 1000; ++i) total += Amount::Parse("10.1");
    EXPECT_EQ(total.ToGeneral(), "10100");
    EXPECT_EQ((Amount::Parse("5") - Amount::Parse("7.25")).ToGeneral(), "-2.25");
    EXPECT_THROW(Amount::FromCents(INT64_MAX) + Amount::FromCents(1), wire::WireError);
    EXPECT_THROW(Amount::FromCents(INT64_MIN) - Amount::FromCents(1), wire::WireError);
    EXPECT_THROW(-Amount::FromCents(INT64_MIN), wire::WireError);
}

}  // namespace
