#include "service/event_reader.h"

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

constexpr std::string_view kModule = "modCorvaneSrv";
constexpr events::PshRunnerTimes kServiceRunnerTimes{std::chrono::seconds(20), 3000};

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

bool PshRunCmd(ServiceContext& ctx, std::string_view command, std::string* failure) {
  try {
    const auto run = events::RunPowerShell(
        ctx.clock, [&ctx](int16_t ms) { ctx.PauseWithEvents(ms); }, ctx.state.AppFolder, command,
        kServiceRunnerTimes);
    if (failure != nullptr) *failure = run.error;
    return run.outcome == events::PshOutcome::kEnded;
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "PshRunCmd", e.what(), EntryType::kError);
    if (failure != nullptr) *failure = e.what();
    return false;
  }
}

void GetEventLogPsh(ServiceContext& ctx, std::string_view log, int32_t max_events) {
  try {
    const events::LogRead read = events::ReadLogInto(
        log, max_events,
        {.policy_command = ctx.state.PolicyCommand,
         .temp_file = PshTempFilePath(ctx.state),
         .event_file = EventFilePath(ctx.state),
         .pause = [&ctx](int16_t ms) { ctx.PauseWithEvents(ms); },
         .run = [&ctx](std::string_view command,
                       std::string* failure) { return PshRunCmd(ctx, command, failure); }});
    switch (read.outcome) {
      case events::LogReadOutcome::kNotRun: {
        // The command as the entry has always carried it, then why it failed.
        std::string text = "\r\n" + read.command;
        if (!read.failure.empty()) text += "\r\n" + read.failure;
        ctx.WriteAppEvent(kModule, "GetEventLogPsh", text, EntryType::kError);
        return;
      }
      case events::LogReadOutcome::kNoOutputFile:
        break;
      case events::LogReadOutcome::kRead:
        if (read.parse_error) throw std::runtime_error(*read.parse_error);
        break;
    }
    ctx.PauseWithEvents(2000);
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "GetEventLogPsh", e.what(), EntryType::kError);
  }
}

void GetEventIndex(ServiceContext& ctx) {
  try {
    const fs::path event_file = EventFilePath(ctx.state);
    if (!fs::exists(fs::symlink_status(event_file))) return;
    const auto lines = platform::ReadTextLines(event_file, platform::FilePlace::kOwnFolder);
    for (size_t i = 1; i < lines.size(); ++i) {
      const auto fields = events::SplitEventIndexFields(lines[i]);
      if (!fields) continue;
      for (auto& slot : ctx.state.log_slots) {
        if (slot.Log != fields->log_name) continue;
        slot.LastRecordId = events::RecordIdValue(fields->record_id);
        const auto when = platform::ParseDateTime(fields->time_created);
        if (!when) {
          throw std::runtime_error("Type mismatch: '" + std::string(fields->time_created) +
                                   "' is not a date and time");
        }
        slot.LastEventTime = *when;
      }
    }
  } catch (const std::exception& e) {
    ctx.WriteAppEvent(kModule, "GetEventIndex", e.what(), EntryType::kError);
  }
}

}  // namespace corvane::service
