#include "server/books/voucher_store.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "server/books/balances.hpp"
#include "server/books/closing.hpp"
#include "server/ops/context.hpp"
#include "server/store/kept_statements.hpp"
#include "wire/envelope.hpp"
#include "wire/error.hpp"

namespace books {
namespace {

using ops::Refusal;

struct Posting {
    long long accountId = 0;
    long long debit = 0;
    long long credit = 0;
    std::string description;
    bool generated = false;
};

struct AccountRow {
    long long id = 0;
    std::string name;
    int children = 0;
};

// The accounts the lines name, by code, sixteen codes a statement (a kept text for each count):
// on PostgreSQL each statement is a round trip. Codes that name no account are absent. With
// `cash`, the first statement also reads the account the options name as cash in hand into it
// (left empty when there is none, or no line names a code).
std::map<std::string, AccountRow, std::less<>> FindAccounts(soci::session& sql, const std::vector<Line>& lines,
                                                            std::optional<AccountRow>* cash = nullptr) {
    std::vector<std::string> codes;
    for (const auto& line : lines) codes.push_back(line.acccode);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::map<std::string, AccountRow, std::less<>> accounts;
    constexpr std::size_t kCodesPerStatement = 16;
    for (std::size_t first = 0; first < codes.size(); first += kCodesPerStatement) {
        const std::size_t last = std::min(codes.size(), first + kCodesPerStatement);
        std::string query = "SELECT code, id, name, child_count, 0 FROM accounts WHERE code IN (" +
                            store::PlaceNames("c", last - first) + ")";
        if (first == 0 && cash) {
            query += " UNION ALL SELECT a.code, a.id, a.name, a.child_count, 1 FROM accounts a"
                     " WHERE a.code = (SELECT o.value FROM options o WHERE o.name = 'acccash')";
        }
        std::string code;
        AccountRow row;
        int isCash = 0;
        store::RunKeptRows(
            sql, query,
            [&](soci::statement& st) {
                st.exchange(soci::into(code));
                st.exchange(soci::into(row.id));
                st.exchange(soci::into(row.name));
                st.exchange(soci::into(row.children));
                st.exchange(soci::into(isCash));
                for (std::size_t i = first; i < last; ++i) {
                    st.exchange(soci::use(codes[i], "c" + std::to_string(i - first)));
                }
            },
            [&] {
                if (isCash != 0) {
                    *cash = row;
                } else {
                    accounts[code] = row;
                }
            });
    }
    return accounts;
}

// The account the options name as cash in hand (`read` when already read), in one statement; the
// reason it cannot be used is looked up only when it cannot.
long long CashAccount(soci::session& sql, std::optional<AccountRow> read = std::nullopt) {
    AccountRow account;
    bool found = read.has_value();
    if (found) {
        account = *read;
    } else {
        found = store::RunKept(sql,
                               "SELECT a.id, a.name, a.child_count FROM accounts a"
                               " WHERE a.code = (SELECT o.value FROM options o WHERE o.name = 'acccash')",
                               soci::into(account.id), soci::into(account.name), soci::into(account.children));
    }
    if (!found) {
        std::string code;
        sql << "SELECT value FROM options WHERE name = 'acccash'", soci::into(code);
        if (!sql.got_data() || code.empty()) {
            throw Refusal("The cash in hand account is not set in the company options; set it before "
                          "entering cash payments or receipts.");
        }
        throw Refusal("The cash in hand account \"" + code + "\" of the options does not exist.");
    }
    if (account.children > 0) {
        std::string code;
        sql << "SELECT code FROM accounts WHERE id = :id", soci::use(account.id), soci::into(code);
        throw Refusal("The cash in hand account " + code + " of the options has sub-accounts; name one "
                      "of them in the options.");
    }
    return account.id;
}

std::string LinePrefix(const Line& line) { return "Line " + std::to_string(line.row) + ": "; }

// Checks the draft against the books and turns it into postings; the second member is the
// voucher's total (its debits).
std::pair<std::vector<Posting>, long long> Resolve(soci::session& sql, const Draft& draft) {
    if (draft.lines.empty()) throw Refusal("The voucher has no lines.");
    const bool cashVoucher = draft.kind != Kind::Journal;
    std::optional<AccountRow> cashRow;
    const auto accounts = FindAccounts(sql, draft.lines, cashVoucher ? &cashRow : nullptr);
    // The cash account is judged first, as before the lines.
    const long long cash = cashVoucher ? CashAccount(sql, cashRow) : 0;
    std::vector<Posting> postings;
    wire::Amount debits;
    wire::Amount credits;
    for (const auto& line : draft.lines) {
        const auto found = accounts.find(line.acccode);
        const AccountRow* account = found == accounts.end() ? nullptr : &found->second;
        if (!account) throw Refusal(LinePrefix(line) + "there is no account with the code \"" + line.acccode + "\".");
        if (account->children > 0) {
            throw Refusal(LinePrefix(line) + "account " + line.acccode + " - " + account->name +
                          " has sub-accounts; post to one of them.");
        }
        if (cashVoucher && account->id == cash) {
            throw Refusal(LinePrefix(line) + "account " + line.acccode +
                          " is the cash in hand account, which the service posts itself.");
        }
        try {
            debits += line.debit;
            credits += line.credit;
        } catch (const wire::WireError&) {
            throw Refusal("The voucher's total is too large.");
        }
        postings.push_back({account->id, line.debit.Cents(), line.credit.Cents(), line.description, false});
    }
    if (debits.IsZero() && credits.IsZero()) {
        throw Refusal("The voucher's amounts are all zero; there is nothing to save.");
    }
    if (draft.kind == Kind::Journal && debits != credits) {
        throw Refusal("The journal voucher does not balance: debits " + debits.ToFixed2() + ", credits " +
                      credits.ToFixed2() + ".");
    }
    if (draft.kind == Kind::Debit) postings.push_back({cash, 0, debits.Cents(), draft.description, true});
    if (draft.kind == Kind::Credit) postings.push_back({cash, credits.Cents(), 0, draft.description, true});
    return {std::move(postings), draft.kind == Kind::Credit ? credits.Cents() : debits.Cents()};
}

[[noreturn]] void RefuseTotalsPastTheBooks() {
    throw Refusal("The voucher's amounts are too large: they would carry an account's totals past what the "
                  "books can hold.");
}

// An account's running totals only grow with the day, so its latest ones are its largest; the
// change is refused when they, with the account's opening balance that the reports add to them,
// would go past what a 64-bit amount holds. `added` is what the change adds per account (less
// what it takes away, for a modify).
void RequireTotalsFit(soci::session& sql, const std::map<long long, Totals>& added) {
    if (!TotalsFit(sql, added)) RefuseTotalsPastTheBooks();
}

// What the postings add per account, refused when a voucher's own sums do not fit.
std::map<long long, Totals> Added(const std::vector<Posting>& postings) {
    std::map<long long, Totals> added;
    for (const auto& p : postings) {
        auto& sums = added[p.accountId];
        if (__builtin_add_overflow(sums.debit, p.debit, &sums.debit) ||
            __builtin_add_overflow(sums.credit, p.credit, &sums.credit)) {
            throw Refusal("The voucher's total is too large.");
        }
    }
    return added;
}

// Saves run side by side on PostgreSQL: each takes the row locks of the accounts it posts to, in
// id order, before it reads their totals or changes their running totals, so that two saves on
// one account follow each other while saves on other accounts go on. (A SQLite writer holds the
// whole database.) Taken as late as can be, so that the reading and checking before it overlap.
void LockAccounts(store::Transaction& tx, const std::map<long long, Totals>& accounts) {
    if (tx.GetBackend() != store::Backend::Postgresql || accounts.empty()) return;
    // Sixteen accounts a statement, in id order; a kept text for each count.
    constexpr std::size_t kAccountsPerStatement = 16;
    std::vector<long long> ids;
    for (const auto& entry : accounts) ids.push_back(entry.first);
    for (std::size_t first = 0; first < ids.size(); first += kAccountsPerStatement) {
        const std::size_t last = std::min(ids.size(), first + kAccountsPerStatement);
        const std::string query = "SELECT COUNT(*) FROM (SELECT id FROM accounts WHERE id IN (" +
                                  store::PlaceNames("a", last - first) + ") ORDER BY id FOR UPDATE) AS l";
        long long locked = 0;
        store::RunKeptWith(tx.Sql(), query, [&](soci::statement& st) {
            st.exchange(soci::into(locked));
            for (std::size_t i = first; i < last; ++i) st.exchange(soci::use(ids[i], "a" + std::to_string(i - first)));
        });
    }
}

// Posts the lines in one statement per hundred of them.
void InsertPostings(soci::session& sql, long long voucherId, Kind kind, long long number, long long day,
                    const std::vector<Posting>& postings) {
    const std::string kindCode(Info(kind).code);
    std::vector<int> lineNos, generated;
    for (std::size_t i = 0; i < postings.size(); ++i) {
        lineNos.push_back(static_cast<int>(i) + 1);
        generated.push_back(postings[i].generated ? 1 : 0);
    }
    constexpr std::size_t kRowsPerStatement = 100;
    for (std::size_t first = 0; first < postings.size(); first += kRowsPerStatement) {
        const std::size_t last = std::min(postings.size(), first + kRowsPerStatement);
        // Named by their place in the statement, so that vouchers of one length share its text.
        std::string query = "INSERT INTO postings (voucher_id, line_no, account_id, vdate, kind, number, debit, credit,"
                            " description, generated) VALUES ";
        for (std::size_t i = first; i < last; ++i) {
            const std::string n = std::to_string(i - first);
            query += (i == first ? "(" : ", (") + (":v" + n) + ", :l" + n + ", :a" + n + ", :d" + n + ", :k" + n +
                     ", :n" + n + ", :db" + n + ", :cr" + n + ", :ds" + n + ", :g" + n + ")";
        }
        store::RunKeptWith(sql, query, [&](soci::statement& st) {
            for (std::size_t i = first; i < last; ++i) {
                const std::string n = std::to_string(i - first);
                const auto& p = postings[i];
                st.exchange(soci::use(voucherId, "v" + n));
                st.exchange(soci::use(lineNos[i], "l" + n));
                st.exchange(soci::use(p.accountId, "a" + n));
                st.exchange(soci::use(day, "d" + n));
                st.exchange(soci::use(kindCode, "k" + n));
                st.exchange(soci::use(number, "n" + n));
                st.exchange(soci::use(p.debit, "db" + n));
                st.exchange(soci::use(p.credit, "cr" + n));
                st.exchange(soci::use(p.description, "ds" + n));
                st.exchange(soci::use(generated[i], "g" + n));
            }
        });
    }
}

// A new voucher's row, its number and id taken from their counters, the kind's number first, and
// its lines; returns the number.
long long InsertNewVoucher(store::Transaction& tx, const Draft& draft, long long day, long long total,
                           const std::vector<Posting>& postings) {
    auto& sql = tx.Sql();
    const KindInfo& info = Info(draft.kind);
    const std::string kindCode(info.code);
    const long long number = tx.NextId(std::string(info.counter));
    const long long id = tx.NextId("voucher");
    const std::string voucherNo = FormatNumber(draft.kind, number);
    store::RunKept(sql,
                   "INSERT INTO vouchers (id, kind, number, vno, vdate, description, total)"
                   " VALUES (:id, :k, :n, :vno, :d, :ds, :t)",
                   soci::use(id), soci::use(kindCode), soci::use(number), soci::use(voucherNo), soci::use(day),
                   soci::use(draft.description), soci::use(total));
    InsertPostings(sql, id, draft.kind, number, day, postings);
    return number;
}

// The audit text of a new voucher as the parts before and after its number, which the statement
// that stores the voucher takes from its counter. The number is the text's first element.
std::pair<std::string, std::string> DescriptionAroundNumber(const Draft& draft) {
    const std::string text = Describe(draft, "0");
    const std::string_view open = "<voucherno>", close = "</voucherno>";
    const auto at = text.find(std::string(open) + "0" + std::string(close));
    if (at == std::string::npos) throw std::logic_error("A voucher's description lacks its number");
    return {text.substr(0, at + open.size()), text.substr(at + open.size() + 1)};
}

// The most lines a voucher may have to be stored by PostInOneStatement.
constexpr std::size_t kLinesInOneStatement = 100;

// On PostgreSQL, from its account locks to its commit a save makes every other save on those
// accounts wait (every cash voucher posts to cash in hand), and each statement is a round trip. So
// the check that the accounts' totals fit, their running totals, the voucher's numbers, the voucher,
// its lines and its audit entry are one statement, which changes nothing when the totals would not
// fit. Its parts all read the books as the statement found them (after the account locks). Returns
// the number, or nothing when the totals would not fit.
std::optional<long long> PostInOneStatement(store::Transaction& tx, const Draft& draft, long long day,
                                            long long total, const std::vector<Posting>& postings,
                                            const Actor& actor, std::int64_t now) {
    const KindInfo& info = Info(draft.kind);
    const std::string kindCode(info.code);
    const std::string counter(info.counter);
    const std::string prefix = std::string(info.prefix) + "-";  // as FormatNumber writes it
    const auto [before, after] = DescriptionAroundNumber(draft);
    std::string query = "WITH x (l, a, db, cr, ds, g) AS (VALUES ";
    for (std::size_t i = 0; i < postings.size(); ++i) {
        const std::string n = std::to_string(i);
        query += (i == 0 ? "(" : ", (") + ("CAST(:l" + n + " AS INTEGER), CAST(:a" + n + " AS BIGINT), CAST(:db" + n +
                                           " AS BIGINT), CAST(:cr" + n + " AS BIGINT), CAST(:ds" + n +
                                           " AS TEXT), CAST(:g" + n + " AS INTEGER))");
    }
    // An account's running totals only grow with the day, so its latest ones are its largest;
    // with its opening balance, which the reports add to them, they must stay within 64 bits.
    constexpr const char* kFits = " BETWEEN -9223372036854775808 AND 9223372036854775807";
    query += "), m AS (SELECT a, CAST(SUM(db) AS BIGINT) AS dd, CAST(SUM(cr) AS BIGINT) AS cc FROM x GROUP BY a),"
             " ok AS (SELECT NOT EXISTS (SELECT 1 FROM m JOIN accounts ac ON ac.id = m.a LEFT JOIN LATERAL"
             " (SELECT b.cum_debit, b.cum_credit FROM balance_days b WHERE b.account_id = m.a"
             " ORDER BY b.day DESC LIMIT 1) t ON TRUE"
             " WHERE CAST(ac.opening_debit AS NUMERIC) + COALESCE(t.cum_debit, 0) + m.dd NOT" +
             std::string(kFits) + " OR CAST(ac.opening_credit AS NUMERIC) + COALESCE(t.cum_credit, 0) + m.cc NOT" +
             kFits +
             ") AS fits),"
             // The day goes in as a column of the movements, not as a value in the conditions:
             // estimates that do not hang on the values let PostgreSQL keep one plan instead of
             // planning the statement for every save.
             " mv AS (SELECT m.a, CAST(:d AS INTEGER) AS d, m.dd, m.cc FROM m, ok"
             " WHERE ok.fits AND (m.dd <> 0 OR m.cc <> 0)),"
             " " + PostgresqlApplyParts("mv") + ","
             // The kind's number before the voucher id, and the audit entry's number last, as
             // separate statements take them.
             " k AS (UPDATE counters SET value = value + 1 WHERE name = :kc AND (SELECT fits FROM ok) RETURNING value),"
             " i AS (UPDATE counters SET value = value + 1 WHERE name = 'voucher' AND EXISTS (SELECT 1 FROM k)"
             " RETURNING value),"
             " v AS (INSERT INTO vouchers (id, kind, number, vno, vdate, description, total)"
             " SELECT i.value, :vk, k.value, :vp || k.value, :vd, :vds, :vt FROM k, i RETURNING id, number, vno),"
             " p AS (INSERT INTO postings (voucher_id, line_no, account_id, vdate, kind, number, debit, credit,"
             " description, generated) SELECT v.id, x.l, x.a, :pd, :pk, v.number, x.db, x.cr, x.ds, x.g FROM v, x),"
             " n AS (UPDATE counters SET value = value + 1 WHERE name = 'audit' AND EXISTS (SELECT 1 FROM v)"
             " RETURNING value),"
             " au AS (INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before,"
             " content_after, generation) SELECT n.value, :at, :u, :un, 'create', v.vno, '', :cb || v.vno || :ca,"
             " (SELECT value FROM counters WHERE name = 'generation') FROM n, v RETURNING id)"
             " SELECT CAST(ok.fits AS INTEGER), COALESCE(v.number, 0), (SELECT COUNT(*) FROM au)"
             " FROM ok LEFT JOIN v ON TRUE";
    std::vector<int> lineNos, generated;
    for (std::size_t i = 0; i < postings.size(); ++i) {
        lineNos.push_back(static_cast<int>(i) + 1);
        generated.push_back(postings[i].generated ? 1 : 0);
    }
    const int dayKey = static_cast<int>(day);
    const long long at = now;
    int fits = 0;
    long long number = 0, audited = 0;
    store::RunKeptWith(tx.Sql(), query, [&](soci::statement& st) {
        st.exchange(soci::into(fits));
        st.exchange(soci::into(number));
        st.exchange(soci::into(audited));
        for (std::size_t i = 0; i < postings.size(); ++i) {
            const std::string n = std::to_string(i);
            const auto& p = postings[i];
            st.exchange(soci::use(lineNos[i], "l" + n));
            st.exchange(soci::use(p.accountId, "a" + n));
            st.exchange(soci::use(p.debit, "db" + n));
            st.exchange(soci::use(p.credit, "cr" + n));
            st.exchange(soci::use(p.description, "ds" + n));
            st.exchange(soci::use(generated[i], "g" + n));
        }
        st.exchange(soci::use(dayKey, "d"));
        st.exchange(soci::use(counter, "kc"));
        st.exchange(soci::use(kindCode, "vk"));
        st.exchange(soci::use(prefix, "vp"));
        st.exchange(soci::use(day, "vd"));
        st.exchange(soci::use(draft.description, "vds"));
        st.exchange(soci::use(total, "vt"));
        st.exchange(soci::use(day, "pd"));
        st.exchange(soci::use(kindCode, "pk"));
        st.exchange(soci::use(at, "at"));
        st.exchange(soci::use(actor.userId, "u"));
        st.exchange(soci::use(actor.userName, "un"));
        st.exchange(soci::use(before, "cb"));
        st.exchange(soci::use(after, "ca"));
    });
    if (fits == 0) return std::nullopt;
    if (number == 0 || audited != 1) throw std::logic_error("No counter named " + counter + ", voucher or audit");
    return number;
}

std::vector<Movement> Movements(const std::vector<Posting>& postings, long long day) {
    std::vector<Movement> movements;
    for (const auto& p : postings) movements.push_back({p.accountId, day, p.debit, p.credit});
    return movements;
}

// The voucher's stored postings taken back: their movements with the opposite sign.
std::vector<Movement> TakenBack(soci::session& sql, long long voucherId) {
    std::vector<Movement> movements;
    Movement m;
    auto st = store::RunOnce(sql, "SELECT account_id, vdate, debit, credit FROM postings WHERE voucher_id = :v",
                             soci::use(voucherId), soci::into(m.accountId), soci::into(m.day), soci::into(m.debit),
                             soci::into(m.credit));
    while (st.fetch()) movements.push_back({m.accountId, m.day, -m.debit, -m.credit});
    return movements;
}

// Voucher saves share the lock that account creation, opening balances and restores take alone
// (the account counter's row), so a voucher never posts to an account that is just receiving its
// first sub-account, and saves do not wait for each other there.
void LockBooks(store::Transaction& tx) { tx.LockShared("account"); }

}  // namespace

std::string CreateVoucher(store::Transaction& tx, const Draft& draft, const Actor& actor, std::int64_t now) {
    auto& sql = tx.Sql();
    LockBooks(tx);
    RequireOpenForNewVoucher(sql, DayKey(draft.date));
    const auto [postings, total] = Resolve(sql, draft);
    const auto added = Added(postings);
    const long long day = DayKey(draft.date);
    // From here on other saves on these accounts wait, and from the numbers on every save does,
    // until this one commits: the work that serialises saves comes last.
    LockAccounts(tx, added);
    if (tx.GetBackend() == store::Backend::Postgresql && postings.size() <= kLinesInOneStatement) {
        const auto number = PostInOneStatement(tx, draft, day, total, postings, actor, now);
        if (!number) RefuseTotalsPastTheBooks();
        return FormatNumber(draft.kind, *number);
    }
    RequireTotalsFit(sql, added);
    ApplyMovements(sql, Movements(postings, day));
    const long long number = InsertNewVoucher(tx, draft, day, total, postings);
    const std::string voucherNo = FormatNumber(draft.kind, number);
    AppendAudit(tx, actor, now, "create", voucherNo, "", Describe(draft, voucherNo));
    return voucherNo;
}

std::optional<Revision> CurrentRevision(soci::session& sql, const std::string& voucherNo) {
    Revision revision;
    long long at = 0;
    sql << "SELECT id, user_name, at FROM audit_log WHERE subject = :s ORDER BY id DESC LIMIT 1", soci::use(voucherNo),
        soci::into(revision.id), soci::into(revision.userName), soci::into(at);
    if (!sql.got_data()) return std::nullopt;
    revision.at = at;
    return revision;
}

namespace {

// "3/5/2026 at 14:32", in the server's time zone.
std::string WhenText(std::int64_t at) {
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%H:%M %Z", &local);
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year + 1900) + " at " + buffer;
}

void RequireRevision(soci::session& sql, const std::string& voucherNo, const std::string& loaded) {
    const auto current = CurrentRevision(sql, voucherNo);
    const std::string now = std::to_string(current ? current->id : 0);
    std::string_view sent(loaded);
    while (!sent.empty() && sent.front() == ' ') sent.remove_prefix(1);
    while (!sent.empty() && sent.back() == ' ') sent.remove_suffix(1);
    if (sent == now) return;
    const std::string who = current ? current->userName : std::string("another user");
    const std::string when = current ? " on " + WhenText(current->at) : std::string();
    throw Refusal("Voucher " + voucherNo + " was changed by " + who + when +
                      ", after you loaded it, so your change was not saved. Load the voucher again to see it.",
                  std::string(wire::kVoucherChanged));
}

}  // namespace

void ModifyVoucher(store::Transaction& tx, long long number, const Draft& draft, const Actor& actor,
                   std::int64_t now, const std::optional<std::string>& loadedRevision) {
    auto& sql = tx.Sql();
    LockBooks(tx);
    const std::string voucherNo = FormatNumber(draft.kind, number);
    if (tx.GetBackend() == store::Backend::Postgresql) {
        // Two changes of one voucher follow each other.
        const std::string kindCode(Info(draft.kind).code);
        long long locked = 0;
        sql << "SELECT id FROM vouchers WHERE kind = :k AND number = :n FOR UPDATE", soci::use(kindCode),
            soci::use(number), soci::into(locked);
    }
    const auto before = LoadVoucher(sql, draft.kind, number);
    if (!before) throw Refusal("There is no " + std::string(Info(draft.kind).noun) + " " + voucherNo + ".");
    RequireOpenForChange(sql, voucherNo, DayKey(before->date), DayKey(draft.date));
    if (loadedRevision) RequireRevision(sql, voucherNo, *loadedRevision);
    const auto [postings, total] = Resolve(sql, draft);
    const long long day = DayKey(draft.date);
    // The old postings' movements and the new ones in one pass, so its row locks come in order.
    auto movements = TakenBack(sql, before->id);
    auto added = Added(postings);
    std::map<long long, Totals> touched = added;
    for (const auto& m : movements) {
        auto& sums = touched[m.accountId];
        sums.debit += m.debit;
        sums.credit += m.credit;
    }
    LockAccounts(tx, touched);
    for (auto& [accountId, sums] : touched) {
        // Taking back never carries totals too far; only what grows is checked.
        sums.debit = std::max(sums.debit, 0LL);
        sums.credit = std::max(sums.credit, 0LL);
    }
    RequireTotalsFit(sql, touched);
    for (const auto& m : Movements(postings, day)) movements.push_back(m);
    ApplyMovements(sql, std::move(movements));
    sql << "DELETE FROM postings WHERE voucher_id = :v", soci::use(before->id);
    sql << "UPDATE vouchers SET vdate = :d, description = :ds, total = :t WHERE id = :id", soci::use(day),
        soci::use(draft.description), soci::use(total), soci::use(before->id);
    InsertPostings(sql, before->id, draft.kind, number, day, postings);
    AppendAudit(tx, actor, now, "modify", voucherNo, Describe(ToDraft(draft.kind, *before), voucherNo),
                Describe(draft, voucherNo));
}

std::optional<StoredVoucher> LoadVoucher(soci::session& sql, Kind kind, long long number) {
    StoredVoucher voucher;
    const std::string kindCode(Info(kind).code);
    long long day = 0;
    sql << "SELECT id, vno, vdate, description FROM vouchers WHERE kind = :k AND number = :n", soci::use(kindCode),
        soci::use(number), soci::into(voucher.id), soci::into(voucher.voucherNo), soci::into(day),
        soci::into(voucher.description);
    if (!sql.got_data()) return std::nullopt;
    voucher.date = FromDayKey(day);
    StoredLine line;
    int generated = 0;
    auto st = store::RunOnce(sql, "SELECT a.code, a.name, p.description, p.debit, p.credit, p.generated"
                                  " FROM postings p JOIN accounts a ON a.id = p.account_id"
                                  " WHERE p.voucher_id = :v ORDER BY p.line_no",
                             soci::use(voucher.id), soci::into(line.acccode), soci::into(line.accname),
                             soci::into(line.description), soci::into(line.debit), soci::into(line.credit),
                             soci::into(generated));
    while (st.fetch()) {
        line.generated = generated != 0;
        voucher.lines.push_back(line);
    }
    return voucher;
}

Draft ToDraft(Kind kind, const StoredVoucher& voucher) {
    Draft draft;
    draft.kind = kind;
    draft.date = voucher.date;
    draft.description = voucher.description;
    for (const auto& stored : voucher.lines) {
        if (stored.generated) continue;
        Line line;
        line.row = draft.lines.size() + 1;
        line.acccode = stored.acccode;
        line.description = stored.description;
        line.debit = wire::Amount::FromCents(stored.debit);
        line.credit = wire::Amount::FromCents(stored.credit);
        draft.lines.push_back(std::move(line));
    }
    return draft;
}

}  // namespace books
