#pragma once
// The service's event reader: the ini file that supplies the policy line,
// the PowerShell runner, the reading of one log into the event file and the
// first-cycle index that sets the log slots from it. Each procedure catches
// its own failures and writes them as error entries of "modCorvaneSrv".

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/events/psh_runner.h"
#include "service/service_context.h"

namespace corvane::service {

// <AppFolder>/Debug/s-logevent.txt
std::filesystem::path EventFilePath(const ServiceState& state);
// <AppFolder>/temp/s-logwinevent.tmp, in the folder only root can enter.
std::filesystem::path PshTempFilePath(const ServiceState& state);

// Sets PolicyCommand from <AppFolder>/Corvane.ini, the default without one.
void Read_ini(ServiceContext& ctx);

// Runs PowerShell with the command; true when it ran and ended within 20
// seconds. A late one is killed and reaped before this returns false.
// `run` (when given) receives why it did not start or did not end, or how
// it ended and what it wrote to standard error.
[[nodiscard]] bool PshRunCmd(ServiceContext& ctx, std::string_view command,
                             events::PshRunResult* run = nullptr);

enum class LogReading {
  kEntries,  // entries were appended to the event file
  kEmpty,    // the log was read and holds no entry
  kFailed,   // the log could not be read
};

// Reads the newest `max_events` entries of `log` and appends them to the
// event file, one line each. A log PowerShell cannot read is written as an
// error entry with PowerShell's own message, once a day for each log.
LogReading GetEventLogPsh(ServiceContext& ctx, std::string_view log, int32_t max_events);

// Sets LastRecordId and LastEventTime of every slot that has no starting
// point yet from its log's lines in the event file (the last line of a log
// wins), which gives it one.
void GetEventIndex(ServiceContext& ctx);

}  // namespace corvane::service
