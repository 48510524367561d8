// Received datagrams as the syslog parser meets them: any bytes of any
// length. libFuzzer's buffer is exactly the datagram's size, so a read past
// its end is caught; the checks below hold the parser to texts that come
// from the datagram and to a conforming header that really has the form.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "syslog/packet_parser.h"

namespace {

bool Inside(std::string_view text, std::string_view datagram) {
  return text.empty() ||
         (text.data() >= datagram.data() && text.data() + text.size() <= datagram.data() + datagram.size());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "Mmm dd hh:mm:ss", the day space-padded or two digits, the hour one or two digits.
bool HasTheForm(std::string_view timestamp) {
  if (timestamp.size() != 14 && timestamp.size() != 15) return false;
  if (timestamp[3] != ' ' || timestamp[6] != ' ') return false;
  if (!(timestamp[4] == ' ' || IsDigit(timestamp[4])) || !IsDigit(timestamp[5])) return false;
  const std::string_view time = timestamp.substr(7);
  const size_t hour = time.size() - 6;
  for (size_t i = 0; i < time.size(); ++i) {
    const bool colon = i == hour || i == hour + 3;
    if (colon ? time[i] != ':' : !IsDigit(time[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  ostrel::ParsedPacket packet;
  if (ostrel::ParsePacket(datagram, packet) != 0) __builtin_trap();

  if (!Inside(packet.hostname, datagram) || !Inside(packet.message, datagram)) __builtin_trap();
  // The timestamp is built from the datagram's bytes and the spaces between.
  if (packet.timestamp.size() > size + 7) __builtin_trap();
  bool present[256] = {};
  for (unsigned char c : datagram) present[c] = true;
  for (unsigned char c : packet.timestamp) {
    if (c != ' ' && !present[c]) __builtin_trap();
  }
  // Every text ends before a zero byte, as the event delivers it.
  for (std::string_view text : {std::string_view(packet.timestamp), packet.hostname, packet.message}) {
    if (text.find('\0') != std::string_view::npos) __builtin_trap();
  }

  if (packet.facility_code < 0 || packet.facility_code > 31 || packet.severity_code < 0 ||
      packet.severity_code > 7) {
    __builtin_trap();
  }
  if (packet.facility != ostrel::FacilityName(packet.facility_code) ||
      packet.severity != ostrel::SeverityName(packet.severity_code)) {
    __builtin_trap();
  }
  if (packet.conforms && !HasTheForm(packet.timestamp)) __builtin_trap();
  return 0;
}
