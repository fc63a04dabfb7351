/*
 * Reads request values out of the XML, refusing control characters, and turns the wire layer's
 * errors into Refusal so operations deal with one exception type. ReadId and ReadEnabledFlag build
 * on ReadRequired. Trim is the whitespace trim the operations share.
 */
#include "server/ops/context.hpp"

#include <charconv>

#include "wire/error.hpp"
#include "wire/reply.hpp"

namespace ops {
namespace {

// Character references can smuggle control characters into text; XML cannot carry them back
// out, so the books never store them. Tabs and line breaks are ordinary text.
std::string RefuseControlCharacters(std::string text, std::string_view name) {
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Only bytes below 0x20 are refused, and tab, LF and CR pass. DEL (0x7F) and non-ASCII
        // bytes pass.
        if (code < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            throw Refusal("Element \"" + std::string(name) + "\" holds a control character.");
        }
    }
    return text;
}

}  // namespace

std::string ReadRequired(pugi::xml_node request, std::string_view name) {
    try {
        return RefuseControlCharacters(wire::ReadChildText(request, name), name);
    } catch (const wire::WireError& e) {
        // A WireError while reading a required element is reported as an incomplete request.
        throw Refusal(std::string("The request is incomplete: ") + e.what());
    }
}

std::string ReadOptional(pugi::xml_node request, std::string_view name) {
    try {
        return RefuseControlCharacters(wire::ReadOptionalText(request, name), name);
    } catch (const wire::WireError& e) {
        throw Refusal(std::string("The request is malformed: ") + e.what());
    }
}

long long ReadId(pugi::xml_node request, std::string_view name) {
    const std::string text = Trim(ReadRequired(request, name));
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Leading "+" and trailing text are refused, as are values too large for long long. "007"
    // gives 7, "-3" parses but is refused as negative, and "0" is accepted.
    if (text.empty() || ec != std::errc() || ptr != end || value < 0) {
        throw Refusal("Element \"" + std::string(name) + "\" must be a whole number, not \"" + text +
                      "\".");
    }
    return value;
}

bool ReadEnabledFlag(pugi::xml_node request, std::string_view name) {
    const std::string text = ReadRequired(request, name);
    // The comparison is exact with no trimming, so " 1" is refused.
    if (text == "1") return true;
    if (text == "0") return false;
    throw Refusal("Element \"" + std::string(name) + "\" must be 1 (active) or 0 (disabled), not \"" +
                  text + "\".");
}

std::string Trim(std::string_view text) {
    // Only ASCII space, tab, CR and LF count as blank.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace ops
