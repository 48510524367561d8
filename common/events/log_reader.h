#pragma once
// Reading the newest entries of one log into an event file, as both programs
// do it: the get-winevent command, its run, the list-format parse and one
// event-file line per record. The steps and their order are shared; the
// runner, the pause and what a failure means to the user (an error entry, a
// message box) are each program's own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::events {

struct LogReadSteps {
  std::string_view policy_command;
  // Where PowerShell writes its output: a fixed file in the private temp/.
  std::filesystem::path temp_file;
  // The event file the records are appended to, in Debug/.
  std::filesystem::path event_file;
  // The program's PauseWithEvents.
  std::function<void(int16_t ms)> pause;
  // The program's PowerShell runner: true when PowerShell ran to its end in
  // time; else `failure` may say why.
  std::function<bool(std::string_view command, std::string* failure)> run;
};

enum class LogReadOutcome {
  kNotRun,        // the runner returned false
  kNoOutputFile,  // PowerShell ended without writing its output
  kRead,          // the output was parsed and its records appended
};

struct LogRead {
  LogReadOutcome outcome = LogReadOutcome::kNotRun;
  std::string command;
  std::string failure;  // why the runner returned false, when it knows
  size_t records = 0;
  // Set when the parse stopped at a block it cannot split; the records
  // before it were appended.
  std::optional<std::string> parse_error;
  // The log name the records carry when none carries the name asked for:
  // PowerShell finds a log whatever the case of the name.
  std::optional<std::string> other_log_name;
};

// Makes sure the event file can take the records, removes an earlier output
// (so it can never pass for this command's), pauses 50 ms, runs the command
// and appends the records of its output to the event file in one write, a
// line each. Neither file is reached through a symbolic link. Throws
// std::runtime_error when a file cannot be written or removed.
LogRead ReadLogInto(std::string_view log, int32_t max_events, const LogReadSteps& steps);

}  // namespace corvane::events
