#pragma once
// Duplicate suppression: the day's list of the keys (common/filter/
// duplicate_key.h) of the events sent since the last daily reset or the
// service start.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace corvane::service {

class SentKeyList {
 public:
  static constexpr int16_t kCapacity = 10000;

  bool IsSent(std::string_view key) const;
  // Counts one entry per call, also for a key already held. Returns false,
  // remembering nothing, when the day's entries are used up.
  [[nodiscard]] bool Remember(std::string_view key);
  void Reset();

  int16_t count() const { return count_; }
  // True the first time it is asked after the list ran full; the day's
  // warning about it is written once.
  [[nodiscard]] bool TakeFullWarning();

 private:
  std::unordered_set<std::string> keys_;
  int16_t count_ = 0;
  bool full_warned_ = false;
};

}  // namespace corvane::service
