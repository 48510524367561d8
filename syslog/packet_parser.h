#pragma once
// Splits one received datagram into the parts of a BSD syslog packet
// (RFC 3164): PRI, header and message, with the facility and severity names
// and whether the header has the RFC form. Nothing is rejected: a datagram
// that is not syslog at all comes back with the default codes and the whole
// datagram as its message. A pure function of the bytes; no state, no loop.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel {

// What PacketIn reports about a datagram, each text as the event delivers it
// (up to its first zero byte). `hostname` and `message` point into the
// datagram, so they live as long as its bytes; `timestamp` is rebuilt from
// the header's words.
struct ParsedPacket {
  int16_t facility_code = 1;
  std::string_view facility;
  int16_t severity_code = 5;
  std::string_view severity;
  std::string timestamp;
  std::string_view hostname;
  std::string_view message;
  bool conforms = false;
};

// The name of facility code 0 to 31 ("<unknown facility>" from 24 on).
std::string_view FacilityName(int code);
// The name of severity code 0 to 7.
std::string_view SeverityName(int code);

// Parses `datagram` into `packet`. Returns 0, or code 200 when the rebuilt
// timestamp could not be stored (then `packet` must not be used).
[[nodiscard]] int ParsePacket(std::string_view datagram, ParsedPacket& packet);

}  // namespace ostrel
