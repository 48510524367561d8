// One full filter pass at the system's limits: 25 enabled rules, one per
// log, over 5000 events (25 logs of 200 entries each), with a real database
// and event file. The sends themselves are left out (their pauses would be
// all there is to measure); the report lines and duplicate checks stay.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "common/events/event_file.h"
#include "platform/clock/date_time.h"
#include "platform/clock/simulated_clock.h"
#include "platform/system/text_file.h"
#include "service/filter_engine.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;

// Each pass covers 25 × 200 = 5000 events, and log_slots is indexed from 0 to 24, so the state
// must hold at least 25 slots.
constexpr int kLogs = 25;
constexpr int kEntriesPerLog = 200;

class PassSetup {
 public:
  // clock_ is declared before context_ and so is built first, which lets context_ take it. folder_
  // is declared last but is still built before the constructor body uses it.
  PassSetup() : clock_(*platform::MakeLocalTime(2026, 12, 11, 10)), context_(clock_) {
    fs::create_directory(folder_ / "Debug");
    CreateDatabase(folder_ / "Corvane.mdb", kCurrentSchemaVersion);
    context_.state.AppFolder = folder_.path();
    context_.state.DbConnectString = DbConnectString(folder_.path());
    GeneralSettings& settings = context_.state.settings;
    settings.SendMaxTraps = 10;
    settings.DropDuplicate = true;
    settings.DropDupMess = "First Half Equal";
    settings.CaseSensitive = false;

    Connection db = Connection::Open(context_.state.DbConnectString);
    // All 25 rule inserts go into one transaction, so setup commits once instead of 25 times.
    db.Execute("BEGIN");
    Recordset rules = Recordset::Open(db, "Event_Filter");
    // The first line is the event file's header, followed by 5000 tab-separated event lines, 200
    // per log.
    std::vector<std::string> lines = {std::string(events::kEventFileHeader)};
    for (int log = 0; log < kLogs; ++log) {
      const std::string name = "Log-" + std::to_string(log);
      // The log named in slot i matches rule i and lines i×200+1 to i×200+200, so every slot has a
      // rule and events.
      context_.state.log_slots[log].Log = name;
      rules.AddNew();
      rules.SetField("Enabled", true);
      rules.SetField("Log", name);
      rules.SetField("SeverityExp", "<=");
      rules.SetField("Severity", "2 - Warning");
      // Only even-numbered logs narrow the source. Logs 0, 3, …, 24 (nine of them) ask for a
      // syslog as well as a trap.
      rules.SetField("Source", log % 2 == 0 ? "service control*" : "*");
      rules.SetField("Category", "*");
      rules.SetField("EventID", "70##");
      rules.SetField("UserName", "S-1-5-*");
      rules.SetField("Computer", "HOST0?.*");
      rules.SetField("Message", "*terminated*");
      rules.SetField("Action", log % 3 == 0 ? "Send Trap+Syslog" : "Send Trap");
      rules.Update();
      for (int k = 1; k <= kEntriesPerLog; ++k) {
        // For k = 1 this gives minute 11, level "1 - Error" and ID 7011. For k = 3 it gives minute
        // 13, "3 - Information" and 7013. For k = 89 the ID is 7099.
        lines.push_back(
            name + '\t' + std::to_string(k) + "\t2026-12-11 09:" + std::to_string(10 + k % 50) + ":00\t" +
            (k % 3 == 0 ? "3 - Information" : "1 - Error") + "\tService Control Manager\tn/a\t70" +
            std::to_string(10 + k % 90) + "\tS-1-5-18\tHOST01.example.local\tThe " + std::to_string(k) +
            " service terminated unexpectedly. It has done this " + std::to_string(k % 7) + " time(s). ");
      }
    }
    db.Execute("COMMIT");
    platform::WriteTextLines(folder_ / "Debug" / "s-logevent.txt", lines);
  }

  // Every entry new again, and the day's records empty.
  void Rewind() {
    // Every slot is zeroed, not just the first kLogs. fs::remove returns false without throwing
    // when a report file does not exist yet, as before the first pass.
    for (auto& slot : context_.state.log_slots) slot.LastRecordId = 0;
    context_.state.SentKeyList.Reset();
    for (const char* name : {"s-snmptraps.txt", "s-syslog.txt"}) fs::remove(folder_ / "Debug" / name);
  }
  service::ServiceContext& context() { return context_; }
  fs::path event_file() const { return folder_ / "Debug" / "s-logevent.txt"; }

 private:
  platform::SimulatedClock clock_;
  service::ServiceContext context_;
  test::TempFolder folder_{"corvane-bench"};
};

// Setup is built once, outside the timed loop. Rewind runs with timing paused, so each measured
// iteration holds only FilterTest.
void BM_FilterPass(benchmark::State& state) {
  PassSetup setup;
  int64_t traps = 0;
  int64_t syslogs = 0;
  service::FilterSenders senders;
  // Both senders count the call and report success. The counts add up over all iterations and are
  // divided by the iteration count into per-pass figures.
  senders.SendTrap = [&](const EventRecord&, int16_t) {
    ++traps;
    return true;
  };
  senders.SendSyslog = [&](const std::string&, const std::string&, const std::string&) {
    ++syslogs;
    return true;
  };
  for (auto _ : state) {
    state.PauseTiming();
    setup.Rewind();
    state.ResumeTiming();
    service::FilterTest(setup.context(), senders);
  }
  state.SetItemsProcessed(state.iterations() * kLogs * kEntriesPerLog);
  state.counters["traps_per_pass"] = static_cast<double>(traps) / state.iterations();
  state.counters["syslogs_per_pass"] = static_cast<double>(syslogs) / state.iterations();
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

// The floor beside it: only reading the same event file into lines.
void BM_ReadEventFile(benchmark::State& state) {
  // This builds its own folder, database and event file, identical to BM_FilterPass's, so the read
  // covers the same 5001 lines.
  PassSetup setup;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::ReadTextLines(setup.event_file(), platform::FilePlace::kOwnFolder));
  }
  state.SetItemsProcessed(state.iterations() * kLogs * kEntriesPerLog);
}
BENCHMARK(BM_ReadEventFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
