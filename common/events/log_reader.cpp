#include "common/events/log_reader.h"

#include <stdexcept>
#include <system_error>

#include "common/events/event_command.h"
#include "common/events/event_file.h"
#include "common/events/list_format.h"
#include "platform/system/text_file.h"

namespace corvane::events {

namespace fs = std::filesystem;

LogRead ReadLogInto(std::ostream& event_file, std::string_view log, int32_t max_events,
                    const LogReadSteps& steps) {
  LogRead read;
  read.command = BuildEventCommand(steps.policy_command, log, max_events, steps.temp_file);
  // PowerShell fails before opening its output for some commands (one that
  // does not parse, say); what an earlier command left must not be read as
  // this one's.
  std::error_code error;
  fs::remove(steps.temp_file, error);
  if (error) {
    throw std::runtime_error("Cannot remove the temporary file '" + steps.temp_file.string() +
                             "': " + error.message());
  }
  steps.pause(50);
  if (!steps.run(read.command)) return read;
  if (!fs::exists(steps.temp_file)) {
    read.outcome = LogReadOutcome::kNoOutputFile;
    return read;
  }
  read.outcome = LogReadOutcome::kRead;
  const EventListParse parsed = ParseEventList(platform::ReadWholeFile(steps.temp_file));
  for (const EventRecord& record : parsed.records) event_file << FormatEventLine(record) << "\r\n";
  read.records = parsed.records.size();
  read.parse_error = parsed.error;
  return read;
}

}  // namespace corvane::events
