#include "bench/book_generator.hpp"

#include <array>
#include <chrono>
#include <random>
#include <vector>

#include "server/books/balances.hpp"
#include "server/ops/accounts.hpp"
#include "server/setup.hpp"
#include "server/store/database.hpp"

namespace bench {
namespace {

struct Chart {
    long long cash = 3, bank = 4;
    std::vector<long long> customers, suppliers, expenses, income;
};

Chart AddAccounts(store::Database& db) {
    store::Transaction tx(db, store::Intent::Write);
    Chart chart;
    // Ids of the standard chart: 5 receivable, 7 payable, 9 income, 10 expenses.
    for (int i = 1; i <= 200; ++i) chart.customers.push_back(ops::AddAccount(tx, 5, "Customer " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 50; ++i) chart.suppliers.push_back(ops::AddAccount(tx, 7, "Supplier " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 30; ++i) chart.expenses.push_back(ops::AddAccount(tx, 10, "Expense " + std::to_string(i), "", "").id);
    for (int i = 1; i <= 5; ++i) chart.income.push_back(ops::AddAccount(tx, 9, "Income " + std::to_string(i), "", "").id);
    tx.Sql() << "UPDATE accounts SET opening_debit = 1000000 WHERE id = 3";
    tx.Sql() << "UPDATE accounts SET opening_debit = 5000000 WHERE id = 4";
    tx.Sql() << "UPDATE accounts SET opening_credit = 6000000 WHERE id = 8";
    tx.Commit();
    return chart;
}

// One batch of rows, column by column, for SOCI's bulk binding.
struct Batch {
    std::vector<long long> vId, vNumber, vDate, vTotal;
    std::vector<std::string> vKind, vNo, vDescription;
    std::vector<long long> pVoucher, pLine, pAccount, pDate, pNumber, pDebit, pCredit, pGenerated;
    std::vector<std::string> pKind, pDescription;

    void Posting(long long voucher, long long line, long long account, long long day, const std::string& kind,
                 long long number, long long debit, long long credit, bool generated) {
        pVoucher.push_back(voucher), pLine.push_back(line), pAccount.push_back(account), pDate.push_back(day);
        pKind.push_back(kind), pNumber.push_back(number), pDebit.push_back(debit), pCredit.push_back(credit);
        pDescription.push_back(generated ? "" : "line"), pGenerated.push_back(generated ? 1 : 0);
    }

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
        tx.Commit();
        *this = Batch{};
    }
};

class Generator {
public:
    Generator(const Chart& chart, long long total) : chart_(chart), total_(total) {}

    void Add(long long index, Batch& batch) {
        const long long day = DayOf(index);
        const int roll = Pick(0, 99);
        const std::string kind = roll < 40 ? "cv" : roll < 70 ? "dv" : "jv";
        long long& counter = kind == "dv" ? dv_ : kind == "cv" ? cv_ : jv_;
        const long long number = ++counter;
        const long long id = index + 1;
        const int lines = Pick(1, 3);
        long long total = 0;
        for (int line = 1; line <= lines; ++line) {
            const long long cents = Pick(100, 500000);
            total += cents;
            if (kind == "cv") {
                batch.Posting(id, line, roll < 25 ? Any(chart_.income) : Any(chart_.customers), day, kind, number, 0, cents, false);
            } else if (kind == "dv") {
                batch.Posting(id, line, roll < 60 ? Any(chart_.expenses) : Any(chart_.suppliers), day, kind, number, cents, 0, false);
            } else {
                batch.Posting(id, line, roll < 90 ? Any(chart_.customers) : Any(chart_.expenses), day, kind, number, cents, 0, false);
            }
        }
        if (kind == "cv") batch.Posting(id, lines + 1, chart_.cash, day, kind, number, total, 0, true);
        if (kind == "dv") batch.Posting(id, lines + 1, chart_.cash, day, kind, number, 0, total, true);
        if (kind == "jv") batch.Posting(id, lines + 1, roll < 90 ? Any(chart_.income) : chart_.bank, day, kind, number, 0, total, false);
        const std::string prefix = kind == "dv" ? "DV-" : kind == "cv" ? "CV-" : "JV-";
        batch.vId.push_back(id), batch.vKind.push_back(kind), batch.vNumber.push_back(number);
        batch.vNo.push_back(prefix + std::to_string(number)), batch.vDate.push_back(day);
        batch.vDescription.push_back("Voucher " + std::to_string(id)), batch.vTotal.push_back(total);
    }

    std::array<long long, 3> Counters() const { return {dv_, cv_, jv_}; }

private:
    long long DayOf(long long index) const {
        using namespace std::chrono;
        const sys_days first = sys_days(year(2022) / 1 / 1);
        const auto offset = index * (4 * 365) / total_;
        return books::DayKey(wire::Date::FromDays(first + days(offset)));
    }
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    long long Any(const std::vector<long long>& ids) { return ids[static_cast<std::size_t>(Pick(0, static_cast<int>(ids.size()) - 1))]; }

    const Chart& chart_;
    long long total_;
    std::mt19937 random_{42};
    long long dv_ = 0, cv_ = 0, jv_ = 0;
};

}  // namespace

void GenerateBook(const std::string& target, long long vouchers, const std::string& adminPassword) {
    store::Database db(target, 1);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    setup::CreateBooks(db, {adminPassword, passwords::Cost::Minimum, false}, now);
    const Chart chart = AddAccounts(db);
    Generator generator(chart, vouchers);
    Batch batch;
    for (long long i = 0; i < vouchers; ++i) {
        generator.Add(i, batch);
        if (batch.vId.size() == 20000) batch.Write(db);
    }
    if (!batch.vId.empty()) batch.Write(db);
    store::Transaction tx(db, store::Intent::Write);
    const auto counters = generator.Counters();
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_dv'", soci::use(counters[0]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_cv'", soci::use(counters[1]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher_jv'", soci::use(counters[2]);
    tx.Sql() << "UPDATE counters SET value = :v WHERE name = 'voucher'", soci::use(vouchers);
    books::RebuildBalances(tx.Sql());
    tx.Commit();
}

}  // namespace bench
