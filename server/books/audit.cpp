#include "server/books/audit.hpp"

namespace books {

long long AppendAudit(store::Transaction& tx, const Actor& actor, std::int64_t now, std::string_view action,
                      const std::string& subject, const std::string& before, const std::string& after) {
    const long long id = tx.NextId("audit");
    const long long at = now;
    const std::string what(action);
    store::RunKept(tx.Sql(),
                   "INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before,"
                   " content_after, generation) VALUES (:id, :at, :u, :n, :a, :s, :b, :f,"
                   " (SELECT value FROM counters WHERE name = 'generation'))",
                   soci::use(id), soci::use(at), soci::use(actor.userId), soci::use(actor.userName), soci::use(what),
                   soci::use(subject), soci::use(before), soci::use(after));
    return id;
}

}  // namespace books
