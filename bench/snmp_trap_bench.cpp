// Event traps composed and sent per second through the agent to a receiver
// on loopback, without the 500 ms pause that follows each trap in service;
// beside, in the same run, net-snmp's library composing and sending the same
// trap and a plain sendto of the finished datagram to the same kind of
// receiver; and the encoding alone, to tell the socket's share from ours.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <utility>

#include "bench/net_snmp_trap.h"
#include "platform/clock/simulated_clock.h"
#include "platform/snmp/snmp_agent.h"
#include "service/trap_composer.h"
#include "tests/support/loopback_udp_peer.h"

namespace {

using namespace corvane;

const EventRecord kEvent{"Application",
                         "10233",
                         "2026-12-11 09:05:07",
                         "1 - Error",
                         "Application Error",
                         "Application Crashing Events",
                         "1000",
                         "S-1-5-18",
                         "HOST01.example.local",
                         "The service terminated unexpectedly because the configured recovery program could "
                         "not be started after the third consecutive failure of the worker process."};

// A receiver on 127.0.0.1 that reads nothing; datagrams beyond its buffer
// are dropped by the kernel without telling the sender. The configured port
// is a signed 16-bit number, so it takes a free one below 32768.
struct Sink : test::LoopbackUdpPeer {
  Sink() : LoopbackUdpPeer({.port = test::FreeConfigurablePort()}) {}
};

constexpr int64_t kTimeStamp = 259200000;

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "snmp_trap_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

GeneralSettings SettingsFor(const Sink& sink) {
  GeneralSettings settings;
  settings.NmsIpAddr = "127.0.0.1";
  settings.NmsPort = sink.port();
  settings.SourceIpAddr = "10.20.30.40";
  return settings;
}

// The message ComposeAndSend makes of kEvent for SettingsFor's agent address.
platform::SnmpTrapMessage EventTrapMessage() {
  platform::SnmpTrapMessage message;
  message.SetCommunity(kTrapCommunity);
  message.SetMessageType(platform::kSnmpTrapMessageType);
  message.SetEnterprise(kEventTrapEnterprise);
  message.SetGenericTrap(6);
  message.SetSpecificTrap(kTrapSpecific);
  message.SetTimeStamp(kTimeStamp);
  message.SetAgentAddress("10.20.30.40");
  for (TrapVariable& v : EventTrapVariables(kEvent, 3)) {
    platform::SnmpVariable object;
    object.SetObjectId(v.oid);
    object.SetTypeCode(v.type_code);
    object.SetValue(std::move(v.value));
    message.AppendVariable(std::move(object));
  }
  return message;
}

void BM_ComposeAndSendEventTrap(benchmark::State& state) {
  Application();
  platform::SimulatedClock clock{platform::TimePoint{}};
  auto agent = platform::CreateSnmpAgent(clock);
  agent->Open();
  Sink sink;
  if (!sink.ok()) {
    state.SkipWithError("no free loopback port");
    return;
  }
  const GeneralSettings settings = SettingsFor(sink);
  for (auto _ : state) {
    // SendTrap's steps without its pause.
    ComposeAndSend(*agent, service::TrapTargetOf(settings), kEventTrapEnterprise, kTimeStamp,
                   EventTrapVariables(kEvent, 3));
  }
  state.SetItemsProcessed(state.iterations());
  // The bytes the plain sendto below sends.
  if (agent->Message().Encode() != EventTrapMessage().Encode()) state.SkipWithError("the traps differ");
  state.counters["bytes"] = static_cast<double>(agent->Message().Encode().size());
}
BENCHMARK(BM_ComposeAndSendEventTrap);

std::vector<unsigned long> Arcs(std::string_view text) {
  const auto arcs = platform::ber::ParseObjectIdentifier(text);
  return arcs ? std::vector<unsigned long>(arcs->begin(), arcs->end()) : std::vector<unsigned long>{};
}

// The same trap as net-snmp's library takes it: identifiers as numbers, made
// once as a program using the library would hold them; values as text.
bench::NetSnmpTrap NetSnmpEventTrap() {
  bench::NetSnmpTrap trap{.community = std::string(kTrapCommunity),
                          .enterprise = Arcs(kEventTrapEnterprise),
                          .agent_address = {10, 20, 30, 40},
                          .generic_trap = 6,
                          .specific_trap = kTrapSpecific,
                          .time_stamp = kTimeStamp,
                          .variables = {}};
  for (const TrapVariable& v : EventTrapVariables(kEvent, 3)) {
    trap.variables.push_back({Arcs(v.oid), v.type_code == platform::kSnmpTypeInteger ? 'i' : 's', v.value});
  }
  return trap;
}

void BM_NetSnmpSendEventTrap(benchmark::State& state) {
  Sink sink;
  bench::NetSnmpTrapSender sender(sink.port());
  if (!sink.ok() || !sender.ok()) {
    state.SkipWithError("no net-snmp session");
    return;
  }
  const bench::NetSnmpTrap trap = NetSnmpEventTrap();
  for (auto _ : state) {
    if (!sender.Send(trap)) {
      state.SkipWithError("net-snmp refused the trap");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetSnmpSendEventTrap);

// The finished datagram, made once by our encoder, sent on an unconnected
// socket: the system's share alone.
void BM_PlainSendToEventTrap(benchmark::State& state) {
  Sink sink;
  const platform::ber::Bytes datagram = EventTrapMessage().Encode();
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sink.port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
      state.SkipWithError("sendto failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bytes"] = static_cast<double>(datagram.size());
  ::close(fd);
}
BENCHMARK(BM_PlainSendToEventTrap);

void BM_EncodeEventTrap(benchmark::State& state) {
  const platform::SnmpTrapMessage message = EventTrapMessage();
  for (auto _ : state) benchmark::DoNotOptimize(message.Encode());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeEventTrap);

}  // namespace

BENCHMARK_MAIN();
