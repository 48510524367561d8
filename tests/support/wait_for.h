#pragma once
// A bounded poll in real time, for what a real process or socket does on its
// own: the condition is checked every `step` until it holds or `limit` has
// passed. Never a fixed sleep before an assertion.

#include <chrono>
#include <thread>

namespace corvane::test {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace corvane::test
