/*
 * Applies the grid's rules to cell texts: whether a line may be added, which blank lines go,
 * whether a voucher is empty, and the column totals.
 */
#include "app/VoucherRules.hpp"

#include <algorithm>

namespace app {

bool IsBlank(std::string_view text) {
    // The unsigned cast keeps bytes above 127 from counting as blank; an empty text is blank.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool CanAddLine(const VoucherLine& current) { return !IsBlank(current.amount) && !IsBlank(current.acccode); }

std::vector<std::size_t> BlankLinesToRemove(const std::vector<VoucherLine>& lines) {
    std::vector<std::size_t> blank;
    for (std::size_t i = lines.size(); i > 1; --i) {
        const VoucherLine& line = lines[i - 1];
        if (IsBlank(line.acccode) && IsBlank(line.amount)) blank.push_back(i - 1);
    }
    return blank;
}

bool IsEmptyVoucher(const std::vector<VoucherLine>& lines) {
    return lines.empty() || lines.front().acccode.empty() || lines.front().amount.empty();
}

VoucherTotals SumAmounts(const std::vector<VoucherLine>& lines) {
    // A sign is a number like any other here; whether a voucher may carry it is the service's rule.
    constexpr wire::Amount::ParseOptions kNumber{.allowNegative = true, .blankIsZero = false};
    VoucherTotals totals;
    for (const VoucherLine& line : lines) {
        // Blank cells are skipped, so a non-journal voucher's empty column 5 leaves credit at
        // zero.
        if (!IsBlank(line.amount)) totals.debit += wire::Amount::Parse(line.amount, kNumber);
        if (!IsBlank(line.credit)) totals.credit += wire::Amount::Parse(line.credit, kNumber);
    }
    return totals;
}

}  // namespace app
