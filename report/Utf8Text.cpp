/*
 * Counts, cuts and cleans UTF-8 text by checking each byte for the continuation pattern 10xxxxxx,
 * without decoding, so a stray byte counts as a character of its own.
 */
#include "report/Utf8Text.hpp"

namespace report {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += IsContinuation(c) ? 0 : 1;
    return count;
}

std::string FirstCodePoints(std::string_view text, int count) {
    std::size_t end = 0;
    for (int seen = 0; end < text.size(); ++end) {
        // Stops at the lead byte of the character after the kept ones; a count of 0 gives empty
        // text.
        if (!IsContinuation(text[end]) && seen++ == count) break;
    }
    return std::string(text.substr(0, end));
}

std::string PrintableText(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Bytes from 0x80 pass unchanged, so multibyte characters stay whole.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace report
