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

bool KeptStatements::Run(const std::string& text, const std::function<void(soci::statement&)>& bind) {
    auto found = statements_.find(text);
    if (found == statements_.end()) {
        if (statements_.size() >= kLimit) return RunOnceWith(session_, text, bind);
        auto st = std::make_unique<soci::statement>(session_);
        st->alloc();
        st->prepare(text, soci::details::st_repeatable_query);
        found = statements_.emplace(text, std::move(st)).first;
    }
    soci::statement& st = *found->second;
    // Unbinds the caller's variables and resets the statement: a statement left on a row would
    // keep its read open, and its bindings point into variables that are about to go.
    // (PostgreSQL's statements hold nothing open between runs.)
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
    } release{st, !postgresql_};
    bind(st);
    st.define_and_bind();
    return st.execute(true);
}

bool RunKeptWith(soci::session& sql, const std::string& text, const std::function<void(soci::statement&)>& bind) {
    if (KeptStatements* kept = Transaction::KeptFor(sql)) return kept->Run(text, bind);
    return RunOnceWith(sql, text, bind);
}

}  // namespace store
