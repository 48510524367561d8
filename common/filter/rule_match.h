#pragma once
// Whether a filter rule catches an event: the severity comparison and the
// three pairs of wildcard patterns, as the service's filter pass and the
// console's filter test both hold an event against a rule. Which rules are
// tried (enabled ones, of the event's log, for new events) and in which
// order is the callers'.

#include <functional>
#include <string_view>

#include "common/database/settings.h"
#include "common/events/event_record.h"
#include "common/wildcard/wildcard.h"

namespace corvane {

// The first character of the event's Level against the first character of
// the rule's Severity, compared as text: "<=", "=" and ">=" ("<=" with
// "2 - Warning" catches errors and warnings); any other comparison fails.
bool PassesSeverity(std::string_view severity_exp, std::string_view rule_severity, std::string_view level);

// Told of a pattern the compare cannot read (which compare: kBinary or
// kText); the pair then counts as matched and the tests go on.
using PatternErrorHandler = std::function<void(const WildcardPatternError& error, CaseMode mode)>;

// The severity test, then (source, category), (event id, user name) and
// (computer, message) against the rule's patterns, each pair with
// StringCompareBin when `case_sensitive`, else StringCompareText, stopping
// at the first failed test. The rule's log and action play no part.
bool RuleCatches(const FilterRule& rule, const EventRecord& event, bool case_sensitive,
                 const PatternErrorHandler& on_pattern_error);

}  // namespace corvane
