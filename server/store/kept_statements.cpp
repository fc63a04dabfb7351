#include "server/store/kept_statements.hpp"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "server/store/database.hpp"

namespace store {
namespace {

using Bind = std::function<void(soci::statement&)>;

// Binds and runs a prepared statement; with `row`, calls it with each row. Returns whether a row
// came.
bool RunPrepared(soci::statement& st, const Bind& bind, const std::function<void()>* row) {
    bind(st);
    st.define_and_bind();
    if (!st.execute(true)) return false;
    if (row) {
        do {
            (*row)();
        } while (st.fetch());
    }
    return true;
}

// Prepares `text` on `sql`, runs it once and releases it, as `sql << text, ...` does.
bool RunUnkept(soci::session& sql, const std::string& text, const Bind& bind, const std::function<void()>* row) {
    soci::statement st(sql);
    st.alloc();
    st.prepare(text, soci::details::st_one_time_query);
    return RunPrepared(st, bind, row);
}

}  // namespace

KeptStatements::~KeptStatements() { Forget(); }

void KeptStatements::Forget() {
    if (postgresql_) {
        // A statement with no name has nothing to release on the server.
        for (auto& [text, st] : statements_) {
            static_cast<soci::postgresql_statement_backend*>(st->get_backend())->statementName_.clear();
        }
    }
    statements_.clear();
}

soci::statement* KeptStatements::Find(const std::string& text) {
    auto found = statements_.find(text);
    if (found != statements_.end()) return found->second.get();
    if (statements_.size() >= kLimit) return nullptr;
    auto st = std::make_unique<soci::statement>(session_);
    st->alloc();
    st->prepare(text, soci::details::st_repeatable_query);
    return statements_.emplace(text, std::move(st)).first->second.get();
}

namespace {

// Unbinds the caller's variables and resets the statement: a statement left on a row would keep
// its read open, and its bindings point into variables that are about to go. (PostgreSQL's
// statements hold nothing open between runs.)
struct Release {
    soci::statement& st;
    bool sqlite;
    ~Release() {
        st.bind_clean_up();
        if (!sqlite) return;
        sqlite_api::sqlite3_stmt* native = static_cast<soci::sqlite3_statement_backend*>(st.get_backend())->stmt_;
        sqlite_api::sqlite3_reset(native);
        sqlite_api::sqlite3_clear_bindings(native);
    }
};

}  // namespace

bool KeptStatements::Execute(const std::string& text, const Bind& bind, const std::function<void()>* row) {
    soci::statement* st = Find(text);
    if (!st) return RunUnkept(session_, text, bind, row);
    Release release{*st, !postgresql_};
    return RunPrepared(*st, bind, row);
}

bool KeptStatements::Run(const std::string& text, const Bind& bind) { return Execute(text, bind, nullptr); }

void KeptStatements::Each(const std::string& text, const Bind& bind, const std::function<void()>& row) {
    Execute(text, bind, &row);
}

bool RunKeptWith(soci::session& sql, const std::string& text, const Bind& bind) {
    if (KeptStatements* kept = Transaction::KeptFor(sql)) return kept->Run(text, bind);
    return RunUnkept(sql, text, bind, nullptr);
}

void RunKeptRows(soci::session& sql, const std::string& text, const Bind& bind, const std::function<void()>& row) {
    if (KeptStatements* kept = Transaction::KeptFor(sql)) return kept->Each(text, bind, row);
    RunUnkept(sql, text, bind, &row);
}

std::string PlaceNames(const std::string& name, std::size_t count) {
    std::string names;
    for (std::size_t i = 0; i < count; ++i) names += (i == 0 ? ":" : ", :") + name + std::to_string(i);
    return names;
}

}  // namespace store
