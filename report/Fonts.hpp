#pragma once

#include <cstdint>
#include <string_view>

namespace report {

// The fonts a report may use: a family, a size in points and a weight. Templates and produced
// pages name a font by its code, so a saved report needs no font table of its own.
enum class FontCode : std::uint8_t { A10, T8, T9, T9b, T10, T10b, T12b, T14b };
inline constexpr int kFontCount = 8;

enum class Family : std::uint8_t { Serif, Sans };  // Times New Roman and Arial in the layouts

struct FontStyle {
    Family family;
    int points;
    bool bold;
};

constexpr FontStyle StyleOf(FontCode code) {
    switch (code) {
        case FontCode::A10: return {Family::Sans, 10, false};
        case FontCode::T8: return {Family::Serif, 8, false};
        case FontCode::T9: return {Family::Serif, 9, false};
        case FontCode::T9b: return {Family::Serif, 9, true};
        case FontCode::T10: return {Family::Serif, 10, false};
        case FontCode::T10b: return {Family::Serif, 10, true};
        case FontCode::T12b: return {Family::Serif, 12, true};
        case FontCode::T14b: return {Family::Serif, 14, true};
    }
    return {Family::Serif, 10, false};
}

// The name the layouts use for the family; the painter maps it to its metric twin.
constexpr std::string_view LayoutFamilyName(Family family) {
    return family == Family::Serif ? "Times New Roman" : "Arial";
}

// Distance between the lines of a text of several lines, in 1/96 inch (one line of the font with
// its usual leading).
constexpr int LineHeight(FontCode code) { return (StyleOf(code).points * 96 * 115 / 72 + 50) / 100; }

}  // namespace report
