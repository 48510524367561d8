#pragma once
// The syslog component's control as the console's window hosts it: created
// through its programmatic identifier from the library beside the program,
// which registers itself there first when it is not registered yet, as an
// installer would.

#include <filesystem>
#include <string>
#include <string_view>

#include "syslog/isyslog.h"

namespace corvane::platform {
class Clock;
}

namespace corvane::console {

// Null when the control cannot be created; `error` then says why. The
// control's packet headers read `clock`, which must outlive it.
ostrel::ComPtr<ostrel::ISysLog> HostSysLogControl(const std::filesystem::path& app_folder,
                                                  platform::Clock& clock, std::string& error);

// Throws std::runtime_error with the description the control left for a
// call that returned the failed `status`.
void CheckSysLogCall(const std::filesystem::path& app_folder, ostrel::Status status, std::string_view member);

}  // namespace corvane::console
