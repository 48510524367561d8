#include "common/database/config_rules.h"

#include "platform/text/utf.h"

namespace corvane {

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

std::optional<FilterAction> ParseFilterAction(std::string_view text) {
  constexpr std::array<FilterAction, 4> kActions = {FilterAction::kNone, FilterAction::kSendTrap,
                                                    FilterAction::kSendSyslog,
                                                    FilterAction::kSendTrapAndSyslog};
  for (size_t i = 0; i < kFilterActionTexts.size(); ++i) {
    if (text == kFilterActionTexts[i]) return kActions[i];
  }
  return std::nullopt;
}

bool SeverityPasses(std::string_view severity_exp, std::string_view event_level,
                    std::string_view rule_severity) {
  const std::string_view e = platform::Utf8Prefix(event_level, 1);
  const std::string_view s = platform::Utf8Prefix(rule_severity, 1);
  if (severity_exp == "<=") return e <= s;
  if (severity_exp == "=") return e == s;
  if (severity_exp == ">=") return e >= s;
  return false;
}

bool IsRuleSeverity(std::string_view severity) {
  return !severity.empty() && severity.front() >= '1' && severity.front() <= '3';
}

std::optional<DuplicateMessagePart> ParseDropDupMess(std::string_view text) {
  constexpr std::array<DuplicateMessagePart, 5> kParts = {
      DuplicateMessagePart::kWhole, DuplicateMessagePart::kFirstQuarter, DuplicateMessagePart::kFirstHalf,
      DuplicateMessagePart::kLastHalf, DuplicateMessagePart::kLastQuarter};
  for (size_t i = 0; i < kDropDupMessTexts.size(); ++i) {
    if (text == kDropDupMessTexts[i]) return kParts[i];
  }
  return std::nullopt;
}

}  // namespace corvane
