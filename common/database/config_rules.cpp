/*
 * Turns configuration values into what the service does with them, using fixed lookups and a test
 * of the first character.
 */
#include "common/database/config_rules.h"

namespace corvane {

// For example, 120 seconds gives 100 entries, 600 gives 200, and 90 gives 0.
int32_t EntriesPerPoll(int32_t interval_seconds) {
  switch (interval_seconds) {
    case 60:
    case 120:
      return 100;
    case 180:
    case 240:
    case 300:
    case 600:
      return 200;
    default:
      return 0;
  }
}

// kActions lines up by index with kFilterActionTexts, so "Send Syslog" at index 2 gives
// kSendSyslog, while "send syslog" matches nothing.
std::optional<FilterAction> ParseFilterAction(std::string_view text) {
  constexpr std::array<FilterAction, 4> kActions = {FilterAction::kNone, FilterAction::kSendTrap,
                                                    FilterAction::kSendSyslog,
                                                    FilterAction::kSendTrapAndSyslog};
  for (size_t i = 0; i < kFilterActionTexts.size(); ++i) {
    if (text == kFilterActionTexts[i]) return kActions[i];
  }
  return std::nullopt;
}

// "2 - Warning" passes, while "" and "4" fail.
bool IsRuleSeverity(std::string_view severity) {
  return !severity.empty() && severity.front() >= '1' && severity.front() <= '3';
}

}  // namespace corvane
