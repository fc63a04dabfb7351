#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <soci/soci.h>

#include "server/store/database.hpp"

namespace store {

// The rows of one query, read in batches into column vectors the caller binds, so that a result
// of any size is never held whole: on PostgreSQL through a cursor (libpq would otherwise receive
// every row before the first is read), on SQLite straight from the statement. The cursor sees the
// transaction's snapshot as of the first Next().
class BatchQuery {
public:
    BatchQuery(Transaction& tx, std::string query, std::size_t batchRows = 4096);
    // On a session of its own; on PostgreSQL it must be inside a transaction, which the cursor needs.
    BatchQuery(soci::session& sql, std::string query, std::size_t batchRows = 4096);
    ~BatchQuery();
    BatchQuery(const BatchQuery&) = delete;
    BatchQuery& operator=(const BatchQuery&) = delete;

    // Binds :name to `value`, which must stay alive until the last Next().
    template <class T>
    BatchQuery& Use(const T& value, const std::string& name) {
        uses_.push_back([&value, name](soci::statement& st) { st.exchange(soci::use(value, name)); });
        return *this;
    }
    // The next column of the result.
    template <class T>
    BatchQuery& Into(std::vector<T>& column) {
        intos_.push_back([&column](soci::statement& st) { st.exchange(soci::into(column)); });
        resizes_.push_back([&column](std::size_t rows) { column.resize(rows); });
        return *this;
    }

    // Fills the bound columns with the next rows (at most the batch size); false when none are left.
    bool Next();

private:
    void Start();
    void Resize(std::size_t rows);

    soci::session& sql_;
    Backend backend_;
    std::string query_;
    std::size_t batchRows_;
    std::string cursor_;  // PostgreSQL only
    std::vector<std::function<void(soci::statement&)>> uses_;
    std::vector<std::function<void(soci::statement&)>> intos_;
    std::vector<std::function<void(std::size_t)>> resizes_;
    std::optional<soci::statement> statement_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace store
