#pragma once
// How the database library opens an SQLite file, shared by the connection
// and the backup so a failure reads the same from both. Not for use outside
// common/database.

#include <sqlite3.h>

#include <filesystem>
#include <memory>

namespace corvane::database_internal {

struct CloseSqlite {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, CloseSqlite>;

// Opens `file` with the sqlite3_open_v2 `flags`; throws DatabaseError
// "Cannot open database '<file>': <why>".
SqliteHandle OpenSqliteFile(const std::filesystem::path& file, int flags);

}  // namespace corvane::database_internal
