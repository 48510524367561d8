// SendPacket datagrams per second on loopback, beside a plain sendto loop of
// the same bytes in the same run: the ratio of the two is the figure.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <string>

#include "syslog/syslog_control.h"
#include "tests/support/loopback_udp_peer.h"

namespace {

constexpr char16_t kMessage[] =
    u"Service Control Manager: The Print Spooler service entered the running state.";

// A loopback port nobody reads: datagrams beyond its buffer are dropped by
// the system, so neither loop ever waits on the receiver.
using Sink = corvane::test::LoopbackUdpPeer;

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "syslog_send_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

void BM_SendPacket(benchmark::State& state) {
  Application();
  Sink sink;
  ostrel::SysLog* control = ostrel::SysLog::Create();
  std::u16string ignored;
  // Set up as the service and the console set it up: no LocalHost, so the
  // socket is bound as the plain one below is.
  const bool ready = control->put_LocalPort(0) == ostrel::kOk &&
                     control->put_RemoteHost(u"127.0.0.1") == ostrel::kOk &&
                     control->put_RemotePort(sink.port()) == ostrel::kOk &&
                     control->Config(u"UseLocalTime=True", &ignored) == ostrel::kOk &&
                     control->put_Active(ostrel::kVariantTrue) == ostrel::kOk;
  if (!ready) {
    state.SkipWithError("setting up the control failed");
    control->Release();
    return;
  }
  const std::u16string message = kMessage;
  for (auto _ : state) {
    if (control->SendPacket(23, 6, message) != ostrel::kOk) {
      state.SkipWithError("send failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  (void)control->put_Active(ostrel::kVariantFalse);  // the measurement is over
  control->Release();
}
BENCHMARK(BM_SendPacket);

void BM_PlainSendTo(benchmark::State& state) {
  Sink sink;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(sink.port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The bytes SendPacket writes for the same message, built once.
  char host[100] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string packet = std::string("<190>Dec  9 08:05:07 ") + host +
                             " Service Control Manager: The Print Spooler service entered the "
                             "running state.";
  for (auto _ : state) {
    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
      state.SkipWithError("sendto failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}
BENCHMARK(BM_PlainSendTo);

}  // namespace

BENCHMARK_MAIN();
