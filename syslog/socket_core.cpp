/*
 * Implements the base engine layer: the constructor wires the notification window back to
 * HandleWindowMessage, with the core as the keeper that holds the owner during delivery. Config
 * clears the error text, parses its argument and dispatches it through a table that maps setting
 * names to plain fields or to Apply handlers. Failures store their text through Fail for the
 * control to report. LocalHost is kept as one address per family, where all zeros means any. The
 * QOS handle is opened on first use and closed in the destructor.
 */
#include "syslog/socket_core.h"

#include <cstring>

#include "syslog/error_codes.h"
#include "syslog/os/code_page.h"

namespace ostrel {
namespace {

// What starting the socket library gave: POSIX sockets need no start-up, so
// the result is success and the version granted is the 2.2 that is asked for.
constexpr int kWinsockStatus = 0;
constexpr int kWinsockMajor = 2;
constexpr int kWinsockMinor = 2;

std::string Number(int64_t value) { return std::to_string(value); }

// True only when every byte is zero, which is how an unset LocalHost (any address) is stored.
bool IsZero(const os::SocketAddress& address) {
  for (uint8_t byte : address.bytes) {
    if (byte != 0) return false;
  }
  return true;
}

struct TrafficTypeName {
  const char* name;
  int32_t value;
};
// Names QOSTrafficType accepts instead of a number; NameIs is tried on each before the value is
// parsed as a number.
constexpr TrafficTypeName kTrafficTypes[] = {{"BestEffort", 0}, {"Background", 1}, {"ExcellentEffort", 2},
                                             {"AudioVideo", 3}, {"Voice", 4},      {"Control", 5}};

}  // namespace

// charset_mode_ starts at 1 only when the system ANSI code page equals 932, otherwise 0.
SocketCore::SocketCore(os::SocketApi& api)
    : api_(api),
      window_(std::make_unique<NotificationWindow>(
          [this](const WindowMessage& message) { HandleWindowMessage(message); },
          static_cast<NotificationWindow::Keeper&>(*this))),
      charset_mode_(os::kAnsiCodePage == 932 ? 1 : 0) {}

SocketCore::~SocketCore() {
  // Resetting the window here, while every member still exists, means its callback, which captures
  // this, cannot outlive the fields it uses.
  window_.reset();
  if (has_qos_handle_) api_.QosCloseHandle(qos_handle_);
}

int64_t SocketCore::HandleWindowMessage(const WindowMessage&) {
  // Default processing. The Qt window receives no other messages, so
  // IgnoreExternalEvents has nothing to answer differently.
  return 0;
}

bool SocketCore::PumpMessages(int wait_ms) {
  // dispatching_ is true only for the length of one wait step.
  dispatching_ = true;
  NotificationWindow::WaitStep(wait_ms);
  dispatching_ = false;
  // Reports false once window_ has been destroyed, so a caller's loop knows to stop.
  return window_ != nullptr;
}

int SocketCore::Config(std::string_view argument, std::string* result) {
  ClearErrorText();
  result->clear();
  const ConfigRequest request = ParseConfigRequest(argument);
  return ApplyConfig(request, result);
}

int SocketCore::ApplyConfig(const ConfigRequest& request, std::string* result) {
  static constexpr ConfigSetting<SocketCore> kSettings[] = {
      {"SelectWaitMillis", &SocketCore::select_wait_millis_},
      {"AbsoluteTimeout", &SocketCore::absolute_timeout_},
      {"TimeoutInMilliseconds", &SocketCore::ApplyTimeoutInMilliseconds},
      {"WinsockStatus", &SocketCore::ApplyWinsockStatus},
      {"IgnoreExternalEvents", &SocketCore::ignore_external_events_},
      {"WinsockVersion", &SocketCore::ApplyWinsockVersion},
      {"QOSTrafficType", &SocketCore::ApplyQosTrafficType},
      {"UseIPv6", &SocketCore::use_ipv6_},
      {"KerberosSPN", &SocketCore::kerberos_spn_},
      {"UseSystemSSPI", &SocketCore::use_system_sspi_},
      {"RecordToFile", &SocketCore::record_to_file_},
      {"CodePage", &SocketCore::ApplyCodePage},
      {"CharsetMode", &SocketCore::ApplyCharsetMode},
  };
  // An empty result means no entry in the table matched the name, which becomes the unknown-config
  // error.
  if (const auto code = ApplyConfigSetting(*this, kSettings, request, result)) return *code;
  return Fail(code::kUnknownConfig, text::kUnknownConfig);
}

int SocketCore::ApplyTimeoutInMilliseconds(const ConfigRequest& request, std::string* result) {
  // The control's timeout is always 0, so the unit changes nothing visible.
  if (request.query)
    *result = timeout_in_milliseconds_ ? "1" : "0";
  else
    timeout_in_milliseconds_ = ConfigBool(request.value);
  return 0;
}

int SocketCore::ApplyWinsockStatus(const ConfigRequest& request, std::string* result) {
  if (request.query) *result = Number(kWinsockStatus);
  return 0;
}

int SocketCore::ApplyWinsockVersion(const ConfigRequest& request, std::string* result) {
  if (request.query) *result = Number(kWinsockMajor) + "." + Number(kWinsockMinor);
  return 0;
}

int SocketCore::ApplyQosTrafficType(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    *result = Number(qos_traffic_type_);
    return 0;
  }
  for (const auto& type : kTrafficTypes) {
    if (NameIs(request.value, type.name)) {
      qos_traffic_type_ = type.value;
      return 0;
    }
  }
  // Any value that matches no name is taken as a number.
  qos_traffic_type_ = ConfigNumber(request.value);
  return 0;
}

int SocketCore::ApplyCodePage(const ConfigRequest& request, std::string* result) {
  if (request.query) {
    *result = Number(code_page_);
    return 0;
  }
  const int32_t code_page = ConfigNumber(request.value);
  // A code page without a converter would make every later string,
  // including the Config call that could undo it, unconvertible.
  if (!os::IsSupportedCodePage(code_page)) return Fail(code::kInvalidArgument, "Unsupported code page.");
  // The code page is stored and passed on to the sink only after it has been accepted.
  code_page_ = code_page;
  if (sink_) sink_->SetCodePage(code_page_);
  return 0;
}

int SocketCore::ApplyCharsetMode(const ConfigRequest& request, std::string* result) {
  if (request.query)
    *result = Number(charset_mode_);
  else
    charset_mode_ = static_cast<uint8_t>(ConfigNumber(request.value));
  return 0;
}

bool SocketCore::OpenQosHandle(uint32_t* last_error) {
  // The flag stays false after a failed create, so the next call tries again.
  if (!has_qos_handle_) has_qos_handle_ = api_.QosCreateHandle(&qos_handle_, last_error);
  return has_qos_handle_;
}

std::string SocketCore::GetLocalHost() {
  if (use_ipv6_) {
    // In IPv6 mode an unset address falls through to the machine's host name rather than to the
    // IPv4 address.
    if (!IsZero(local_v6_)) return api_.AddressText(local_v6_);
  } else if (!IsZero(local_v4_)) {
    return api_.AddressText(local_v4_);
  }
  return api_.HostName();
}

int SocketCore::SetLocalHost(const std::string& name) {
  ClearErrorText();
  local_v4_ = os::SocketAddress{};
  // Both families are reset first, so an empty name, or a failed lookup, leaves LocalHost as any.
  local_v6_ = AnyIpv6();
  if (name.empty()) return 0;
  if (use_ipv6_) return ResolveIpv6(name, /*datagram_only=*/false, &local_v6_);
  os::SocketAddress address;
  if (api_.ParseIpv4(name, &address)) {
    local_v4_ = address;
    return 0;
  }
  const int result = api_.LookUpIpv4(name, &address);
  // A resolver that is not started counts as success and leaves the IPv4 address as any.
  if (result == code::kNotInitialised) return 0;
  if (result != 0) return result;
  local_v4_ = address;
  return 0;
}

int SocketCore::ResolveIpv6(const std::string& name, bool datagram_only, os::SocketAddress* address) {
  std::string host = name;
  bool has_scope = false;
  uint32_t scope = 0;
  // The digits after '%' give the scope and are cut from the host: "fe80::1%12" looks up "fe80::1"
  // with scope 12. Reading stops at the first non-digit, and a bare '%' gives scope 0.
  if (const size_t percent = host.find('%'); percent != std::string::npos) {
    has_scope = true;
    for (size_t i = percent + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
      scope = scope * 10 + static_cast<uint32_t>(host[i] - '0');
    }
    host.resize(percent);
  }
  os::SocketAddress found;
  const int result = api_.LookUpIpv6(host, datagram_only, &found);
  if (result != 0) return result;
  // The port is always cleared, while the scope is overwritten only when the name carried one.
  found.port = 0;
  if (has_scope) found.scope_id = scope;
  *address = found;
  return 0;
}

}  // namespace ostrel
