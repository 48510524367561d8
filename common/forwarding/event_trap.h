#pragma once
// The event trap's layout, as the service sends it for a caught event and the
// console sends it by hand: SNMP version 1 under enterprise 7365, community
// "tamber", and eleven variables in a fixed order. Where the destination,
// the agent address, the time-stamp and the values come from is each
// program's own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/events/event_record.h"
#include "platform/snmp/snmp_agent.h"

namespace corvane {

inline constexpr std::string_view kTrapCommunity = "tamber";
inline constexpr std::string_view kEventTrapEnterprise = "1.3.6.1.4.1.7365.1.17.2";
inline constexpr int kTrapSpecific = 1;

struct TrapVariable {
  std::string_view oid;  // static text
  int type_code;         // platform::SnmpTypeCode
  std::string value;
};

// Where a trap goes and whom it names as its agent.
struct TrapTarget {
  std::string destination;  // "address:port", as the agent's endpoint takes it
  std::string agent_address;
};

// The value of the leading number of `text` (blanks before it skipped, an
// optional sign) as decimal text; "0" when the text does not begin with one.
std::string NumericValue(std::string_view text);

// The eleven variables: record id, time, log, severity number (the first
// character of Level), source, category, event id, user, computer, message,
// and the position of the rule that caught the event. The numbers are the
// NumericValue of their texts.
std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, std::string_view rule_number);
std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, int16_t rule_number);

// Prepares one trap on the agent in the agent's call order and sends it.
// Throws the agent's SnmpError; no pause.
void ComposeAndSend(platform::SnmpAgent& agent, const TrapTarget& target, std::string_view enterprise,
                    int64_t time_stamp, std::vector<TrapVariable> variables);

}  // namespace corvane
