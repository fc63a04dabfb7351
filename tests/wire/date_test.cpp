/*
 * Checks wire::Date in its two text forms. The slash-separated wire form is read by ParseWire and
 * written by ToWire without leading zeros. The eight-digit packet form is read by ParsePacket and
 * written by ToPacket. Rejected text must raise wire::WireError with a message that quotes that
 * text, and dates must order chronologically and convert to and from a day count.
 */
#include <gtest/gtest.h>

#include "wire/date.hpp"
#include "wire/error.hpp"

namespace {

using wire::Date;

TEST(Date, WireFormRoundTrips) {
    struct Case {
        const char* text;
        int y, m, d;
        const char* canonical;
    } cases[] = {
        {"8/14/1975", 1975, 8, 14, "8/14/1975"},
        {"08/04/2026", 2026, 8, 4, "8/4/2026"},
        {"2/29/2024", 2024, 2, 29, "2/29/2024"},
        {"12/31/9999", 9999, 12, 31, "12/31/9999"},
    };
    // Each case is parsed and compared with the date built from its parts, then written back.
    // "08/04/2026" shows that leading zeros are accepted on input but dropped on output, giving
    // "8/4/2026".
    for (const auto& c : cases) {
        const auto date = Date::ParseWire(c.text);
        EXPECT_EQ(date, Date::FromYmd(c.y, c.m, c.d)) << c.text;
        EXPECT_EQ(date.ToWire(), c.canonical);
    }
}

TEST(Date, StrictParsingNamesTheText) {
    // The list covers day-first order, a leap day in a non-leap year, a two-digit year, another
    // separator, blanks at either end, a trailing time, a three-digit month, zero fields and
    // letters.
    const char* bad[] = {"", "14/8/1975", "2/29/2023", "8/14/75", "8-14-1975", "8/14/1975 ",
                         " 8/14/1975", "8/14/1975 10:00", "123/1/2000", "0/1/2000", "1/0/2000", "a/b/cdef"};
    for (const char* text : bad) {
        try {
            Date::ParseWire(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const wire::WireError& e) {
            // The message must hold the text inside double quotes, so the empty input must show up
            // as two adjacent quotes.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + text + "\""), std::string::npos) << e.what();
        }
    }
}

TEST(Date, PacketForm) {
    EXPECT_EQ(Date::FromYmd(1975, 8, 4).ToPacket(), "19750804");
    EXPECT_EQ(Date::ParsePacket("20240229"), Date::FromYmd(2024, 2, 29));
    // Packet text must be exactly eight digits that form a real date. Seven or nine digits,
    // dashes, an empty string and a nonexistent leap day all throw.
    for (const char* text : {"2024022", "20230229", "2024-02-29", "202402290", ""}) {
        EXPECT_THROW(Date::ParsePacket(text), wire::WireError) << text;
    }
}

TEST(Date, OrdersChronologicallyAndCountsDays) {
    EXPECT_LT(Date::FromYmd(2025, 12, 31), Date::FromYmd(2026, 1, 1));
    EXPECT_LT(Date::FromYmd(2026, 1, 31), Date::FromYmd(2026, 2, 1));
    const auto date = Date::FromYmd(2026, 3, 1);
    // Going back one day from 1 March 2026 through the day count must land on 28 February, because
    // 2026 has no leap day.
    EXPECT_EQ(Date::FromDays(date.ToDays() - std::chrono::days(1)), Date::FromYmd(2026, 2, 28));
}

}  // namespace
