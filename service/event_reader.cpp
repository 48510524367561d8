#include "service/event_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "common/events/event_command.h"
#include "common/events/event_file.h"
#include "common/events/ini_rules.h"
#include "common/events/list_format.h"
#include "common/events/psh_runner.h"
#include "platform/clock/date_time.h"
#include "platform/system/text_file.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModule = "modCorvaneSrv";
constexpr events::PshRunnerTimes kServiceRunnerTimes{std::chrono::seconds(20), 3000};

// PowerShell's message without the line breaks that end it.
std::string TrimLineEnds(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace

fs::path EventFilePath(const ServiceState& state) { return state.AppFolder / "Debug" / "s-logevent.txt"; }

fs::path PshTempFilePath(const ServiceState& state) { return state.AppFolder / "temp" / "s-logwinevent.tmp"; }

void Read_ini(ServiceContext& ctx) {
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
    const bool ended = result.outcome == events::PshOutcome::kEnded;
    if (run != nullptr) *run = std::move(result);
    return ended;
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "PshRunCmd", e.what(), EntryType::kError);
    if (run != nullptr) *run = {events::PshOutcome::kNotStarted, e.what(), 0, {}};
    return false;
  }
}

LogReading GetEventLogPsh(ServiceContext& ctx, std::string_view log, int32_t max_events) {
  using platform::FilePlace;
  try {
    const fs::path event_file = EventFilePath(ctx.state);
    const fs::path temp_file = PshTempFilePath(ctx.state);
    // The event file must take the records before PowerShell is run for
    // them; it is written once they are parsed, so PowerShell never holds it
    // open.
    platform::AppendTextLines(event_file, {}, FilePlace::kOwnFolder);

    const std::string command =
        events::BuildEventCommand(ctx.state.PolicyCommand, log, max_events, temp_file);
    // An output left by an earlier command must never pass for this one's,
    // as it would when PowerShell fails before opening its output.
    std::error_code error;
    fs::remove(temp_file, error);
    if (error) {
      throw std::runtime_error("Cannot remove the temporary file '" + temp_file.string() +
                               "': " + error.message());
    }

    ctx.PauseWithEvents(50);
    events::PshRunResult run;
    if (!PshRunCmd(ctx, command, &run)) {
      // The command as the entry has always carried it, then why it failed.
      std::string text = "\r\n" + command;
      if (!run.error.empty()) text += "\r\n" + run.error;
      ctx.WriteAppEvent(kModule, "GetEventLogPsh", text, EntryType::kError);
      return LogReading::kFailed;
    }
    const bool has_output = fs::exists(fs::symlink_status(temp_file));
    size_t records = 0;
    std::optional<std::string> other_name;  // the log's own name, when it differs from the one asked for
    if (has_output) {
      const auto parsed = events::ParseEventList(platform::ReadWholeFile(temp_file, FilePlace::kOwnFolder));
      std::vector<std::string> lines;
      for (const auto& record : parsed.records) lines.push_back(events::FormatEventLine(record));
      if (!parsed.records.empty() && std::none_of(parsed.records.begin(), parsed.records.end(),
                                                  [&](const EventRecord& r) { return r.LogName == log; })) {
        other_name = parsed.records.front().LogName;
      }
      platform::AppendTextLines(event_file, lines, FilePlace::kOwnFolder);
      if (parsed.error) throw std::runtime_error(*parsed.error);
      records = parsed.records.size();
    }
    ctx.PauseWithEvents(2000);
    if (other_name && ctx.state.reported_today.insert("other log name\t" + std::string(log)).second) {
      // PowerShell finds a log whatever the case of its name, but its
      // entries carry the log's own name, and the log slots and the rules
      // compare names with case: nothing of this log would ever be sent.
      ctx.WriteAppEvent(kModule, "GetEventLogPsh",
                        "The log '" + std::string(log) + "' is read, but its entries carry the log name '" +
                            *other_name + "', and log names compare with case: monitor it as '" +
                            *other_name + "' (Event_Log) for its entries to be forwarded",
                        EntryType::kError);
    }
    if (records > 0) return LogReading::kEntries;
    if ((run.exit_status == 0 && has_output) ||
        run.standard_error.find(events::kNoEventsFoundMessage) != std::string::npos) {
      return LogReading::kEmpty;
    }
    // PowerShell ran and could not read the log (an unknown name, an
    // unreadable log, an output it could not write): its own message says
    // why. Once a day, not at every poll.
    if (ctx.state.reported_today.insert("unreadable log\t" + std::string(log)).second) {
      std::string message = TrimLineEnds(run.standard_error);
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
    if (fs::exists(fs::symlink_status(event_file))) {
      const auto lines = platform::ReadTextLines(event_file, platform::FilePlace::kOwnFolder);
      for (size_t i = 1; i < lines.size(); ++i) {
        const auto fields = events::SplitEventIndexFields(lines[i]);
        if (!fields) continue;
        for (size_t k = 0; k < slots.size(); ++k) {
          LogSlot& slot = slots[k];
          if (slot.indexed || slot.Log != fields->log_name) continue;
          slot.LastRecordId = events::RecordIdValue(fields->record_id);
          const auto when = platform::ParseDateTime(fields->time_created);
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
