/*
 * Tests the simulated clock's timers, its monotonic reading, and PauseWithEvents' slicing and
 * early end, checked through simulated time, sleep counts and tick counts.
 */
#include <gtest/gtest.h>

#include "platform/clock/simulated_clock.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(SimulatedClockTest, TimerFiresAtItsIntervalWhileTheLoopRuns) {
  SimulatedClock clock(TimePoint{} + 1000s);
  auto timer = clock.CreateTimer();
  std::vector<TimePoint> fired;
  timer->on_timeout = [&] { fired.push_back(clock.Now()); };
  timer->SetInterval(5000ms);
  timer->Start();
  // Starting at 1000s with a 5s interval, ticks fall at 1005s and 1010s; 1015s lies beyond the 12s
  // advance.
  clock.Advance(12s);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0], TimePoint{} + 1005s);
  EXPECT_EQ(fired[1], TimePoint{} + 1010s);
  EXPECT_EQ(clock.Now(), TimePoint{} + 1012s);
  // A new interval counts from now.
  timer->SetInterval(30000ms);
  // Set at 1012s, the 30s interval next fires at 1042s: nothing at 1041s, then one tick a second
  // later.
  clock.Advance(29s);
  EXPECT_EQ(fired.size(), 2u);
  clock.Advance(1s);
  EXPECT_EQ(fired.size(), 3u);
  timer->Stop();
  clock.Advance(1h);
  EXPECT_EQ(fired.size(), 3u);
}

TEST(SimulatedClockTest, TicksArriveInsideAPauseOfAHandler) {
  SimulatedClock clock(TimePoint{});
  auto timer = clock.CreateTimer();
  int ticks = 0;
  int nested = 0;
  bool in_handler = false;
  timer->on_timeout = [&] {
    ++ticks;
    if (in_handler) {
      ++nested;
      return;
    }
    in_handler = true;
    // The tick at 1s pauses 2.5s. Ticks at 2s and 3s fire nested and return at once, so the clock
    // ends at 3.5s although only 1s was advanced.
    PauseWithEvents(clock, 2500ms, 10ms);  // longer than two intervals
    in_handler = false;
  };
  timer->SetInterval(1000ms);
  timer->Start();
  clock.Advance(1s);
  EXPECT_EQ(nested, 2);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.Now(), TimePoint{} + 3500ms);
}

TEST(PauseWithEventsTest, SlicesDiscardTheFraction) {
  struct Case {
    int total_ms, slice_ms, sleeps;
  } cases[] = {{2000, 10, 200}, {15, 10, 1}, {9, 10, 0}, {0, 10, 0}, {100, 20, 5}, {30, 20, 1}};
  for (const auto& c : cases) {
    SimulatedClock clock(TimePoint{});
    PauseWithEvents(clock, Duration(c.total_ms), Duration(c.slice_ms));
    EXPECT_EQ(clock.sleep_count(), c.sleeps) << c.total_ms << "/" << c.slice_ms;
    EXPECT_EQ(clock.slept(), Duration(c.sleeps * c.slice_ms));
  }
}

// A pause told to end early ends after the slice in which that became so.
TEST(PauseWithEventsTest, CutShortAfterTheSliceThatEndsIt) {
  SimulatedClock clock(TimePoint{});
  int processed = 0;
  clock.SetEventProcessor([&] { ++processed; });
  // Events are processed after each 10ms slice. The third slice brings the count to 3, so 30ms are
  // slept.
  PauseWithEvents(clock, 2000ms, 10ms, [&] { return processed == 3; });
  EXPECT_EQ(clock.slept(), 30ms);
}

// Deadlines are taken on the monotonic reading; the simulated clock moves it
// with every sleep and advance, as it moves the wall clock.
TEST(SimulatedClockTest, TheMonotonicReadingMovesWithTheClock) {
  SimulatedClock clock(TimePoint{} + 1000s);
  const MonotonicTime start = clock.Monotonic();
  clock.Sleep(1500ms);
  clock.Advance(2s);
  // 1500ms slept plus 2000ms advanced.
  EXPECT_EQ(clock.Monotonic() - start, 3500ms);
  EXPECT_EQ(clock.Now(), TimePoint{} + 1003500ms);
}

TEST(SimulatedClockTest, DestroyedTimerNeverFires) {
  SimulatedClock clock(TimePoint{});
  int fired = 0;
  {
    auto timer = clock.CreateTimer();
    timer->on_timeout = [&] { ++fired; };
    timer->SetInterval(10ms);
    timer->Start();
  }
  // The timer was destroyed at the end of the block, so advancing a second fires nothing.
  clock.Advance(1s);
  EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace corvane::platform
