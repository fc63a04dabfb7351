/*
 * Percent-encodes and decodes request bodies of the form name=value. Only the text after the first
 * '=' is changed; the name and the '=' are copied as they are, and a body without '=' passes
 * through whole. Encoding then trims blanks and control bytes from the ends, and decoding checks
 * each escape and that the result is UTF-8.
 */
#include "wire/form_body.hpp"

#include "wire/error.hpp"
#include "wire/utf8.hpp"

namespace wire {
namespace {

// Only bytes 33 to 127 outside the listed set are copied, so a space becomes %20 and every byte of
// a multibyte character is escaped: "é" is sent as %C3%A9.
bool CopiedUnencoded(unsigned char c) {
    if (c < 33 || c > 127) return false;
    switch (c) {
        case '*': case '#': case '%': case '<': case '>': case '[': case ']':
            return false;
        default:
            return true;
    }
}

bool IsTrimmed(unsigned char c) { return c <= 32; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string FormEncodeBody(std::string_view requestText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const auto split = requestText.find('=');
    if (split == std::string_view::npos) {
        out.assign(requestText);
    } else {
        out.reserve(requestText.size() + requestText.size() / 2);
        out.append(requestText.substr(0, split + 1));
        // Byte-wise encoding of UTF-8 text is the same as encoding each code point's bytes.
        for (char ch : requestText.substr(split + 1)) {
            const auto c = static_cast<unsigned char>(ch);
            if (CopiedUnencoded(c)) {
                out += ch;
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            }
        }
    }
    // After encoding, the value part holds no byte at or below 32, so trimming only removes such
    // bytes from the start of the name, or from both ends of a body without '='.
    std::size_t begin = 0;
    std::size_t end = out.size();
    while (begin < end && IsTrimmed(static_cast<unsigned char>(out[begin]))) ++begin;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(out[end - 1]))) --end;
    return out.substr(begin, end - begin);
}

std::string FormDecodeBody(std::string_view body) {
    std::string out;
    const auto split = body.find('=');
    if (split == std::string_view::npos) {
        out.assign(body);
    } else {
        out.reserve(body.size());
        out.append(body.substr(0, split + 1));
        for (std::size_t i = split + 1; i < body.size(); ++i) {
            if (body[i] != '%') {
                out += body[i];
                continue;
            }
            // Fewer than two characters after the '%' fail here: in "a=%4" the escape is cut
            // short.
            if (i + 2 >= body.size()) {
                throw WireError("The request body ends in an incomplete escape \"" +
                                std::string(body.substr(i)) + "\".");
            }
            const int high = HexValue(body[i + 1]);
            const int low = HexValue(body[i + 2]);
            if (high < 0 || low < 0) {
                throw WireError("The request body holds a malformed escape \"" +
                                std::string(body.substr(i, 3)) + "\".");
            }
            // Two hex digits make one byte, so "%C3" becomes 195; multibyte characters are rebuilt
            // byte by byte and checked as a whole afterwards.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    // The check covers the whole result, including the name part and bodies without '=', which
    // were copied undecoded.
    if (!utf8::IsValid(out)) throw WireError("The request body is not UTF-8 text.");
    return out;
}

}  // namespace wire
