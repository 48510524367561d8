#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace corvane::platform {
namespace {

// Owns the spawn attributes and file actions for the length of one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The program's argument vector: the program, then its arguments, then null.
class ArgumentVector {
 public:
  explicit ArgumentVector(const SpawnRequest& request) {
    strings_.push_back(request.program.string());
    strings_.insert(strings_.end(), request.arguments.begin(), request.arguments.end());
    for (auto& text : strings_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const SpawnRequest& request, std::string& error) {
  SpawnSetup setup;
  // The read end stays with the caller (close-on-exec, never blocking); the
  // write end becomes the child's standard error and is closed here after
  // the start.
  int pipe_ends[2] = {-1, -1};
  if (request.capture_stderr && ::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    error =
        std::string("Cannot prepare the start of ") + request.program.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  struct PipeCloser {
    int (&ends)[2];
    ~PipeCloser() {
      for (int& end : ends) {
        if (end >= 0) ::close(end);
      }
    }
  } closer{pipe_ends};
  int rc = posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && !request.stdout_file.empty()) {
    rc = posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO, request.stdout_file.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (rc == 0 && request.capture_stderr) {
    rc = posix_spawn_file_actions_adddup2(&setup.actions_, pipe_ends[1], STDERR_FILENO);
  } else if (rc == 0 && !request.stderr_file.empty()) {
    rc = posix_spawn_file_actions_addopen(&setup.actions_, STDERR_FILENO, request.stderr_file.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // Nothing the caller holds open (its files, its sockets) reaches the
  // program, whether or not it was opened close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions_, STDERR_FILENO + 1);
  if (rc == 0 && !request.working_folder.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(&setup.actions_, request.working_folder.c_str());
  }
  // A group of its own, so a kill reaches whatever the program started.
  if (rc == 0) rc = posix_spawnattr_setpgroup(&setup.attributes_, 0);
  if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETPGROUP);
  if (rc != 0) {
    error = std::string("Cannot prepare the start of ") + request.program.string() + ": " + std::strerror(rc);
    return nullptr;
  }

  ArgumentVector argv(request);
  pid_t pid = 0;
  rc = posix_spawn(&pid, request.program.c_str(), &setup.actions_, &setup.attributes_, argv.data(), environ);
  if (rc != 0) {
    error = "Cannot start " + request.program.string() + ": " + std::strerror(rc);
    return nullptr;
  }
  const int stderr_pipe = std::exchange(pipe_ends[0], -1);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, stderr_pipe));
}

bool StartDetached(const SpawnRequest& request, std::string& error) {
  // Everything the children use is prepared before fork: after it only
  // async-signal-safe calls are made.
  ArgumentVector argv(request);
  const std::string folder = request.working_folder.string();

  // The program's exec failure comes back through the pipe as an errno; a
  // successful exec closes the pipe (close-on-exec) with nothing written.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("Cannot start ") + request.program.string() + ": " + std::strerror(errno);
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    const int saved = errno;
    ::close(report[0]);
    ::close(report[1]);
    error = std::string("Cannot start ") + request.program.string() + ": " + std::strerror(saved);
    return false;
  }
  if (child == 0) {
    ::setsid();
    // The grandchild is the program; the child ends at once, so the program
    // is adopted by init and never waits to be reaped by its starter.
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild > 0 ? 0 : 1);
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    int failure = 0;
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) failure = errno;
    if (failure == 0) {
      ::execve(argv.data()[0], argv.data(), environ);
      failure = errno;
    }
    (void)!::write(report[1], &failure, sizeof failure);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "Cannot start " + request.program.string() + ": the starting process failed";
    return false;
  }
  if (got == sizeof failure) {
    error = "Cannot start " + request.program.string() + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

ChildProcess::~ChildProcess() {
  Kill();
  if (stderr_pipe_ >= 0) ::close(stderr_pipe_);
}

void ChildProcess::TakeStandardError() {
  if (stderr_pipe_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(stderr_pipe_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // nothing waiting, or every writer has closed it
    const size_t room = kStandardErrorLimit - std::min(kStandardErrorLimit, standard_error_.size());
    standard_error_.append(buffer, std::min(room, static_cast<size_t>(got)));
  }
}

void ChildProcess::Record(int wait_status) {
  if (WIFEXITED(wait_status)) {
    exit_status_ = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    exit_status_ = 128 + WTERMSIG(wait_status);
  } else {
    exit_status_ = 255;
  }
}

bool ChildProcess::HasEnded() {
  TakeStandardError();
  if (exit_status_) return true;
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid_, &status, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc == pid_) {
    Record(status);
    // What it wrote just before it ended.
    TakeStandardError();
    return true;
  }
  if (rc < 0) {
    // Someone else reaped it (ECHILD): it has ended all the same.
    exit_status_ = 255;
    return true;
  }
  return false;
}

void ChildProcess::Kill() {
  TakeStandardError();
  if (exit_status_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc == pid_) {
    Record(status);
  } else {
    exit_status_ = 255;
  }
}

}  // namespace corvane::platform
