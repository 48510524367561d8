#pragma once
// The configuration database's online backup: a consistent copy of a live
// database file, taken through SQLite's backup API, so a copy is never torn
// by a writer. The service's daily backup and the console's restore at start
// both go through it.

#include <filesystem>
#include <functional>

#include "platform/clock/clock.h"

namespace corvane {

// Copies the database `from` into `to` (created or overwritten). The source
// is opened read-only, so a missing one is an error and never a new file.
// While a writer holds the database, the copy waits for it, pausing through
// `pause` (which processes the caller's events), for up to 30 seconds
// measured on `clock`'s monotonic reading. Throws DatabaseError with a
// description naming the files, or whatever `pause` throws; a target the
// call created is removed again on failure.
void CopyDatabaseFile(const std::filesystem::path& from, const std::filesystem::path& to,
                      const platform::Clock& clock, const std::function<void(int milliseconds)>& pause);

}  // namespace corvane
