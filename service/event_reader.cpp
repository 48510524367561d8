/*
 * Reads a Windows event log through PowerShell into the event file, and sets each log slot's
 * starting point from that file. GetEventLogPsh gives events::ReadLogInto the paths, the policy
 * line that Read_ini last stored in ctx.state.PolicyCommand, a pause and a runner built on
 * PshRunCmd. It then sorts the result into entries, an empty log or a failure. GetEventIndex later
 * reads the lines that GetEventLogPsh appended. ctx.state.reported_today is shared so that
 * repeated failures for a log are written only once per key.
 */
#include "service/event_reader.h"

#include <array>
#include <stdexcept>

#include "common/events/event_command.h"
#include "common/events/event_file.h"
#include "common/events/ini_rules.h"
#include "common/events/log_reader.h"
#include "common/events/psh_runner.h"
#include "platform/clock/date_time.h"
#include "platform/system/text_file.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;

// The module name every error entry of this file is written under.
constexpr std::string_view kModule = "modCorvaneSrv";
// The tests show the 3000 as the milliseconds paused when PowerShell cannot start.
constexpr events::PshRunnerTimes kServiceRunnerTimes{std::chrono::seconds(20), 3000};

// PowerShell's message without the line breaks that end it.
std::string TrimLineEnds(std::string_view text) {
  // Only trailing line breaks and spaces go; "Access denied.\r\n" becomes "Access denied." and
  // inner breaks stay.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

fs::path EventFilePath(const ServiceState& state) { return state.AppFolder / "Debug" / "s-logevent.txt"; }

fs::path PshTempFilePath(const ServiceState& state) { return state.AppFolder / "temp" / "s-logwinevent.tmp"; }

void Read_ini(ServiceContext& ctx) {
  // Setting the default first means a missing or unreadable ini leaves the default, not an earlier
  // value.
  ctx.state.PolicyCommand = std::string(events::kDefaultPolicyCommand);
  try {
    ctx.state.PolicyCommand = events::ReadPolicyCommand(ctx.state.AppFolder / "Corvane.ini");
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "Read_ini", e.what(), EntryType::kError);
  }
}

bool PshRunCmd(ServiceContext& ctx, std::string_view command, events::PshRunResult* run) {
  try {
    auto result = events::RunPowerShell(
        ctx.clock, [&ctx](int16_t ms) { ctx.PauseWithEvents(ms); }, ctx.state.AppFolder, command,
        kServiceRunnerTimes);
    // Read before the move below, which leaves result unspecified.
    const bool ended = result.outcome == events::PshOutcome::kEnded;
    if (run != nullptr) *run = std::move(result);
    return ended;
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "PshRunCmd", e.what(), EntryType::kError);
    // A thrown runner is reported as not started, with the exception's text as the error.
    if (run != nullptr) *run = {events::PshOutcome::kNotStarted, e.what(), 0, {}};
    return false;
  }
}

LogReading GetEventLogPsh(ServiceContext& ctx, std::string_view log, int32_t max_events) {
  try {
    events::PshRunResult run;
    // The run callback stores each PowerShell result in `run`, so the exit status and standard
    // error of the last run are available below.
    const events::LogRead read =
        events::ReadLogInto(log, max_events,
                            {.policy_command = ctx.state.PolicyCommand,
                             .temp_file = PshTempFilePath(ctx.state),
                             .event_file = EventFilePath(ctx.state),
                             .pause = [&ctx](int16_t ms) { ctx.PauseWithEvents(ms); },
                             .run =
                                 [&ctx, &run](std::string_view command, std::string* failure) {
                                   const bool ended = PshRunCmd(ctx, command, &run);
                                   if (failure != nullptr) *failure = run.error;
                                   return ended;
                                 }});
    switch (read.outcome) {
      case events::LogReadOutcome::kNotRun: {
        // The command as the entry has always carried it, then why it failed.
        std::string text = "\r\n" + read.command;
        if (!read.failure.empty()) text += "\r\n" + read.failure;
        ctx.WriteAppEvent(kModule, "GetEventLogPsh", text, EntryType::kError);
        return LogReading::kFailed;
      }
      case events::LogReadOutcome::kNoOutputFile:
        break;
      case events::LogReadOutcome::kRead:
        // Thrown to the catch below, which writes it as an entry and returns kFailed.
        if (read.parse_error) throw std::runtime_error(*read.parse_error);
        break;
    }
    // Reached by every outcome except kNotRun.
    ctx.PauseWithEvents(2000);
    // insert().second is false when the key is already there, so the warning goes once per log
    // while the key is kept.
    if (read.other_log_name &&
        ctx.state.reported_today.insert("other log name\t" + std::string(log)).second) {
      // PowerShell finds a log whatever the case of its name, but its
      // entries carry the log's own name, and the log slots and the rules
      // compare names with case: nothing of this log would ever be sent.
      ctx.WriteAppEvent(kModule, "GetEventLogPsh",
                        "The log '" + std::string(log) + "' is read, but its entries carry the log name '" +
                            *read.other_log_name + "', and log names compare with case: monitor it as '" +
                            *read.other_log_name + "' (Event_Log) for its entries to be forwarded",
                        EntryType::kError);
    }
    const bool has_output = read.outcome == events::LogReadOutcome::kRead;
    // Records win over everything; otherwise exit status 0 with an output file, or PowerShell's
    // no-events message even on another status, means an empty log.
    if (read.records > 0) return LogReading::kEntries;
    if ((run.exit_status == 0 && has_output) ||
        run.standard_error.find(events::kNoEventsFoundMessage) != std::string::npos) {
      return LogReading::kEmpty;
    }
    // PowerShell ran and could not read the log (an unknown name, an
    // unreadable log, an output it could not write): its own message says
    // why. Once a day, not at every poll.
    if (ctx.state.reported_today.insert("unreadable log\t" + std::string(log)).second) {
      std::string message = TrimLineEnds(run.standard_error);
      // For example, exit status 1 without an output gives "PowerShell ended with exit status 1
      // and wrote no output".
      if (message.empty()) {
        message = "PowerShell ended with exit status " + std::to_string(run.exit_status) +
                  (has_output ? " and listed no entry" : " and wrote no output");
      }
      ctx.WriteAppEvent(kModule, "GetEventLogPsh",
                        "The log '" + std::string(log) + "' cannot be read: " + message, EntryType::kError);
    }
    return LogReading::kFailed;
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "GetEventLogPsh", e.what(), EntryType::kError);
    return LogReading::kFailed;
  }
}

void GetEventIndex(ServiceContext& ctx) {
  auto& slots = ctx.state.log_slots;
  // A slot with a starting point keeps it: the file may hold its log's main
  // reading too. The others get theirs from their log's last line.
  std::array<bool, kMaxLogSlots> taken{};
  try {
    const fs::path event_file = EventFilePath(ctx.state);
    // symlink_status looks at the entry itself, not at a link's target.
    if (fs::exists(fs::symlink_status(event_file))) {
      const auto lines = platform::ReadTextLines(event_file, platform::FilePlace::kOwnFolder);
      for (size_t i = 1; i < lines.size(); ++i) {
        const auto fields = events::SplitEventIndexFields(lines[i]);
        // Lines that do not split into index fields, such as "too\tfew tabs", are ignored.
        if (!fields) continue;
        // Every slot with this log name is set, not just the first.
        for (size_t k = 0; k < slots.size(); ++k) {
          LogSlot& slot = slots[k];
          if (slot.indexed || slot.Log != fields->log_name) continue;
          // The tests show "13.5" becoming 14 and "12.5" becoming 12, halves to even, and
          // "3000000000" failing as an overflow.
          slot.LastRecordId = events::RecordIdValue(fields->record_id);
          const auto when = platform::ParseDateTime(fields->time_created);
          // A bad time ends the whole scan through the catch below.
          if (!when) {
            throw std::runtime_error("Type mismatch: '" + std::string(fields->time_created) +
                                     "' is not a date and time");
          }
          slot.LastEventTime = *when;
          taken[k] = true;
        }
      }
    }
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "GetEventIndex", e.what(), EntryType::kError);
  }
  for (size_t k = 0; k < slots.size(); ++k) {
    if (taken[k]) slots[k].indexed = true;
  }
}

}  // namespace corvane::service
