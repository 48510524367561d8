/*
 * Finds the PowerShell program and runs one command in it, polling for its end through the
 * caller's pause until a deadline taken from the clock's monotonic reading.
 */
#include "common/events/psh_runner.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/process/child_process.h"

namespace corvane::events {

std::filesystem::path PowerShellProgram(const std::filesystem::path& app_folder) {
  const char* program = std::getenv("CORVANE_POWERSHELL");
  // An empty CORVANE_POWERSHELL counts as unset.
  if (program != nullptr && *program != '\0') return program;
  return app_folder / "powershell";
}

PshRunResult RunPowerShell(platform::Clock& clock, const std::function<void(int16_t ms)>& pause,
                           const std::filesystem::path& app_folder, std::string_view command,
                           const PshRunnerTimes& times) {
  std::string error;
  const std::filesystem::path program = PowerShellProgram(app_folder);
  auto child = platform::ChildProcess::Start({.program = program,
                                              .arguments = {std::string(command)},
                                              .working_folder = app_folder,
                                              .capture_stderr = true},
                                             error);
  // A failed start still pauses for pause_after_ms, so callers get the same pause as after a run
  // that ended.
  if (child == nullptr) {
    pause(times.pause_after_ms);
    return {PshOutcome::kNotStarted, error, 0, {}};
  }
  const platform::MonotonicTime deadline = clock.Monotonic() + times.time_limit;
  for (;;) {
    // A pause that throws ends the wait; the child is killed and reaped as
    // it goes.
    pause(40);
    // The deadline is checked only after each 40 ms pause, so a run can last up to one pause
    // beyond time_limit before it is killed. The message gives time_limit in whole seconds,
    // truncated.
    if (clock.Monotonic() > deadline) {
      child->Kill();
      return {PshOutcome::kTimedOut,
              program.string() + " did not end within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(times.time_limit).count()) +
                  " seconds and was killed",
              0,
              {}};
    }
    if (child->HasEnded()) break;
  }
  // A missing exit status is reported as 0.
  PshRunResult ended{PshOutcome::kEnded, {}, child->ExitStatus().value_or(0), child->StandardError()};
  child.reset();
  pause(times.pause_after_ms);
  return ended;
}

}  // namespace corvane::events
