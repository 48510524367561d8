/*
 * Builds and sends the event trap. NumericValue reduces a text to signed decimal digits.
 * EventTrapVariables lays out the eleven variables, pairing each value with the identifier at the
 * same index of kEventObjects. ComposeAndSend loads them into the agent's message and sends it.
 * The agent's endpoint and message are reset and refilled on every call.
 */
#include "common/forwarding/event_trap.h"

#include <iterator>
#include <utility>

namespace corvane {
namespace {

// The variables' identifiers in the trap's order, written out whole so a
// trap builds none.
constexpr std::string_view kEventObjects[] = {
    "1.3.6.1.4.1.7365.1.17.1.1.1",  "1.3.6.1.4.1.7365.1.17.1.1.2",  "1.3.6.1.4.1.7365.1.17.1.1.3",
    "1.3.6.1.4.1.7365.1.17.1.1.4",  "1.3.6.1.4.1.7365.1.17.1.1.5",  "1.3.6.1.4.1.7365.1.17.1.1.6",
    "1.3.6.1.4.1.7365.1.17.1.1.7",  "1.3.6.1.4.1.7365.1.17.1.1.8",  "1.3.6.1.4.1.7365.1.17.1.1.9",
    "1.3.6.1.4.1.7365.1.17.1.1.10", "1.3.6.1.4.1.7365.1.17.1.1.11",
};
// With generic type 6, the trap's kind is carried by kTrapSpecific.
constexpr int kGenericEnterpriseSpecific = 6;

}  // namespace

// Example: for "-007x" the sign is read, the zeros before the 7 are skipped, the digit run is "7",
// and the result is "-7".
std::string NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  while (i + 1 < text.size() && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  size_t end = i;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  const std::string_view digits = text.substr(i, end - i);
  // No digits at all, as in "abc", "-" or "", gives "0". So does "-0", which never becomes
  // negative zero.
  if (digits.empty() || digits == "0") return "0";
  if (!negative) return std::string(digits);
  // The string is filled with '-' and the digits are copied over everything after the first byte,
  // leaving the sign only at the front.
  std::string value(digits.size() + 1, '-');
  digits.copy(value.data() + 1, digits.size());
  return value;
}

std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, std::string_view rule_number) {
  using platform::kSnmpTypeInteger, platform::kSnmpTypeOctetString;
  // level.substr(0, 1) takes the first byte, e.g. "3" from "3 - Information". An empty Level gives
  // "0".
  const std::string_view level = event.Level;
  // Built in place: a braced list would copy every value once more.
  std::vector<TrapVariable> variables;
  variables.reserve(std::size(kEventObjects));
  // add takes the identifier at index variables.size(), so the order of the calls below is the
  // trap's order. There must be exactly eleven calls, one per entry of kEventObjects, and moving
  // one shifts every later identifier.
  const auto add = [&](int type_code, std::string value) {
    variables.push_back({kEventObjects[variables.size()], type_code, std::move(value)});
  };
  add(kSnmpTypeInteger, NumericValue(event.RecordId));
  add(kSnmpTypeOctetString, event.TimeCreated);
  add(kSnmpTypeOctetString, event.LogName);
  add(kSnmpTypeInteger, NumericValue(level.substr(0, 1)));
  add(kSnmpTypeOctetString, event.Source);
  add(kSnmpTypeOctetString, event.Category);
  add(kSnmpTypeInteger, NumericValue(event.EventID));
  add(kSnmpTypeOctetString, event.UserName);
  add(kSnmpTypeOctetString, event.MachineName);
  add(kSnmpTypeOctetString, event.Message);
  add(kSnmpTypeInteger, NumericValue(rule_number));
  return variables;
}

// The number is turned into text and goes through the same NumericValue path, so 12 becomes "12".
std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, int16_t rule_number) {
  return EventTrapVariables(event, std::to_string(rule_number));
}

void ComposeAndSend(platform::SnmpAgent& agent, const TrapTarget& target, std::string_view enterprise,
                    int64_t time_stamp, std::vector<TrapVariable> variables) {
  // The endpoint is closed and given the destination again on every call, and the destination text
  // carries its own port.
  agent.Endpoint().Close();
  agent.Endpoint().SetDestination(target.destination, 0);
  platform::SnmpTrapMessage& message = agent.Message();
  // Clear drops whatever the previous trap left in the shared message.
  message.Clear();
  message.SetCommunity(kTrapCommunity);
  message.SetMessageType(platform::kSnmpTrapMessageType);
  message.SetEnterprise(enterprise);
  message.SetGenericTrap(kGenericEnterpriseSpecific);
  message.SetSpecificTrap(kTrapSpecific);
  message.SetTimeStamp(time_stamp);
  message.SetAgentAddress(target.agent_address);
  // variables is taken by value, so each value can be moved into its object.
  for (TrapVariable& variable : variables) {
    platform::SnmpVariable object;
    object.SetObjectId(variable.oid);
    object.SetTypeCode(variable.type_code);
    object.SetValue(std::move(variable.value));
    message.AppendVariable(std::move(object));
  }
  // An SnmpError from Send is not caught here and reaches the caller.
  agent.Send();
}

}  // namespace corvane
