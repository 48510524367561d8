/*
 * Keeps the programs' own folders closed to writing by others. CreateFolders makes a folder and
 * its parents with explicit modes through mkdir and chmod. SecureOwnFolder looks at a folder with
 * lstat, refuses links, non-folders and folders of another user, narrows the mode of the rest, and
 * describes what it changed so the caller can record it.
 */
#include "platform/system/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corvane::platform {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  // Only permission and special bits are printed, padded to four octal digits, such as 0755.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

void LimitNewFileModes() { ::umask(022); }

namespace {
mode_t ModeOf(FolderAccess access) { return access == FolderAccess::kOwnerOnly ? 0700 : 0755; }
}  // namespace

bool CreateFolders(const std::filesystem::path& folder, FolderAccess access) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  const std::filesystem::path parent = folder.parent_path();
  // Parents are made first, recursively, always with kOthersMayRead, so a chain of missing parents
  // ends up as 0755 folders.
  if (!parent.empty() && parent != folder && !CreateFolders(parent, FolderAccess::kOthersMayRead))
    return false;
  if (::mkdir(folder.c_str(), ModeOf(access)) != 0) return errno == EEXIST;
  // The mode given to mkdir is narrowed by the umask, so chmod sets the exact mode afterwards.
  return ::chmod(folder.c_str(), ModeOf(access)) == 0;
}

OwnFolderCheck SecureOwnFolder(const std::filesystem::path& folder, FolderAccess access,
                               WhenMissing missing) {
  // The owner keeps everything; the others keep at most reading.
  const mode_t required = 0700;
  const mode_t keep = ModeOf(access);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT && missing == WhenMissing::kLeave) return {false, ""};
    if (errno != ENOENT)
      return {false, "Cannot use the folder " + Quoted(folder) + ": " + std::strerror(errno)};
    if (!CreateFolders(folder, access)) {
      return {false, "Cannot create the folder " + Quoted(folder) + ": " + std::strerror(errno)};
    }
    return {true, ""};
  }
  if (S_ISLNK(info.st_mode)) return {false, "The folder " + Quoted(folder) + " is a symbolic link"};
  if (!S_ISDIR(info.st_mode)) return {false, Quoted(folder) + " is not a folder"};
  if (info.st_uid != ::geteuid()) {
    return {false, "The folder " + Quoted(folder) + " belongs to user id " + std::to_string(info.st_uid) +
                       ", not to this program's user id " + std::to_string(::geteuid())};
  }
  const mode_t current = info.st_mode & 07777;
  // Keeps only the bits that access allows and adds full owner rights: 0777 gives 0755 for
  // kOthersMayRead and 0700 for kOwnerOnly, 0750 stays 0750, and setuid, setgid and sticky bits
  // are dropped.
  const mode_t wanted = (current & keep) | required;
  if (current == wanted) return {true, ""};
  if (::chmod(folder.c_str(), wanted) != 0) {
    return {false, "The folder " + Quoted(folder) + " has mode " + Octal(current) +
                       " and cannot be given mode " + Octal(wanted) + ": " + std::strerror(errno)};
  }
  return {true, "The folder " + Quoted(folder) + " had mode " + Octal(current) + "; it now has mode " +
                    Octal(wanted)};
}

}  // namespace corvane::platform
