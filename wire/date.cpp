/*
 * Builds and prints calendar dates and reads them from the two text forms. Both parsers scan with
 * ReadNumber, then pass the numbers to FromYmd for the calendar check and replace its error with
 * one naming the expected form. FromDays also goes through FromYmd, so every date made here lies
 * in years 1 to 9999.
 */
#include "wire/date.hpp"

#include <cstdio>

#include "wire/error.hpp"

namespace wire {
namespace {

// Stops at maxDigits, so fixed widths split unbroken text: "20240131" reads as 2024, 01 and 31.
// The calls here pass at most four digits, which keeps the int from overflowing.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
    std::size_t digits = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

[[noreturn]] void Invalid(std::string_view text, std::string_view form) {
    throw WireError("\"" + std::string(text) + "\" is not a valid date (expected " + std::string(form) + ").");
}

}  // namespace

Date Date::FromYmd(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                             std::chrono::day(static_cast<unsigned>(day))};
    // The range is checked alongside ok(), which rejects days past the month's end, such as 2/30,
    // or 2/29 in a non-leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !ymd.ok()) {
        char text[32];
        std::snprintf(text, sizeof text, "%d-%02d-%02d", year, month, day);
        throw WireError(std::string("\"") + text + "\" is not a real date.");
    }
    return Date(year, month, day);
}

Date Date::FromDays(std::chrono::sys_days days) {
    const std::chrono::year_month_day ymd(days);
    return FromYmd(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::chrono::sys_days Date::ToDays() const {
    return std::chrono::sys_days(std::chrono::year_month_day(
        std::chrono::year(year_), std::chrono::month(static_cast<unsigned>(month_)),
        std::chrono::day(static_cast<unsigned>(day_))));
}

Date Date::ParseWire(std::string_view text) {
    constexpr std::string_view kForm = "month/day/year, such as 8/14/1975";
    std::size_t pos = 0;
    int month = 0, day = 0, year = 0;
    // Each number must be followed by the expected separator or by the end: "08/14/1975" passes,
    // while "8/14/75" fails for want of four year digits and "123/1/2000" fails at the third
    // digit.
    if (!ReadNumber(text, pos, 1, 2, month) || pos >= text.size() || text[pos++] != '/' ||
        !ReadNumber(text, pos, 1, 2, day) || pos >= text.size() || text[pos++] != '/' ||
        !ReadNumber(text, pos, 4, 4, year) || pos != text.size()) {
        Invalid(text, kForm);
    }
    try {
        return FromYmd(year, month, day);
    } catch (const WireError&) {
        Invalid(text, kForm);
    }
}

Date Date::ParsePacket(std::string_view text) {
    constexpr std::string_view kForm = "yyyymmdd";
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, pos, 4, 4, year) || !ReadNumber(text, pos, 2, 2, month) ||
        !ReadNumber(text, pos, 2, 2, day) || pos != text.size()) {
        Invalid(text, kForm);
    }
    try {
        return FromYmd(year, month, day);
    } catch (const WireError&) {
        Invalid(text, kForm);
    }
}

std::string Date::ToWire() const {
    // No zero padding here: 5 January 2024 prints as 1/5/2024, which ParseWire reads back.
    return std::to_string(month_) + "/" + std::to_string(day_) + "/" + std::to_string(year_);
}

std::string Date::ToPacket() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year_, month_, day_);
    return text;
}

}  // namespace wire
