#pragma once

#include <string>
#include <string_view>

namespace wire {

// The request body rule. Everything up to and including the first "=" travels as it is (UTF-8);
// everything after it is percent-encoded as UTF-8 bytes, except the printable ASCII characters
// other than * # % < > [ ]. Characters of code 32 or less are then trimmed from both ends.
// A request without "=" is therefore its plain XML text.
std::string FormEncodeBody(std::string_view requestText);

// The exact inverse, for the service: without "=" the body is the text; otherwise the prefix, the
// "=", and the percent-decoded rest. Throws WireError on a malformed escape or on bytes that are
// not UTF-8.
std::string FormDecodeBody(std::string_view body);

}  // namespace wire
