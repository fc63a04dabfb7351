#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wire/amount.hpp"

// The rules of the voucher line grid, on the texts of its cells. Qt-free, so tests reach them
// without a window.
namespace app {

// One line of a voucher: the texts of grid columns 1 to 5 as they stand.
struct VoucherLine {
    std::string acccode;      // column 1
    std::string accname;      // column 2, filled by the system
    std::string description;  // column 3
    std::string amount;       // column 4: the amount, or a journal voucher's debit amount
    std::string credit;       // column 5: a journal voucher's credit amount; empty otherwise

    bool operator==(const VoucherLine&) const = default;
};

// True when `text` is empty after trimming blanks (characters of code 32 or less) at both ends.
bool IsBlank(std::string_view text);

// A line may follow `current` only when it has an account code and an amount (column 4).
bool CanAddLine(const VoucherLine& current);

// The lines that leaving the grid removes: every line but the first whose account code and
// amount (column 4) are both blank. Indices count from 0 (line 1) and come highest first, so
// removing them in this order keeps the others' indices valid.
std::vector<std::size_t> BlankLinesToRemove(const std::vector<VoucherLine>& lines);

// No line, or line 1 without an account code or without an amount (texts as they stand, not
// trimmed). An empty voucher is never sent.
bool IsEmptyVoucher(const std::vector<VoucherLine>& lines);

struct VoucherTotals {
    wire::Amount debit;   // the sum of column 4
    wire::Amount credit;  // the sum of column 5
};

// Exact sums of the non-blank amounts. Throws wire::WireError naming the first text that is not
// an amount (letters, two points, more than two decimals).
VoucherTotals SumAmounts(const std::vector<VoucherLine>& lines);

}  // namespace app
