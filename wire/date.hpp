#pragma once

#include <chrono>
#include <compare>
#include <string>
#include <string_view>

namespace wire {

// A calendar date without time. Dates travel as M/d/yyyy in requests and replies ("8/14/1975")
// and as yyyymmdd in data packets.
class Date {
public:
    constexpr Date() = default;
    // Throws WireError when the three numbers are not a real date between years 1 and 9999.
    static Date FromYmd(int year, int month, int day);
    static Date FromDays(std::chrono::sys_days days);

    // Strict M/d/yyyy: one or two digits of month and day, four of year, a real date.
    static Date ParseWire(std::string_view text);
    // Strict yyyymmdd.
    static Date ParsePacket(std::string_view text);

    std::string ToWire() const;
    std::string ToPacket() const;

    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    std::chrono::sys_days ToDays() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr Date(int year, int month, int day) : year_(year), month_(month), day_(day) {}
    // Field order makes the defaulted comparison chronological.
    int year_ = 1970;
    int month_ = 1;
    int day_ = 1;
};

}  // namespace wire
