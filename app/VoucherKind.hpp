#pragma once

#include <array>
#include <string_view>

// The three kinds of voucher. The voucher windows, their requests and the voucher search differ
// only by this data.
namespace app {

struct VoucherKind {
    std::string_view window;           // the window's class name
    std::string_view vtype;            // the service's type code
    std::string_view searchKind;       // the kind text the voucher search is given
    std::string_view createOperation;  // request root and path of a new voucher
    std::string_view modifyOperation;  // ... and of a loaded one
    // A journal voucher has a debit and a credit amount column (sent as amountdb / amountcr) and
    // two totals; the others one amount column, sent as amount.
    bool journal;
    // The element of a fetched line that fills the amount column (a journal voucher's credit
    // column takes "credit").
    std::string_view fetchedAmount;

    // Captions and layout.
    std::string_view caption;
    std::string_view heading;
    std::string_view searchHint;
    std::string_view saveHint;
    std::string_view totalLabel;
    std::array<std::string_view, 2> amountTitles;  // the second only in a journal voucher
    std::array<int, 3> textColumnWidths;           // columns 1 to 3
    std::array<int, 2> amountColumnWidths;
    int toolBarHeight;    // 0: sized to its buttons
    int headerHeight;     // the date and description panel
    std::string_view savedNoun;  // "Cash payment DV-56 saved."
};

inline constexpr VoucherKind kDebitVoucher{
    "TForm13", "dv", "1", "CreateDebitVoucher", "ModifyDebitVoucher", false, "debit",
    "Debit Voucher", "Cash Payments (Debit Voucher)", "Search Debit Voucher", "Save Current Changes", "Total :",
    {"Amount", ""}, {50, 200, 350}, {60, 0}, 29, 59, "Cash payment",
};

inline constexpr VoucherKind kCreditVoucher{
    "TForm14", "cv", "2", "CreateCreditVoucher", "ModifyCreditVoucher", false, "credit",
    "Credit Voucher", "Cash Receipts (Credit Voucher)", "Search Credit Voucher", "Save Changes", "Total :",
    {"Amount", ""}, {50, 200, 350}, {60, 0}, 0, 67, "Cash receipt",
};

inline constexpr VoucherKind kJournalVoucher{
    "TForm15", "jv", "3", "CreateJournalVoucher", "ModifyJournalVoucher", true, "debit",
    "Journal Voucher", "Non Cash Transactions (Journal Voucher)", "Search Voucher", "Save Changes", "Total  :",
    {"Amount(db)", "Amount(cr)"}, {50, 150, 250}, {82, 80}, 29, 59, "Journal voucher",
};

inline constexpr std::array<const VoucherKind*, 3> kVoucherKinds{&kDebitVoucher, &kCreditVoucher, &kJournalVoucher};

// The kind whose search kind text is exactly `searchKind`; nullptr for any other text.
inline const VoucherKind* KindOfSearch(std::string_view searchKind) {
    for (const VoucherKind* kind : kVoucherKinds) {
        if (kind->searchKind == searchKind) return kind;
    }
    return nullptr;
}

}  // namespace app
