// The UDP transport under the control: receiving through the notification
// window, closing with its drain and the close-pending guard, receive
// errors, socket options, IPv6, QOS, send failures a real socket cannot
// produce on demand, and what hosts do to the control from inside its
// events (release it, throw, reconfigure it after a nested close).

#include <gtest/gtest.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <functional>
#include <stdexcept>
#include <utility>

#include "syslog/error_codes.h"
#include "syslog/test_support.h"
#include "tests/support/wait_for.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

using test::Advise;
using test::ConfigOf;
using test::LastDescription;
using test::LoopbackUdpPeer;
using test::N;
using test::NewControl;
using test::PumpUntil;
using test::RecordingSink;
using test::UseLoopback;

// Real sockets, with every option set and send failure under the test's eye.
class ObservedSockets final : public os::SocketApi {
 public:
  std::vector<std::pair<os::SocketOption, int>> options;
  int fail_sends_with = 0;
  std::string host_name;  // when set, what the system reports as its name

  int SetOption(os::SocketHandle handle, os::SocketOption option, int value) override {
    options.emplace_back(option, value);
    return SocketApi::SetOption(handle, option, value);
  }
  os::IoResult SendTo(os::SocketHandle handle, const uint8_t* data, size_t length,
                      const os::SocketAddress& to) override {
    if (fail_sends_with != 0) return {fail_sends_with, 0};
    return SocketApi::SendTo(handle, data, length, to);
  }
  std::string HostName() override { return host_name.empty() ? SocketApi::HostName() : host_name; }
  bool WasSet(os::SocketOption option) const {
    for (const auto& [set, value] : options) {
      if (set == option) return true;
    }
    return false;
  }
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLoopback(control_.get(), peer_.port());
    Advise(control_.get(), sink_);
  }
  void Activate() {
    ASSERT_EQ(control_->put_Active(kVariantTrue), kOk) << LastDescription();
    int32_t port = 0;
    ASSERT_EQ(control_->get_LocalPort(&port), kOk);
    port_ = static_cast<uint16_t>(port);
  }
  // Sends a datagram to the active control and waits, boundedly and in real
  // time, until it is in the control's receive queue, where nothing reads it
  // until this thread processes events.
  void SendAndWaitQueued(std::string_view bytes) {
    const int handle = std::stoi(ConfigOf(control_.get(), "SocketHandle"));
    const uint32_t before = QueuedMemory(handle);
    ASSERT_TRUE(peer_.SendTo(port_, bytes));
    ASSERT_TRUE(corvane::test::WaitFor([&] { return QueuedMemory(handle) > before; }, 1s, 1ms));
  }
  // What the datagrams waiting on a socket take of its receive buffer.
  static uint32_t QueuedMemory(int handle) {
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    EXPECT_EQ(getsockopt(handle, SOL_SOCKET, SO_MEMINFO, memory, &length), 0);
    return memory[SK_MEMINFO_RMEM_ALLOC];
  }
  bool Active() {
    VariantBool active = 0;
    EXPECT_EQ(control_->get_Active(&active), kOk);
    return active != 0;
  }
  // A new control in place of one a handler released, with the same sink.
  void Renew() {
    control_ = NewControl(sockets_);
    UseLoopback(control_.get(), peer_.port());
    Advise(control_.get(), sink_);
    sink_.packets.clear();
    sink_.errors.clear();
  }
  // The host's own event loop, as the service's pause runs it: events come
  // from there without DoEvents.
  static bool HostLoopUntil(const std::function<bool()>& done) {
    return corvane::test::WaitFor(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        1s, 1ms);
  }

  // The sink outlives the control, which holds a reference to it.
  RecordingSink sink_;
  ObservedSockets sockets_;
  ComPtr<ISysLog> control_ = NewControl(sockets_);
  LoopbackUdpPeer peer_;
  uint16_t port_ = 0;
};

TEST_F(Transport, DatagramsFireOnlyWhileTheThreadProcessesEvents) {
  Activate();
  SendAndWaitQueued(std::string("raw\0bytes", 9));
  SendAndWaitQueued("second");
  EXPECT_TRUE(sink_.packets.empty());  // nothing fires without event processing

  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return sink_.packets.size() == 2; }));
  const PacketInArgs& first = sink_.packets[0];
  EXPECT_EQ(first.packet, std::u16string(u"raw\0bytes", 9));  // exact length, zero kept
  EXPECT_EQ(N(first.source_address), "127.0.0.1");
  EXPECT_EQ(first.source_port, peer_.port());
  EXPECT_EQ(N(sink_.packets[1].packet), "second");
}

TEST_F(Transport, EventTextsFollowTheCodePage) {
  ASSERT_EQ(ConfigOf(control_.get(), "CodePage=1252"), "");
  Activate();
  ASSERT_TRUE(peer_.SendTo(port_, "caf\xe9 \x80"));
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !sink_.packets.empty(); }));
  EXPECT_EQ(sink_.packets[0].packet, u"caf\u00e9 \u20ac");
  EXPECT_EQ(sink_.packets[0].message, u"caf\u00e9 \u20ac");
}

TEST_F(Transport, PacketInPacketBHoldsTheDatagramDuringItsEvent) {
  Activate();
  std::vector<Variant> seen;
  sink_.on_packet = [&](const PacketInArgs&) {
    Variant bytes;
    EXPECT_EQ(control_->get_PacketInPacketB(&bytes), kOk);
    seen.push_back(bytes);
  };
  ASSERT_TRUE(peer_.SendTo(port_, std::string("\x01\x00\xff", 3)));
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !seen.empty(); }));
  EXPECT_EQ(seen[0], Variant::Bytes({0x01, 0x00, 0xff}));
  Variant after = Variant::Int32(5);
  EXPECT_EQ(control_->get_PacketInPacketB(&after), kOk);
  EXPECT_TRUE(after.IsEmpty());
}

TEST_F(Transport, ClosingDrainsWaitingDatagrams) {
  Activate();
  for (const char* text : {"a", "b", "c"}) SendAndWaitQueued(text);
  ASSERT_EQ(control_->put_Active(kVariantFalse), kOk);
  ASSERT_EQ(sink_.packets.size(), 3u);
  EXPECT_EQ(N(sink_.packets[2].packet), "c");
  EXPECT_FALSE(Active());
}

TEST_F(Transport, CloseFromInsideAHandlerWaitsForTheHandlerToReturn) {
  Activate();
  for (const char* text : {"one", "two", "three"}) SendAndWaitQueued(text);
  bool active_after_close = false;
  sink_.on_packet = [&](const PacketInArgs& packet) {
    if (N(packet.packet) != "one") return;
    EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
    active_after_close = Active();
    // The deferred close is not undone by asking for Active again.
    EXPECT_EQ(control_->put_Active(kVariantTrue), StatusForCode(104));
  };
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !Active(); }));
  EXPECT_TRUE(active_after_close);
  // The close's drain still fired the datagrams that were waiting.
  ASSERT_EQ(sink_.packets.size(), 3u);
  EXPECT_EQ(N(sink_.packets[1].packet), "two");
  EXPECT_EQ(N(sink_.packets[2].packet), "three");
  // And the control can be used again afterwards.
  Activate();
  EXPECT_TRUE(Active());
}

TEST_F(Transport, AHandlerMayReleaseTheControl) {
  Activate();
  ASSERT_TRUE(peer_.SendTo(port_, "bye"));
  ISysLog* raw = control_.get();
  sink_.on_packet = [&](const PacketInArgs&) { control_.Reset(); };
  for (int i = 0; i < 25 && control_; ++i) EXPECT_EQ(raw->DoEvents(), kOk);
  EXPECT_FALSE(control_);
  EXPECT_EQ(sink_.packets.size(), 1u);
}

// Wherever an event comes from, a handler may drop the host's last
// reference: the control stays alive until the delivery is over.
TEST_F(Transport, AHandlerMayReleaseTheControlInTheHostsLoopAndInTheClosingDrain) {
  const std::string oversized(9000, 'x');  // beyond MaxPacketSize: an Error
  for (const bool closing_drain : {false, true}) {
    for (const bool in_error : {false, true}) {
      SCOPED_TRACE(std::string(closing_drain ? "closing drain, " : "host's loop, ") +
                   (in_error ? "Error" : "PacketIn"));
      Renew();
      Activate();
      SendAndWaitQueued(in_error ? oversized : "bye");
      SendAndWaitQueued("after");
      ISysLog* raw = control_.get();
      sink_.on_packet = [&](const PacketInArgs&) { control_.Reset(); };
      sink_.on_error = [&](const RecordingSink::ErrorEvent&) { control_.Reset(); };
      if (closing_drain) {
        EXPECT_EQ(raw->put_Active(kVariantFalse), kOk);
      } else {
        EXPECT_TRUE(HostLoopUntil([&] { return !control_; }));
      }
      EXPECT_FALSE(control_);
      EXPECT_EQ(sink_.errors.size(), in_error ? 1u : 0u);
      EXPECT_GE(sink_.packets.size() + sink_.errors.size(), 1u);
      sink_.on_packet = nullptr;
      sink_.on_error = nullptr;
    }
  }
}

// What a host's handler throws stays in the handler: it neither reaches the
// host's loop or DoEvents nor leaves the control stuck in its receive.
TEST_F(Transport, AThrowingHandlerNeitherEscapesNorWedgesTheControl) {
  Activate();
  sink_.on_packet = [](const PacketInArgs&) { throw std::runtime_error("the host's handler failed"); };
  sink_.on_error = [](const RecordingSink::ErrorEvent&) { throw 42; };
  SendAndWaitQueued("first");
  EXPECT_NO_THROW(PumpUntil(control_.get(), [&] { return sink_.packets.size() == 1; }));
  SendAndWaitQueued("second");
  EXPECT_NO_THROW(HostLoopUntil([&] { return sink_.packets.size() == 2; }));
  EXPECT_EQ(sink_.packets.size(), 2u);
  SendAndWaitQueued(std::string(9000, 'x'));
  EXPECT_NO_THROW(PumpUntil(control_.get(), [&] { return sink_.errors.size() == 1; }));

  SendAndWaitQueued("third");
  SendAndWaitQueued(std::string(9000, 'y'));
  Status closed = kFail;
  EXPECT_NO_THROW(closed = control_->put_Active(kVariantFalse));
  EXPECT_EQ(closed, kOk);
  EXPECT_FALSE(Active());
  EXPECT_EQ(sink_.packets.size(), 3u);
  EXPECT_EQ(sink_.errors.size(), 2u);
}

// The closing drain runs handlers outside any receive, so a close asked for
// there happens at once; the buffer may then be resized while the outer
// event still runs.
TEST_F(Transport, PacketInPacketBStaysValidAfterANestedCloseAndANewMaxPacketSize) {
  Activate();
  const std::string first(3000, 'f');
  SendAndWaitQueued(first);
  SendAndWaitQueued("second");
  Variant seen;
  bool nested = false;
  sink_.on_packet = [&](const PacketInArgs&) {
    if (std::exchange(nested, true)) return;
    EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);
    EXPECT_FALSE(Active());
    EXPECT_EQ(ConfigOf(control_.get(), "MaxPacketSize=100"), "");
    EXPECT_EQ(control_->get_PacketInPacketB(&seen), kOk);
  };
  ASSERT_EQ(control_->put_Active(kVariantFalse), kOk);
  ASSERT_EQ(sink_.packets.size(), 2u);
  EXPECT_EQ(seen, Variant::Bytes(ByteArray(first.begin(), first.end())));
}

// The service sends without UseConnection; a refusal (ICMP port
// unreachable) must reach it as Error 10054 all the same, and belongs to
// the datagram that caused it, never to a later send.
TEST_F(Transport, ARefusedDatagramFiresDestinationUnreachableWithoutAConnection) {
  peer_.Close();  // nothing listens on the remote port now
  Activate();
  ASSERT_EQ(control_->SendPacket(23, 3, u"nobody listens"), kOk) << LastDescription();
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !sink_.errors.empty(); }));
  EXPECT_EQ(sink_.errors[0].code, 10054);
  EXPECT_EQ(N(sink_.errors[0].description), "Destination unreachable (service unavailable?).");
  EXPECT_TRUE(Active());

  // A refusal that came back but has not been read yet does not fail the
  // next send.
  ASSERT_EQ(control_->SendPacket(23, 3, u"still nobody"), kOk) << LastDescription();
  const int handle = std::stoi(ConfigOf(control_.get(), "SocketHandle"));
  ASSERT_TRUE(corvane::test::WaitFor(
      [&] {
        pollfd watched{handle, 0, 0};
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLERR) != 0;
      },
      1s, 1ms));
  LoopbackUdpPeer listener;
  ASSERT_EQ(control_->put_RemotePort(listener.port()), kOk);
  EXPECT_EQ(control_->SendPacket(23, 6, u"somebody listens"), kOk) << LastDescription();
  EXPECT_TRUE(listener.Receive().has_value());
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return sink_.errors.size() == 2; }));
  EXPECT_EQ(sink_.errors[1].code, 10054);

  // A datagram the system will not send fails its send, and only the send.
  EXPECT_EQ(control_->SendPacket(23, 6, std::u16string(70000, u'x')), StatusForCode(10040));
  EXPECT_FALSE(PumpUntil(
      control_.get(), [&] { return sink_.errors.size() > 2; }, 5));
}

// RFC 3164 wants the HOSTNAME without a domain, whatever name the system
// was given.
TEST_F(Transport, SentPacketsCarryTheShortHostName) {
  sockets_.host_name = "srv01.example.org";
  ComPtr<ISysLog> control = NewControl(sockets_);
  UseLoopback(control.get(), peer_.port());
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk);
  ASSERT_EQ(control->SendPacket(23, 6, u"hello"), kOk);
  const std::string sent = peer_.Receive().value_or("");
  ASSERT_GT(sent.size(), 21u) << sent;
  EXPECT_EQ(sent.substr(21), "srv01 hello");  // after "<190>" and the 16-byte header
}

TEST_F(Transport, OversizedDatagramFiresErrorAndNoPacket) {
  Activate();
  ASSERT_TRUE(peer_.SendTo(port_, std::string(9000, 'x')));
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !sink_.errors.empty(); }));
  EXPECT_EQ(sink_.errors[0].code, 10040);
  EXPECT_EQ(N(sink_.errors[0].description), "Winsock error in recv()");
  EXPECT_TRUE(sink_.packets.empty());
}

TEST_F(Transport, ClosedPortOnAConnectedSocketFiresDestinationUnreachable) {
  int32_t closed_port;
  {
    LoopbackUdpPeer gone;
    closed_port = gone.port();
  }
  EXPECT_EQ(control_->put_RemotePort(closed_port), kOk);
  ASSERT_EQ(ConfigOf(control_.get(), "UseConnection=True"), "");
  Activate();
  ASSERT_EQ(control_->SendPacket(23, 3, u"nobody listens"), kOk);
  ASSERT_TRUE(PumpUntil(control_.get(), [&] { return !sink_.errors.empty(); }));
  EXPECT_EQ(sink_.errors[0].code, 10054);
  EXPECT_EQ(N(sink_.errors[0].description), "Destination unreachable (service unavailable?).");
  EXPECT_TRUE(Active());
}

TEST_F(Transport, ActivationAppliesSocketOptions) {
  Activate();
  // IPv4 sockets may always broadcast; the system's buffer sizing stays.
  const int handle = std::stoi(ConfigOf(control_.get(), "SocketHandle"));
  int broadcast = 0;
  socklen_t length = sizeof broadcast;
  ASSERT_EQ(getsockopt(handle, SOL_SOCKET, SO_BROADCAST, &broadcast, &length), 0);
  EXPECT_EQ(broadcast, 1);
  EXPECT_FALSE(sockets_.WasSet(os::SocketOption::kReceiveBuffer));
  EXPECT_FALSE(sockets_.WasSet(os::SocketOption::kSendBuffer));
  EXPECT_FALSE(sockets_.WasSet(os::SocketOption::kTimeToLive));
  EXPECT_EQ(control_->put_Active(kVariantFalse), kOk);

  sockets_.options.clear();
  ConfigOf(control_.get(), "InBufferSize=32768");
  ConfigOf(control_.get(), "TTL=7");
  ConfigOf(control_.get(), "QOSFlags=16");
  Activate();
  EXPECT_TRUE(sockets_.WasSet(os::SocketOption::kReceiveBuffer));
  EXPECT_FALSE(sockets_.WasSet(os::SocketOption::kSendBuffer));
  int ttl = 0;
  length = sizeof ttl;
  const int active_handle = std::stoi(ConfigOf(control_.get(), "SocketHandle"));
  getsockopt(active_handle, IPPROTO_IP, IP_TTL, &ttl, &length);
  EXPECT_EQ(ttl, 7);
  EXPECT_EQ(ConfigOf(control_.get(), "QOSFlags"), "16");

  // Applied at once while active.
  ASSERT_EQ(ConfigOf(control_.get(), "TimeToLive=9"), "");
  getsockopt(active_handle, IPPROTO_IP, IP_TTL, &ttl, &length);
  EXPECT_EQ(ttl, 9);

  // A size above the system's cap is given whole to a process allowed to
  // exceed it; Linux reports twice the size it grants.
  ASSERT_EQ(ConfigOf(control_.get(), "InBufferSize=8388608"), "");
  int size = 0;
  length = sizeof size;
  ASSERT_EQ(getsockopt(active_handle, SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
  if (::geteuid() == 0) {
    EXPECT_EQ(size, 2 * 8388608);
  }
}

TEST_F(Transport, AFailedSendLeavesTheControlActive) {
  Activate();
  sockets_.fail_sends_with = 10055;
  const Status status = control_->SendPacket(23, 6, u"lost");
  EXPECT_EQ(status, StatusForCode(10055));
  EXPECT_EQ(LastDescription(), "[10055] No buffer space available");
  EXPECT_TRUE(Active());
  sockets_.fail_sends_with = 0;
  ASSERT_EQ(control_->SendPacket(23, 6, u"found"), kOk);
  EXPECT_TRUE(peer_.Receive().has_value());
}

TEST_F(Transport, QosTrafficTypeFailsWithoutTheQosLibrary) {
  ASSERT_EQ(ConfigOf(control_.get(), "UseConnection=True"), "");
  ASSERT_EQ(ConfigOf(control_.get(), "QOSTrafficType=Voice"), "");
  EXPECT_EQ(control_->put_Active(kVariantTrue), StatusForCode(307));
  EXPECT_EQ(LastDescription(), "Could not initialize the QOS/QWave subsystem (error 0x7e).");
  EXPECT_FALSE(Active());
  // Without a connection no flow is asked for.
  ConfigOf(control_.get(), "UseConnection=False");
  Activate();
}

TEST(TransportIpv6, SendsToAndReceivesFromLoopback) {
  LoopbackUdpPeer peer({.ipv6 = true});
  RecordingSink sink;
  auto control = NewControl();
  Advise(control.get(), sink);
  ASSERT_EQ(ConfigOf(control.get(), "UseIPv6=True"), "");
  ASSERT_EQ(control->put_LocalHost(u"::1"), kOk);
  EXPECT_EQ(control->put_LocalPort(0), kOk);
  ASSERT_EQ(control->put_RemoteHost(u"::1"), kOk);
  EXPECT_EQ(control->put_RemotePort(peer.port()), kOk);
  std::u16string host;
  EXPECT_EQ(control->get_RemoteHost(&host), kOk);
  EXPECT_EQ(N(host), "::1");
  ASSERT_EQ(control->put_Active(kVariantTrue), kOk) << LastDescription();
  ASSERT_EQ(control->SendPacket(23, 6, u"over six"), kOk) << LastDescription();
  auto got = peer.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->starts_with("<190>"));
  EXPECT_TRUE(got->ends_with(" over six"));

  int32_t port = 0;
  EXPECT_EQ(control->get_LocalPort(&port), kOk);
  std::u16string local;
  EXPECT_EQ(control->get_LocalHost(&local), kOk);
  EXPECT_EQ(N(local), "::1");
  ASSERT_TRUE(peer.SendTo(static_cast<uint16_t>(port), "back"));
  ASSERT_TRUE(PumpUntil(control.get(), [&] { return !sink.packets.empty(); }));
  EXPECT_EQ(N(sink.packets[0].source_address), "::1");
  EXPECT_EQ(sink.packets[0].source_port, peer.port());
}

TEST(TransportIpv6, ScopeAfterPercentIsKept) {
  auto control = NewControl();
  ASSERT_EQ(ConfigOf(control.get(), "UseIPv6=True"), "");
  ASSERT_EQ(control->put_RemoteHost(u"fe80::1%3"), kOk);
  std::u16string host;
  EXPECT_EQ(control->get_RemoteHost(&host), kOk);
  EXPECT_EQ(N(host), "fe80::1%3");
}

}  // namespace
}  // namespace ostrel
