/*
 * Turns a create or modify request's XML into a Draft, converts voucher numbers to and from their
 * prefixed text, and writes a draft back as XML for the audit trail. Each voucher kind's code,
 * prefix, noun, role and counter come from one table indexed by the Kind value. ReadDraft reads
 * the date through ReadDate and each detail's amounts through ReadAmount, and turns parse errors
 * into refusals that name the line or the date.
 */
#include "server/books/voucher_draft.hpp"

#include <array>
#include <charconv>

#include "server/ops/context.hpp"
#include "server/roles.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/xml_writer.hpp"

namespace books {
namespace {

using ops::Refusal;

// Info indexes this table by the enum's value (Debit 0, Credit 1, Journal 2), so the rows must
// stay in the enum's order.
constexpr std::array<KindInfo, 3> kKinds{{
    {Kind::Debit, "dv", "DV", "debit voucher", "NEW_DEBIT_VOUCHER", "voucher_dv"},
    {Kind::Credit, "cv", "CV", "credit voucher", "NEW_CREDIT_VOUCHER", "voucher_cv"},
    {Kind::Journal, "jv", "JV", "journal voucher", "NEW_JOURNAL_VOUCHER", "voucher_jv"},
}};

// Folds only ASCII A-Z, so any other byte must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A blank amount reads as zero and a negative one is refused; the parse error is prefixed with
// "Line N: ".
wire::Amount ReadAmount(pugi::xml_node detail, std::string_view element, std::size_t lineNo) {
    const std::string text = ops::ReadOptional(detail, element);
    try {
        return wire::Amount::Parse(text, {.allowNegative = false, .blankIsZero = true});
    } catch (const wire::WireError& e) {
        throw Refusal("Line " + std::to_string(lineNo) + ": " + e.what());
    }
}

// A date that is blank after trimming is refused before any parse is tried.
wire::Date ReadDate(pugi::xml_node request) {
    const std::string text = ops::Trim(ops::ReadOptional(request, "date"));
    if (text.empty()) throw Refusal("The voucher has no date.");
    try {
        return wire::Date::ParseWire(text);
    } catch (const wire::WireError& e) {
        throw Refusal(std::string("The voucher date ") + e.what());
    }
}

}  // namespace

const KindInfo& Info(Kind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

std::optional<Kind> KindFromCode(std::string_view code) {
    for (const auto& info : kKinds) {
        if (info.code == code) return info.kind;
    }
    return std::nullopt;
}

std::string FormatNumber(Kind kind, long long number) {
    return std::string(Info(kind).prefix) + "-" + std::to_string(number);
}

// Only the first dash splits prefix from digits. Worked for Debit: " dv- 7 " trims to "dv- 7",
// prefix "dv" matches "DV", digits "7" give 7. "CV-7" names the credit voucher, and "-3" has the
// empty prefix, so it is refused as no number.
long long ParseNumber(Kind kind, std::string_view text) {
    const std::string original(text);
    std::string digits = ops::Trim(text);
    if (const auto dash = digits.find('-'); dash != std::string::npos) {
        const std::string prefix = ops::Trim(digits.substr(0, dash));
        if (!EqualsIgnoringCase(prefix, Info(kind).prefix)) {
            for (const auto& other : kKinds) {
                if (EqualsIgnoringCase(prefix, other.prefix)) {
                    throw Refusal("\"" + original + "\" is the number of a " + std::string(other.noun) +
                                  ", not of a " + std::string(Info(kind).noun) + ".");
                }
            }
            throw Refusal("\"" + original + "\" is not a " + std::string(Info(kind).noun) + " number.");
        }
        digits = ops::Trim(digits.substr(dash + 1));
    }
    long long number = 0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, number);
    // from_chars takes no leading '+' or space, reports a value too large for long long in ec, and
    // stops before trailing text; zero is refused as well.
    if (digits.empty() || ec != std::errc() || ptr != end || number <= 0) {
        throw Refusal("\"" + original + "\" is not a " + std::string(Info(kind).noun) + " number.");
    }
    return number;
}

Draft ReadDraft(Kind kind, pugi::xml_node request) {
    Draft draft;
    draft.kind = kind;
    draft.date = ReadDate(request);
    draft.description = ops::ReadOptional(request, "description");
    // Counts every detail, blank ones included, so row numbers match the client's grid.
    std::size_t lineNo = 0;
    for (auto detail : wire::ListItems(request, "details", "detail")) {
        ++lineNo;
        Line line;
        line.row = lineNo;
        line.acccode = ops::Trim(ops::ReadOptional(detail, "acccode"));
        line.description = ops::ReadOptional(detail, "description");
        if (kind == Kind::Journal) {
            line.debit = ReadAmount(detail, "amountdb", lineNo);
            line.credit = ReadAmount(detail, "amountcr", lineNo);
        } else {
            auto& side = kind == Kind::Debit ? line.debit : line.credit;
            side = ReadAmount(detail, "amount", lineNo);
        }
        const bool zero = line.debit.IsZero() && line.credit.IsZero();
        if (line.acccode.empty()) {
            // The line is skipped only when both amounts are zero and the description is blank;
            // any other line without a code is refused.
            if (zero && ops::Trim(line.description).empty()) continue;  // the client's blank line
            throw Refusal("Line " + std::to_string(lineNo) + " has no account code.");
        }
        draft.lines.push_back(std::move(line));
    }
    return draft;
}

std::string Describe(const Draft& draft, const std::string& voucherNo) {
    wire::XmlElement voucher("Voucher");
    // voucherno must stay the first element, because DescriptionAroundNumber looks for
    // "<voucherno>0</voucherno>" in this text to split it around the number.
    voucher.Add("voucherno", voucherNo).Add("date", draft.date.ToWire()).Add("description", draft.description);
    auto& lines = voucher.AddGroup("Lines");
    for (const auto& line : draft.lines) {
        lines.AddGroup("Line")
            .Add("acccode", line.acccode)
            .Add("description", line.description)
            .Add("debit", line.debit.ToFixed2())
            .Add("credit", line.credit.ToFixed2());
    }
    return voucher.Serialize();
}

}  // namespace books
