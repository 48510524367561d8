#pragma once
// AppFolders for the tests that run the real programs: the build's own, and
// fresh ones laid out like it.

#include <filesystem>

namespace corvane::test {

// The build's bin/ folder, which the test command names in CORVANE_BIN_DIR;
// empty when it is not set.
std::filesystem::path BuildAppFolder();

// Makes the data folders of an AppFolder at `folder`: Debug/, Backup/ and
// temp/, the last with mode 0700 as an installation has it.
void MakeAppFolder(const std::filesystem::path& folder);

}  // namespace corvane::test
