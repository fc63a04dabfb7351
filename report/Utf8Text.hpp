#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace report {

// Characters, not bytes, of UTF-8 text (a stray byte counts as one).
std::size_t CodePointCount(std::string_view text);
// The first `count` characters of `text`.
std::string FirstCodePoints(std::string_view text, int count);
// The text with tabs, line breaks and other control characters shown as blanks, for one line.
std::string PrintableText(std::string_view text);

}  // namespace report
