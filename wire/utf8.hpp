#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wire::utf8 {

// Decodes the code point starting at text[pos] and advances pos past it. Returns nothing (and
// leaves pos alone) when the bytes there are not well-formed UTF-8: overlong forms, surrogates
// and values above U+10FFFF are refused.
std::optional<char32_t> Next(std::string_view text, std::size_t& pos);

bool IsValid(std::string_view text);

void Append(std::string& out, char32_t cp);

}  // namespace wire::utf8
