#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "wire/amount.hpp"
#include "wire/date.hpp"

namespace books {

// The three kinds of voucher. A debit voucher (cash payment) debits each line and credits the
// cash-in-hand account with the total; a credit voucher (cash receipt) the reverse; a journal
// voucher carries its own debits and credits.
enum class Kind { Debit, Credit, Journal };

struct KindInfo {
    Kind kind;
    std::string_view code;     // "dv", "cv", "jv": the request's vtype and the stored kind
    std::string_view prefix;   // "DV": voucher numbers read "DV-7"
    std::string_view noun;     // "debit voucher"
    std::string_view role;     // the role that enters, changes and finds vouchers of the kind
    std::string_view counter;  // the gapless counter of its numbers
};

const KindInfo& Info(Kind kind);
std::optional<Kind> KindFromCode(std::string_view code);

// "DV-7" for number 7 of the debit vouchers.
std::string FormatNumber(Kind kind, long long number);
// Reads a voucher number of `kind` given with or without its prefix ("DV-7", "dv-7", "7").
// Refuses, naming the text, a number of another kind or text that is no number.
long long ParseNumber(Kind kind, std::string_view text);

struct Line {
    std::size_t row = 0;  // the line's place in the request, counting blank lines, for messages
    std::string acccode;
    std::string description;
    wire::Amount debit;
    wire::Amount credit;
};

// A voucher as the user entered it, checked for form (date, amounts) but not yet against the
// books. The client's blank lines are left out.
struct Draft {
    Kind kind = Kind::Journal;
    wire::Date date;
    std::string description;
    std::vector<Line> lines;
};

// Reads date, description and details/detail of a create or modify request. Every error names
// the line (counted as the client's grid counts it) and the text that was wrong.
Draft ReadDraft(Kind kind, pugi::xml_node request);

// The voucher as one XML text (number, date, description, lines), for the audit trail.
std::string Describe(const Draft& draft, const std::string& voucherNo);

}  // namespace books
