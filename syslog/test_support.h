#pragma once
// What the component's tests share: the Qt application for the notification
// window, the loopback UDP peer, an event sink that records, and small
// conversions.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "syslog/com/error_info.h"
#include "syslog/isyslog.h"
#include "syslog/os/code_page.h"
#include "syslog/syslog_control.h"
#include "tests/support/host_name.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/qt_environment.h"

namespace ostrel::test {

using corvane::test::LoopbackUdpPeer;

// The one Qt application of the test program, for the notification window.
inline const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvane::test::QtEnvironment<>);

inline std::u16string W(std::string_view text) { return *os::BytesToWide(text, 0); }
inline std::string N(std::u16string_view text) { return *os::WideToBytes(text, 0); }

// The machine's name, as LocalHost reads it while none is assigned.
inline std::string HostName() {
  char name[100] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

using corvane::test::ShortHostName;

// Binds the control to 127.0.0.1 on a port the system picks and sends to
// `remote_port` there.
inline void UseLoopback(ISysLog* control, uint16_t remote_port) {
  EXPECT_EQ(control->put_LocalHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  EXPECT_EQ(control->put_RemoteHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_RemotePort(remote_port), kOk);
}

// Records every event; an optional hook runs inside the handler.
class RecordingSink final : public SysLogEventsBase {
 public:
  struct ErrorEvent {
    int16_t code;
    std::u16string description;
  };
  std::vector<ErrorEvent> errors;
  std::vector<PacketInArgs> packets;
  std::function<void(const PacketInArgs&)> on_packet;
  std::function<void(const ErrorEvent&)> on_error;

  void Error(int16_t& error_code, std::u16string& description) override {
    errors.push_back({error_code, description});
    if (on_error) on_error(errors.back());
  }
  void PacketIn(PacketInArgs& args) override {
    packets.push_back(args);
    if (on_packet) on_packet(args);
  }
};

// A control created directly, on the given sockets and clock.
inline ComPtr<ISysLog> NewControl(os::SocketApi& api = os::SystemSocketApi(),
                                  corvane::platform::Clock* clock = nullptr) {
  SysLog* control = SysLog::Create(api, clock);
  ComPtr<ISysLog> result(static_cast<ISysLog*>(control));
  control->Release();
  return result;
}

// Binds the control to 127.0.0.1 on a port the system picks, makes it
// active and returns that port.
inline uint16_t ActivateOnLoopback(ISysLog* control) {
  EXPECT_EQ(control->put_LocalHost(u"127.0.0.1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  EXPECT_EQ(control->put_Active(kVariantTrue), kOk);
  int32_t port = 0;
  control->get_LocalPort(&port);
  return static_cast<uint16_t>(port);
}

inline uint32_t Advise(ISysLog* control, SysLogEventsBase& sink) {
  ComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(control->QueryInterface(kIidIConnectionPointContainer, container.ReceiveVoid()), kOk);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(kIidISysLogEvents, point.Receive()), kOk);
  uint32_t cookie = 0;
  EXPECT_EQ(point->Advise(&sink, &cookie), kOk);
  return cookie;
}

inline void Unadvise(ISysLog* control, uint32_t cookie) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(control->QueryInterface(kIidIConnectionPointContainer, container.ReceiveVoid()), kOk);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(kIidISysLogEvents, point.Receive()), kOk);
  EXPECT_EQ(point->Unadvise(cookie), kOk);
}

inline std::string ConfigOf(ISysLog* control, std::string_view argument, Status* status = nullptr) {
  std::u16string result;
  const Status got = control->Config(W(argument), &result);
  if (status) *status = got;
  return N(result);
}

// The description the last failing member left on this thread.
inline std::string LastDescription() {
  ErrorInfo info;
  if (TakeThreadErrorInfo(&info) != kOk) return "<none>";
  return N(info.description);
}

// Runs DoEvents until `done` or about `rounds` × 20 ms have passed.
inline bool PumpUntil(ISysLog* control, const std::function<bool()>& done, int rounds = 25) {
  for (int i = 0; i < rounds && !done(); ++i) EXPECT_EQ(control->DoEvents(), kOk);
  return done();
}

}  // namespace ostrel::test
