#pragma once
// Replaced by the shared helper once it lands.
// A stand-in for common/database/backup.h's CopyDatabaseFile with the same
// signature: a plain file copy, failing on a missing source.

#include <filesystem>
#include <functional>
#include <string>

#include "common/database/database.h"
#include "platform/clock/clock.h"

namespace corvane {

inline void CopyDatabaseFile(const std::filesystem::path& from, const std::filesystem::path& to,
                             const platform::Clock& /*clock*/,
                             const std::function<void(int milliseconds)>& /*pause*/) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(from, error)) {
    throw DatabaseError("Cannot copy the database '" + from.string() + "' to '" + to.string() +
                        "': the file does not exist");
  }
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    throw DatabaseError("Cannot copy the database '" + from.string() + "' to '" + to.string() +
                        "': " + error.message());
  }
}

}  // namespace corvane
