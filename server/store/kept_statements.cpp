#include "server/store/kept_statements.hpp"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "server/store/database.hpp"

namespace store {
namespace {

bool RunOnceWith(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind) {
    soci::statement st(sql);
    bind(st);
    st.alloc();
    st.prepare(text, soci::details::st_one_time_query);
    st.define_and_bind();
    return st.execute(true);
}

void EachOnceWith(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind,
                  const std::function<void()>& row) {
    soci::statement st(sql);
    bind(st);
    st.alloc();
    st.prepare(text, soci::details::st_one_time_query);
    st.define_and_bind();
    if (!st.execute(true)) return;
    do {
        row();
    } while (st.fetch());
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

bool KeptStatements::Run(const std::string& text, const std::function<void(soci::statement&)>& bind) {
    soci::statement* st = Find(text);
    if (!st) return RunOnceWith(session_, text, bind);
    Release release{*st, !postgresql_};
    bind(*st);
    st->define_and_bind();
    return st->execute(true);
}

void KeptStatements::Each(const std::string& text, const std::function<void(soci::statement&)>& bind,
                          const std::function<void()>& row) {
    soci::statement* st = Find(text);
    if (!st) return EachOnceWith(session_, text, bind, row);
    Release release{*st, !postgresql_};
    bind(*st);
    st->define_and_bind();
    if (!st->execute(true)) return;
    do {
        row();
    } while (st->fetch());
}

bool RunKeptWith(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind) {
    if (KeptStatements* kept = Transaction::KeptFor(sql)) return kept->Run(text, bind);
    return RunOnceWith(sql, text, bind);
}

void RunKeptRows(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind,
                 const std::function<void()>& row) {
    if (KeptStatements* kept = Transaction::KeptFor(sql)) return kept->Each(text, bind, row);
    EachOnceWith(sql, text, bind, row);
}

}  // namespace store
