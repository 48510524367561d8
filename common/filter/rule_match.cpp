/*
 * Decides whether one filter rule catches one event. The severity test runs first, then three
 * pattern pairs go through the wildcard compares, and && stops at the first pair that fails. A
 * pattern the compare cannot read goes to the caller's handler and does not end the test.
 */
#include "common/filter/rule_match.h"

#include "platform/text/utf.h"

namespace corvane {
namespace {

// One pair of patterns. A pattern that cannot be read leaves the compare's
// flag as it was on entry, true: the pair counts as matched.
bool PairMatches(std::string_view value1, std::string_view pattern1, std::string_view value2,
                 std::string_view pattern2, bool case_sensitive,
                 const PatternErrorHandler& on_pattern_error) {
  bool result = true;
  try {
    if (case_sensitive) {
      StringCompareBin(value1, pattern1, value2, pattern2, result);
    } else {
      StringCompareText(value1, pattern1, value2, pattern2, result);
    }
  } catch (const WildcardPatternError& error) {
    // The handler is optional. With none, the error is dropped and the pair still counts as
    // matched. The reported mode follows the case switch.
    if (on_pattern_error) on_pattern_error(error, case_sensitive ? CaseMode::kBinary : CaseMode::kText);
  }
  return result;
}

}  // namespace

bool PassesSeverity(std::string_view severity_exp, std::string_view rule_severity, std::string_view level) {
  // Utf8Prefix takes the whole first character, and the views then compare as byte strings. With
  // "<=", level "1 - Error" against severity "2 - Warning" passes because "1" <= "2". An empty
  // level gives an empty view, which is less than any character.
  const std::string_view e = platform::Utf8Prefix(level, 1);
  const std::string_view s = platform::Utf8Prefix(rule_severity, 1);
  if (severity_exp == "<=") return e <= s;
  if (severity_exp == "=") return e == s;
  if (severity_exp == ">=") return e >= s;
  // The comparison text must match exactly, so "=<" or "<= " fail every event.
  return false;
}

bool RuleCatches(const FilterRule& rule, const EventRecord& event, bool case_sensitive,
                 const PatternErrorHandler& on_pattern_error) {
  if (!PassesSeverity(rule.SeverityExp, rule.Severity, event.Level)) return false;
  // Pairs run in this order: source and category, event id and user, computer and message.
  return PairMatches(event.Source, rule.Source, event.Category, rule.Category, case_sensitive,
                     on_pattern_error) &&
         PairMatches(event.EventID, rule.EventID, event.UserName, rule.UserName, case_sensitive,
                     on_pattern_error) &&
         PairMatches(event.MachineName, rule.Computer, event.Message, rule.Message, case_sensitive,
                     on_pattern_error);
}

}  // namespace corvane
