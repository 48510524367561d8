/*
 * Reads the build's program folder from CORVANE_BIN_DIR and creates a test application folder's
 * Debug, Backup and temp subfolders.
 */
#include "tests/support/app_folder.h"

#include <cstdlib>

namespace corvane::test {

std::filesystem::path BuildAppFolder() {
  const char* folder = std::getenv("CORVANE_BIN_DIR");
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

void MakeAppFolder(const std::filesystem::path& folder) {
  for (const char* name : {"Debug", "Backup", "temp"}) std::filesystem::create_directories(folder / name);
  // Replacing temp's bits with owner_all gives it 0700 whatever the umask.
  std::filesystem::permissions(folder / "temp", std::filesystem::perms::owner_all);
}

}  // namespace corvane::test
