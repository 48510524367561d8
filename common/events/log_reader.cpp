#include "common/events/log_reader.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/events/event_command.h"
#include "common/events/event_file.h"
#include "common/events/list_format.h"
#include "platform/system/text_file.h"

namespace corvane::events {

namespace fs = std::filesystem;
using platform::FilePlace;

LogRead ReadLogInto(std::string_view log, int32_t max_events, const LogReadSteps& steps) {
  // The event file must take the records before PowerShell is run for them;
  // it is written once they are parsed, so PowerShell never holds it open.
  platform::AppendTextLines(steps.event_file, {}, FilePlace::kOwnFolder);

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
  if (!steps.run(read.command, &read.failure)) return read;
  if (!fs::exists(fs::symlink_status(steps.temp_file))) {
    read.outcome = LogReadOutcome::kNoOutputFile;
    return read;
  }
  read.outcome = LogReadOutcome::kRead;
  const EventListParse parsed =
      ParseEventList(platform::ReadWholeFile(steps.temp_file, FilePlace::kOwnFolder));
  std::vector<std::string> lines;
  for (const EventRecord& record : parsed.records) lines.push_back(FormatEventLine(record));
  if (!parsed.records.empty() && std::none_of(parsed.records.begin(), parsed.records.end(),
                                              [&](const EventRecord& r) { return r.LogName == log; })) {
    read.other_log_name = parsed.records.front().LogName;
  }
  platform::AppendTextLines(steps.event_file, lines, FilePlace::kOwnFolder);
  read.records = parsed.records.size();
  read.parse_error = parsed.error;
  return read;
}

}  // namespace corvane::events
