/*
 * Writes the whole books in one read transaction as journal text. Account rows are loaded first
 * and turned into unique colon-joined paths. The opening balances are then written as one
 * transaction, dated on the earliest voucher. Finally every posting is streamed joined to its
 * voucher, and a new transaction header starts whenever the voucher id changes. Every name and
 * description passes through Clean, so it cannot break the journal's syntax.
 */
#include "server/tools/export_journal.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/books/balances.hpp"
#include "wire/amount.hpp"

namespace tools {
namespace {

// Journal text ends an account name at two blanks and a line at a line break, so names and
// descriptions travel with their blanks collapsed and without control characters; ":" would
// start a sub-account.
std::string Clean(const std::string& text, bool accountName) {
    // Example with accountName set: "Cash:  in\thand " becomes "Cash- in hand". The ":" turns into
    // "-", the double blank and the tab each collapse into one blank, and the trailing blank is
    // removed.
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 32 || c == ' ') c = ' ';
        if (accountName && (c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == ';')) c = '-';
        // Skipping a blank when out is still empty also drops leading blanks.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A parent of 0 means a top-level account. The opening amounts are in cents.
struct Account {
    long long parent = 0;
    std::string code;
    std::string name;
    long long openingDebit = 0;
    long long openingCredit = 0;
};

// Full path names by account id; a name that two siblings share gets the account's code added.
std::map<long long, std::string> AccountPaths(soci::session& sql, std::map<long long, Account>& accounts) {
    long long id = 0;
    Account a;
    soci::indicator parentInd = soci::i_ok;
    soci::statement st = (sql.prepare << "SELECT id, parent_id, code, name, opening_debit, opening_credit"
                                         " FROM accounts ORDER BY id",
                          soci::into(id), soci::into(a.parent, parentInd), soci::into(a.code), soci::into(a.name),
                          soci::into(a.openingDebit), soci::into(a.openingCredit));
    st.execute();
    while (st.fetch()) {
        // The same `a` is reused for every row, so a null parent must be reset here or the row
        // would keep the previous account's parent.
        if (parentInd == soci::i_null) a.parent = 0;
        accounts[id] = a;
    }
    std::map<long long, std::string> paths;
    std::set<std::string> used;
    // paths[account.parent] relies on this order, because the parent's path must already be stored
    // when the child is reached.
    for (const auto& [accountId, account] : accounts) {  // parents come before their children
        std::string segment = Clean(account.name, true);
        if (segment.empty()) segment = account.code;
        const std::string base = account.parent ? paths[account.parent] + ":" : std::string();
        std::string path = base + segment;
        // Example: two accounts named "Bank" under "Assets" with codes 1100 and 1200 become
        // "Assets:Bank" and "Assets:Bank 1200". The first one keeps the bare name.
        if (used.count(path)) path = base + segment + " " + account.code;
        used.insert(path);
        paths[accountId] = path;
    }
    return paths;
}

std::string JournalDate(long long day) {
    const auto date = books::FromDayKey(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year(), date.Month(), date.Day());
    return text;
}

void WritePosting(std::ostream& out, const std::string& account, long long debit, long long credit,
                  const std::string& note) {
    // One signed amount per posting: a debit of 1500 cents prints as 15.00, and a credit of 250
    // prints as -2.50.
    out << "    " << account << "  " << wire::Amount::FromCents(debit - credit).ToFixed2();
    if (!note.empty()) out << "  ; " << note;
    out << '\n';
}

void WriteOpening(std::ostream& out, soci::session& sql, const std::map<long long, Account>& accounts,
                  const std::map<long long, std::string>& paths) {
    long long first = 0;
    soci::indicator ind = soci::i_ok;
    // MIN over no vouchers yields NULL, which sets ind, and then the fixed fallback day key below
    // is used.
    sql << "SELECT MIN(vdate) FROM vouchers", soci::into(first, ind);
    long long difference = 0;
    std::string body;
    for (const auto& [id, a] : accounts) {
        if (a.openingDebit == 0 && a.openingCredit == 0) continue;
        // Example: openings of 1000 debit and 800 credit give a difference of 200, so the
        // balancing line prints -2.00.
        difference += a.openingDebit - a.openingCredit;
        body += "    " + paths.at(id) + "  " + wire::Amount::FromCents(a.openingDebit - a.openingCredit).ToFixed2() + "\n";
    }
    // With no opening amounts at all, nothing is written, not even the blank separator line.
    if (body.empty()) return;
    out << JournalDate(ind == soci::i_ok ? first : 19700101) << " Opening balances\n" << body;
    // Opening balances that do not balance are shown against an account of their own.
    if (difference != 0) {
        out << "    Opening balance difference  " << wire::Amount::FromCents(-difference).ToFixed2() << '\n';
    }
    out << '\n';
}

}  // namespace

void ExportJournal(store::Database& db, std::ostream& out) {
    store::Transaction tx(db, store::Intent::Read);
    auto& sql = tx.Sql();
    std::map<long long, Account> accounts;
    const auto paths = AccountPaths(sql, accounts);
    out << "; The books of " << db.Describe() << ", written by quillmark-server export-journal\n\n";
    WriteOpening(out, sql, accounts, paths);
    // The value -1 marks that no voucher header has been written yet.
    long long voucherId = 0, current = -1, day = 0, accountId = 0, debit = 0, credit = 0;
    std::string vno, description, note;
    // Rows of one voucher arrive together as long as no two vouchers share the same date, kind and
    // number. Within a voucher, rows follow its line order.
    soci::statement st = (sql.prepare << "SELECT v.id, v.vdate, v.vno, v.description, p.account_id, p.debit,"
                                         " p.credit, p.description FROM vouchers v"
                                         " JOIN postings p ON p.voucher_id = v.id"
                                         " ORDER BY v.vdate, v.kind, v.number, p.line_no",
                          soci::into(voucherId), soci::into(day), soci::into(vno), soci::into(description),
                          soci::into(accountId), soci::into(debit), soci::into(credit), soci::into(note));
    st.execute();
    while (st.fetch()) {
        if (voucherId != current) {
            // A blank line goes between transactions, but not before the first one.
            if (current != -1) out << '\n';
            current = voucherId;
            out << JournalDate(day) << " (" << vno << ") " << Clean(description, false) << '\n';
        }
        // paths.at throws out_of_range for a posting whose account was not loaded.
        WritePosting(out, paths.at(accountId), debit, credit, Clean(note, false));
    }
    tx.Commit();
}

}  // namespace tools
