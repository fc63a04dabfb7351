/*
 * Sets up new books: a standard chart of top-level and cash accounts, the options naming the
 * special accounts, an administrator holding every role and, when asked, a demo company with
 * accounts, opening balances and vouchers. CreateBooks does all of it in one write transaction and
 * commits only after the last step has succeeded. ReadSecretFile reads a password from a file's
 * first line, and BooksExist tells set-up books from new ones by counting users.
 */
#include "server/setup.hpp"

#include <fstream>
#include <stdexcept>

#include "server/demo_vouchers.hpp"
#include "server/ops/accounts.hpp"
#include "server/ops/options.hpp"
#include "server/ops/users.hpp"

namespace setup {
namespace {

// Parent 0 makes a top-level account; the result is the new account's id, which later calls use as
// a parent.
long long Add(store::Transaction& tx, long long parent, const std::string& name, const std::string& type = {}) {
    return ops::AddAccount(tx, parent, name, {}, type).id;
}

struct Chart {
    long long capital, income, expenses, receivable, payable, cashInHand, cashAtBank;
};

Chart AddStandardChart(store::Transaction& tx) {
    Chart chart{};
    const long long assets = Add(tx, 0, "Assets");
    const long long cash = Add(tx, assets, "Cash and bank");
    chart.cashInHand = Add(tx, cash, "Cash in hand");
    chart.cashAtBank = Add(tx, cash, "Cash at bank");
    chart.receivable = Add(tx, assets, "Accounts receivable");
    const long long liabilities = Add(tx, 0, "Liabilities");
    chart.payable = Add(tx, liabilities, "Accounts payable");
    chart.capital = Add(tx, 0, "Capital");
    chart.income = Add(tx, 0, "Income");
    chart.expenses = Add(tx, 0, "Expenses");
    // The codes these get ("1-1-1", "1-1-2", "1-2", "2-1") are what the options name.
    ops::SetOption(tx, "acccash", "1-1-1");
    ops::SetOption(tx, "acccashbank", "1-1-2");
    ops::SetOption(tx, "accreceiveable", "1-2");
    ops::SetOption(tx, "accpayable", "2-1");
    return chart;
}

// Amounts are in cents: 500000 stands for 5,000.00.
void SetOpening(store::Transaction& tx, long long id, long long debitCents, long long creditCents) {
    tx.Sql() << "UPDATE accounts SET opening_debit = :d, opening_credit = :c WHERE id = :id",
        soci::use(debitCents), soci::use(creditCents), soci::use(id);
}

void AddDemoCompany(store::Transaction& tx, const Chart& chart) {
    ops::SetOption(tx, "companyname", "Harbour Lane Traders");
    ops::SetOption(tx, "address", "14 Harbour Lane\nPort Elliot");
    ops::SetOption(tx, "phone1", "555-0142");
    ops::SetOption(tx, "email", "office@harbourlane.example");
    ops::SetOption(tx, "web", "www.harbourlane.example");
    // Each customer becomes a sub-account of accounts receivable, each supplier below of accounts
    // payable.
    for (const char* customer : {"Northwind Stores", "Blue Ocean Cafe", "Cedar & Sons"}) {
        Add(tx, chart.receivable, customer);
    }
    for (const char* supplier : {"Greenfield Wholesale", "City Power Company"}) {
        Add(tx, chart.payable, supplier);
    }
    const long long owner = Add(tx, chart.capital, "Owner's capital");
    Add(tx, chart.income, "Sales");
    Add(tx, chart.income, "Service income");
    for (const char* expense : {"Rent", "Salaries", "Utilities", "Office supplies"}) {
        Add(tx, chart.expenses, expense);
    }
    // Cash in hand 5,000.00 plus cash at bank 20,000.00 debit equal the owner's 25,000.00 credit,
    // so the opening balances agree.
    SetOpening(tx, chart.cashInHand, 500000, 0);
    SetOpening(tx, chart.cashAtBank, 2000000, 0);
    SetOpening(tx, owner, 0, 2500000);
}

}  // namespace

std::string ReadSecretFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw std::runtime_error("Cannot read a password from " + path + ".");
    // Drops a carriage return left by a file with Windows line endings; an empty file already
    // failed getline above.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw std::runtime_error("The first line of " + path + " is empty; it should hold the password.");
    return line;
}

bool BooksExist(store::Database& db) {
    store::Transaction tx(db, store::Intent::Read);
    int users = 0;
    tx.Sql() << "SELECT COUNT(*) FROM users", soci::into(users);
    return users > 0;
}

std::string CreateBooks(store::Database& db, const BooksOptions& options, std::int64_t now) {
    // An empty adminPassword means a 16-character random one; either way the plain password is
    // what CreateBooks returns.
    const std::string password = options.adminPassword.empty() ? passwords::GeneratePassword()
                                                               : options.adminPassword;
    store::Transaction tx(db, store::Intent::Write);
    int users = 0;
    // Checked again inside the write transaction, since BooksExist's read transaction has ended,
    // so the check and the inserts share one transaction.
    tx.Sql() << "SELECT COUNT(*) FROM users", soci::into(users);
    if (users > 0) throw std::runtime_error("These books are set up already.");
    try {
        const auto chart = AddStandardChart(tx);
        if (options.demo) AddDemoCompany(tx, chart);
        const long long admin = ops::AddUser(
            tx, {"admin", "Administrator", "Holds every role", password, true, {}}, options.cost, now);
        ops::GrantAllRoles(tx, admin);
        // The demo vouchers are entered as admin, so the user must exist first.
        if (options.demo) AddDemoVouchers(tx, {admin, "admin"}, now);
    } catch (const ops::Refusal& e) {
        // Refusals, such as a too-short password, become std::runtime_error, the type the header
        // says CreateBooks throws.
        throw std::runtime_error(e.what());
    }
    // Reached only when every step above has succeeded.
    tx.Commit();
    return password;
}

}  // namespace setup
