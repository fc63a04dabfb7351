/*
 * Looks for contradictions inside the books and returns each as a message in plain English; an
 * empty list means none were found. CheckBookTables compares vouchers, postings, the daily balance
 * aggregates, the number counters and the chart of accounts, using the session it is given.
 * CheckBooks adds the audit trail and the closed period, all in one read transaction, so every
 * check sees one state. Vouchers, postings and audit entries are read in batches or row by row.
 * The stored daily aggregates and the accounts are held in maps.
 */
#include "server/tools/check.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <pugixml.hpp>

#include "server/books/balances.hpp"
#include "server/books/closing.hpp"
#include "server/books/voucher_store.hpp"
#include "server/store/batch_query.hpp"
#include "wire/amount.hpp"

namespace tools {
namespace {

using Problems = std::vector<std::string>;

// Amounts are stored as whole cents, and messages show them with two decimals.
std::string Money(long long cents) { return wire::Amount::FromCents(cents).ToFixed2(); }

void CheckVouchers(soci::session& sql, Problems& problems) {
    std::vector<std::string> vnos;
    std::vector<long long> totals, debits, credits, lines;
    // A row per voucher: read in batches, so that millions of them are never held at once.
    store::BatchQuery rows(sql,
                           "SELECT v.vno, v.total, COALESCE(SUM(p.debit), 0), COALESCE(SUM(p.credit), 0),"
                           " COUNT(p.voucher_id) FROM vouchers v LEFT JOIN postings p ON p.voucher_id = v.id"
                           " GROUP BY v.id, v.vno, v.total ORDER BY v.id");
    // Each column fills its own vector. The inner loop walks the rows that the latest Next put
    // into them.
    rows.Into(vnos).Into(totals).Into(debits).Into(credits).Into(lines);
    while (rows.Next()) {
        for (std::size_t i = 0; i < vnos.size(); ++i) {
            const std::string& vno = vnos[i];
            if (lines[i] == 0) problems.push_back("Voucher " + vno + " has no postings.");
            if (debits[i] != credits[i]) {
                problems.push_back("Voucher " + vno + " does not balance: debits " + Money(debits[i]) +
                                   ", credits " + Money(credits[i]) + ".");
            }
            // The total is checked against the debits alone. When debits equal credits, that is
            // the voucher's amount.
            if (totals[i] != debits[i]) {
                problems.push_back("Voucher " + vno + " records the total " + Money(totals[i]) +
                                   " but its debits are " + Money(debits[i]) + ".");
            }
        }
    }
}

std::map<long long, std::string> AccountCodes(soci::session& sql) {
    std::map<long long, std::string> codes;
    long long id = 0;
    std::string code;
    soci::statement st = (sql.prepare << "SELECT id, code FROM accounts", soci::into(id), soci::into(code));
    st.execute();
    while (st.fetch()) codes[id] = code;
    return codes;
}

// One message per account whose daily aggregates differ from a recomputation from its postings.
void CheckAggregates(soci::session& sql, Problems& problems) {
    using Key = std::pair<long long, long long>;
    using Figures = std::tuple<long long, long long, long long, long long>;
    // Every stored aggregate is held, keyed by (account, day). Rows matched below are erased, so
    // what remains has no postings behind it.
    std::map<Key, Figures> stored;
    long long account = 0, day = 0, debit = 0, credit = 0, cumDebit = 0, cumCredit = 0;
    soci::statement st = (sql.prepare << "SELECT account_id, day, debit, credit, cum_debit, cum_credit FROM balance_days",
                          soci::into(account), soci::into(day), soci::into(debit), soci::into(credit),
                          soci::into(cumDebit), soci::into(cumCredit));
    st.execute();
    while (st.fetch()) stored[{account, day}] = {debit, credit, cumDebit, cumCredit};
    std::map<long long, std::pair<long long, long long>> wrong;  // account -> first wrong day, days wrong
    const auto mark = [&](long long id, long long when) {
        // try_emplace seeds an account with its first wrong day and a count of 0. Later calls keep
        // the smallest day and count each wrong day: days 5 and then 3 give first 3 and count 2.
        auto [it, added] = wrong.try_emplace(id, when, 0);
        it->second.first = std::min(it->second.first, when);
        ++it->second.second;
    };
    // Postings are summed per account and day in that order, so a running sum per account rebuilds
    // cum_debit and cum_credit.
    soci::statement rc = (sql.prepare << "SELECT account_id, vdate, SUM(debit), SUM(credit) FROM postings"
                                         " GROUP BY account_id, vdate ORDER BY account_id, vdate",
                          soci::into(account), soci::into(day), soci::into(debit), soci::into(credit));
    rc.execute();
    long long runningAccount = -1, runDebit = 0, runCredit = 0;
    while (rc.fetch()) {
        // A new account restarts the running totals; -1 forces this on the first row.
        if (account != runningAccount) runningAccount = account, runDebit = 0, runCredit = 0;
        runDebit += debit;
        runCredit += credit;
        // A day whose postings sum to zero on both sides expects no aggregate. If one is stored,
        // it stays in the map and is reported below.
        if (debit == 0 && credit == 0) continue;
        const auto it = stored.find({account, day});
        // A row matches only when the day's movements and both running totals agree. Debits of 100
        // and then 50 need cum_debit 100 and then 150.
        if (it == stored.end() || it->second != Figures{debit, credit, runDebit, runCredit}) mark(account, day);
        if (it != stored.end()) stored.erase(it);
    }
    for (const auto& [key, figures] : stored) mark(key.first, key.second);  // aggregates without postings
    const auto codes = AccountCodes(sql);
    for (const auto& [id, where] : wrong) {
        // An aggregate of an account missing from the chart is named by its id.
        const auto code = codes.count(id) ? codes.at(id) : "id " + std::to_string(id);
        problems.push_back("The daily totals of account " + code + " differ from its postings on " +
                           std::to_string(where.second) + " day(s), the first " + std::to_string(where.first) + ".");
    }
}

void CheckNumbers(soci::session& sql, Problems& problems) {
    for (auto kind : {books::Kind::Debit, books::Kind::Credit, books::Kind::Journal}) {
        const auto& info = books::Info(kind);
        const std::string code(info.code), counter(info.counter);
        long long count = 0, low = 0, high = 0, counted = 0, misnamed = 0;
        soci::indicator lowInd = soci::i_ok, highInd = soci::i_ok;
        sql << "SELECT COUNT(*), MIN(number), MAX(number) FROM vouchers WHERE kind = :k", soci::use(code),
            soci::into(count), soci::into(low, lowInd), soci::into(high, highInd);
        sql << "SELECT value FROM counters WHERE name = :n", soci::use(counter), soci::into(counted);
        // With no vouchers, MIN and MAX are NULL, so both are set to 0. The counter must then
        // stand at 0.
        if (count == 0) low = high = 0;
        // Numbers are unique per kind, so they run 1..count without gaps exactly when the lowest
        // is 1 and the highest equals the count. Three vouchers numbered 1, 2 and 4 give a highest
        // of 4, not 3.
        if (count != 0 && (low != 1 || high != count)) {
            problems.push_back("The " + std::string(info.noun) + " numbers have gaps: " + std::to_string(count) +
                               " vouchers numbered " + std::to_string(low) + " to " + std::to_string(high) + ".");
        }
        // The counter must equal the highest number in use.
        if (counted != high) {
            problems.push_back("The " + std::string(info.noun) + " counter stands at " + std::to_string(counted) +
                               " but the highest number is " + std::to_string(high) + ".");
        }
        const std::string pattern = std::string(info.prefix) + "-";
        // vno must be the kind's prefix, a dash and the number: prefix DV and number 7 give DV-7.
        // || concatenates in both SQLite and PostgreSQL.
        sql << "SELECT COUNT(*) FROM vouchers WHERE kind = :k AND vno <> :p || CAST(number AS TEXT)",
            soci::use(code), soci::use(pattern), soci::into(misnamed);
        if (misnamed) problems.push_back(std::to_string(misnamed) + " " + std::string(info.noun) + "s carry a wrong number text.");
    }
}

// One account as read for the chart check. parent 0 stands for a top-level account.
struct ChartRow {
    long long parent = 0;
    std::string code, type;
    long long childCount = 0;
};

void CheckChart(soci::session& sql, Problems& problems) {
    std::map<long long, ChartRow> rows;
    long long id = 0;
    ChartRow row;
    soci::indicator parentInd = soci::i_ok;
    // Rows come in id order, so a parent must already be in rows when its child comes, and ids
    // must run 1, 2, 3 without holes.
    soci::statement st = (sql.prepare << "SELECT id, parent_id, code, type, child_count FROM accounts ORDER BY id",
                          soci::into(id), soci::into(row.parent, parentInd), soci::into(row.code), soci::into(row.type),
                          soci::into(row.childCount));
    st.execute();
    std::map<long long, long long> children;  // parent id (0: top level) -> children seen so far
    long long expectedId = 0;
    while (st.fetch()) {
        // A NULL parent_id does not overwrite row.parent, so it is set to 0 here.
        if (parentInd == soci::i_null) row.parent = 0;
        // expectedId holds the previous id, so the first id must be 1. After a gap, checking goes
        // on from the id found, so each gap is reported once.
        if (id != expectedId + 1) {
            problems.push_back("Account ids are not dense: " + std::to_string(id) + " follows " +
                               std::to_string(expectedId) + ".");
        }
        expectedId = id;
        const std::string name = "Account " + row.code;
        if (row.parent != 0 && !rows.count(row.parent)) {
            problems.push_back(name + " comes before its parent (id " + std::to_string(row.parent) + ").");
        } else {
            // The n-th child of a parent must carry the parent's code, a dash and n: the second
            // child of 1-3 is 1-3-2, and the third top-level account is 3.
            const long long position = ++children[row.parent];
            const std::string expected = (row.parent ? rows[row.parent].code + "-" : std::string()) + std::to_string(position);
            if (row.code != expected) problems.push_back(name + " should have the code " + expected + ".");
            if (row.parent && row.type != rows[row.parent].type) problems.push_back(name + " does not have its parent's type.");
        }
        rows[id] = row;
    }
    // children holds the sub-accounts counted under each id, and operator[] gives 0 for an account
    // with none.
    for (const auto& [accountId, r] : rows) {
        if (r.childCount != children[accountId]) {
            problems.push_back("Account " + r.code + " counts " + std::to_string(r.childCount) + " sub-accounts but has " +
                               std::to_string(children[accountId]) + ".");
        }
    }
    long long misplaced = 0, orphans = 0, homeless = 0;
    // Postings may sit only on accounts whose stored child_count is 0.
    sql << "SELECT COUNT(*) FROM postings p JOIN accounts a ON a.id = p.account_id WHERE a.child_count > 0",
        soci::into(misplaced);
    if (misplaced) problems.push_back(std::to_string(misplaced) + " postings sit on accounts with sub-accounts.");
    // The database's own references say the same, but a backup file may have been made without them.
    sql << "SELECT COUNT(*) FROM postings p WHERE NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = p.voucher_id)",
        soci::into(orphans);
    if (orphans) problems.push_back(std::to_string(orphans) + " postings belong to no voucher.");
    sql << "SELECT COUNT(*) FROM postings p WHERE NOT EXISTS (SELECT 1 FROM accounts a WHERE a.id = p.account_id)",
        soci::into(homeless);
    if (homeless) problems.push_back(std::to_string(homeless) + " postings sit on accounts that do not exist.");
}

// The postings of all vouchers in voucher order, read in batches, handed out one voucher at a time.
class PostingsByVoucher {
public:
    // The join gives each line its account code, in voucher order and then line order.
    explicit PostingsByVoucher(store::Transaction& tx)
        : rows_(tx, "SELECT p.voucher_id, a.code, p.description, p.debit, p.credit, p.generated"
                    " FROM postings p JOIN accounts a ON a.id = p.account_id ORDER BY p.voucher_id, p.line_no") {
        rows_.Into(voucherId_).Into(code_).Into(description_).Into(debit_).Into(credit_).Into(generated_);
    }

    // The lines of voucher `id`, in line order; the lines of vouchers before it are passed over
    // (postings of no voucher are reported elsewhere). Ids must come in increasing order.
    std::vector<books::StoredLine> LinesOf(long long id) {
        std::vector<books::StoredLine> lines;
        // Rows are used up in order. The first row of a later voucher stays at at_ for the next
        // call, so asking again for a smaller id finds nothing.
        while (Current() && voucherId_[at_] <= id) {
            if (voucherId_[at_] == id) {
                books::StoredLine line;
                // Strings are moved out, since each row is handed out once.
                line.acccode = std::move(code_[at_]);
                line.description = std::move(description_[at_]);
                line.debit = debit_[at_];
                line.credit = credit_[at_];
                line.generated = generated_[at_] != 0;
                lines.push_back(std::move(line));
            }
            ++at_;
        }
        return lines;
    }

private:
    // Whether a row is at hand, reading the next batch when the last one is used up.
    bool Current() {
        if (at_ < voucherId_.size()) return true;
        if (done_) return false;
        at_ = 0;
        done_ = !rows_.Next();
        // A batch with no rows returns false without setting done_, so the next call asks for
        // another batch.
        return !done_ && !voucherId_.empty();
    }

    store::BatchQuery rows_;
    std::vector<long long> voucherId_, debit_, credit_;
    std::vector<std::string> code_, description_;
    std::vector<int> generated_;
    std::size_t at_ = 0;
    bool done_ = false;
};

// Each voucher against the audit trail: it must have a creation entry, and a voucher changed in
// this generation of the books must read as its latest entry says. Vouchers and their postings
// are read side by side in voucher order, so the books of millions of vouchers are compared in
// two passes instead of a few statements per voucher.
void CompareWithAudit(store::Transaction& tx, long long generation, Problems& problems) {
    std::vector<long long> ids, days, lastEntries, anyEntries;
    std::vector<std::string> vnos, kinds, descriptions, latest;
    // For each voucher, e is its latest create or modify entry in this generation (id 0 and empty
    // content when there is none). The last column is its latest creation entry of any generation,
    // or 0.
    store::BatchQuery vouchers(tx, "SELECT v.id, v.vno, v.kind, v.vdate, v.description,"
                                   " COALESCE(e.id, 0), COALESCE(e.content_after, ''), (SELECT COALESCE(MAX(a.id), 0)"
                                   " FROM audit_log a WHERE a.subject = v.vno AND a.action = 'create')"
                                   " FROM vouchers v LEFT JOIN audit_log e ON e.id = (SELECT MAX(a.id) FROM audit_log a"
                                   " WHERE a.subject = v.vno AND a.action IN ('create', 'modify') AND a.generation = :g)"
                                   " ORDER BY v.id");
    // The generation counter read by CheckAudit is bound here, so only entries of the present
    // generation set the expected content.
    vouchers.Use(generation, "g");
    vouchers.Into(ids).Into(vnos).Into(kinds).Into(days).Into(descriptions).Into(lastEntries)
        .Into(latest).Into(anyEntries);
    PostingsByVoucher postings(tx);
    Problems differing;  // reported after the vouchers without an entry
    while (vouchers.Next()) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Lines are taken for every voucher, in increasing id, before any skip, as LinesOf
            // requires.
            auto lines = postings.LinesOf(ids[i]);
            if (anyEntries[i] == 0) {
                problems.push_back("Voucher " + vnos[i] + " has no entry in the audit trail.");
                continue;
            }
            // A voucher untouched since the latest restore came with the backup, as it was then.
            if (lastEntries[i] == 0) continue;
            const auto kind = books::KindFromCode(kinds[i]);
            if (!kind) {
                differing.push_back("Voucher " + vnos[i] + " is of no known kind (\"" + kinds[i] + "\").");
                continue;
            }
            books::StoredVoucher stored;
            stored.id = ids[i];
            stored.voucherNo = vnos[i];
            stored.date = books::FromDayKey(days[i]);
            stored.description = std::move(descriptions[i]);
            stored.lines = std::move(lines);
            // The voucher is rebuilt as a draft, described with books::Describe and compared as
            // text with the entry's content_after. Any difference is reported.
            if (books::Describe(books::ToDraft(*kind, stored), vnos[i]) != latest[i]) {
                differing.push_back("Voucher " + vnos[i] + " differs from its latest audit entry.");
            }
        }
    }
    problems.insert(problems.end(), differing.begin(), differing.end());
}

// Entries carry the generation of the books they were made in (a restore starts the next one),
// so a voucher number issued again after a restore names another voucher than before it.
void CheckAudit(store::Transaction& tx, Problems& problems) {
    auto& sql = tx.Sql();
    long long count = 0, high = 0, counted = 0, generation = 0;
    soci::indicator ind = soci::i_ok;
    // MAX(id) is NULL on an empty trail, so high becomes 0, and a count of 0 with a counter of 0
    // then passes.
    sql << "SELECT COUNT(*), MAX(id) FROM audit_log", soci::into(count), soci::into(high, ind);
    sql << "SELECT value FROM counters WHERE name = 'audit'", soci::into(counted);
    sql << "SELECT value FROM counters WHERE name = 'generation'", soci::into(generation);
    if (ind != soci::i_ok) high = 0;
    // Ids must run 1..count with the counter at the last one. Five entries with a highest id of 6,
    // or a counter at 4, are both reported.
    if (count != high || counted != high) problems.push_back("The audit trail has gaps or lost entries.");
    {
        std::string subject;
        long long inGeneration = 0, times = 0;
        // A subject may be created once per generation. A restore starts a new generation, in
        // which the same number may be created again.
        soci::statement twice = (sql.prepare << "SELECT subject, generation, COUNT(*) FROM audit_log WHERE action = 'create'"
                                                " GROUP BY subject, generation HAVING COUNT(*) > 1 ORDER BY MIN(id)",
                                 soci::into(subject), soci::into(inGeneration), soci::into(times));
        twice.execute();
        while (twice.fetch()) {
            problems.push_back("The audit trail records the creation of " + subject + " " + std::to_string(times) +
                               " times in generation " + std::to_string(inGeneration) + " of the books.");
        }
    }
    CompareWithAudit(tx, generation, problems);
}

// The date of a voucher as an audit entry pictures it, 0 when the entry holds no voucher.
long long EntryDay(const std::string& content) {
    pugi::xml_document doc;
    if (content.empty() || !doc.load_string(content.c_str())) return 0;
    try {
        // A missing Voucher or date element reads as empty text. Any date that ParseWire rejects
        // gives 0 through the catch.
        return books::DayKey(wire::Date::ParseWire(doc.child("Voucher").child("date").text().get()));
    } catch (const std::exception&) {
        return 0;
    }
}

// The service refuses every change that touches the closed period, so a voucher change recorded
// after the closing with a date in that period (before or after the change) means the books were
// changed behind the service's back.
void CheckClosedPeriod(store::Transaction& tx, Problems& problems) {
    const auto closing = books::CurrentClosing(tx.Sql());
    // With no closing, nothing is closed and there is nothing to check.
    if (!closing) return;
    std::vector<std::string> subjects, befores, afters;
    std::vector<long long> ids;
    // Only entries after the one that set the closing count, since earlier changes were made while
    // the period was open.
    store::BatchQuery entries(tx, "SELECT id, subject, content_before, content_after FROM audit_log"
                                  " WHERE id > :c AND action IN ('create', 'modify') ORDER BY id");
    entries.Use(closing->auditId, "c");
    entries.Into(ids).Into(subjects).Into(befores).Into(afters);
    // Day 0 marks content that holds no voucher and is never closed. Day keys compare as numbers.
    const auto closed = [&](long long day) { return day != 0 && day <= closing->untilDay; };
    std::set<std::string> reported;
    while (entries.Next()) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Either side counts: a change that moves a voucher into or out of the closed period
            // touches that period.
            if (!closed(EntryDay(befores[i])) && !closed(EntryDay(afters[i]))) continue;
            // Each voucher is reported once, for its first such entry.
            if (!reported.insert(subjects[i]).second) continue;
            problems.push_back("Voucher " + subjects[i] + " was changed in the period closed up to " +
                               books::DayText(closing->untilDay) + " after the closing (audit entry " +
                               std::to_string(ids[i]) + ").");
        }
    }
}

}  // namespace

// Only the book tables are read here, not the audit trail, and the caller's session decides the
// transaction.
std::vector<std::string> CheckBookTables(soci::session& sql) {
    Problems problems;
    CheckVouchers(sql, problems);
    CheckAggregates(sql, problems);
    CheckNumbers(sql, problems);
    CheckChart(sql, problems);
    return problems;
}

std::vector<std::string> CheckBooks(store::Database& db) {
    // One read transaction keeps every check on the same state; Commit just ends it.
    store::Transaction tx(db, store::Intent::Read);
    auto problems = CheckBookTables(tx.Sql());
    CheckAudit(tx, problems);
    CheckClosedPeriod(tx, problems);
    tx.Commit();
    return problems;
}

}  // namespace tools
