// Whole polls as the service runs them: 25 monitored logs read 200 entries
// at a time through the powershell stand-in (a real child process per log),
// the event file, the filter pass over 25 rules and the slot report, with a
// real database and event-log store. The sends are left out (their pauses
// and sockets are measured elsewhere).
//
// BM_Poll gives the CPU of one poll: the service's own (this process) and
// its powershell children's, from getrusage. BM_PollWeek runs a simulated
// week of polls at the 10-minute interval, midnight work included, and
// records the resident memory at the end of every day: it must stay flat.
//
// Virtual time: the pauses cost nothing, except that while a child runs each
// pause also lets a millisecond pass for real, so the child can finish
// within the runner's deadline.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "platform/clock/date_time.h"
#include "platform/clock/simulated_clock.h"
#include "platform/eventlog/event_log_store.h"
#include "service/polling_cycle.h"
#include "tests/support/app_folder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using namespace std::chrono_literals;

constexpr int kLogs = 25;
constexpr int kNewEntriesPerPoll = 8;  // per log
constexpr int kIntervalSeconds = 600;  // set in minutes; 200 entries read per log and poll

// Whether a child of this process is still running (none has ended unreaped).
bool ChildRunning() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class ChildPacedClock final : public platform::Clock {
 public:
  explicit ChildPacedClock(platform::TimePoint start) : simulated_(start) {}
  platform::TimePoint Now() const override { return simulated_.Now(); }
  platform::MonotonicTime Monotonic() const override { return simulated_.Monotonic(); }
  void Sleep(platform::Duration duration) override {
    simulated_.Sleep(duration);
    if (ChildRunning()) std::this_thread::sleep_for(1ms);
  }
  std::unique_ptr<platform::Timer> CreateTimer() override { return simulated_.CreateTimer(); }
  void ProcessEvents() override { simulated_.ProcessEvents(); }
  void Advance(platform::Duration duration) { simulated_.Sleep(duration); }

 private:
  platform::SimulatedClock simulated_;
};

struct Usage {
  double self_ms = 0;
  double children_ms = 0;
};

double Milliseconds(const rusage& u) {
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

Usage CpuSoFar() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return {Milliseconds(self), Milliseconds(children)};
}

long ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class PollSetup {
 public:
  PollSetup() : clock_(*platform::MakeLocalTime(2026, 12, 11, 10)), context_(clock_) {
    test::MakeAppFolder(folder_.path());
    ::setenv("CORVANE_EVENTLOG_DIR", (folder_ / "EventLogs").c_str(), 1);
    ::setenv("CORVANE_POWERSHELL", CORVANE_BENCH_POWERSHELL, 1);
    CreateDatabase(folder_ / "Corvane.mdb", kCurrentSchemaVersion);
    service::ServiceState& state = context_.state;
    state.AppFolder = folder_.path();
    state.DbConnectString = DbConnectString(folder_.path());
    state.PolicyCommand = "Set-ExecutionPolicy Unrestricted -force";
    state.FirstCycle = true;
    state.StoredHour = static_cast<int16_t>(platform::LocalHour(clock_.Now()));
    timer_ = clock_.CreateTimer();
    context_.write_app_event = [this](std::string_view module, std::string_view procedure,
                                      std::string_view text, service::EntryType) {
      failures.push_back(std::string(module) + "_" + std::string(procedure) + ": " + std::string(text));
    };

    Connection db = Connection::Open(state.DbConnectString);
    db.Execute("BEGIN");
    db.Execute("UPDATE Settings_General SET LogCheckInterval = " + std::to_string(kIntervalSeconds / 60) +
               ", SendMaxTraps = 10, DropDuplicate = 1, CaseSensitive = 0");
    db.Execute("DELETE FROM Event_Log");
    for (int log = 0; log < kLogs; ++log) {
      const std::string name = "Log-" + std::to_string(log);
      db.Execute("INSERT INTO Event_Log VALUES ('" + name + "')");
      db.Execute("INSERT INTO Event_Filter VALUES (1, '" + name + "', '<=', '2 - Warning', '" +
                 (log % 2 == 0 ? "service control*" : "*") +
                 "', '*', '70##', 'S-1-5-*', 'HOST0?.*', '*terminated*', '" +
                 (log % 3 == 0 ? "Send Trap+Syslog" : "Send Trap") + "')");
    }
    db.Execute("COMMIT");
    for (int k = 0; k < 200 / kNewEntriesPerPoll; ++k) AddEntries();
    Poll();  // the first poll only marks where forwarding starts
  }
  ~PollSetup() {
    ::unsetenv("CORVANE_EVENTLOG_DIR");
    ::unsetenv("CORVANE_POWERSHELL");
  }

  // New entries in every log, then the time to the next poll.
  void AddEntries() {
    const std::string now = platform::FormatDateTime(clock_.Now());
    for (int log = 0; log < kLogs; ++log) {
      for (int k = 0; k < kNewEntriesPerPoll; ++k) {
        platform::StoredEvent e;
        e.TimeCreated = now;
        e.LevelDisplayName = ++written_ % 3 == 0 ? "Information" : "Error";
        e.ProviderName = "Service Control Manager";
        e.Id = 7000 + written_ % 100;
        e.UserId = "S-1-5-18";
        e.MachineName = "HOST01.example.local";
        e.Message = "The " + std::to_string(written_) +
                    " service terminated unexpectedly. It has done this " + std::to_string(written_ % 7) +
                    " time(s).";
        store_.Append("Log-" + std::to_string(log), std::move(e));
      }
    }
  }
  void NextPoll() {
    AddEntries();
    clock_.Advance(std::chrono::seconds(kIntervalSeconds));
  }
  void Poll() { service::PollingCycle(context_, *timer_, senders_); }

  int64_t sent = 0;
  std::vector<std::string> failures;

 private:
  ChildPacedClock clock_;
  service::ServiceContext context_{clock_};
  test::TempFolder folder_{"corvane-poll-bench"};
  platform::EventLogStore store_{folder_ / "EventLogs"};
  std::unique_ptr<platform::Timer> timer_;
  service::FilterSenders senders_{
      [this](const EventRecord&, int16_t) {
        ++sent;
        return true;
      },
      [this](const std::string&, const std::string&, const std::string&) {
        ++sent;
        return true;
      },
  };
  int64_t written_ = 0;
};

void BM_Poll(benchmark::State& state) {
  PollSetup setup;
  Usage total;
  for (auto _ : state) {
    state.PauseTiming();
    setup.NextPoll();
    const Usage before = CpuSoFar();
    state.ResumeTiming();
    setup.Poll();
    state.PauseTiming();
    const Usage after = CpuSoFar();
    total.self_ms += after.self_ms - before.self_ms;
    total.children_ms += after.children_ms - before.children_ms;
    state.ResumeTiming();
  }
  if (!setup.failures.empty()) state.SkipWithError(setup.failures.front().c_str());
  const auto polls = static_cast<double>(state.iterations());
  state.counters["service_cpu_ms"] = total.self_ms / polls;
  state.counters["powershell_cpu_ms"] = total.children_ms / polls;
  state.counters["sent_per_poll"] = static_cast<double>(setup.sent) / polls;
}
BENCHMARK(BM_Poll)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

void BM_PollWeek(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  constexpr int kPollsPerDay = 24 * 3600 / kIntervalSeconds;
  for (auto _ : state) {
    PollSetup setup;
    // The first day fills the allocator's pools and the day's duplicate list;
    // later days must end where the first ended.
    for (int day = 1; day <= days; ++day) {
      for (int poll = 0; poll < kPollsPerDay; ++poll) {
        setup.NextPoll();
        setup.Poll();
      }
      state.counters["rss_kib_day" + std::to_string(day)] = static_cast<double>(ResidentKib());
    }
    if (!setup.failures.empty()) state.SkipWithError(setup.failures.front().c_str());
    state.counters["growth_kib_after_day1"] =
        state.counters["rss_kib_day" + std::to_string(days)] - state.counters["rss_kib_day1"];
  }
}
BENCHMARK(BM_PollWeek)->Arg(7)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
