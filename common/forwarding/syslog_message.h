#pragma once
// The syslog message of an event, as the service forwards it and the console
// sends it by hand: facility 23 (local use 7), a severity from the event's
// severity number, and a text made of the source and the message, both cut.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr int16_t kSyslogFacility = 23;  // local use 7
inline constexpr size_t kSyslogSourceLimit = 32;
inline constexpr size_t kSyslogMessageLimit = 950;

// The syslog severity of an event's Level, by its first character: 1 (error)
// 3, 2 (warning) 4, 3 (information) 6, anything else 0.
int16_t SyslogSeverity(std::string_view level);
// The first 32 characters of the source, ": ", the first 950 characters of
// the message; characters, not bytes.
std::string SyslogMessage(std::string_view source, std::string_view message);

}  // namespace corvane
