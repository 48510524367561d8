#pragma once
// The console's reach into the service manager: each procedure opens the
// manager and the service "Corvane", does its one job, and answers with a
// Windows error code (or, for SvcGetState, the service state). Between its
// steps it pauses (processing window events) and moves the page's six-step
// progress bar on, so the window shows how far it got.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock/clock.h"

namespace corvane::console {

inline constexpr std::string_view kServiceName = "Corvane";

class ModServiceControl {
 public:
  using Pause = std::function<void(int16_t milliseconds)>;
  using Progress = std::function<void(int value)>;

  // `clock` is the manager's wait for a started service to report running.
  ModServiceControl(platform::Clock& clock, Pause pause, Progress progress)
      : clock_(clock), pause_(std::move(pause)), progress_(std::move(progress)) {}

  // 0 when the service is registered; else the failing call's code.
  int32_t SvcCheckInstalled();
  // 1 stopped, 2 start pending, 3 stop pending, 4 running; 0 when it
  // cannot be read.
  int32_t SvcGetState();
  // Sends the stop control (its outcome does not count), then removes the
  // registration.
  int32_t SvcUninstall();
  int32_t SvcStart();
  int32_t SvcStop();

 private:
  void Step(int value, int16_t pause_ms = 200);
  template <typename Work>
  int32_t WithService(int16_t last_pause_ms, Work work);

  platform::Clock& clock_;
  Pause pause_;
  Progress progress_;
};

}  // namespace corvane::console
