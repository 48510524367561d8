/*
 * Tests PassesSeverity and RuleCatches: the first-character severity comparison, each pattern
 * field checked against the right event field, case handling by the flag, and how unreadable
 * patterns are reported. Rule returns a rule whose patterns are all "*", so only severity decides
 * until a test changes a field. Event returns one fixed event with only its level chosen.
 */
#include "common/filter/rule_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

// Every pattern is "*", which WildcardMatch accepts at once. Log and Action are set, but
// RuleCatches never reads them.
FilterRule Rule(std::string exp, std::string severity) {
  return {.Enabled = true,
          .Log = "System",
          .SeverityExp = std::move(exp),
          .Severity = std::move(severity),
          .Source = "*",
          .Category = "*",
          .EventID = "*",
          .UserName = "*",
          .Computer = "*",
          .Message = "*",
          .Action = "Send Trap"};
}

// Positional values in EventRecord's member order: log, record id, time, level, source, category,
// event id, user, computer, message.
EventRecord Event(std::string level) {
  return {"System",   "1",      "2026-12-11 09:00:00", std::move(level), "Disk", "n/a", "7",
          "S-1-5-18", "host01", "Disk full "};
}

// Only the first character counts, so "2 - Varning" passes like "2 - Warning". "=<", an empty
// comparison and "<= " with a trailing space all fail.
TEST(RuleMatchTest, SeverityByFirstCharacter) {
  const struct {
    const char* exp;
    const char* severity;
    const char* level;
    bool passes;
  } cases[] = {
      {"<=", "2 - Warning", "1 - Error", true},           {"<=", "2 - Warning", "2 - Varning", true},
      {"<=", "2 - Warning", "3 - Information", false},    {"=", "2 - Warning", "2 - Warning", true},
      {"=", "2 - Warning", "1 - Error", false},           {">=", "3 - Information", "2 - Warning", false},
      {">=", "3 - Information", "3 - Information", true}, {"<=", "3 - Information", "1 - Error", true},
      {"=<", "2 - Warning", "1 - Error", false},          {"", "2 - Warning", "2 - Warning", false},
      {"<= ", "2 - Warning", "1 - Error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exp) + " " + c.severity + " / " + c.level);
    EXPECT_EQ(PassesSeverity(c.exp, c.severity, c.level), c.passes);
    // With all-star patterns and no handler, RuleCatches must agree with PassesSeverity on every
    // case.
    EXPECT_EQ(RuleCatches(Rule(c.exp, c.severity), Event(c.level), false, nullptr), c.passes);
  }
}

TEST(RuleMatchTest, PatternPairsStopAtTheFirstFailureAndCaseFollowsTheSwitch) {
  FilterRule rule = Rule("<=", "3 - Information");
  // Against the event's "Disk", the text compare folds case and matches. The binary compare does
  // not.
  rule.Source = "disk";
  EXPECT_TRUE(RuleCatches(rule, Event("1 - Error"), false, nullptr));
  EXPECT_FALSE(RuleCatches(rule, Event("1 - Error"), true, nullptr));

  // Every field against its own pattern: the event's value, the rule's pattern.
  for (std::string FilterRule::*field :
       {&FilterRule::Source, &FilterRule::Category, &FilterRule::EventID, &FilterRule::UserName,
        &FilterRule::Computer, &FilterRule::Message}) {
    FilterRule other = Rule("<=", "3 - Information");
    // A pattern with no wildcard must equal its field, and no event field holds "no such value".
    other.*field = "no such value";
    EXPECT_FALSE(RuleCatches(other, Event("1 - Error"), false, nullptr));
  }
}

TEST(RuleMatchTest, UnreadablePatternIsReportedAndCountsAsMatched) {
  FilterRule rule = Rule("<=", "3 - Information");
  // "[abc" has no closing bracket, so validation throws. The handler records the mode and the pair
  // counts as matched. "Disk*" matches the message "Disk full ".
  rule.Category = "[abc";  // the second pattern of the first pair
  rule.Message = "Disk*";
  std::vector<CaseMode> reported;
  const auto record = [&](const WildcardPatternError&, CaseMode mode) { reported.push_back(mode); };
  EXPECT_TRUE(RuleCatches(rule, Event("1 - Error"), false, record));
  EXPECT_TRUE(RuleCatches(rule, Event("1 - Error"), true, record));
  // One report per call, in call order: kText for the insensitive call, kBinary for the sensitive
  // one.
  EXPECT_EQ(reported, (std::vector<CaseMode>{CaseMode::kText, CaseMode::kBinary}));
  // The remaining pairs still decide.
  rule.Message = "Memory*";
  EXPECT_FALSE(RuleCatches(rule, Event("1 - Error"), false, record));
}

}  // namespace
}  // namespace corvane
