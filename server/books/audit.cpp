/*
 * Writes one audit entry in the caller's transaction. The entry is numbered from the audit counter
 * and stamped with the current value of the generation counter. On PostgreSQL, raising the counter
 * and inserting happen in a single statement. Other backends first take the id from tx.NextId and
 * then insert.
 */
#include "server/books/audit.hpp"

#include <stdexcept>

namespace books {

long long AppendAudit(store::Transaction& tx, const Actor& actor, std::int64_t now, std::string_view action,
                      const std::string& subject, const std::string& before, const std::string& after) {
    const long long at = now;
    const std::string what(action);
    if (tx.GetBackend() == store::Backend::Postgresql) {
        // The entry takes its number in the same round trip: saves wait for each other from
        // their first number to their commit.
        long long id = 0;
        store::RunKept(tx.Sql(),
                       "WITH n AS (UPDATE counters SET value = value + 1 WHERE name = 'audit' RETURNING value)"
                       " INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before,"
                       " content_after, generation) SELECT n.value, :at, :u, :n, :a, :s, :b, :f,"
                       " (SELECT value FROM counters WHERE name = 'generation') FROM n RETURNING id",
                       soci::use(at), soci::use(actor.userId), soci::use(actor.userName), soci::use(what),
                       soci::use(subject), soci::use(before), soci::use(after), soci::into(id));
        // Without an audit counter row, the UPDATE returns nothing, the INSERT selects no rows,
        // and id keeps its 0.
        if (id == 0) throw std::logic_error("No counter named audit");
        return id;
    }
    // Here the number is drawn in its own step, before the insert.
    const long long id = tx.NextId("audit");
    store::RunKept(tx.Sql(),
                   "INSERT INTO audit_log (id, at, user_id, user_name, action, subject, content_before,"
                   " content_after, generation) VALUES (:id, :at, :u, :n, :a, :s, :b, :f,"
                   " (SELECT value FROM counters WHERE name = 'generation'))",
                   soci::use(id), soci::use(at), soci::use(actor.userId), soci::use(actor.userName), soci::use(what),
                   soci::use(subject), soci::use(before), soci::use(after));
    return id;
}

}  // namespace books
