// The reports that list postings: voucher book, account ledger and cash book. Each reads an
// index in report order, so its time follows the number of rows it returns, and writes its rows
// as it reads them, batch by batch, so that neither the rows nor the packet are ever held whole.
#include <array>

#include "server/books/balances.hpp"
#include "server/store/batch_query.hpp"
#include "server/ops/report_support.hpp"
#include "server/ops/reports.hpp"

namespace ops {
namespace {

using wire::Field;
using wire::FieldKind;
using namespace report;

constexpr const char* kBroughtForward = "Balance brought forward";

bool ReadFlag(pugi::xml_node request, const char* element) {
    const std::string text = Trim(ReadRequired(request, element));
    if (text == "1") return true;
    if (text == "0") return false;
    throw Refusal("Element \"" + std::string(element) + "\" must be 1 or 0, not \"" + text + "\".");
}

// The net of the opening balances and everything posted before `day` on the accounts.
// Each account's figures stay within 64 bits when they are saved, but the balance of a group adds
// up several accounts; a sum that would not fit is refused rather than printed wrapped.
long long NetBefore(soci::session& sql, const std::string& code, long long day) {
    long long net = 0;
    for (const auto& a : LeafBalances(sql, {day, day}, code)) {
        const auto& before = a.postedBefore;
        if (__builtin_add_overflow(net, a.openingDebit, &net) || __builtin_sub_overflow(net, a.openingCredit, &net) ||
            __builtin_add_overflow(net, before.debit, &net) || __builtin_sub_overflow(net, before.credit, &net)) {
            throw Refusal("The balance brought forward is too large to report.");
        }
    }
    if (net == std::numeric_limits<long long>::min()) throw Refusal("The balance brought forward is too large to report.");
    return net;
}

std::string LineDescription(const std::string& line, const std::string& voucher) {
    return line.empty() ? voucher : line;
}

}  // namespace

std::string ReportVoucherBook(Context& ctx, pugi::xml_node request) {
    const Period period = ReadPeriod(request);
    std::string kinds;
    for (const char* kind : {"dv", "cv", "jv"}) {
        if (!ReadFlag(request, kind)) continue;
        kinds += kinds.empty() ? "'" : ",'";
        kinds += std::string(kind) + "'";  // one of three fixed texts, never request text
    }
    auto packet = NewPacket(ctx, {{"voucher_", FieldKind::Text, 100},
                                  {"voucherdate", FieldKind::Date, 0},
                                  {"accname", FieldKind::Text, 85},
                                  {"debit", FieldKind::Amount, 0},
                                  {"credit", FieldKind::Amount, 0},
                                  {"description", FieldKind::Text, 50},
                                  {"acccode", FieldKind::Text, 0}});
    if (kinds.empty()) return packet.Finish();
    std::vector<std::string> vno, name, description, code;
    std::vector<long long> day, debit, credit;
    store::BatchQuery rows(ctx.tx, "SELECT v.vno, p.vdate, a.name, p.debit, p.credit, p.description,"
                                   " a.code FROM postings p JOIN vouchers v ON v.id = p.voucher_id"
                                   " JOIN accounts a ON a.id = p.account_id"
                                   " WHERE p.vdate >= :f AND p.vdate <= :t AND p.kind IN (" +
                                       kinds + ") ORDER BY p.vdate, p.kind, p.number, p.line_no");
    rows.Use(period.from, "f").Use(period.to, "t");
    rows.Into(vno).Into(day).Into(name).Into(debit).Into(credit).Into(description).Into(code);
    while (rows.Next()) {
        for (std::size_t i = 0; i < vno.size(); ++i) {
            const std::array<wire::Value, 7> row{Text(std::move(vno[i])), books::FromDayKey(day[i]),
                                                 Text(std::move(name[i])), Money(debit[i]), Money(credit[i]),
                                                 Text(std::move(description[i])), Text(std::move(code[i]))};
            packet.AddRow(row);
        }
    }
    return packet.Finish();
}

// A group account's ledger covers all its sub-accounts.
std::string ReportAccountLedger(Context& ctx, pugi::xml_node request) {
    const Period period = ReadPeriod(request);
    const std::string code = Trim(ReadOptional(request, "acccode"));
    if (code.empty()) throw Refusal("Choose the account of the ledger.");
    RequireAccount(ctx.Sql(), code);
    auto packet = NewPacket(ctx, {{"voucherdate", FieldKind::Date, 0},
                                  {"debit", FieldKind::Amount, 0},
                                  {"credit", FieldKind::Amount, 0},
                                  {"description", FieldKind::Text, 50},
                                  {"voucherno_", FieldKind::Text, 50}});
    const long long opening = NetBefore(ctx.Sql(), code, period.from);
    if (opening != 0) {
        const std::array<wire::Value, 5> row{books::FromDayKey(period.from), Money(opening > 0 ? opening : 0),
                                             Money(opening < 0 ? -opening : 0), Text(kBroughtForward), Text("")};
        packet.AddRow(row);
    }
    const std::string prefix = code + "-%";
    std::vector<std::string> vno, line, voucher;
    std::vector<long long> day, debit, credit;
    store::BatchQuery rows(ctx.tx, "SELECT p.vdate, p.debit, p.credit, p.description, v.description, v.vno"
                                   " FROM postings p JOIN vouchers v ON v.id = p.voucher_id"
                                   " WHERE p.account_id IN (SELECT id FROM accounts WHERE code = :c OR code LIKE :p)"
                                   " AND p.vdate >= :f AND p.vdate <= :t"
                                   " ORDER BY p.vdate, p.kind, p.number, p.line_no");
    rows.Use(code, "c").Use(prefix, "p").Use(period.from, "f").Use(period.to, "t");
    rows.Into(day).Into(debit).Into(credit).Into(line).Into(voucher).Into(vno);
    while (rows.Next()) {
        for (std::size_t i = 0; i < day.size(); ++i) {
            const std::array<wire::Value, 5> row{books::FromDayKey(day[i]), Money(debit[i]), Money(credit[i]),
                                                 Text(LineDescription(line[i], voucher[i])), Text(std::move(vno[i]))};
            packet.AddRow(row);
        }
    }
    return packet.Finish();
}

// The cash-in-hand account of the options, whatever account the request names. Each line of a
// voucher that moves cash becomes a row naming that line's account, with the cash side of its
// amount; the rows of one voucher add up to its cash movement.
std::string ReportCashBook(Context& ctx, pugi::xml_node request) {
    const Period period = ReadPeriod(request);
    const std::string cash = OptionAccount(ctx.Sql(), "acccash", "cash in hand");
    auto packet = NewPacket(ctx, {{"voucherdate", FieldKind::Date, 0},
                                  {"debit", FieldKind::Amount, 0},
                                  {"credit", FieldKind::Amount, 0},
                                  {"description", FieldKind::Text, 50},
                                  {"voucherno_", FieldKind::Text, 50},
                                  {"accname", FieldKind::Text, 50}});
    const long long opening = NetBefore(ctx.Sql(), cash, period.from);
    if (opening != 0) {
        const std::array<wire::Value, 6> row{books::FromDayKey(period.from), Money(opening > 0 ? opening : 0),
                                             Money(opening < 0 ? -opening : 0), Text(kBroughtForward), Text(""),
                                             Text(kBroughtForward)};
        packet.AddRow(row);
    }
    const std::string prefix = cash + "-%";
    std::vector<std::string> vno, line, voucher, name;
    std::vector<long long> day, debit, credit;
    store::BatchQuery rows(
        ctx.tx, "SELECT v.vdate, u.credit, u.debit, u.description, v.description, v.vno, a.name"
                " FROM vouchers v JOIN postings u ON u.voucher_id = v.id JOIN accounts a ON a.id = u.account_id"
                " WHERE v.id IN (SELECT c.voucher_id FROM postings c WHERE c.vdate >= :f AND c.vdate <= :t"
                " AND c.account_id IN (SELECT id FROM accounts WHERE code = :c OR code LIKE :p))"
                " AND NOT (a.code = :c2 OR a.code LIKE :p2)"
                " ORDER BY v.vdate, v.kind, v.number, u.line_no");
    rows.Use(period.from, "f").Use(period.to, "t").Use(cash, "c").Use(prefix, "p").Use(cash, "c2").Use(prefix, "p2");
    rows.Into(day).Into(debit).Into(credit).Into(line).Into(voucher).Into(vno).Into(name);
    while (rows.Next()) {
        for (std::size_t i = 0; i < day.size(); ++i) {
            const std::array<wire::Value, 6> row{books::FromDayKey(day[i]), Money(debit[i]), Money(credit[i]),
                                                 Text(LineDescription(line[i], voucher[i])), Text(std::move(vno[i])),
                                                 Text(std::move(name[i]))};
            packet.AddRow(row);
        }
    }
    return packet.Finish();
}

}  // namespace ops
