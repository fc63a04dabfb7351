/*
 * Checks wire::FormEncodeBody and FormDecodeBody, which turn request text into a form body and
 * back. Everything up to and including the first '=' passes through unchanged. After it, spaces,
 * markup characters, line breaks and non-ASCII bytes become %XX escapes of their UTF-8 bytes,
 * while characters such as '!', '&' and '+' stay as they are. Encoding trims blanks and control
 * characters at both ends; decoding refuses bad escapes and any result that is not valid UTF-8. A
 * random round trip ties the two directions together.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wire/error.hpp"
#include "wire/form_body.hpp"
#include "wire/utf8.hpp"

namespace {

struct EncodeCase {
    const char* name;
    std::string request;
    std::string body;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

// Each case is checked in both directions, so every listed body must also decode back to its
// request exactly.
TEST_P(EncodeTest, EncodesAndDecodesBack) {
    const auto& c = GetParam();
    EXPECT_EQ(wire::FormEncodeBody(c.request), c.body);
    EXPECT_EQ(wire::FormDecodeBody(c.body), c.request);
}

// The lambda turns each case's name into its test name, so the names must be unique and usable as
// googletest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Body, EncodeTest,
    testing::Values(
        EncodeCase{"NoEqualsIsPlainText", "<Login><user>a b</user><password>p%*[</password></Login>",
                   "<Login><user>a b</user><password>p%*[</password></Login>"},
        EncodeCase{"SplitAtFirstEquals", "<a>x=y z=w</a>", "<a>x=y%20z=w%3C/a%3E"},
        EncodeCase{"SpecialsAfterEquals", "<a>=*#%<>[]!\"&+/?;'~\x7f</a>",
                   "<a>=%2A%23%25%3C%3E%5B%5D!\"&+/?;'~\x7f%3C/a%3E"},
        EncodeCase{"LineBreaksAndTabsAfterEquals", "<a>=\r\n\t</a>", "<a>=%0D%0A%09%3C/a%3E"},
        EncodeCase{"AccentedLetterIsUtf8Escaped", "<a>=\xC3\xA9</a>", "<a>=%C3%A9%3C/a%3E"},
        EncodeCase{"Character128IsEscaped", "<a>=\xC2\x80</a>", "<a>=%C2%80%3C/a%3E"},
        EncodeCase{"FourByteCharacter", "<a>=\xF0\x9F\x93\x92</a>", "<a>=%F0%9F%93%92%3C/a%3E"},
        EncodeCase{"NonAsciiBeforeEqualsStaysUtf8", "<a>\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88=</a>",
                   "<a>\xD8\xA7\xD8\xB1\xD8\xAF\xD9\x88=%3C/a%3E"},
        EncodeCase{"NonAsciiWithoutEquals", "<a>na\xC3\xAFve</a>", "<a>na\xC3\xAFve</a>"},
        EncodeCase{"WorkedExample",
                   "<ModifyOptions><Options><companyname>A=B &amp; C</companyname></Options></ModifyOptions>",
                   "<ModifyOptions><Options><companyname>A=B%20&amp;%20C%3C/companyname%3E%3C/Options%3E"
                   "%3C/ModifyOptions%3E"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FormEncodeBody, TrimsControlCharactersAndBlanksAtBothEnds) {
    // With no '=' nothing is escaped, so the blank and CRLF at each end are simply dropped.
    EXPECT_EQ(wire::FormEncodeBody(" \r\n<a>b</a>\r\n "), "<a>b</a>");
    // After the "=" a trailing line break is encoded, so it is no longer trimmed.
    EXPECT_EQ(wire::FormEncodeBody("  <a>=</a>\r\n"), "<a>=%3C/a%3E%0D%0A");
    // Empty input gives an empty body rather than an error.
    EXPECT_EQ(wire::FormEncodeBody(""), "");
}

TEST(FormDecodeBody, RefusesMalformedBodies) {
    // Each entry must throw WireError. The last four show that the decoded bytes are validated as
    // UTF-8, not just the escape syntax.
    const char* bad[] = {
        "<a>=%G1</a>",  // not hexadecimal
        "<a>=abc%",     // escape cut off at the end
        "<a>=abc%4",    // half an escape
        "<a>=%C3</a>",  // an escaped byte that is not UTF-8 on its own
        "<a>=%FF</a>",
        "<a>\xC3</a>",  // raw bytes that are not UTF-8, without any "="
        "<a>=%ED%A0%80</a>",  // an encoded surrogate
        "<a>=%C0%AF</a>",     // an overlong form
    };
    for (const char* body : bad) {
        EXPECT_THROW(wire::FormDecodeBody(body), wire::WireError) << body;
    }
}

TEST(FormDecodeBody, LowerCaseEscapesAndPlusAreAccepted) {
    // '+' stays a literal '+' rather than becoming a space, and lower-case hex digits decode the
    // same as upper case.
    EXPECT_EQ(wire::FormDecodeBody("<a>=%c3%a9+</a>"), "<a>=\xC3\xA9+</a>");
}

// Any text that starts and ends with a character the trimming keeps comes back exactly.
TEST(FormBody, RoundTripsRandomText) {
    // A fixed seed makes every run draw the same 5000 texts, so any failure repeats.
    std::mt19937 rng(20261212);
    // The alphabet mixes the characters the encoder treats specially with one-, two-, three- and
    // four-byte UTF-8 characters and a control character.
    const char32_t alphabet[] = {U'a', U'Z', U'0', U'=', U'%', U'<', U'>', U'&', U' ', U'\n', U'\r', U'\t',
                                 U'*', U'#', U'[', U']', U'+', U'/', U'?', U';', U'"', U'\'', 0x7F, 0x80,
                                 0xE9, 0x627, 0x6CC, 0x20AC, 0x1F4D2, 0x01};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 5000; ++i) {
        // The '<' and '>' wrapping keeps the trimming away from the random characters, so the
        // decoded body must equal the text exactly.
        std::string text = "<";
        const int n = length(rng);
        for (int k = 0; k < n; ++k) wire::utf8::Append(text, alphabet[pick(rng)]);
        text += ">";
        const auto body = wire::FormEncodeBody(text);
        // Every byte after the first '=' must be ASCII. With no '=', the slice starts at the end,
        // is empty, and the check passes.
        for (char c : body.substr(body.find('=') == std::string::npos ? body.size() : body.find('=') + 1)) {
            ASSERT_LT(static_cast<unsigned char>(c), 128) << "non-ASCII byte after the first '=' in " << body;
        }
        ASSERT_EQ(wire::FormDecodeBody(body), text) << "body: " << body;
    }
}

}  // namespace
