/*
 * Reads event logs through PowerShell into a test event file and matches that file against the
 * filter rules. GetEventLogPsh writes the file's header, then reads each enabled rule's log once
 * through shared read steps whose run callback is PshRunCmd. MatchTestEvents reads the file back,
 * skips its first line, and credits each event to the first enabled rule of its log that catches
 * it. All paths are built from the state's AppFolder at each call, and every failure reaches the
 * user through the injected message box.
 */
#include "console/mod_corvane.h"

#include <stdexcept>
#include <unordered_set>

#include "common/events/event_file.h"
#include "common/events/log_reader.h"
#include "common/events/psh_runner.h"
#include "common/filter/duplicate_key.h"
#include "common/filter/rule_match.h"
#include "platform/system/text_file.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::FilePlace;
using platform::MessageIcon;

constexpr events::PshRunnerTimes kConsoleRunnerTimes{std::chrono::seconds(15), 1500};
constexpr std::string_view kLogTempFile = "c-logwinevent.tmp";

}  // namespace

// Sizes both vectors to one zeroed slot per rule, so index i matches rule i in MatchTestEvents.
void TestResults::Clear(size_t rules) {
  TestHitCount.assign(rules, 0);
  TestHitStore.assign(rules, {});
}

ModCorvane::ModCorvane(Environment environment, const ConsoleState& state)
    : env_(std::move(environment)), state_(state) {}

fs::path ModCorvane::TestEventFile() const { return state_.AppFolder / "Debug" / "c-logevent.txt"; }

fs::path ModCorvane::PshCommandFile() const { return state_.AppFolder / "Debug" / "c-psh.txt"; }

fs::path ModCorvane::TempFile(std::string_view name) const { return state_.AppFolder / "temp" / name; }

platform::MessageAnswer ModCorvane::Message(platform::MessageBoxRequest request) const {
  return env_.message_box(request);
}

// Only kNotStarted gets a message here; a run that started but did not end returns false silently.
bool ModCorvane::PshRunCmd(std::string_view command) {
  const events::PshRunResult run =
      events::RunPowerShell(*env_.clock, env_.pause, state_.AppFolder, command, kConsoleRunnerTimes);
  if (run.outcome == events::PshOutcome::kNotStarted) {
    Message({"Powershell Error: " + run.error, "Corvane PshRunCmd", MessageIcon::kWarning});
  }
  return run.outcome == events::PshOutcome::kEnded;
}

void ModCorvane::WritePshCommand(std::string_view command) {
  platform::WriteTextLines(PshCommandFile(), {std::string(command)}, FilePlace::kOwnFolder);
}

void ModCorvane::GetEventLogPsh(const std::vector<FilterRule>& rules, int32_t count) {
  std::string command;
  try {
    const fs::path event_file = TestEventFile();
    // The header replaces any earlier file first, so a file holding only the header remains when
    // no log is read.
    platform::WriteTextLines(event_file, {std::string(events::kEventFileHeader)}, FilePlace::kOwnFolder);
    const events::LogReadSteps steps{
        .policy_command = state_.PolicyCommand,
        .temp_file = TempFile(kLogTempFile),
        .event_file = event_file,
        .pause = env_.pause,
        .run = [this](std::string_view c, std::string*) { return PshRunCmd(c); }};
    std::unordered_set<std::string> read_logs;
    for (const FilterRule& rule : rules) {
      // Disabled rules and logs already read are skipped, so two rules on one log cause one read.
      if (!rule.Enabled || read_logs.contains(rule.Log)) continue;
      const events::LogRead read = events::ReadLogInto(rule.Log, count, steps);
      // Kept outside the loop so the catch below can show the last command attempted.
      command = read.command;
      // These two outcomes end all reading with their own message rather than the catch's; logs
      // after this rule are not read.
      if (read.outcome == events::LogReadOutcome::kNotRun) {
        Message({"Could Not Run Powershell Script:\r\n\r\n" + read.command, ""});
        return;
      }
      if (read.outcome == events::LogReadOutcome::kNoOutputFile) {
        Message({"Missing Output File: " + steps.temp_file.string(), ""});
        return;
      }
      // Saved before the parse check, so the command is on disk even when parsing fails.
      WritePshCommand(read.command);
      if (read.parse_error) throw std::runtime_error(*read.parse_error);
      // No records is only a notice: the log is still marked read and the loop goes on.
      if (read.records == 0) {
        Message({"No Records Found for :\r\n" + rule.Log + "\r\n\r\nThe Psh Cmdlet Could Be Found at:\r\n" +
                     PshCommandFile().string(),
                 ""});
      }
      read_logs.insert(rule.Log);
    }
    // This pause runs only when every log was read; early returns and exceptions skip it.
    env_.pause(1000);
  } catch (const std::exception& failure) {
    Message({"An Error Occured in Module: modCorvane_GetEventLogPsh\r\n\r\n" + command + "\r\n\r\n" +
                 failure.what(),
             "Corvane", MessageIcon::kStop});
  }
}

void ModCorvane::MatchTestEvents(const std::vector<FilterRule>& rules, const FilterTestOptions& options,
                                 TestResults& results) {
  // Results are reset before the file check, so a missing file leaves every count at zero.
  results.Clear(rules.size());
  const fs::path event_file = TestEventFile();
  if (!fs::exists(fs::symlink_status(event_file))) return;
  const std::vector<std::string> lines = platform::ReadTextLines(event_file, FilePlace::kOwnFolder);

  // An unreadable pattern is told once per rule and test, not once for
  // every entry held against it.
  std::vector<bool> pattern_error_told(rules.size(), false);
  std::unordered_set<std::string> keys;
  for (size_t line = 1; line < lines.size(); ++line) {
    const auto event = events::SplitEventLine(lines[line]);
    if (!event) continue;
    for (size_t i = 0; i < rules.size(); ++i) {
      const FilterRule& rule = rules[i];
      // Rules are tried in list order and the first that catches an event ends the loop, so an
      // event counts for one rule at most.
      if (!rule.Enabled || rule.Log != event->LogName) continue;
      // The flag is per rule index: 500 entries held against rule 3 with a bad pattern give one
      // message.
      const auto on_pattern_error = [&](const WildcardPatternError& error, CaseMode mode) {
        if (pattern_error_told[i]) return;
        pattern_error_told[i] = true;
        const std::string where =
            mode == CaseMode::kBinary ? "modCompareBin_StringCompareBin" : "modCompareText_StringCompareText";
        Message({"An Error Occured in Module: " + where + "\r\n\r\n" + error.what(), "Corvane",
                 MessageIcon::kStop});
      };
      if (!RuleCatches(rule, *event, options.case_sensitive, on_pattern_error)) continue;
      // Within one test any two equal keys are duplicates, whatever their
      // day; the list grows with the test.
      if (options.drop_duplicate && !keys.insert(DuplicateKey(*event, options.drop_dup_mess)).second) break;
      const int32_t hits = ++results.TestHitCount[i];
      // Counts keep growing past kTestStoreLimit: with 300 hits TestHitCount is 300 and the store
      // holds the first 250.
      if (hits <= kTestStoreLimit) results.TestHitStore[i].push_back(*event);
      break;
    }
  }
}

}  // namespace corvane::console
