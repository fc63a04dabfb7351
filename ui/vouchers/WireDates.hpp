#pragma once

#include <string>

#include <QDate>

#include "wire/date.hpp"

// Dates of the voucher windows as they travel: M/d/yyyy.
namespace ui {

inline std::string WireDate(const QDate& date) {
    return wire::Date::FromYmd(date.year(), date.month(), date.day()).ToWire();
}

// Throws wire::WireError naming the text when it is not a real M/d/yyyy date.
inline QDate FromWireDate(const std::string& text) {
    const auto date = wire::Date::ParseWire(text);
    return QDate(date.Year(), date.Month(), date.Day());
}

}  // namespace ui
