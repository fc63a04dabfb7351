// The layouts of the ten reports, as data. Positions and sizes are in 1/96 inch (see Template.hpp).
#include <array>

#include "report/ReportError.hpp"
#include "report/Template.hpp"

namespace report {
namespace {

using enum FontCode;

// Builds a fixed-text element at (x, y). Width stays 0, so it is as wide as its text, and column
// stays empty, so it has no column in the row table.
Element Label(int x, int y, FontCode font, std::string text) {
    return {.kind = ElementKind::Label, .x = x, .y = y, .font = font, .text = std::move(text)};
}

// A left-aligned field read from the current row. y stays 0, the top of its band, and width 0
// makes it as wide as its text. `field` is the data-set field name and `column` the row-table
// name.
Element Left(int x, int width, FontCode font, std::string field, std::string column, std::string mask = {}) {
    return {.kind = ElementKind::Field, .x = x, .width = width, .font = font, .text = std::move(field),
            .mask = std::move(mask), .column = std::move(column)};
}

// Same as Left, but x is the right edge, where the text ends. For example, Right(420, 0, ...) in
// OpeningBalances ends the debit amount at 420.
Element Right(int rightEdge, int width, FontCode font, std::string field, std::string column,
              std::string mask = {}) {
    return {.kind = ElementKind::Field, .x = rightEdge, .width = width, .font = font, .align = Align::Right,
            .text = std::move(field), .mask = std::move(mask), .column = std::move(column)};
}

// Unlike the field helpers, this takes a y, which lets summary totals sit a unit or two lower
// (OpeningBalances uses 1 and 2). An empty column keeps totals out of the row table, while detail
// expressions pass a column name.
Element Computed(int rightEdge, int y, int width, FontCode font, std::string expression, std::string column = {}) {
    return {.kind = ElementKind::Expression, .x = rightEdge, .y = y, .width = width, .font = font,
            .align = Align::Right, .text = std::move(expression), .column = std::move(column)};
}

// Column-header captions always sit at the top of their band.
Element Captions(int x, FontCode font, std::string text) { return Label(x, 0, font, std::move(text)); }

// The page header every report shares: company name and address, the title, and the period label
// where the report has one.
Band PageHeader(int height, int titleX, int titleY, std::string title, int periodX = -1, int periodY = 0) {
    // Page headers take no groupField; only a group header uses one.
    Band band{BandKind::PageHeader, height, {}, {}};
    band.elements.push_back({.kind = ElementKind::CompanyName, .x = 5, .y = 5, .font = T14b});
    band.elements.push_back({.kind = ElementKind::CompanyAddress, .x = 5, .y = 34, .font = A10});
    // The title must stay the third element, at index 2. NetBalances reads header.elements[2].text
    // as the template title, so nothing may be inserted before it.
    band.elements.push_back(Label(titleX, titleY, T14b, std::move(title)));
    // The default periodX of -1 means no period label. Any x of 0 or more adds one, in a fixed
    // 137-wide, 17-high box.
    if (periodX >= 0) {
        band.elements.push_back(
            {.kind = ElementKind::Period, .x = periodX, .y = periodY, .width = 137, .font = T8, .height = 17});
    }
    return band;
}

// Every footer is 24 high, with the page number at x 16. Cash Book passes 576 to move the
// printed-at text left of the default 592.
Band PageFooter(int printedAtX = 592) {
    return {BandKind::PageFooter,
            24,
            {{.kind = ElementKind::PageNumber, .x = 16, .y = 4, .font = A10},
             {.kind = ElementKind::PrintedAt, .x = printedAtX, .y = 4, .font = A10}},
            {}};
}

// This report has no summary band. One caption, "Account Code & Name", spans two fields, the code
// at 5 and the name at 84.
Template ChartOfAccounts() {
    return {ReportId::ChartOfAccounts,
            "Chart of Accounts",
            "ClientDataSet1",
            {PageHeader(105, 274, 61, "Chart of Accounts"),
             {BandKind::ColumnHeader,
              16,
              {Captions(6, T10b, "Account Code & Name"), Captions(264, T10b, "Description"),
               Captions(640, T10b, "Account Type")},
              {}},
             {BandKind::Detail,
              16,
              {Left(5, 0, T10, "acccode", "Account Code"), Left(84, 0, T10, "accname", "Account Name"),
               Left(264, 0, T10, "description", "Description"), Left(640, 0, T10, "acctype", "Account Type")},
              {}},
             PageFooter()}};
}

// The Totals row sums the same opendb and opencr fields the detail rows show, through expressions
// over ClientDataSet5.
Template OpeningBalances() {
    return {ReportId::OpeningBalances,
            "Opening Balances",
            "ClientDataSet5",
            {PageHeader(105, 286, 74, "Opening Balances"),
             {BandKind::ColumnHeader,
              16,
              {Captions(6, T10b, "Account Code & Name"), Captions(260, T10b, "Account Type"),
               Captions(390, T10b, "Debit"), Captions(500, T10b, "Credit")},
              {}},
             {BandKind::Detail,
              16,
              {Left(5, 0, T10, "acccode", "Account Code"), Left(84, 0, T10, "accname", "Account Name"),
               Left(260, 0, T10, "acctype", "Account Type"), Right(420, 0, T10, "opendb", "Debit", "0.00"),
               Right(536, 0, T10, "opencr", "Credit", "0.00")},
              {}},
             {BandKind::Summary,
              24,
              {Label(264, 0, T9b, "Totals:"), Computed(422, 1, 89, T9, "SUM(ClientDataSet5.opendb)"),
               Computed(532, 2, 89, T9, "SUM(ClientDataSet5.opencr)")},
              {}},
             PageFooter()}};
}

// The group header is keyed on voucher_, so each voucher's number and date print once, when that
// field's text changes. The detail rows then show only the account lines. Debit and credit carry
// no mask here.
Template VoucherBook() {
    return {ReportId::VoucherBook,
            "Voucher Book",
            "ClientDataSet2",
            {PageHeader(121, 294, 66, "Voucher Book", 288, 88),
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T9b, "Voucher"), Captions(62, T9b, "Date"), Captions(126, T9b, "Account"),
               Captions(334, T9b, "Description"), Captions(598, T9b, "Debit"), Captions(676, T9b, "Credit")},
              {}},
             {BandKind::GroupHeader,
              22,
              {Left(5, 0, T9, "voucher_", "Voucher"), Left(60, 0, T9, "voucherdate", "Date")},
              "voucher_"},
             {BandKind::Detail,
              16,
              {Left(124, 61, T9, "acccode", "Account Code"), Left(192, 137, T9, "accname", "Account Name"),
               Left(336, 201, T9, "description", "Description"), Right(625, 81, T9, "debit", "Debit"),
               Right(712, 80, T9, "credit", "Credit")},
              {}},
             PageFooter()}};
}

// The running balance of the ledger and the cash book, over the data set `ds`.
std::string RunningBalance(const std::string& ds) {
    // Builds the size of the difference between the summed credits and debits, so it is never
    // negative. For example, credits 300 and debits 500 give 200. Which side it falls on comes
    // from RunningSide.
    return "IF(sum(" + ds + ".credit) >=sum(" + ds + ".debit),sum(" + ds + ".credit) - sum(" + ds +
           ".debit),sum(" + ds + ".debit) - sum(" + ds + ".credit))";
}

std::string RunningSide(const std::string& ds) {
    // Equal sums give 'CR' here because the test is credit >= debit. NetBalances' side test is
    // debit >= credit, so there a tie shows 'DB'.
    return "IF(sum(" + ds + ".credit) >=sum(" + ds + ".debit),'CR','DB')";
}

Template AccountLedger() {
    // AccountLedger takes the shared page header and adds the account label below it. The label's
    // y of 112 lies inside the header's height of 137.
    Band header = PageHeader(137, 286, 74, "Account Ledger", 288, 96);
    // The label is appended after PageHeader's elements, so the title keeps index 2.
    header.elements.push_back({.kind = ElementKind::AccountLabel, .x = 8, .y = 112, .font = T12b});
    return {ReportId::AccountLedger,
            "Account Ledger",
            "ClientDataSet3",
            {header,
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T10b, "Voucher No"), Captions(78, T10b, "Date"), Captions(148, T10b, "Description"),
               Captions(398, T10b, "Debit"), Captions(500, T10b, "Credit"), Captions(644, T10b, "Balance")},
              {}},
             {BandKind::Detail,
              16,
              {Left(5, 0, T10, "voucherno_", "Voucher No"), Left(76, 0, T10, "voucherdate", "Date"),
               Left(148, 0, T10, "description", "Description"), Right(425, 89, T10, "debit", "Debit"),
               Right(536, 104, T10, "credit", "Credit"),
               Computed(689, 0, 145, T10, RunningBalance("ClientDataSet3"), "Balance"),
               Computed(719, 0, 23, T10, RunningSide("ClientDataSet3"), "Side")},
              {}},
             PageFooter()}};
}

// Unlike the ledger, the cash book masks its date as dd/mm/yyyy and shows only the account name,
// not the code.
Template CashBook() {
    return {ReportId::CashBook,
            "Cash Book",
            "ClientDataSet4",
            {PageHeader(121, 310, 74, "Cash Book", 296, 96),
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T9b, "Voucher"), Captions(62, T9b, "Date"), Captions(126, T9b, "Account"),
               Captions(430, T9b, "Debit"), Captions(516, T9b, "Credit"), Captions(628, T9b, "Balance")},
              {}},
             {BandKind::Detail,
              16,
              {Left(5, 0, T9, "voucherno_", "Voucher"), Left(60, 0, T9, "voucherdate", "Date", "dd/mm/yyyy"),
               Left(192, 169, T9, "accname", "Account"), Right(465, 73, T9, "debit", "Debit"),
               Right(552, 80, T9, "credit", "Credit"),
               Computed(673, 0, 113, T9, RunningBalance("ClientDataSet4"), "Balance"),
               Computed(703, 0, 23, T9, RunningSide("ClientDataSet4"), "Side")},
              {}},
             PageFooter(576)}};
}

// The summary sums each of the four amount fields. Its right edges sit one unit past the detail
// edges (409 vs 409, 488 vs 489, and so on).
Template TrialBalanceWithOpenings() {
    return {ReportId::TrialBalanceWithOpenings,
            "Trial Balance",
            "ClientDataSet9",
            {PageHeader(121, 382, 74, "Trial Balance", 376, 96),
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T9b, "Account Code & Name"), Captions(342, T9b, "Opening DB"),
               Captions(420, T9b, "Opening CR"), Captions(526, T9b, "Current DB"), Captions(620, T9b, "Current CR")},
              {}},
             {BandKind::Detail,
              22,
              {Left(4, 69, T9, "acccode", "Account Code"), Left(72, 257, T9, "accname", "Account Name"),
               Right(409, 73, T9, "opendb", "Opening DB"), Right(488, 80, T9, "opencr", "Opening CR"),
               Right(592, 96, T9, "cdebit", "Current DB"), Right(680, 80, T9, "ccredit", "Current CR")},
              {}},
             {BandKind::Summary,
              24,
              {Label(272, 0, T9b, "Totals:"), Computed(409, 0, 73, T9, "sum(ClientDataSet9.opendb)"),
               Computed(489, 0, 73, T9, "sum(ClientDataSet9.opencr)"),
               Computed(593, 0, 81, T9, "sum(ClientDataSet9.cdebit)"),
               Computed(681, 0, 81, T9, "sum(ClientDataSet9.ccredit)")},
              {}},
             PageFooter()}};
}

// Its title matches the openings variant, "Trial Balance". The two are told apart only by ReportId
// and data set (ClientDataSet10).
Template TrialBalance() {
    return {ReportId::TrialBalance,
            "Trial Balance",
            "ClientDataSet10",
            {PageHeader(121, 294, 74, "Trial Balance", 288, 96),
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T9b, "Account Code & Name"), Captions(550, T9b, "Debit"), Captions(636, T9b, "Credit")},
              {}},
             {BandKind::Detail,
              22,
              {Left(4, 69, T9, "acccode", "Account Code"), Left(72, 233, T9, "accname", "Account Name"),
               Right(584, 80, T9, "totaldebit", "Debit"), Right(672, 80, T9, "totalcredit", "Credit")},
              {}},
             {BandKind::Summary,
              24,
              {Label(360, 0, T9b, "Totals:"), Computed(585, 0, 89, T9, "SUM(ClientDataSet10.totaldebit)"),
               Computed(673, 0, 81, T9, "SUM(ClientDataSet10.totalcredit)")},
              {}},
             PageFooter()}};
}

// The balance sheet, receivable and payable layouts: one column layout, their own page headers.
Template NetBalances(ReportId id, const std::string& ds, Band header, int finalSideRight, int finalSideWidth) {
    // These are qualified field names, for example "ClientDataSet8.opendb" when ds is
    // ClientDataSet8.
    const std::string o = ds + ".opendb", oc = ds + ".opencr", d = ds + ".cdebit", c = ds + ".ccredit";
    // The final sides are textual sums, opening plus current. For example, finalDebit is
    // "ClientDataSet8.opendb+ClientDataSet8.cdebit".
    const std::string finalDebit = o + "+" + d, finalCredit = oc + "+" + c;
    // net yields the non-negative difference, and side names the larger side. A tie gives 0 and
    // 'DB'.
    const auto net = [](const std::string& debit, const std::string& credit) {
        return "if((" + debit + " >= " + credit + ")," + debit + " - " + credit + "," + credit + " - " + debit + ")";
    };
    const auto side = [](const std::string& debit, const std::string& credit) {
        return "if((" + debit + " >= " + credit + "),'DB','CR')";
    };
    // The parentheses matter. Without them, a+b - c+d would add d instead of subtracting it. For
    // example, opendb 100, cdebit 50, opencr 30 and ccredit 200 give final debit 150 and final
    // credit 230, so the amount is 80 and the side is CR.
    const std::string finalAmount = "if((" + finalDebit + " >= " + finalCredit + "),(" + finalDebit + ") - (" +
                                    finalCredit + "),(" + finalCredit + ") - (" + finalDebit + "))";
    // A braced initializer list evaluates in order, so the title is read from header before
    // std::move(header) takes it in the next entry.
    return {id,
            header.elements[2].text,
            ds,
            {std::move(header),
             {BandKind::ColumnHeader,
              18,
              {Captions(6, T9b, "Account Code & Name"), Captions(342, T9b, "Opening Balance"),
               Captions(476, T9b, "Current Balance"), Captions(612, T9b, "Final Balance")},
              {}},
             {BandKind::Detail,
              22,
              {Left(4, 69, T10, "acccode", "Account Code"), Left(72, 249, T10, "accname", "Account Name"),
               Computed(407, 0, 79, T10, net(o, oc), "Opening Balance"),
               Computed(433, 0, 25, T10, side(o, oc), "Opening Side"),
               Computed(535, 0, 95, T10, net(d, c), "Current Balance"),
               Computed(561, 0, 25, T10, side(d, c), "Current Side"),
               Computed(663, 0, 95, T10, finalAmount, "Final Balance"),
               Computed(finalSideRight, 0, finalSideWidth, T10, side(finalDebit, finalCredit), "Final Side")},
              {}},
             {BandKind::Summary, 24, {}, {}},
             PageFooter()}};
}

// There is one case per ReportId. A value outside the enum falls out of the switch and throws
// ReportError. Only Accounts Payable places its final side at 684 with width 20; the others use
// 689 and 25.
Template MakeTemplate(ReportId id) {
    switch (id) {
        case ReportId::ChartOfAccounts: return ChartOfAccounts();
        case ReportId::OpeningBalances: return OpeningBalances();
        case ReportId::VoucherBook: return VoucherBook();
        case ReportId::AccountLedger: return AccountLedger();
        case ReportId::CashBook: return CashBook();
        case ReportId::TrialBalanceWithOpenings: return TrialBalanceWithOpenings();
        case ReportId::TrialBalance: return TrialBalance();
        case ReportId::BalanceSheet:
            // Only the balance sheet has a period label and a 121-high header. The receivable and
            // payable headers are 105 high and have none.
            return NetBalances(id, "ClientDataSet8", PageHeader(121, 278, 74, "Balance Sheet", 272, 96), 689, 25);
        case ReportId::AccountsReceivable:
            return NetBalances(id, "ClientDataSet7", PageHeader(105, 270, 74, "Accounts Receivable"), 689, 25);
        case ReportId::AccountsPayable:
            return NetBalances(id, "ClientDataSet6", PageHeader(105, 278, 74, "Accounts Payable"), 684, 20);
    }
    throw ReportError("Unknown report.");
}

}  // namespace

// Returns the first band of that kind, or nullptr when the template has none (several reports have
// no Summary or GroupHeader). The pointer is valid while the template lives.
const Band* Template::Find(BandKind kind) const {
    for (const auto& band : bands) {
        if (band.kind == kind) return &band;
    }
    return nullptr;
}

// All ten templates are built once, on the first call; a function-local static is initialized only
// once even across threads. A template is indexed by ReportId's numeric value, so an id of 10 or
// above makes at() throw std::out_of_range.
const Template& TemplateFor(ReportId id) {
    static const auto templates = [] {
        // The size must cover every ReportId value. Any slot that AllReports does not name stays a
        // default Template with no bands.
        std::array<Template, 10> all;
        // Each report fills the slot at its own id. If two entries shared an id, the later one
        // would overwrite the earlier.
        for (const auto& info : AllReports()) all[static_cast<std::size_t>(info.id)] = MakeTemplate(info.id);
        return all;
    }();
    // The returned reference stays valid for the rest of the program, since templates is static.
    return templates.at(static_cast<std::size_t>(id));
}

}  // namespace report
