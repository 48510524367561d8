#pragma once
// Helpers for tests that drive the real programs from a shell, as an
// administrator would: run a command line and wait, boundedly, for what a
// real process does in real time.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/wait_for.h"

namespace corvane::test {

struct CommandResult {
  int exit_status = -1;
  std::string output;  // standard output and error together
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A path quoted for the shell.
inline std::string Q(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Stops the service "Corvane" through `corvane_sc`, waits (at most ten
// seconds) until its process has ended, not merely begun to stop, and
// deletes its registration; a service process still stopping would write
// its status into the test's folder after the test removed it.
inline void RemoveCorvaneService(const std::filesystem::path& corvane_sc) {
  const std::string sc = Q(corvane_sc) + " ";
  RunCommand(sc + "stop Corvane");
  WaitFor(
      [&] {
        const CommandResult query = RunCommand(sc + "query Corvane");
        return query.exit_status != 0 || query.output.find("STOPPED") != std::string::npos;
      },
      std::chrono::seconds(10));
  RunCommand(sc + "delete Corvane");
}

}  // namespace corvane::test
