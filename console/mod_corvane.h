#pragma once
// The console's module procedures over PowerShell and the filter test's
// event file: its PowerShell runner (a 15-second limit and a 1500 ms pause,
// and a message when PowerShell cannot be started), the reading of the
// rules' logs into Debug/c-logevent.txt, and the matching of that file
// against the rules on screen. The steps they share with the service
// (command, run, parse, rule match, duplicate key) are in common/; what
// differs is said here. Failures are shown in message boxes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/database/settings.h"
#include "common/events/event_record.h"
#include "console/console_state.h"
#include "platform/clock/clock.h"
#include "platform/system/message_box.h"

namespace corvane::console {

// The entries of one rule the result window can list; hits beyond it are
// counted, not kept.
inline constexpr int32_t kTestStoreLimit = 250;

// What the last filter test found, per rule row in list order: the hits and
// the first kTestStoreLimit entries caught.
struct TestResults {
  std::vector<int32_t> TestHitCount;
  std::vector<std::vector<EventRecord>> TestHitStore;

  void Clear(size_t rules);
};

// The General page's switches the test reads from the window.
struct FilterTestOptions {
  bool case_sensitive = false;
  bool drop_duplicate = false;
  std::string drop_dup_mess;
};

class ModCorvane {
 public:
  struct Environment {
    platform::Clock* clock = nullptr;
    // The console's PauseWithEvents.
    std::function<void(int16_t ms)> pause;
    platform::MessageBoxFunction message_box;
  };

  // `state` is read at every call: AppFolder and PolicyCommand.
  ModCorvane(Environment environment, const ConsoleState& state);

  std::filesystem::path TestEventFile() const;   // Debug/c-logevent.txt
  std::filesystem::path PshCommandFile() const;  // Debug/c-psh.txt
  // A fixed file in the private temp/ folder.
  std::filesystem::path TempFile(std::string_view name) const;

  // Runs PowerShell with the command; true when it ended within 15 seconds.
  // A late one is killed and reaped first.
  [[nodiscard]] bool PshRunCmd(std::string_view command);
  // Records the last command run, for the administrator to try by hand.
  void WritePshCommand(std::string_view command);

  // Rewrites the test event file with the newest `count` entries of every
  // log an enabled rule names, each log read once, in order of first
  // appearance. Ends at the first log PowerShell cannot read; the file then
  // holds what was read before.
  void GetEventLogPsh(const std::vector<FilterRule>& rules, int32_t count);

  // Holds every entry of the test event file against `rules` (list order,
  // first match wins, disabled rules and other logs' rules skipped) and
  // counts and keeps what each rule catches. A pattern that cannot be read
  // is reported once per rule and counts as matched. Throws
  // std::runtime_error when the file cannot be read.
  void MatchTestEvents(const std::vector<FilterRule>& rules, const FilterTestOptions& options,
                       TestResults& results);

  platform::MessageAnswer Message(platform::MessageBoxRequest request) const;

 private:
  Environment env_;
  const ConsoleState& state_;
};

}  // namespace corvane::console
