// Reading the newest entries of a long event log, as every poll does for
// each monitored log: the cost follows the entries read, not the log's
// length. A log of 100 000 records (about 20 MB), read whole and read for
// its newest 1, 100 and 200.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/eventlog/event_log_store.h"
#include "tests/support/temp_folder.h"

namespace {

using corvane::platform::EventLogStore;
using corvane::platform::StoredEvent;

constexpr int kRecords = 100000;

// One log, written once for all benchmarks of the run.
EventLogStore& Store() {
  static corvane::test::TempFolder folder("corvane-store-bench");
  static EventLogStore store = [] {
    EventLogStore made(folder.path(), 64ULL * 1024 * 1024);
    for (int i = 0; i < kRecords; ++i) {
      made.Append("Application",
                  StoredEvent{.TimeCreated = "2024-03-14 09:05:07",
                              .LevelDisplayName = "Information",
                              .ProviderName = "Demo-Provider",
                              .TaskDisplayName = "",
                              .Id = 1000,
                              .UserId = "S-1-5-18",
                              .MachineName = "HOST01.example.local",
                              .Message = "Entry " + std::to_string(i) + std::string(120, '.')});
    }
    return made;
  }();
  return store;
}

void BM_ReadNewest(benchmark::State& state) {
  const EventLogStore& store = Store();
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.ReadNewest("Application", static_cast<size_t>(state.range(0))));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadNewest)->Arg(1)->Arg(100)->Arg(200);

void BM_ReadWholeLog(benchmark::State& state) {
  const EventLogStore& store = Store();
  for (auto _ : state) benchmark::DoNotOptimize(store.Read("Application"));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadWholeLog)->Unit(benchmark::kMillisecond);

void BM_Append(benchmark::State& state) {
  EventLogStore& store = Store();
  StoredEvent event{.TimeCreated = "2024-03-14 09:05:07", .LevelDisplayName = "Error", .Message = "appended"};
  for (auto _ : state) benchmark::DoNotOptimize(store.Append("Application", event));
}
BENCHMARK(BM_Append);

}  // namespace

BENCHMARK_MAIN();
