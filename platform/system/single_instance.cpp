/*
 * Takes an exclusive non-blocking flock on the lock file and hands the descriptor to the lock
 * object, whose destructor closes it and so releases the lock.
 */
#include "platform/system/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::TryAcquire(const std::filesystem::path& lock_file,
                                                                   std::string& error) {
  error.clear();
  // O_NOFOLLOW makes a symbolic link at the lock path fail the open; O_CLOEXEC keeps an executed
  // child from holding the lock open.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "Cannot open the lock file '" + lock_file.string() + "': " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      error = "Cannot lock the lock file '" + lock_file.string() + "': " + std::strerror(errno);
    }
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() { ::close(fd_); }

}  // namespace corvane::platform
