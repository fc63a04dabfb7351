/*
 * Streams a query's rows in batches into caller-bound vectors. Use and Into only record binding
 * callbacks; the first Next runs Start, which on PostgreSQL declares a cursor with the bound
 * values and prepares a FETCH that fills the columns, and on SQLite prepares the query itself.
 * Every Next resizes the columns to the batch size first, since SOCI reads as many rows as they
 * hold.
 */
#include "server/store/batch_query.hpp"

#include <atomic>

namespace store {

BatchQuery::BatchQuery(Transaction& tx, std::string query, std::size_t batchRows)
    : BatchQuery(tx.Sql(), std::move(query), batchRows) {}

BatchQuery::BatchQuery(soci::session& sql, std::string query, std::size_t batchRows)
    : sql_(sql),
      backend_(sql.get_backend_name() == "postgresql" ? Backend::Postgresql : Backend::Sqlite),
      query_(std::move(query)),
      batchRows_(batchRows) {}

BatchQuery::~BatchQuery() {
    // The FETCH statement goes before CLOSE runs on the same session; before Start no cursor
    // exists to close.
    statement_.reset();
    if (cursor_.empty() || !started_) return;
    try {
        sql_ << "CLOSE " + cursor_;
    } catch (...) {
        // The transaction is failing anyway; its end closes the cursor.
    }
}

void BatchQuery::Resize(std::size_t rows) {
    for (auto& resize : resizes_) resize(rows);
}

void BatchQuery::Start() {
    started_ = true;
    auto& sql = sql_;
    if (backend_ == Backend::Postgresql) {
        // Unique within the process, hence within the transaction; made of digits only.
        static std::atomic<unsigned long long> serial{0};
        cursor_ = "quillmark_rows_" + std::to_string(++serial);
        soci::statement declare(sql);
        for (auto& use : uses_) use(declare);
        declare.alloc();
        declare.prepare("DECLARE " + cursor_ + " NO SCROLL CURSOR FOR " + query_, soci::details::st_one_time_query);
        declare.define_and_bind();
        declare.execute(true);
        statement_.emplace(sql);
        for (auto& into : intos_) into(*statement_);
        statement_->alloc();
        statement_->prepare("FETCH " + std::to_string(batchRows_) + " FROM " + cursor_);
        statement_->define_and_bind();
        return;
    }
    statement_.emplace(sql);
    for (auto& use : uses_) use(*statement_);
    for (auto& into : intos_) into(*statement_);
    statement_->alloc();
    statement_->prepare(query_);
    statement_->define_and_bind();
}

bool BatchQuery::Next() {
    if (done_) return false;
    Resize(batchRows_);
    bool got = false;
    if (!started_) {
        Start();
        got = statement_->execute(true);
    } else if (cursor_.empty()) {
        got = statement_->fetch();
    } else {
        got = statement_->execute(true);  // the next FETCH
    }
    if (!got) {
        done_ = true;
        // Empty columns tell the caller nothing came back, and done_ keeps later calls from
        // touching the database.
        Resize(0);
    }
    return got;
}

}  // namespace store
