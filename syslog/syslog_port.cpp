#include "syslog/syslog_port.h"

#include <new>

#include "syslog/error_codes.h"
#include "syslog/os/calendar.h"
#include "syslog/packet_composer.h"

namespace ostrel {

namespace {

// RFC 3164 keeps the domain out of HOSTNAME. Windows reports the short name
// already; a Linux system may have been given its whole domain name. An
// address stays whole.
std::string ShortHostName(os::SocketApi& api, std::string name) {
  os::SocketAddress address;
  if (!api.ParseIpv4(name, &address)) name = name.substr(0, name.find('.'));
  return name;
}

}  // namespace

SysLogPort::SysLogPort(os::SocketApi& api, corvane::platform::Clock& clock)
    : UDPPort(api), clock_(&clock), host_name_(ShortHostName(api, api.HostName())) {}

SysLogPort::~SysLogPort() = default;

int SysLogPort::ApplyConfig(const ConfigRequest& request, std::string* result) {
  auto boolean = [&](bool& setting) {
    if (request.query)
      *result = ConfigBoolText(setting);
    else
      setting = ConfigBool(request.value);
    return 0;
  };
  if (NameIs(request.name, "UseLocalTime")) return boolean(use_local_time_);
  if (NameIs(request.name, "UseHostname")) return boolean(use_hostname_);
  return UDPPort::ApplyConfig(request, result);
}

std::string_view SysLogPort::HostText(std::string& scratch) {
  if (use_hostname_) return host_name_;
  if (use_ipv6()) return scratch = api().AddressText(local_address());
  scratch = SocketCore::GetLocalHost();
  os::SocketAddress address;
  if (api().LookUpIpv4(scratch, &address) == 0) scratch = api().AddressText(address);
  return scratch;
}

int SysLogPort::SendPacket(int16_t facility, int16_t severity, std::string_view message) {
  ClearErrorText();
  const HeaderTime time = os::CalendarTime(clock_->Now(), use_local_time_);
  if (time.month < 1 || time.month > 12) return Fail(code::kNoValidTime, text::kNoValidTime);
  // The packet's storage is kept from one message to the next (taken out
  // while in use, so a nested call makes its own).
  std::string packet = std::move(packet_);
  try {
    std::string host;
    (void)ComposePacket(facility, severity, time, HostText(host), message, packet);  // the month is valid
  } catch (const std::bad_alloc&) {
    return Fail(code::kOutOfMemory, text::kOutOfMemory);
  }
  const int result = Send(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
  KeepForReuse(std::move(packet), packet_);
  return result;
}

int SysLogPort::OnDataIn(const uint8_t* data, size_t length, const std::string& address, int32_t port) {
  ReceivedPacket packet;
  packet.packet = std::string_view(reinterpret_cast<const char*>(data), length);
  // Lack of memory drops the datagram without an event and ends the loop.
  if (int result = ParsePacket(packet.packet, packet)) return result;
  packet.source_address = address;
  packet.source_port = port;
  OnPacketIn(packet);
  return 0;
}

void SysLogPort::OnError(int error_code, std::string_view description) {
  UDPPort::OnError(error_code, description);
}

void SysLogPort::OnPacketIn(const ReceivedPacket& packet) {
  if (event_sink()) event_sink()->FirePacketIn(packet);
}

}  // namespace ostrel
