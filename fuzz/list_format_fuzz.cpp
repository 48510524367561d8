// Feeds arbitrary bytes to the readers of what PowerShell and the
// administrator leave in files: the list-format parser (with its decoding by
// byte-order mark), the event file's line reader and the ini line rules.
// Beyond the sanitizers' checks, a parsed record must come back from its
// event-file line as the very record, on one line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/events/event_file.h"
#include "common/events/ini_rules.h"
#include "common/events/list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = corvane::events::ParseEventList(bytes);
  for (const auto& record : parsed.records) {
    const std::string line = corvane::events::FormatEventLine(record);
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (corvane::events::SplitEventLine(line) != record) __builtin_trap();
  }
  if (const auto read = corvane::events::SplitEventLine(bytes)) {
    const std::string again = corvane::events::FormatEventLine(*read);
    if (corvane::events::SplitEventLine(again) != read) __builtin_trap();
  }
  const std::string policy = corvane::events::ApplyIniText(bytes, "Set-ExecutionPolicy Unrestricted -force");
  if (policy.find('\n') != std::string::npos) __builtin_trap();
  return 0;
}
