#pragma once
// One running instance of a program: an advisory lock (flock) on a lock file.
// The lock lasts as long as the object, and the system drops it when the
// process dies, so a crash leaves no stale lock behind.

#include <filesystem>
#include <memory>
#include <string>

namespace corvane::platform {

class SingleInstanceLock {
 public:
  // Nothing when another process holds the lock (`error` is then empty) or
  // when the file cannot be made, opened or locked (`error` says which and
  // why).
  static std::unique_ptr<SingleInstanceLock> TryAcquire(const std::filesystem::path& lock_file,
                                                        std::string& error);
  static std::unique_ptr<SingleInstanceLock> TryAcquire(const std::filesystem::path& lock_file) {
    std::string ignored;
    return TryAcquire(lock_file, ignored);
  }
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

 private:
  explicit SingleInstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace corvane::platform
