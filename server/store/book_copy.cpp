/*
 * Replaces one database's books with another's, opens backup files for reading, and freezes the
 * books for consistent reads. CopyBooks empties the target tables in the reverse of BookTables'
 * order, then copies each table in order. CopyTable reads rows sorted by each table's key and
 * gathers them column by column into ColumnBatch vectors. InsertBatch writes each batch of up to
 * 1000 rows in one execution. Counters are then copied by name, and the balance aggregates are
 * rebuilt from the copied postings.
 */
#include "server/store/book_copy.hpp"

#include <string>
#include <vector>

#include <stdexcept>

#include <soci/sqlite3/soci-sqlite3.h>

#include "server/books/balances.hpp"
#include "server/store/migrations.hpp"

namespace store {
namespace {

// Chooses which vector of a ColumnBatch holds a column's values and how that column is bound in
// the insert.
enum class Type { Integer, Text };

struct Column {
    const char* name;
    Type type;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
    // The text placed after ORDER BY, so rows arrive in key order.
    const char* order;
};

// In insertion order: a table comes after the tables it refers to.
const std::vector<Table>& BookTables() {
    static const std::vector<Table> tables{
        {"accounts",
         {{"id", Type::Integer}, {"parent_id", Type::Integer}, {"code", Type::Text}, {"name", Type::Text},
          {"type", Type::Text}, {"description", Type::Text}, {"child_count", Type::Integer},
          {"opening_debit", Type::Integer}, {"opening_credit", Type::Integer}},
         "id"},
        {"options", {{"name", Type::Text}, {"value", Type::Text}}, "name"},
        {"vouchers",
         {{"id", Type::Integer}, {"kind", Type::Text}, {"number", Type::Integer}, {"vno", Type::Text},
          {"vdate", Type::Integer}, {"description", Type::Text}, {"total", Type::Integer}},
         "id"},
        {"postings",
         {{"voucher_id", Type::Integer}, {"line_no", Type::Integer}, {"account_id", Type::Integer},
          {"vdate", Type::Integer}, {"kind", Type::Text}, {"number", Type::Integer}, {"debit", Type::Integer},
          {"credit", Type::Integer}, {"description", Type::Text}, {"generated", Type::Integer}},
         "voucher_id, line_no"},
    };
    return tables;
}

const char* const kBookCounters[] = {"account", "voucher", "voucher_dv", "voucher_cv", "voucher_jv"};

// Each case reads the value as the type the row reports and widens it to long long; a text value
// goes through std::stoll, which throws if it is not a number.
long long IntegerAt(const soci::row& row, std::size_t i) {
    switch (row.get_properties(i).get_data_type()) {
        case soci::dt_integer: return row.get<int>(i);
        case soci::dt_unsigned_long_long: return static_cast<long long>(row.get<unsigned long long>(i));
        case soci::dt_string: return std::stoll(row.get<std::string>(i));
        default: return row.get<long long>(i);
    }
}

// One column of a batch of rows, bound as a vector.
struct ColumnBatch {
    std::vector<long long> integers;
    std::vector<std::string> texts;
    std::vector<soci::indicator> nulls;
};

void InsertBatch(soci::session& to, const Table& table, std::vector<ColumnBatch>& batch) {
    // Every row pushes one indicator into each column, so the first column's indicator count is
    // the batch's row count. After exactly 1000 rows, the final call finds it empty and returns.
    if (batch.front().nulls.empty()) return;
    std::string names, values;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        names += (i ? ", " : "") + std::string(table.columns[i].name);
        // Placeholders :c0, :c1, … line up with the use bindings added below in the same column
        // order.
        values += (i ? ", :c" : ":c") + std::to_string(i);
    }
    soci::statement st(to);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].type == Type::Integer) {
            st.exchange(soci::use(batch[i].integers, batch[i].nulls));
        } else {
            st.exchange(soci::use(batch[i].texts, batch[i].nulls));
        }
    }
    st.alloc();
    st.prepare("INSERT INTO " + std::string(table.name) + " (" + names + ") VALUES (" + values + ")");
    st.define_and_bind();
    // With vector bindings, one execution inserts one row per element.
    st.execute(true);
    // Clearing empties the vectors so the next batch starts from zero rows.
    for (auto& column : batch) {
        column.integers.clear();
        column.texts.clear();
        column.nulls.clear();
    }
}

void CopyTable(soci::session& from, soci::session& to, const Table& table) {
    std::string names;
    for (std::size_t i = 0; i < table.columns.size(); ++i) names += (i ? ", " : "") + std::string(table.columns[i].name);
    std::vector<ColumnBatch> batch(table.columns.size());
    soci::rowset<soci::row> rows =
        from.prepare << "SELECT " + names + " FROM " + table.name + " ORDER BY " + table.order;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            auto& column = batch[i];
            const bool null = row.get_indicator(i) == soci::i_null;
            column.nulls.push_back(null ? soci::i_null : soci::i_ok);
            if (table.columns[i].type == Type::Integer) {
                // A null still pushes a value, keeping each column's values aligned with its
                // indicators.
                column.integers.push_back(null ? 0 : IntegerAt(row, i));
            } else {
                column.texts.push_back(null ? std::string() : row.get<std::string>(i));
            }
        }
        // Caps each batch at 1000 rows; the call after the loop writes the remainder.
        if (batch.front().nulls.size() == 1000) InsertBatch(to, table, batch);
    }
    InsertBatch(to, table, batch);
}

}  // namespace

void CopyBooks(soci::session& from, soci::session& to) {
    // Table names are the constants above, never request text.
    to << "DELETE FROM balance_days";
    const auto& tables = BookTables();
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) to << "DELETE FROM " + std::string(it->name);
    for (const auto& table : tables) CopyTable(from, to, table);
    for (const char* counter : kBookCounters) {
        const std::string name(counter);
        long long value = 0;
        from << "SELECT value FROM counters WHERE name = :n", soci::use(name), soci::into(value);
        to << "UPDATE counters SET value = :v WHERE name = :n", soci::use(value), soci::use(name);
    }
    // Aggregates are not copied; they are recomputed here from the postings just inserted.
    books::RebuildBalances(to);
}

void OpenBackupReadOnly(soci::session& sql, const std::string& path) {
    try {
        sql.open(*soci::factory_sqlite3(), "db=\"" + path + "\" readonly=true timeout=30");
        int version = 0;
        soci::indicator ind = soci::i_null;
        // MAX over an empty table yields NULL, so a file with no migration rows fails the
        // indicator check below.
        sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
        // Version 2 brought the vouchers; backups are made by versions that have them.
        if (ind != soci::i_ok || version < 2 || version > LatestSchemaVersion()) {
            throw std::runtime_error("it is not a backup of books this program knows");
        }
    } catch (const soci::soci_error& e) {
        throw std::runtime_error(std::string("it cannot be read: ") + e.what());
    }
}

void FreezeBooks(soci::session& sql) {
    // SHARE mode lets other transactions read but makes writers wait until this transaction ends.
    if (sql.get_backend_name() == "postgresql") {
        sql << "LOCK TABLE accounts, options, vouchers, postings, balance_days IN SHARE MODE";
    }
    // SQLite (WAL): a read transaction already sees one state of the books throughout, and a
    // write transaction holds the one write lock.
}

}  // namespace store
