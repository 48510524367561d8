/*
 * Sleeps only whole slices of total, processing events after each and stopping early once
 * cut_short returns true; 2.5 s in 1 s slices sleeps twice.
 */
#include "platform/clock/clock.h"

namespace corvane::platform {

void PauseWithEvents(Clock& clock, Duration total, Duration slice, const std::function<bool()>& cut_short) {
  if (slice.count() <= 0 || total < slice) return;
  const auto slices = total / slice;
  for (auto i = decltype(slices){0}; i < slices; ++i) {
    clock.Sleep(slice);
    clock.ProcessEvents();
    if (cut_short && cut_short()) return;
  }
}

}  // namespace corvane::platform
