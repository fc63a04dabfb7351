/*
 * Makes text fit on one log line: Escape turns control characters, backslashes and the UTF-8 form
 * of U+0080 to U+009F into visible escapes. DatabaseError shortens a database message before
 * escaping it.
 */
#include "server/log_text.hpp"

namespace log_text {

std::string Escape(std::string_view field) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        const auto code = static_cast<unsigned char>(c);
        // At the last byte, next is 0, so a 0xc2 that ends the field is copied unchanged.
        const auto next = i + 1 < field.size() ? static_cast<unsigned char>(field[i + 1]) : 0;
        if (code == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // U+0080 to U+009F, which some terminals take as escape sequences.
            out += "\\u00";
            out += kHex[next >> 4];
            out += kHex[next & 0x0f];
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (code < 0x20 || code == 0x7f) {
            out += "\\x";
            out += kHex[code >> 4];
            out += kHex[code & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string DatabaseError(std::string_view message) {
    // Keeps what comes before the first " with :". Example: "insert failed with : details" becomes
    // "insert failed".
    if (const auto at = message.find(" with :"); at != std::string_view::npos) message = message.substr(0, at);
    return Escape(message);
}

}  // namespace log_text
