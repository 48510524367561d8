// Feeds arbitrary bytes to the reader of the log list PowerShell writes for
// `get-winevent -listlog *`. Beyond the sanitizers' checks, a name or count
// must never hold a line break, or it would break the one-name-per-row list
// and the table it is stored in, and a name never begins or ends with a
// blank.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/events/log_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& log : corvane::events::ParseLogList(bytes)) {
    if (log.name.find('\n') != std::string::npos) __builtin_trap();
    if (log.record_count.find('\n') != std::string::npos) __builtin_trap();
    if (!log.name.empty() && (log.name.front() == ' ' || log.name.back() == ' ')) __builtin_trap();
  }
  return 0;
}
