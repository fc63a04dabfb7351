#pragma once

#include <string>

#include <soci/soci.h>

namespace store {

// The tables that make up the books: the chart with its opening balances, the options, the
// vouchers with their postings, and the counters of account ids and voucher numbers. Users,
// roles, sessions and the audit trail are not part of them. The aggregates are not copied:
// they follow from the postings.
//
// Replaces the books in `to` by those in `from`, each in the caller's transaction, and
// recomputes the aggregates of `to`.
void CopyBooks(soci::session& from, soci::session& to);

// Opens the SQLite file `path` (a backup) for reading only, without bringing its schema up to
// date; throws std::runtime_error when it cannot be opened or its schema is not one this
// program knows.
void OpenBackupReadOnly(soci::session& sql, const std::string& path);

// Keeps other transactions from changing the books until the caller's transaction ends, so
// that several reads see one state of them. Readers go on; writers wait.
void FreezeBooks(soci::session& sql);

}  // namespace store
