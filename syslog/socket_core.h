#pragma once
// The base layer of the control's engine: the per-operation error text, the
// code page, the notification window and its message wait, the local host,
// and the settings that belong to no socket. Each layer above overrides the
// virtual operations; the engine's other code always calls through them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "syslog/config_request.h"
#include "syslog/notification_window.h"
#include "syslog/os/socket_api.h"
#include "syslog/packet_parser.h"

namespace ostrel {

// What the engine tells the control object, which fires the events: the
// parsed parts, and the datagram and its sender, valid while it is fired.
struct ReceivedPacket : ParsedPacket {
  std::string_view packet;
  std::string_view source_address;
  int32_t source_port = 0;
};

class SysLogEventSink {
 public:
  virtual void SetCodePage(int code_page) = 0;
  // Neither lets anything a handler throws back into the engine.
  virtual void FireError(int error_code, std::string_view description) = 0;
  virtual void FirePacketIn(const ReceivedPacket& packet) = 0;
  // Keep the object that owns the engine alive while socket events are
  // delivered; the release may destroy the engine.
  virtual void HoldOwner() = 0;
  virtual void ReleaseOwner() = 0;

 protected:
  ~SysLogEventSink() = default;
};

class SocketCore : private NotificationWindow::Keeper {
 public:
  explicit SocketCore(os::SocketApi& api);
  virtual ~SocketCore();
  SocketCore(const SocketCore&) = delete;
  SocketCore& operator=(const SocketCore&) = delete;

  // The first slot of every layer, kept empty.
  virtual void Reserved() {}
  virtual int64_t HandleWindowMessage(const WindowMessage& message);
  // Sets or queries one setting; `result` receives a query's text.
  [[nodiscard]] virtual int ApplyConfig(const ConfigRequest& request, std::string* result);
  virtual std::string GetLocalHost();
  [[nodiscard]] virtual int SetLocalHost(const std::string& name);
  // One step of the message wait; false when the caller should stop.
  [[nodiscard]] virtual bool PumpMessages(int wait_ms);
  [[nodiscard]] virtual int OnDataIn(const uint8_t*, size_t, const std::string&, int32_t) { return 0; }
  virtual void OnError(int, std::string_view) {}
  virtual void OnReadyToSend() {}
  virtual void OnPacketIn(const ReceivedPacket&) {}

  // Config from the interface: parses the argument and dispatches it.
  [[nodiscard]] int Config(std::string_view argument, std::string* result);
  // One step of the message wait; whether a loop would go on is not
  // DoEvents' question.
  [[nodiscard]] int DoEvents() {
    (void)PumpMessages(select_wait_millis_);
    return 0;
  }

  const std::string& error_text() const { return error_text_; }
  void ClearErrorText() { error_text_.clear(); }
  int code_page() const { return code_page_; }
  bool use_ipv6() const { return use_ipv6_; }
  void set_event_sink(SysLogEventSink* sink) { sink_ = sink; }

 protected:
  [[nodiscard]] int Fail(int code, std::string_view text) {
    error_text_.assign(text);
    return code;
  }
  // Resolution shared by the local and remote hosts (IPv6 lookup with an
  // optional "%scope"); returns a component or resolver code.
  [[nodiscard]] int ResolveIpv6(const std::string& name, bool datagram_only, os::SocketAddress* address);
  static os::SocketAddress AnyIpv6() {
    os::SocketAddress address;
    address.family = os::Family::kIpv6;
    return address;
  }

  // What the layers above use of this one.
  os::SocketApi& api() const { return api_; }
  SysLogEventSink* event_sink() const { return sink_; }
  NotificationWindow& window() const { return *window_; }
  // The LocalHost address of the family in use (all zeros: any).
  const os::SocketAddress& local_address() const { return use_ipv6_ ? local_v6_ : local_v4_; }
  int32_t qos_traffic_type() const { return qos_traffic_type_; }
  // The QOS library's handle, made at its first use and kept for the
  // engine's life; false, with the system's error, when it cannot be made.
  [[nodiscard]] bool OpenQosHandle(uint32_t* last_error);
  uintptr_t qos_handle() const { return qos_handle_; }

 private:
  // NotificationWindow::Keeper: the event sink is the control, which owns
  // the engine.
  void HoldForDelivery() override {
    if (sink_) sink_->HoldOwner();
  }
  void ReleaseAfterDelivery() override {
    if (sink_) sink_->ReleaseOwner();
  }

  // The settings that need more than reading or writing their value.
  int ApplyTimeoutInMilliseconds(const ConfigRequest& request, std::string* result);
  int ApplyWinsockStatus(const ConfigRequest& request, std::string* result);
  int ApplyWinsockVersion(const ConfigRequest& request, std::string* result);
  int ApplyQosTrafficType(const ConfigRequest& request, std::string* result);
  int ApplyCodePage(const ConfigRequest& request, std::string* result);
  int ApplyCharsetMode(const ConfigRequest& request, std::string* result);

  os::SocketApi& api_;
  SysLogEventSink* sink_ = nullptr;
  std::unique_ptr<NotificationWindow> window_;
  std::string error_text_;

  os::SocketAddress local_v4_;
  os::SocketAddress local_v6_ = AnyIpv6();

  int32_t select_wait_millis_ = 20;
  bool absolute_timeout_ = false;
  bool timeout_in_milliseconds_ = false;
  bool ignore_external_events_ = false;
  bool dispatching_ = false;
  int32_t qos_traffic_type_ = 0;
  bool use_ipv6_ = false;
  std::string kerberos_spn_;
  bool use_system_sspi_ = false;
  std::string record_to_file_;
  int32_t code_page_ = 0;
  uint8_t charset_mode_;
  uintptr_t qos_handle_ = 0;
  bool has_qos_handle_ = false;
};

}  // namespace ostrel
