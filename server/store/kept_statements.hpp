#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <soci/soci.h>

namespace store {

// Statements kept prepared on one pooled connection, by their text. A save runs about twenty
// small statements: SQLite spent as long parsing each of them as running it, and PostgreSQL
// parsed and planned each anew.
class KeptStatements {
public:
    // `postgresql`: the connection is to PostgreSQL, where a kept statement is a prepared
    // statement of the server's session; otherwise SQLite.
    KeptStatements(soci::session& pooled, bool postgresql) : session_(pooled), postgresql_(postgresql) {}
    // Lets the statements go without a word to the server (its session ends with the connection,
    // and that server may be gone).
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // Runs `text` with the bindings `bind` gives the statement, from the start, and returns
    // whether a row came (into its into-bindings). The statement is left reset and unbound, even
    // when it fails, so nothing of it outlives the call.
    bool Run(const std::string& text, const std::function<void(soci::statement&)>& bind);
    // The same for a query of many rows: `row` is called with each row in its into-bindings.
    void Each(const std::string& text, const std::function<void(soci::statement&)>& bind,
              const std::function<void()>& row);

    std::size_t Size() const { return statements_.size(); }

    // Lets every statement go as the destructor does: before the connection is made again, when
    // the server's session that held them is gone.
    void Forget();

    // Enough for every fixed statement the service runs often; past it, new texts (a statement
    // built for a number of rows, say) are run once and not kept.
    static constexpr std::size_t kLimit = 256;

private:
    // The statement kept for `text`, prepared on its first use; null past the limit.
    soci::statement* Find(const std::string& text);
    // Run and Each: with `row`, each row goes to it.
    bool Execute(const std::string& text, const std::function<void(soci::statement&)>& bind,
                 const std::function<void()>* row);

    soci::session& session_;
    bool postgresql_;
    std::unordered_map<std::string, std::unique_ptr<soci::statement>> statements_;
};

// Runs `text` once with the bindings `bind` gives it and returns whether a row came. When
// `sql` is the connection of the innermost open Transaction of this thread, the
// statement is kept prepared on the connection for the next run of the same text; elsewhere it is
// prepared, run and released as `sql << text, ...` does. Only for statements whose text is fixed or
// has few forms: each distinct text is kept.
bool RunKeptWith(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind);

// Runs a query of many rows as RunKeptWith runs a statement, calling `row` with each row.
void RunKeptRows(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind,
                 const std::function<void()>& row);

// ":a0, :a1, ..." for `count` bindings named by `name` and their place, for a statement built for
// a number of values; bind each with soci::use(value, name + place).
std::string PlaceNames(const std::string& name, std::size_t count);

// The same as RunKeptWith with its bindings listed (soci::use, soci::into).
template <class... Bindings>
bool RunKept(soci::session& sql, const std::string& text, Bindings&&... bindings) {
    return RunKeptWith(sql, text, [&](soci::statement& st) { (st.exchange(std::forward<Bindings>(bindings)), ...); });
}

}  // namespace store
