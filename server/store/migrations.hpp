#pragma once

namespace store {

class Database;

// Brings the schema up to the newest numbered migration. Each migration is applied once, in
// order, inside one transaction together with its version row; concurrent servers starting on
// one PostgreSQL database apply it once between them.
void Migrate(Database& db);

// The newest schema version this program knows.
int LatestSchemaVersion();

}  // namespace store
