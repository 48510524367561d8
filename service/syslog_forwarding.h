#pragma once
// Syslog forwarding: the service form's `sysLog` control, which the service
// creates from libostrel.so by programmatic identifier, as any host creates
// it, and drives through its dispatch interface; SendSyslog, which sets the
// control up afresh for every message (whose facility, severity and text are
// common/forwarding/syslog_message.h); and sysLog_Error, which records the
// control's Error events.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/forwarding/syslog_message.h"
#include "service/service_context.h"

namespace corvane::service {

// A failed call on the control, with the description the control gave.
class SysLogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The form's `sysLog`: the component's control, created at its first use and
// kept for the life of the process. Each call throws SysLogError when the
// control cannot be created or the member fails.
class SysLogControl {
 public:
  // `library` is the component beside the program; its registry is beside it.
  explicit SysLogControl(std::filesystem::path library);
  ~SysLogControl();
  SysLogControl(const SysLogControl&) = delete;
  SysLogControl& operator=(const SysLogControl&) = delete;

  bool Active();
  void SetActive(bool active);
  void SetLocalPort(int32_t port);
  void SetRemoteHost(std::string_view host);
  void SetRemotePort(int32_t port);
  void Config(std::string_view setting);
  void SendPacket(int16_t facility, int16_t severity, std::string_view message);

  // The control's Error event: the Winsock code and the control's text.
  std::function<void(int code, const std::string& description)> on_error;

 private:
  class Control;
  Control& Created();

  std::filesystem::path library_;
  std::unique_ptr<Control> control_;
};

// Sends one event as a syslog message to SyslogIpAddr:SyslogPort from
// SourcePort, through `sysLog`, then pauses 100 ms so that the control's
// events (a refusal, say) arrive before it is closed. Catches its own
// failures as "modCorvaneSrv_SendSyslog" error entries. True when the
// message went out (a refusal the receiver sends back comes later, as an
// Error event); false when a step before it failed.
bool SendSyslog(ServiceContext& ctx, SysLogControl& sysLog, const std::string& level,
                const std::string& source, const std::string& message);

// The control's Error event: an error entry with the code and description.
// Syslog errors never stop syslog sending.
void sysLog_Error(ServiceContext& ctx, int code, std::string_view description);

}  // namespace corvane::service
