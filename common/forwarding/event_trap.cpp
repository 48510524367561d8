#include "common/forwarding/event_trap.h"

namespace corvane {
namespace {

constexpr std::string_view kEventObjects = "1.3.6.1.4.1.7365.1.17.1.1.";
constexpr int kGenericEnterpriseSpecific = 6;

TrapVariable Var(int index, int type_code, std::string value) {
  return {std::string(kEventObjects) + std::to_string(index), type_code, std::move(value)};
}

}  // namespace

std::string NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  while (i + 1 < text.size() && text[i] == '0' && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  std::string digits;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  if (digits.empty() || digits == "0") return "0";
  return negative ? "-" + digits : digits;
}

std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, std::string_view rule_number) {
  using platform::kSnmpTypeInteger, platform::kSnmpTypeOctetString;
  const std::string_view level = event.Level;
  return {
      Var(1, kSnmpTypeInteger, NumericValue(event.RecordId)),
      Var(2, kSnmpTypeOctetString, event.TimeCreated),
      Var(3, kSnmpTypeOctetString, event.LogName),
      Var(4, kSnmpTypeInteger, NumericValue(level.substr(0, 1))),
      Var(5, kSnmpTypeOctetString, event.Source),
      Var(6, kSnmpTypeOctetString, event.Category),
      Var(7, kSnmpTypeInteger, NumericValue(event.EventID)),
      Var(8, kSnmpTypeOctetString, event.UserName),
      Var(9, kSnmpTypeOctetString, event.MachineName),
      Var(10, kSnmpTypeOctetString, event.Message),
      Var(11, kSnmpTypeInteger, NumericValue(rule_number)),
  };
}

std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, int16_t rule_number) {
  return EventTrapVariables(event, std::to_string(rule_number));
}

void ComposeAndSend(platform::SnmpAgent& agent, const TrapTarget& target, std::string_view enterprise,
                    int64_t time_stamp, const std::vector<TrapVariable>& variables) {
  agent.Endpoint().Close();
  agent.Endpoint().SetDestination(target.destination, 0);
  platform::SnmpTrapMessage& message = agent.Message();
  message.Clear();
  message.SetCommunity(kTrapCommunity);
  message.SetMessageType(platform::kSnmpTrapMessageType);
  message.SetEnterprise(enterprise);
  message.SetGenericTrap(kGenericEnterpriseSpecific);
  message.SetSpecificTrap(kTrapSpecific);
  message.SetTimeStamp(time_stamp);
  message.SetAgentAddress(target.agent_address);
  for (const TrapVariable& variable : variables) {
    platform::SnmpVariable object;
    object.SetObjectId(variable.oid);
    object.SetTypeCode(variable.type_code);
    object.SetValue(variable.value);
    message.AppendVariable(object);
  }
  agent.Send();
}

}  // namespace corvane
