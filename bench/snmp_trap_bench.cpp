// Event traps composed and sent per second through the agent to a receiver
// on loopback, without the 500 ms pause that follows each trap in service;
// and the encoding alone, to tell the socket's share from ours.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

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

void BM_ComposeAndSendEventTrap(benchmark::State& state) {
  int argc = 1;
  char name[] = "snmp_trap_bench";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  platform::SimulatedClock clock{platform::TimePoint{}};
  auto agent = platform::CreateSnmpAgent(clock);
  agent->Open();
  Sink sink;
  if (!sink.ok()) {
    state.SkipWithError("no free loopback port");
    return;
  }
  GeneralSettings settings;
  settings.NmsIpAddr = "127.0.0.1";
  settings.NmsPort = sink.port();
  settings.SourceIpAddr = "10.20.30.40";
  for (auto _ : state) {
    // SendTrap's steps without its pause.
    ComposeAndSend(*agent, service::TrapTargetOf(settings), kEventTrapEnterprise, 259200000,
                   EventTrapVariables(kEvent, 3));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeAndSendEventTrap);

void BM_EncodeEventTrap(benchmark::State& state) {
  platform::SnmpTrapMessage message;
  message.SetCommunity(kTrapCommunity);
  message.SetMessageType(platform::kSnmpTrapMessageType);
  message.SetEnterprise(kEventTrapEnterprise);
  message.SetGenericTrap(6);
  message.SetSpecificTrap(1);
  message.SetTimeStamp(259200000);
  message.SetAgentAddress("10.20.30.40");
  for (const TrapVariable& v : EventTrapVariables(kEvent, 3)) {
    platform::SnmpVariable object;
    object.SetObjectId(v.oid);
    object.SetTypeCode(v.type_code);
    object.SetValue(v.value);
    message.AppendVariable(object);
  }
  for (auto _ : state) benchmark::DoNotOptimize(message.Encode());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeEventTrap);

}  // namespace

BENCHMARK_MAIN();
