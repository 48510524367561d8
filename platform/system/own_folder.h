#pragma once
// The programs' own folders under the AppFolder (Debug/, Backup/, temp/) and
// the files they make: whatever umask whoever started a program had, nothing
// the system writes becomes writable by other users, who could otherwise
// plant lines, links or programs for a service that runs as root.

#include <filesystem>
#include <string>

namespace corvane::platform {

// The file-creation mask of this process: 022, so nothing it creates is
// writable by others unless it says so.
void LimitNewFileModes();

// What a folder of the programs' own looked like and what was done about it.
struct OwnFolderCheck {
  // A folder (not a symbolic link) of this user, as required now.
  bool usable = false;
  // What was wrong and what was done, for an entry; empty when nothing was
  // (also for a missing folder that was not to be created).
  std::string problem;
};

enum class FolderAccess {
  kOthersMayRead,  // no write for group and others (Debug/, Backup/)
  kOwnerOnly,      // mode 0700 (temp/)
};
enum class WhenMissing { kLeave, kCreate };

// Creates `folder` with what `access` allows and its missing parents with
// mode 0755, whatever the umask. False (errno saying why) when one of them
// cannot be made; true when the folder exists already.
bool CreateFolders(const std::filesystem::path& folder, FolderAccess access);

// Brings `folder` to what `access` allows, taking away what it does not; a
// missing one is created on request. One of another user, a symbolic link or
// a file is reported, never changed.
OwnFolderCheck SecureOwnFolder(const std::filesystem::path& folder, FolderAccess access, WhenMissing missing);

}  // namespace corvane::platform
