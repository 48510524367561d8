/*
 * Keeps the day's sent-event keys in a set beside a separate counter of Remember calls; the
 * counter, not the set size, caps entries at kCapacity and gates the single full warning.
 */
#include "service/sent_key_list.h"

namespace corvane::service {

bool SentKeyList::IsSent(std::string_view key) const { return keys_.find(std::string(key)) != keys_.end(); }

bool SentKeyList::Remember(std::string_view key) {
  if (count_ >= kCapacity) return false;
  keys_.emplace(key);
  ++count_;
  return true;
}

void SentKeyList::Reset() {
  keys_.clear();
  count_ = 0;
  full_warned_ = false;
}

bool SentKeyList::TakeFullWarning() {
  if (count_ < kCapacity || full_warned_) return false;
  full_warned_ = true;
  return true;
}

}  // namespace corvane::service
