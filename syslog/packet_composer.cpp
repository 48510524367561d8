#include "syslog/packet_composer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ostrel {
namespace {

constexpr size_t kHeaderSize = 16;

}  // namespace

uint8_t PriorityValue(int16_t facility, int16_t severity) {
  const unsigned shifted = static_cast<unsigned>(static_cast<uint16_t>(facility)) << 3;
  return static_cast<uint8_t>((shifted | (static_cast<unsigned>(severity) & 7u)) & 0xFFu);
}

namespace {

bool ValidMonth(const HeaderTime& time) { return time.month >= 1 && time.month <= 12; }

// The 16 header bytes at `at`, for a valid month.
void WriteHeader(char* at, const HeaderTime& time) {
  // Fields are held to two digits so a bad clock cannot widen the header.
  auto two = [&at](int value, char pad) {
    value = value < 0 ? 0 : value % 100;
    *at++ = value < 10 ? pad : static_cast<char>('0' + value / 10);
    *at++ = static_cast<char>('0' + value % 10);
  };
  std::memcpy(at, kMonthWords[time.month - 1].data(), 4);
  at += 4;
  two(time.day, ' ');
  *at++ = ' ';
  two(time.hour, '0');
  *at++ = ':';
  two(time.minute, '0');
  *at++ = ':';
  two(time.second, '0');
  *at++ = ' ';
}

}  // namespace

std::string ComposeHeader(const HeaderTime& time) {
  if (!ValidMonth(time)) return {};
  std::string header(kHeaderSize, ' ');
  WriteHeader(header.data(), time);
  return header;
}

std::string ComposePacket(int16_t facility, int16_t severity, const HeaderTime& time, std::string_view host,
                          std::string_view message) {
  std::string packet;
  (void)ComposePacket(facility, severity, time, host, message, packet);  // empty for a bad month
  return packet;
}

bool ComposePacket(int16_t facility, int16_t severity, const HeaderTime& time, std::string_view host,
                   std::string_view message, std::string& packet) {
  packet.clear();
  if (!ValidMonth(time)) return false;
  char priority[3];
  const auto [end, status] =
      std::to_chars(priority, priority + sizeof priority, PriorityValue(facility, severity));
  (void)status;  // three digits always suffice for 0 to 255
  const size_t priority_size = static_cast<size_t>(end - priority);
  // Sized once and filled in place: this runs for every message sent.
  packet.resize(2 + priority_size + kHeaderSize + host.size() + 1 + message.size());
  char* at = packet.data();
  *at++ = '<';
  at = std::copy(priority, end, at);
  *at++ = '>';
  WriteHeader(at, time);
  at += kHeaderSize;
  at = std::copy(host.begin(), host.end(), at);
  *at++ = ' ';  // the blank before the message
  std::copy(message.begin(), message.end(), at);
  return true;
}

}  // namespace ostrel
