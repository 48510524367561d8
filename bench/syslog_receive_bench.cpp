// Receiving a syslog flood: datagrams received, parsed and fired as PacketIn
// per second by the component, beside rsyslog's imudp (a private rsyslogd,
// Debian package rsyslog) taking the same flood in the same run. A sender
// thread paces the flood at 100,000 datagrams a second; each receiver gets it
// in turn, with the system's default receive buffer and with 8 MiB
// (InBufferSize, and imudp's rcvbufSize). Reported per receiver: the rate,
// the loss, and the CPU time per datagram received, from getrusage: of the
// component's thread here, and of rsyslogd as its impstats module reports it.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "syslog/syslog_control.h"
#include "tests/support/rsyslog_instance.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 100000;       // datagrams a second
constexpr int kDatagrams = 300000;  // three seconds of flood per receiver
constexpr int kPerMillisecond = kRate / 1000;
constexpr int kLargeBuffer = 8 << 20;
// What the service sends for an event, as a receiver sees it.
constexpr char kDatagram[] = "<187>Dec 12 16:30:19 srv01 Demo-App: Disk quota exceeded on volume D: ";

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "syslog_receive_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

struct Outcome {
  int64_t received = 0;
  double seconds = 0;      // the flood's, from its first datagram to its last
  double cpu_seconds = 0;  // of the receiver
};

// Sends kDatagrams to 127.0.0.1:`port`, kPerMillisecond every millisecond.
class Flood {
 public:
  explicit Flood(uint16_t port) : port_(port) {}

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void Join() { thread_.join(); }
  bool done() const { return done_; }
  double seconds() const { return std::chrono::duration<double>(ended_ - started_).count(); }

 private:
  void Run() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<iovec> vectors(kPerMillisecond, iovec{const_cast<char*>(kDatagram), sizeof kDatagram - 1});
    std::vector<mmsghdr> messages(kPerMillisecond);
    for (int i = 0; i < kPerMillisecond; ++i) {
      messages[i].msg_hdr.msg_name = &to;
      messages[i].msg_hdr.msg_namelen = sizeof to;
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    started_ = Clock::now();
    for (int sent = 0, tick = 1; sent < kDatagrams; ++tick) {
      for (int batch = 0; batch < kPerMillisecond;) {
        const int n = ::sendmmsg(fd, messages.data() + batch, kPerMillisecond - batch, 0);
        if (n <= 0) break;  // a full send buffer drops the rest of this millisecond
        batch += n;
      }
      sent += kPerMillisecond;
      if (sent < kDatagrams) std::this_thread::sleep_until(started_ + std::chrono::milliseconds(tick));
    }
    ended_ = Clock::now();
    ::close(fd);
    done_ = true;
  }

  uint16_t port_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  Clock::time_point started_, ended_;
};

double ThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Counter final : public ostrel::SysLogEventsBase {
 public:
  int64_t packets = 0;
  void PacketIn(ostrel::PacketInArgs&) override { ++packets; }
  void Error(int16_t&, std::u16string&) override {}
};

std::optional<Outcome> FloodTheControl(int buffer, std::string& error) {
  Application();
  Counter counter;
  ostrel::SysLog* control = ostrel::SysLog::Create();
  const auto fail = [&](const std::string& what) {
    error = what;
    control->Release();
    return std::nullopt;
  };
  ostrel::ComPtr<ostrel::IConnectionPointContainer> container;
  ostrel::ComPtr<ostrel::IConnectionPoint> point;
  uint32_t cookie = 0;
  std::u16string ignored;
  const std::string size = std::to_string(buffer);
  const std::u16string in_buffer_size = u"InBufferSize=" + std::u16string(size.begin(), size.end());
  if (ostrel::Failed(
          control->QueryInterface(ostrel::kIidIConnectionPointContainer, container.ReceiveVoid())) ||
      ostrel::Failed(container->FindConnectionPoint(ostrel::kIidISysLogEvents, point.Receive())) ||
      ostrel::Failed(point->Advise(&counter, &cookie)) ||
      control->put_LocalHost(u"127.0.0.1") != ostrel::kOk || control->put_LocalPort(0) != ostrel::kOk ||
      (buffer != 0 && control->Config(in_buffer_size, &ignored) != ostrel::kOk) ||
      control->put_Active(ostrel::kVariantTrue) != ostrel::kOk) {
    return fail("setting up the control failed");
  }
  int32_t port = 0;
  (void)control->get_LocalPort(&port);

  Flood flood(static_cast<uint16_t>(port));
  const double cpu_before = ThreadCpuSeconds();
  flood.Start();
  // The host's loop: DoEvents until the flood is over and nothing more
  // arrives for a while.
  Clock::time_point quiet_since = Clock::now();
  int64_t seen = 0;
  while (!flood.done() || Clock::now() - quiet_since < 200ms) {
    (void)control->DoEvents();
    if (counter.packets != seen) {
      seen = counter.packets;
      quiet_since = Clock::now();
    }
  }
  const double cpu = ThreadCpuSeconds() - cpu_before;
  flood.Join();
  Outcome outcome;
  outcome.received = counter.packets;
  outcome.seconds = flood.seconds();
  outcome.cpu_seconds = cpu;
  (void)control->put_Active(ostrel::kVariantFalse);
  (void)point->Unadvise(cookie);
  control->Release();
  return outcome;
}

// The last value of `field` that rsyslogd's statistics report for `name`.
std::optional<int64_t> LastStatistic(const fs::path& file, const std::string& name,
                                     const std::string& field) {
  std::ifstream in(file);
  std::string line;
  std::optional<int64_t> value;
  const std::regex pattern("\"" + field + "\": (\\d+)");
  while (std::getline(in, line)) {
    if (line.find("\"name\": \"" + name + "\"") == std::string::npos) continue;
    std::smatch match;
    if (std::regex_search(line, match, pattern)) value = std::stoll(match[1]);
  }
  return value;
}

std::optional<Outcome> FloodRsyslog(int buffer, std::string& error) {
  corvane::test::TempFolder folder("corvane-bench-rsyslog");
  const fs::path stats = folder.path() / "stats.txt";
  const auto rsyslog = corvane::test::RsyslogInstance::Start(
      {.folder = folder.path(),
       // A rule that reads the parsed message and matches nothing: parsing
       // and one filter, no output.
       .rules =
           "ruleset(name=\"received\") {\n  if $msg == \"never sent\" then action(type=\"omfile\" file=\"" +
           (folder.path() / "never.txt").string() + "\")\n}\n",
       .input_parameters = buffer != 0 ? "rcvbufSize=\"" + std::to_string(buffer) + "\"" : "",
       .preamble = "module(load=\"impstats\" interval=\"1\" format=\"json\" log.syslog=\"off\" log.file=\"" +
                   stats.string() + "\")\n"},
      error);
  if (!rsyslog) return std::nullopt;
  const std::string input = "imudp(127.0.0.1\\/" + std::to_string(rsyslog->port()) + "\\/IPv4)";
  // rsyslogd's own getrusage, in microseconds, as impstats reports it.
  const auto cpu_seconds = [&]() -> std::optional<double> {
    const auto user = LastStatistic(stats, "resource-usage", "utime");
    const auto system = LastStatistic(stats, "resource-usage", "stime");
    if (!user || !system) return std::nullopt;
    return static_cast<double>(*user + *system) / 1e6;
  };
  corvane::test::WaitFor([&] { return cpu_seconds().has_value(); }, 5s, 100ms);
  const std::optional<double> cpu_before = cpu_seconds();
  if (!cpu_before) {
    error = "rsyslogd reported no statistics: " + rsyslog->Output();
    return std::nullopt;
  }
  Flood flood(rsyslog->port());
  flood.Start();
  flood.Join();
  // Done once the main queue is empty and the count has stood still for a
  // whole statistics interval.
  std::optional<int64_t> submitted;
  corvane::test::WaitFor(
      [&] {
        const auto now = LastStatistic(stats, input, "submitted");
        const bool settled =
            now && now == submitted && LastStatistic(stats, "main Q", "size").value_or(1) == 0;
        submitted = now;
        return settled;
      },
      10s, 1100ms);
  if (!submitted) {
    error = "rsyslogd reported no statistics: " + rsyslog->Output();
    return std::nullopt;
  }
  Outcome outcome;
  outcome.received = *submitted;
  outcome.seconds = flood.seconds();
  outcome.cpu_seconds = cpu_seconds().value_or(*cpu_before) - *cpu_before;
  return outcome;
}

void Report(benchmark::State& state, const std::string& receiver, const Outcome& outcome) {
  state.counters[receiver + "_per_s"] = static_cast<double>(outcome.received) / outcome.seconds;
  state.counters[receiver + "_loss_%"] =
      100.0 * static_cast<double>(kDatagrams - outcome.received) / static_cast<double>(kDatagrams);
  state.counters[receiver + "_cpu_ns"] =
      outcome.received == 0 ? 0 : outcome.cpu_seconds * 1e9 / static_cast<double>(outcome.received);
}

// Argument: the receive buffer asked for, 0 for the system's default.
void BM_ReceiveFloodAgainstRsyslog(benchmark::State& state) {
  const int buffer = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string error;
    const auto ours = FloodTheControl(buffer, error);
    if (!ours) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto theirs = FloodRsyslog(buffer, error);
    if (!theirs) {
      state.SkipWithError(error.c_str());
      break;
    }
    Report(state, "ostrel", *ours);
    Report(state, "rsyslog", *theirs);
  }
}
BENCHMARK(BM_ReceiveFloodAgainstRsyslog)
    ->ArgName("buffer")
    ->Arg(0)
    ->Arg(kLargeBuffer)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
