#include "common/database/backup.h"

#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "common/database/database.h"
#include "common/database/internal/sqlite_file.h"

namespace corvane {
namespace {

using database_internal::OpenSqliteFile;
using database_internal::SqliteHandle;

constexpr std::chrono::seconds kWriterPatience{30};

// SQLite's own busy wait would sleep past the clock; this one pauses through
// the caller until the deadline. A pause may throw (the service's pauses end
// the work under way when it is told to stop); SQLite calls the handler from
// C, so the exception is held here, the wait gives up, and it is thrown again
// once SQLite has returned.
struct BusyWait {
  const platform::Clock& clock;
  const std::function<void(int)>& pause;
  platform::MonotonicTime deadline;
  std::exception_ptr failure = nullptr;

  bool Patient() const { return failure == nullptr && clock.Monotonic() < deadline; }

  static int Handler(void* self, int /*attempts*/) {
    auto& wait = *static_cast<BusyWait*>(self);
    if (!wait.Patient()) return 0;
    try {
      wait.pause(10);
    } catch (...) {
      wait.failure = std::current_exception();
      return 0;
    }
    return 1;
  }
  void RethrowHeld() const {
    if (failure != nullptr) std::rethrow_exception(failure);
  }
};

// Finishes the backup however the copy ends, releasing its locks.
struct BackupFinish {
  void operator()(sqlite3_backup* backup) const { (void)sqlite3_backup_finish(backup); }
};

void Copy(const std::filesystem::path& from, const std::filesystem::path& to, BusyWait& wait) {
  const SqliteHandle source = OpenSqliteFile(from, SQLITE_OPEN_READONLY);
  const SqliteHandle target = OpenSqliteFile(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_busy_handler(source.get(), &BusyWait::Handler, &wait);
  sqlite3_busy_handler(target.get(), &BusyWait::Handler, &wait);
  const auto fail = [&](const std::string& why) {
    throw DatabaseError("Cannot back up the database '" + from.string() + "' to '" + to.string() +
                        "': " + why);
  };
  int rc = SQLITE_OK;
  {
    const std::unique_ptr<sqlite3_backup, BackupFinish> backup(
        sqlite3_backup_init(target.get(), "main", source.get(), "main"));
    wait.RethrowHeld();
    if (backup == nullptr) fail(sqlite3_errmsg(target.get()));
    // All pages in one step: the copy then comes from one read transaction.
    // A writer that never lets go must not hold the caller for ever: after
    // the deadline the copy fails.
    for (;;) {
      rc = sqlite3_backup_step(backup.get(), -1);
      wait.RethrowHeld();
      if (rc == SQLITE_OK) continue;
      if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && wait.Patient()) {
        wait.pause(100);
        continue;
      }
      break;
    }
  }
  // The step's own result says what went wrong; finishing only releases.
  if (rc != SQLITE_DONE) fail(sqlite3_errstr(rc));
}

}  // namespace

void CopyDatabaseFile(const std::filesystem::path& from, const std::filesystem::path& to,
                      const platform::Clock& clock, const std::function<void(int milliseconds)>& pause) {
  std::error_code error;
  const bool target_existed = std::filesystem::exists(to, error);
  BusyWait wait{clock, pause, clock.Monotonic() + kWriterPatience};
  try {
    Copy(from, to, wait);
  } catch (...) {
    if (!target_existed) std::filesystem::remove(to, error);
    throw;
  }
}

}  // namespace corvane
