/*
 * Fills books with generated vouchers: AddDemoVouchers walks each day from the first of the month
 * six months back up to today, calling MonthStart on a first, OneDay, and MonthEnd on a month's
 * last day. All three draw on one DemoBook, which holds the transaction, actor and time, a seeded
 * random generator, and the chart's account codes by name. Its Save turns entries into a Draft for
 * books::CreateVoucher. Debit and credit vouchers list only their non-cash side.
 */
#include "server/demo_vouchers.hpp"

#include <chrono>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "server/books/voucher_store.hpp"

namespace setup {
namespace {

using books::Kind;

class DemoBook {
public:
    // Reads every account once; a name that occurs twice keeps the code fetched last. The fixed
    // seed makes the same `now` and chart give the same vouchers.
    DemoBook(store::Transaction& tx, const books::Actor& actor, std::int64_t now)
        : tx_(tx), actor_(actor), now_(now), random_(20260101) {
        std::string code, name;
        soci::statement st = (tx.Sql().prepare << "SELECT code, name FROM accounts", soci::into(code), soci::into(name));
        st.execute();
        while (st.fetch()) codes_[name] = code;
    }

    // Amount in cents between low and high whole units, rounded to 5 cents.
    long long Cents(int low, int high) {
        // Example: Cents(150, 900) draws from 3000 to 18000 and multiplies by 5, giving 15000 to
        // 90000 cents, that is 150.00 to 900.00 in steps of 0.05.
        std::uniform_int_distribution<long long> pick(low * 20LL, high * 20LL);
        return pick(random_) * 5;
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    const std::string& Pick(std::initializer_list<const char*> names) {
        // Needs at least one name; the one drawn goes through Code, which throws for a name the
        // chart lacks.
        std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
        return Code(*(names.begin() + pick(random_)));
    }
    const std::string& Code(const std::string& name) {
        const auto it = codes_.find(name);
        if (it == codes_.end()) throw std::logic_error("The demo chart has no account " + name);
        return it->second;
    }

    struct Entry {
        std::string code;
        long long debit;
        long long credit;
        std::string note;
    };

    void Save(Kind kind, wire::Date date, const std::string& description, const std::vector<Entry>& entries) {
        books::Draft draft;
        draft.kind = kind;
        draft.date = date;
        draft.description = description;
        for (const auto& e : entries) {
            // Lines are numbered from 1 in the order of the entries.
            draft.lines.push_back({draft.lines.size() + 1, e.code, e.note, wire::Amount::FromCents(e.debit),
                                   wire::Amount::FromCents(e.credit)});
        }
        books::CreateVoucher(tx_, draft, actor_, now_);
    }

private:
    store::Transaction& tx_;
    const books::Actor& actor_;
    std::int64_t now_;
    std::mt19937 random_;
    std::map<std::string, std::string> codes_;
};

// `weekday` is C's encoding, 0 for Sunday up to 6, so 3 is Wednesday and 5 Friday. Every journal
// voucher here debits and credits one amount, so it balances.
void OneDay(DemoBook& book, wire::Date date, unsigned weekday) {
    if (weekday == 0) return;  // closed on Sundays
    const long long sales = book.Cents(150, 900);
    book.Save(Kind::Credit, date, "Cash sales", {{book.Code("Sales"), 0, sales, "Counter sales"}});
    if (book.Chance(0.3)) {
        book.Save(Kind::Credit, date, "Repairs and fitting", {{book.Code("Service income"), 0, book.Cents(40, 250), ""}});
    }
    if (book.Chance(0.25)) {
        const long long paper = book.Cents(10, 60);
        const long long sundry = book.Cents(5, 30);
        book.Save(Kind::Debit, date, "Office supplies",
                  {{book.Code("Office supplies"), paper, 0, "Paper and toner"},
                   {book.Code("Office supplies"), sundry, 0, "Sundries"}});
    }
    if (book.Chance(0.35)) {
        const std::string& customer = book.Pick({"Northwind Stores", "Blue Ocean Cafe", "Cedar & Sons"});
        const long long amount = book.Cents(200, 1500);
        book.Save(Kind::Journal, date, "Sale on account",
                  {{customer, amount, 0, "Invoice"}, {book.Code("Sales"), 0, amount, ""}});
    }
    if (weekday == 5) {  // Fridays: customers pay into the bank, cash goes to the bank
        const std::string& customer = book.Pick({"Northwind Stores", "Blue Ocean Cafe", "Cedar & Sons"});
        const long long paid = book.Cents(300, 1200);
        book.Save(Kind::Journal, date, "Customer payment received",
                  {{book.Code("Cash at bank"), paid, 0, "Bank transfer"}, {customer, 0, paid, ""}});
        const long long deposit = book.Cents(1500, 2500);
        book.Save(Kind::Journal, date, "Cash deposited at the bank",
                  {{book.Code("Cash at bank"), deposit, 0, ""}, {book.Code("Cash in hand"), 0, deposit, ""}});
    }
    if (weekday == 3 && book.Chance(0.6)) {
        const long long stock = book.Cents(400, 2000);
        book.Save(Kind::Journal, date, "Stock bought on account",
                  {{book.Code("Office supplies"), stock, 0, "Shop stock"},
                   {book.Code("Greenfield Wholesale"), 0, stock, "Supplier invoice"}});
    }
}

void MonthStart(DemoBook& book, wire::Date date) {
    // Amounts are in cents: 120000 is 1,200.00 and 360000 below is 3,600.00.
    book.Save(Kind::Journal, date, "Rent for the month",
              {{book.Code("Rent"), 120000, 0, ""}, {book.Code("Cash at bank"), 0, 120000, "Standing order"}});
    book.Save(Kind::Debit, date, "Electricity bill",
              {{book.Code("Utilities"), book.Cents(90, 220), 0, "City Power Company"}});
    const long long owed = book.Cents(800, 1800);
    book.Save(Kind::Journal, date, "Payment to supplier",
              {{book.Code("Greenfield Wholesale"), owed, 0, ""}, {book.Code("Cash at bank"), 0, owed, "Cheque"}});
}

void MonthEnd(DemoBook& book, wire::Date date) {
    book.Save(Kind::Journal, date, "Salaries for the month",
              {{book.Code("Salaries"), 360000, 0, "Two assistants"}, {book.Code("Cash at bank"), 0, 360000, ""}});
    book.Save(Kind::Debit, date, "Wages of the weekend help",
              {{book.Code("Salaries"), book.Cents(150, 300), 0, "Paid in cash"}});
}

}  // namespace

void AddDemoVouchers(store::Transaction& tx, const books::Actor& actor, std::int64_t now) {
    using namespace std::chrono;
    DemoBook book(tx, actor, now);
    // Whole UTC days since the epoch, for the day of `now`.
    const sys_days today = floor<days>(sys_seconds(seconds(now)));
    const year_month_day last(today);
    // year_month arithmetic crosses years: a today anywhere in March starts the walk on the first
    // of the previous September.
    const year_month_day first((year_month(last.year() / last.month()) - months(6)) / day(1));
    for (sys_days d = sys_days(first); d <= today; d += days(1)) {
        const year_month_day ymd(d);
        const auto date = wire::Date::FromDays(d);
        // A first gets its fixed costs before the day's own vouchers, Sundays included, since the
        // Sunday return is inside OneDay.
        if (ymd.day() == day(1)) MonthStart(book, date);
        OneDay(book, date, weekday(d).c_encoding());
        // A day whose next day is a first is its month's last; the current month gets no MonthEnd
        // unless today is that day.
        if (year_month_day(d + days(1)).day() == day(1)) MonthEnd(book, date);
    }
}

}  // namespace setup
