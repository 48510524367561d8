#pragma once
// What the configuration's values mean to the service: the limits of the
// tables, the polling intervals at which logs are read, the filter actions,
// the severity comparison and the duplicate modes. The service acts on them
// and the configuration check (config_check.h) judges a database by them, so
// there is one copy of what is valid.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane {

// The service holds 25 log slots and 25 enabled rules; one more is a failure
// of every poll or filter pass.
inline constexpr int kMaxMonitoredLogs = 25;
inline constexpr int kMaxEnabledRules = 25;

// Entries read per log and poll for a polling interval in seconds
// (LogCheckInterval × 60); 0 for an interval at which the logs are not read.
int32_t EntriesPerPoll(int32_t interval_seconds);

enum class FilterAction { kNone, kSendTrap, kSendSyslog, kSendTrapAndSyslog };
inline constexpr std::array<std::string_view, 4> kFilterActionTexts = {"None", "Send Trap", "Send Syslog",
                                                                       "Send Trap+Syslog"};
// The action a rule's Action text names, compared exactly; nothing for any
// other text (such a rule still catches events and sends nothing).
std::optional<FilterAction> ParseFilterAction(std::string_view text);

inline constexpr std::array<std::string_view, 3> kSeverityComparisons = {"<=", "=", ">="};
// The rule severities the console offers; only the first character counts.
inline constexpr std::array<std::string_view, 3> kRuleSeverities = {"1 - Error", "2 - Warning",
                                                                    "3 - Information"};
// (The severity test itself is PassesSeverity, common/filter/rule_match.h.)
// A Severity whose first character is a severity number, 1 to 3.
bool IsRuleSeverity(std::string_view severity);

// How much of the message takes part in the duplicate key.
enum class DuplicateMessagePart { kWhole, kFirstQuarter, kFirstHalf, kLastHalf, kLastQuarter };
inline constexpr std::array<std::string_view, 5> kDropDupMessTexts = {
    "Whole String Equal", "First 25% Equal", "First Half Equal", "Last Half Equal", "Last 25% Equal"};
// Nothing for a text outside the list (the whole message is then compared).
// Inline, so the duplicate key takes its modes from this list without the
// database library.
constexpr std::optional<DuplicateMessagePart> ParseDropDupMess(std::string_view text) {
  constexpr std::array<DuplicateMessagePart, 5> kParts = {
      DuplicateMessagePart::kWhole, DuplicateMessagePart::kFirstQuarter, DuplicateMessagePart::kFirstHalf,
      DuplicateMessagePart::kLastHalf, DuplicateMessagePart::kLastQuarter};
  for (size_t i = 0; i < kDropDupMessTexts.size(); ++i) {
    if (text == kDropDupMessTexts[i]) return kParts[i];
  }
  return std::nullopt;
}

}  // namespace corvane
