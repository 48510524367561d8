#pragma once
// Starting another program and watching it end, for the PowerShell runner:
// the program runs in a working folder of the caller's choice and in a process
// group of its own, so a late one can be killed with everything it started.
// The wait itself is the caller's (through its clock); this type only answers
// "has it ended?" without blocking, and kills and reaps on request.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments = {};    // without the program itself
  std::filesystem::path working_folder = {};  // empty: the caller's
  // Empty: inherited. Standard input is always /dev/null.
  std::filesystem::path stdout_file = {};
  std::filesystem::path stderr_file = {};
  // ChildProcess only: standard error goes to a pipe the caller reads
  // (StandardError), in place of stderr_file.
  bool capture_stderr = false;
};

// Starts a program that outlives its starter, as the shell starts one: in a
// session of its own, with the caller's environment, standard input from
// /dev/null, and no child left for the caller to reap. Returns once the
// program file has been executed; false (with `error` saying why) when it
// could not be. Output files are not used.
[[nodiscard]] bool StartDetached(const SpawnRequest& request, std::string& error);

class ChildProcess {
 public:
  // Nothing when the program cannot be started; `error` then says why.
  static std::unique_ptr<ChildProcess> Start(const SpawnRequest& request, std::string& error);

  // A child still running is killed and reaped: none outlives its owner.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  // A wait with a zero time-out; reaps the child once it has ended. Takes
  // what the child has written to a captured standard error so far.
  bool HasEnded();
  // The exit code, or 128 + the signal that ended it; nothing while running.
  std::optional<int> ExitStatus() const { return exit_status_; }
  // Kills the child's whole process group and reaps the child before it
  // returns. Does nothing once the child has been reaped.
  void Kill();
  // The first kStandardErrorLimit bytes the child wrote to a captured
  // standard error, as far as HasEnded or Kill have taken them; the rest is
  // read and dropped, so the child never blocks on a full pipe.
  const std::string& StandardError() const { return standard_error_; }
  static constexpr size_t kStandardErrorLimit = 8192;

 private:
  ChildProcess(int pid, int stderr_pipe) : pid_(pid), stderr_pipe_(stderr_pipe) {}
  void Record(int wait_status);
  // Reads what the pipe holds now, without waiting.
  void TakeStandardError();

  int pid_;
  int stderr_pipe_;  // -1 when standard error is not captured
  std::optional<int> exit_status_;
  std::string standard_error_;
};

}  // namespace corvane::platform
