#pragma once
// For tests of the modes the programs give what they make: the permission
// bits of a path (a symbolic link's own), and the process's umask set for
// the length of a scope.

#include <sys/stat.h>

#include <filesystem>

namespace corvane::test {

// The permission bits; 0 when the path cannot be read.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace corvane::test
