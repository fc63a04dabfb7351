/*
 * Builds a large set of books for benchmarking by writing accounts, vouchers, postings and audit
 * entries straight into storage. AddAccounts adds the extra accounts and opening balances, and
 * returns a Chart of their ids and every account's code. Generator turns each voucher index into a
 * voucher row, its postings and an audit entry, and appends them to a Batch. GenerateBook writes
 * that Batch every 20,000 vouchers. The random choices come from a fixed seed, so the same voucher
 * count yields the same books. Counters and balances are set last, after every batch is stored, so
 * they match what was written.
 */
#include "bench/book_generator.hpp"

#include <array>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "server/books/audit.hpp"
#include "server/books/balances.hpp"
#include "server/books/voucher_draft.hpp"
#include "server/ops/accounts.hpp"
#include "server/setup.hpp"
#include "server/store/database.hpp"

namespace bench {
namespace {

// Account ids the generator draws from. Cash and bank are fixed ids of the standard chart;
// AddAccounts fills the four lists.
struct Chart {
    long long cash = 3, bank = 4;
    std::vector<long long> customers, suppliers, expenses, income;
    std::map<long long, std::string> codes;  // every account's code, by id
};

// Adds 285 accounts (200 + 50 + 30 + 5) in one write transaction. It then reads back every
// account's code, including the standard ones, because a draft line names its account by code.
Chart AddAccounts(store::Database& db) {
    store::Transaction tx(db, store::Intent::Write);
    Chart chart;
    // Ids of the standard chart: 5 receivable, 7 payable, 9 income, 10 expenses.
    for (int i = 1; i <= 200; ++i) chart.customers.push_back(ops::AddAccount(tx, 5, "Customer " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 50; ++i) chart.suppliers.push_back(ops::AddAccount(tx, 7, "Supplier " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 30; ++i) chart.expenses.push_back(ops::AddAccount(tx, 10, "Expense " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 5; ++i) chart.income.push_back(ops::AddAccount(tx, 9, "Income " + std::to_string(i), "", "").id);
    // Opening balances: the two debits, 1,000,000 and 5,000,000, add up to the credit of 6,000,000
    // on account 8, so the openings balance.
    tx.Sql() << "UPDATE accounts SET opening_debit = 1000000 WHERE id = 3";
    tx.Sql() << "UPDATE accounts SET opening_debit = 5000000 WHERE id = 4";
    tx.Sql() << "UPDATE accounts SET opening_credit = 6000000 WHERE id = 8";
    long long id = 0;
    std::string code;
    // Read inside the same transaction, after the inserts and before the commit, so the new
    // accounts' codes are included.
    soci::statement st = (tx.Sql().prepare << "SELECT id, code FROM accounts", soci::into(id), soci::into(code));
    st.execute();
    while (st.fetch()) chart.codes[id] = code;
    tx.Commit();
    return chart;
}

// One batch of rows, column by column, for SOCI's bulk binding.
struct Batch {
    // Voucher columns (v), posting columns (p) and audit columns (a). Within each group every
    // vector grows by one entry per row, so their lengths stay equal for the bulk binding.
    std::vector<long long> vId, vNumber, vDate, vTotal;
    std::vector<std::string> vKind, vNo, vDescription;
    std::vector<long long> pVoucher, pLine, pAccount, pDate, pNumber, pDebit, pCredit, pGenerated;
    std::vector<std::string> pKind, pDescription;
    std::vector<long long> aId, aAt, aUser;
    std::vector<std::string> aUserName, aAction, aSubject, aBefore, aAfter;

    // Appends one posting row. Lines the service makes itself are stored with an empty description
    // and generated 1. Entered lines get the description "line", the same text as the draft line
    // built in Generator::Add.
    void Posting(long long voucher, long long line, long long account, long long day, const std::string& kind,
                 long long number, long long debit, long long credit, bool generated) {
        pVoucher.push_back(voucher), pLine.push_back(line), pAccount.push_back(account), pDate.push_back(day);
        pKind.push_back(kind), pNumber.push_back(number), pDebit.push_back(debit), pCredit.push_back(credit);
        pDescription.push_back(generated ? "" : "line"), pGenerated.push_back(generated ? 1 : 0);
    }

    // Writes all three tables as bulk inserts in one transaction, so a batch is stored whole or
    // not at all. It then empties every column for the next batch.
    void Write(store::Database& db) {
        store::Transaction tx(db, store::Intent::Write);
        tx.Sql() << "INSERT INTO vouchers (id, kind, number, vno, vdate, description, total)"
                    " VALUES (:id, :k, :n, :vno, :d, :ds, :t)",
            soci::use(vId), soci::use(vKind), soci::use(vNumber), soci::use(vNo), soci::use(vDate),
            soci::use(vDescription), soci::use(vTotal);
        tx.Sql() << "INSERT INTO postings (voucher_id, line_no, account_id, vdate, kind, number, debit, credit,"
                    " description, generated) VALUES (:v, :l, :a, :d, :k, :n, :db, :cr, :ds, :g)",
            soci::use(pVoucher), soci::use(pLine), soci::use(pAccount), soci::use(pDate), soci::use(pKind),
            soci::use(pNumber), soci::use(pDebit), soci::use(pCredit), soci::use(pDescription), soci::use(pGenerated);
        tx.Sql() << "INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before,"
                    " content_after) VALUES (:id, :at, :u, :n, :a, :s, :b, :f)",
            soci::use(aId), soci::use(aAt), soci::use(aUser), soci::use(aUserName), soci::use(aAction),
            soci::use(aSubject), soci::use(aBefore), soci::use(aAfter);
        tx.Commit();
        *this = Batch{};
    }
};

// Makes vouchers one index at a time. It holds a reference to the chart, which must outlive it. It
// keeps the per-kind numbers and the last audit id across calls.
class Generator {
public:
    Generator(const Chart& chart, long long total, const books::Actor& actor, long long now, long long audit)
        : chart_(chart), total_(total), actor_(actor), now_(now), audit_(audit) {}

    void Add(long long index, Batch& batch) {
        // The roll picks the kind: 0–39 a cash receipt (cv), 40–69 a cash payment (dv), 70–99 a
        // journal (jv). The same roll also picks the account group for every line, so all lines of
        // one voucher come from one group.
        const long long day = DayOf(index);
        const int roll = Pick(0, 99);
        const std::string kind = roll < 40 ? "cv" : roll < 70 ? "dv" : "jv";
        // Each kind has its own counter, so numbers run 1, 2, 3 within a kind. Days never decrease
        // as the index grows, so numbers follow date order.
        long long& counter = kind == "dv" ? dv_ : kind == "cv" ? cv_ : jv_;
        const long long number = ++counter;
        // Voucher ids run from 1 to the total, which is the value the 'voucher' counter gets at
        // the end.
        const long long id = index + 1;
        const int lines = Pick(1, 3);
        books::Draft draft;
        draft.kind = kind == "dv" ? books::Kind::Debit : kind == "cv" ? books::Kind::Credit : books::Kind::Journal;
        draft.date = books::FromDayKey(day);
        draft.description = "Voucher " + std::to_string(id);
        // A line as the user entered it, posted as the service posts it.
        const auto post = [&](int line, long long account, long long debit, long long credit, bool generated) {
            batch.Posting(id, line, account, day, kind, number, debit, credit, generated);
            // Generated lines are stored as postings but left out of the draft, so the audit text
            // lists only the lines a user would enter.
            if (generated) return;
            draft.lines.push_back({static_cast<std::size_t>(line), chart_.codes.at(account), "line",
                                   wire::Amount::FromCents(debit), wire::Amount::FromCents(credit)});
        };
        long long total = 0;
        for (int line = 1; line <= lines; ++line) {
            // Each line is between 100 and 500000 cents. total sums them, so the balancing line
            // below makes debits equal credits.
            const long long cents = Pick(100, 500000);
            total += cents;
            if (kind == "cv") {
                post(line, roll < 25 ? Any(chart_.income) : Any(chart_.customers), 0, cents, false);
            } else if (kind == "dv") {
                post(line, roll < 60 ? Any(chart_.expenses) : Any(chart_.suppliers), cents, 0, false);
            } else {
                post(line, roll < 90 ? Any(chart_.customers) : Any(chart_.expenses), cents, 0, false);
            }
        }
        if (kind == "cv") post(lines + 1, chart_.cash, total, 0, true);
        if (kind == "dv") post(lines + 1, chart_.cash, 0, total, true);
        if (kind == "jv") post(lines + 1, roll < 90 ? Any(chart_.income) : chart_.bank, 0, total, false);
        const std::string voucherNo = books::FormatNumber(draft.kind, number);
        batch.vId.push_back(id), batch.vKind.push_back(kind), batch.vNumber.push_back(number);
        batch.vNo.push_back(voucherNo), batch.vDate.push_back(day);
        batch.vDescription.push_back(draft.description), batch.vTotal.push_back(total);
        // The audit entry the service writes when it saves the voucher.
        batch.aId.push_back(++audit_), batch.aAt.push_back(now_), batch.aUser.push_back(actor_.userId);
        batch.aUserName.push_back(actor_.userName), batch.aAction.push_back("create");
        batch.aSubject.push_back(voucherNo), batch.aBefore.push_back("");
        batch.aAfter.push_back(books::Describe(draft, voucherNo));
    }

    // The last audit id used, written to the 'audit' counter at the end.
    long long Audit() const { return audit_; }

    // The order dv, cv, jv matches the three counter updates in GenerateBook.
    std::array<long long, 3> Counters() const { return {dv_, cv_, jv_}; }

private:
    // Spreads indexes evenly over 1,460 days from 1/1/2022. With a total of 1,000,000, index
    // 500,000 gives offset 730, which is 1/1/2024. The last index gives at most 1,459, so no date
    // falls after 12/30/2025.
    long long DayOf(long long index) const {
        using namespace std::chrono;
        const sys_days first = sys_days(year(2022) / 1 / 1);
        const auto offset = index * (4 * 365) / total_;
        return books::DayKey(wire::Date::FromDays(first + days(offset)));
    }
    // Both bounds are inclusive. Every draw comes from the one seeded engine, so each result
    // depends on the order of earlier calls.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // A uniform pick from a list that must not be empty.
    long long Any(const std::vector<long long>& ids) { return ids[static_cast<std::size_t>(Pick(0, static_cast<int>(ids.size()) - 1))]; }

    const Chart& chart_;
    long long total_;
    books::Actor actor_;
    long long now_;
    long long audit_;
    std::mt19937 random_{42};
    long long dv_ = 0, cv_ = 0, jv_ = 0;
};

}  // namespace

void GenerateBook(const std::string& target, long long vouchers, const std::string& adminPassword) {
    store::Database db(target, 1);
    // Seconds since the epoch. It is used for setup and as the time of every audit entry.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    setup::CreateBooks(db, {adminPassword, passwords::Cost::Minimum, false}, now);
    const Chart chart = AddAccounts(db);
    books::Actor admin{0, "admin"};
    long long audit = 0;
    {
        // Scoped so the read transaction ends before the writes. The audit counter read here is
        // where the new audit ids continue from.
        store::Transaction tx(db, store::Intent::Read);
        tx.Sql() << "SELECT id FROM users WHERE username = 'admin'", soci::into(admin.userId);
        tx.Sql() << "SELECT value FROM counters WHERE name = 'audit'", soci::into(audit);
    }
    Generator generator(chart, vouchers, admin, now, audit);
    Batch batch;
    for (long long i = 0; i < vouchers; ++i) {
        generator.Add(i, batch);
        // Writing every 20,000 vouchers bounds the memory the columns use. The remainder is
        // written after the loop.
        if (batch.vId.size() == 20000) batch.Write(db);
    }
    if (!batch.vId.empty()) batch.Write(db);
    // The counters get the highest numbers used, so saves made after generation continue each
    // sequence.
    store::Transaction tx(db, store::Intent::Write);
    const auto counters = generator.Counters();
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_dv'", soci::use(counters[0]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_cv'", soci::use(counters[1]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_jv'", soci::use(counters[2]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher'", soci::use(vouchers);
    const long long audited = generator.Audit();
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'audit'", soci::use(audited);
    // Balances are rebuilt once from all postings, in the same transaction that sets the counters.
    books::RebuildBalances(tx.Sql());
    tx.Commit();
}

}  // namespace bench
