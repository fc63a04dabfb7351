#pragma once

#include <string>
#include <string_view>

namespace log_text {

// A field for a log line, as one unambiguous run of printable text: control characters (line
// feeds, tabs, escape sequences) become \n, \t, \xNN and a backslash \\, so that text from a
// request can never start a line of its own or dress itself up as another field.
std::string Escape(std::string_view field);

// A database error without the statement's bound values, which may quote hashes and names.
std::string DatabaseError(std::string_view message);

}  // namespace log_text
