#include "platform/scm/service_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/system/own_folder.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr Duration kStartTimeout = 30s;
constexpr Duration kStartPoll = 20ms;

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) return false;
  }
  return name != "." && name != "..";
}

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return out;
}

constexpr mode_t kRecordMode = 0600;

// Writes a whole file through a temporary and a rename, so a reader sees
// the old record or the new one, never half of one. The temporary is made
// afresh with the record's mode whatever the process's umask.
bool WriteAtomically(const std::filesystem::path& file, const std::string& content) {
  const std::string temp = file.string() + ".tmp" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kRecordMode);
  if (fd < 0) return false;
  bool written = ::fchmod(fd, kRecordMode) == 0;
  for (std::string_view rest = content; written && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) rest.remove_prefix(static_cast<size_t>(n));
  }
  written = ::close(fd) == 0 && written;
  if (written) written = ::rename(temp.c_str(), file.c_str()) == 0;
  if (!written) ::unlink(temp.c_str());
  return written;
}

// Reads a record only when nobody but this user can have written it: a
// regular file (no symbolic link) of this user that others cannot write.
// Anything else would let another user choose what the manager runs or
// signals.
enum class Read { kOk, kMissing, kUntrusted };
Read ReadRecord(const std::filesystem::path& file, std::string& out) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Read::kMissing : Read::kUntrusted;
  struct stat info {};
  Read result = Read::kOk;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    result = Read::kUntrusted;
  }
  out.clear();
  char buffer[4096];
  while (result == Read::kOk) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = Read::kUntrusted;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

// What tells a process apart from a later one that got the same id: its
// start time (clock ticks after boot, field 22 of /proc/<pid>/stat). Nothing
// when the process is gone, or is a zombie (it has ended; an init that does
// not reap must not keep it running).
std::optional<uint64_t> ProcessStartTime(int pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  // The command name in parentheses may itself hold spaces and ")".
  const auto paren = line.rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(paren + 1));
  std::string field;
  uint64_t start_time = 0;
  for (int number = 3; fields >> field; ++number) {
    if (number == 3 && field == "Z") return std::nullopt;
    if (number == 22) {
      const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), start_time);
      if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
      return start_time;
    }
  }
  return std::nullopt;
}

// The recorded process still runs: its id is alive and, when the record
// carries one, its start time is the recorded one. Records written before
// start times were kept carry none and are judged by the id alone.
bool ProcessAlive(int pid, std::optional<uint64_t> recorded_start) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  const auto start = ProcessStartTime(pid);
  if (!start) return false;
  return !recorded_start || *start == *recorded_start;
}

// SIGTERM to the recorded process and to no other: through a handle on the
// process, taken before its start time is checked again, so an id reused in
// between cannot be hit. Without pidfds (older kernels) a plain kill.
int SignalRecordedProcess(int pid, std::optional<uint64_t> recorded_start, int signal) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle >= 0) {
    int result = 0;
    if (!ProcessAlive(pid, recorded_start)) {
      result = ESRCH;
    } else if (::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) != 0) {
      result = errno;
    }
    ::close(handle);
    return result;
  }
  if (errno != ENOSYS) return errno;
#endif
  if (!ProcessAlive(pid, recorded_start)) return ESRCH;
  return ::kill(pid, signal) == 0 ? 0 : errno;
}

// Puts back what a child must not inherit from whoever asked for the start:
// blocked signals (a blocked SIGTERM would make the service unstoppable),
// ignored signals, and a umask that lets others write the service's files.
// Only async-signal-safe calls: it runs between fork and exec.
void ResetInheritedState() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &default_action, nullptr);
  ::umask(022);
}

}  // namespace

std::string ScmErrorText(int code) {
  switch (code) {
    case kScmOk:
      return "The operation completed successfully.";
    case kErrorFileNotFound:
      return "The system cannot find the file specified.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorInvalidName:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case kErrorServiceRequestTimeout:
      return "The service did not respond to the start or control request in a timely fashion.";
    case kErrorServiceAlreadyRunning:
      return "An instance of the service is already running.";
    case kErrorServiceDoesNotExist:
      return "The specified service does not exist as an installed service.";
    case kErrorServiceNotActive:
      return "The service has not been started.";
    case kErrorServiceExists:
      return "The specified service already exists.";
    default:
      return "Error " + std::to_string(code) + ".";
  }
}

std::filesystem::path ServiceManager::DefaultRegistry() {
  const char* dir = std::getenv(kScmDirVariable);
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                        : std::filesystem::path("/var/lib/corvane/scm");
}

int ServiceManager::Open(const std::filesystem::path& registry, std::optional<ServiceManager>& out) {
  // The registry says which program runs, with which environment: it is
  // this user's alone. One of another user (or a symbolic link) is refused;
  // one that others can enter (made under a lax umask) is closed.
  if (!SecureOwnFolder(registry, FolderAccess::kOwnerOnly, WhenMissing::kCreate).usable) {
    return kErrorAccessDenied;
  }
  if (::access(registry.c_str(), R_OK | W_OK | X_OK) != 0) return kErrorAccessDenied;
  std::error_code error;
  out.emplace(ServiceManager(std::filesystem::absolute(registry, error)));
  return kScmOk;
}

std::filesystem::path ServiceManager::RecordFile(std::string_view name) const {
  return registry_ / (std::string(name) + ".service");
}
std::filesystem::path ServiceManager::StatusFile(std::string_view name) const {
  return registry_ / (std::string(name) + ".status");
}
std::filesystem::path ServiceManager::OutputFile(std::string_view name) const {
  return registry_ / (std::string(name) + ".out");
}

int ServiceManager::Create(const ServiceConfig& config) {
  if (!ValidName(config.name)) return kErrorInvalidName;
  std::error_code error;
  if (std::filesystem::exists(RecordFile(config.name), error)) return kErrorServiceExists;
  std::ostringstream record;
  record << "name=" << Escape(config.name) << "\n";
  record << "program=" << Escape(config.program.string()) << "\n";
  for (const auto& argument : config.arguments) record << "arg=" << Escape(argument) << "\n";
  for (const auto& [key, value] : config.environment) record << "env=" << Escape(key + "=" + value) << "\n";
  if (!WriteAtomically(RecordFile(config.name), record.str())) return kErrorAccessDenied;
  return kScmOk;
}

int ServiceManager::OpenService(std::string_view name) const {
  if (!ValidName(name)) return kErrorInvalidName;
  std::error_code error;
  return std::filesystem::is_regular_file(RecordFile(name), error) ? kScmOk : kErrorServiceDoesNotExist;
}

int ServiceManager::QueryConfig(std::string_view name, ServiceConfig& out) const {
  if (const int code = OpenService(name); code != kScmOk) return code;
  std::string text;
  if (const Read read = ReadRecord(RecordFile(name), text); read != Read::kOk) {
    return read == Read::kMissing ? kErrorServiceDoesNotExist : kErrorAccessDenied;
  }
  out = ServiceConfig{};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = Unescape(std::string_view(line).substr(equals + 1));
    if (key == "name") {
      out.name = value;
    } else if (key == "program") {
      out.program = value;
    } else if (key == "arg") {
      out.arguments.push_back(value);
    } else if (key == "env") {
      const auto at = value.find('=');
      if (at != std::string::npos) out.environment[value.substr(0, at)] = value.substr(at + 1);
    }
  }
  return kScmOk;
}

int ServiceManager::QueryStatus(std::string_view name, ServiceStatus& out) const {
  if (const int code = OpenService(name); code != kScmOk) return code;
  out = ServiceStatus{};
  std::string text;
  const Read read = ReadRecord(StatusFile(name), text);
  if (read == Read::kUntrusted) return kErrorAccessDenied;
  std::istringstream in(text);
  int state = 1, pid = 0;
  if (in >> state >> pid) {
    if (state >= 1 && state <= 4) out.state = static_cast<ServiceState>(state);
    out.pid = pid;
    if (uint64_t start_time = 0; in >> start_time) out.start_time = start_time;
  }
  if (out.state != ServiceState::kStopped && !ProcessAlive(out.pid, out.start_time)) out = ServiceStatus{};
  return kScmOk;
}

int ServiceManager::ReportStatus(std::string_view name, ServiceState state, int pid) {
  if (!ValidName(name)) return kErrorInvalidName;
  // A process already gone gets start time 0, which no running one has.
  return WriteStatus(name, state, pid, ProcessStartTime(pid).value_or(0));
}

int ServiceManager::WriteStatus(std::string_view name, ServiceState state, int pid, uint64_t start_time) {
  const std::string content = std::to_string(static_cast<int>(state)) + " " + std::to_string(pid) + " " +
                              std::to_string(start_time) + "\n";
  return WriteAtomically(StatusFile(name), content) ? kScmOk : kErrorAccessDenied;
}

int ServiceManager::Start(std::string_view name, Clock& clock) {
  ServiceConfig config;
  if (const int code = QueryConfig(name, config); code != kScmOk) return code;
  ServiceStatus status;
  // The registration was just read; a status that cannot be read is stopped.
  (void)QueryStatus(name, status);
  // A service still stopping is given the start's own patience to end: a
  // start right after a stop waits for the old process instead of failing
  // on it.
  for (Duration waited{0}; status.state == ServiceState::kStopPending && waited < kStartTimeout;
       waited += kStartPoll) {
    clock.Sleep(kStartPoll);
    (void)QueryStatus(name, status);
  }
  if (status.state != ServiceState::kStopped) return kErrorServiceAlreadyRunning;
  if (::access(config.program.c_str(), X_OK) != 0) return kErrorFileNotFound;

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> strings;
  strings.push_back(config.program.string());
  for (const auto& argument : config.arguments) strings.push_back(argument);
  const size_t argc = strings.size();
  auto environment = config.environment;
  environment["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  environment[kScmServiceVariable] = std::string(name);
  environment[kScmDirVariable] = registry_.string();
  for (const auto& [key, value] : environment) strings.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const std::string folder = config.program.parent_path().string();
  const std::string output = OutputFile(name).string();

  // The grandchild's pid comes back through `report`; an exec failure closes
  // it with an errno instead (the pipe is close-on-exec). The program runs
  // only once the manager has recorded it start pending (the byte on `go`),
  // so a service that reports running at once is never overwritten by that
  // record.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return kErrorAccessDenied;
  int go[2];
  // A socket pair, so that telling a grandchild that has died meanwhile to
  // go is an error to ignore, not a SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return kErrorAccessDenied;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    for (const int fd : {report[0], report[1], go[0], go[1]}) ::close(fd);
    return kErrorAccessDenied;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) {
      const int message[2] = {0, static_cast<int>(grandchild)};
      if (grandchild > 0) (void)!::write(report[1], message, sizeof message);
      ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(go[1]);
    char byte = 0;
    ssize_t got;
    do {
      got = ::read(go[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1) ::_exit(127);  // the manager gave up on this start
    ResetInheritedState();
    const int null_in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, kRecordMode);
    if (null_in >= 0) ::dup2(null_in, 0);
    if (out >= 0) {
      (void)::fchmod(out, kRecordMode);
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // Nothing else the caller holds open reaches the service.
    (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // A failure from here on goes back through the pipe as its errno with
    // no pid; a write that fails too still closes the pipe, which the parent
    // reads as a failure all the same.
    const auto fail = [&report](int error) {
      const int message[2] = {error, 0};
      (void)!::write(report[1], message, sizeof message);
      ::_exit(127);
    };
    // A service that cannot enter its program's folder is not started in
    // whatever folder it was left in.
    if (::chdir(folder.c_str()) != 0) fail(errno);
    ::execve(argv[0], argv.data(), envp.data());
    fail(errno);
  }
  ::close(report[1]);
  ::close(go[0]);
  int waited = 0;
  ::waitpid(child, &waited, 0);
  int spawned[2] = {0, 0};
  const bool have_pid = ::read(report[0], spawned, sizeof spawned) == sizeof spawned;
  if (have_pid) {
    // The host's own report of running decides the start; a pending state
    // that cannot be recorded only leaves the query at stopped meanwhile.
    (void)ReportStatus(name, ServiceState::kStartPending, spawned[1]);
    (void)!::send(go[1], "g", 1, MSG_NOSIGNAL);
  }
  ::close(go[1]);
  int exec_error[2] = {0, 0};
  const bool exec_failed = ::read(report[0], exec_error, sizeof exec_error) == sizeof exec_error;
  ::close(report[0]);
  if (!have_pid || exec_failed) {
    // The pending record names a process that never ran the program.
    if (have_pid) (void)ReportStatus(name, ServiceState::kStopped, 0);
    return exec_error[0] == ENOENT ? kErrorFileNotFound : kErrorAccessDenied;
  }

  for (Duration waited_for{0}; waited_for < kStartTimeout; waited_for += kStartPoll) {
    ServiceStatus now;
    (void)QueryStatus(name, now);  // unreadable reads as stopped, ending the wait
    if (now.state == ServiceState::kRunning) return kScmOk;
    if (now.state == ServiceState::kStopped) break;
    clock.Sleep(kStartPoll);
  }
  return kErrorServiceRequestTimeout;
}

int ServiceManager::Stop(std::string_view name) {
  ServiceStatus status;
  if (const int code = QueryStatus(name, status); code != kScmOk) return code;
  if (status.state == ServiceState::kStopped) return kErrorServiceNotActive;
  if (const int error = SignalRecordedProcess(status.pid, status.start_time, SIGTERM); error != 0) {
    return error == EPERM ? kErrorAccessDenied : kErrorServiceNotActive;
  }
  // Stopping until the process has ended: only then does a query say
  // stopped.
  (void)WriteStatus(name, ServiceState::kStopPending, status.pid, status.start_time.value_or(0));
  return kScmOk;
}

int ServiceManager::Delete(std::string_view name) {
  if (const int code = OpenService(name); code != kScmOk) return code;
  ServiceStatus status;
  (void)QueryStatus(name, status);  // unreadable reads as stopped: the status record goes too
  std::error_code error;
  if (!std::filesystem::remove(RecordFile(name), error) || error) return kErrorAccessDenied;
  if (status.state == ServiceState::kStopped) std::filesystem::remove(StatusFile(name), error);
  return kScmOk;
}

}  // namespace corvane::platform
