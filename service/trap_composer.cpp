#include "service/trap_composer.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/text/utf.h"

namespace corvane::service {
namespace {

// The variables' identifiers in the traps' order, written out whole so a
// trap builds none.
constexpr std::string_view kEventObjects[] = {
    "1.3.6.1.4.1.7365.1.17.1.1.1",  "1.3.6.1.4.1.7365.1.17.1.1.2",  "1.3.6.1.4.1.7365.1.17.1.1.3",
    "1.3.6.1.4.1.7365.1.17.1.1.4",  "1.3.6.1.4.1.7365.1.17.1.1.5",  "1.3.6.1.4.1.7365.1.17.1.1.6",
    "1.3.6.1.4.1.7365.1.17.1.1.7",  "1.3.6.1.4.1.7365.1.17.1.1.8",  "1.3.6.1.4.1.7365.1.17.1.1.9",
    "1.3.6.1.4.1.7365.1.17.1.1.10", "1.3.6.1.4.1.7365.1.17.1.1.11",
};
constexpr std::string_view kInfoObjects[] = {
    "1.3.6.1.4.1.7365.2.1.1.1", "1.3.6.1.4.1.7365.2.1.1.2", "1.3.6.1.4.1.7365.2.1.1.3",
    "1.3.6.1.4.1.7365.2.1.1.4", "1.3.6.1.4.1.7365.2.1.1.5", "1.3.6.1.4.1.7365.2.1.1.6",
};
constexpr int kGenericEnterpriseSpecific = 6;
constexpr int kErrorsBeforeTrapsOff = 5;

platform::SnmpAgent& AgentOf(const ServiceContext& ctx) {
  if (ctx.snmp_agent == nullptr) throw std::runtime_error("The SNMP agent is not available");
  return *ctx.snmp_agent;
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

int64_t TrapTimeStamp(platform::TimePoint start, platform::TimePoint now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
  // A clock set back before the start would give a negative time-stamp,
  // which a TimeTicks value cannot carry.
  if (seconds <= 0) return 0;
  if (seconds > kMaxTimeStamp / 100) return kMaxTimeStamp;
  return seconds * 100;
}

std::vector<TrapVariable> EventTrapVariables(const EventRecord& event, int16_t rule_number) {
  using platform::kSnmpTypeInteger, platform::kSnmpTypeOctetString;
  const std::string_view level = event.Level;
  // Built in place: a braced list would copy every value once more.
  std::vector<TrapVariable> variables;
  variables.reserve(std::size(kEventObjects));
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
  add(kSnmpTypeInteger, std::to_string(rule_number));
  return variables;
}

std::vector<TrapVariable> InfoTrapVariables(std::string_view source_ip_addr, std::string_view module,
                                            std::string_view procedure, std::string_view text,
                                            EntryType type) {
  using platform::kSnmpTypeInteger, platform::kSnmpTypeOctetString;
  std::vector<TrapVariable> variables;
  variables.reserve(std::size(kInfoObjects));
  const auto add = [&](int type_code, std::string value) {
    variables.push_back({kInfoObjects[variables.size()], type_code, std::move(value)});
  };
  add(kSnmpTypeOctetString, std::string(source_ip_addr));
  add(kSnmpTypeOctetString, "Corvane");
  add(kSnmpTypeOctetString, std::string(module));
  add(kSnmpTypeOctetString, std::string(procedure));
  add(kSnmpTypeOctetString, std::string(platform::Utf8Prefix(text, kInfoTextLimit)));
  add(kSnmpTypeInteger, std::to_string(static_cast<int>(type)));
  return variables;
}

void ComposeAndSend(platform::SnmpAgent& agent, const GeneralSettings& settings, std::string_view enterprise,
                    int64_t time_stamp, std::vector<TrapVariable> variables) {
  agent.Endpoint().Close();
  agent.Endpoint().SetDestination(settings.NmsIpAddr + ":" + std::to_string(settings.NmsPort), 0);
  platform::SnmpTrapMessage& message = agent.Message();
  message.Clear();
  message.SetCommunity(kTrapCommunity);
  message.SetMessageType(platform::kSnmpTrapMessageType);
  message.SetEnterprise(enterprise);
  message.SetGenericTrap(kGenericEnterpriseSpecific);
  message.SetSpecificTrap(kTrapSpecific);
  message.SetTimeStamp(time_stamp);
  message.SetAgentAddress(settings.SourceIpAddr);
  for (TrapVariable& variable : variables) {
    platform::SnmpVariable object;
    object.SetObjectId(variable.oid);
    object.SetTypeCode(variable.type_code);
    object.SetValue(std::move(variable.value));
    message.AppendVariable(std::move(object));
  }
  agent.Send();
}

void SendTrap(ServiceContext& ctx, const EventRecord& event, int16_t rule_number) {
  const ServiceState& state = ctx.state;
  if (!state.TrapsAllowed) return;
  try {
    ComposeAndSend(AgentOf(ctx), state.settings, kEventTrapEnterprise,
                   TrapTimeStamp(state.ServiceStartTime, ctx.clock.Now()),
                   EventTrapVariables(event, rule_number));
    ctx.PauseWithEvents(500);
  } catch (const std::exception& failure) {
    ctx.WriteAppEvent("modCorvaneSrv", "SendTrap", failure.what(), EntryType::kError);
  }
}

void SendInfoTrap(ServiceContext& ctx, std::string_view module, std::string_view procedure,
                  std::string_view text, EntryType type) {
  const ServiceState& state = ctx.state;
  if (!state.TrapsAllowed) return;
  ComposeAndSend(AgentOf(ctx), state.settings, kInfoTrapEnterprise,
                 TrapTimeStamp(state.ServiceStartTime, ctx.clock.Now()),
                 InfoTrapVariables(state.settings.SourceIpAddr, module, procedure, text, type));
}

void snmpAgent_Error(ServiceContext& ctx, int number, std::string_view description) {
  constexpr std::string_view kForm = "frmCorvaneSrv";
  constexpr std::string_view kProcedure = "snmpAgent_Error";
  ServiceState& state = ctx.state;
  if (state.TrapsAllowed) {
    ++state.AgentErrorCount;
    if (state.AgentErrorCount > kErrorsBeforeTrapsOff) {
      state.TrapsAllowed = false;
      ctx.WriteAppEvent(kForm, kProcedure, "This may depend on 'Trap receiver does not exist'",
                        EntryType::kWarning);
      ctx.WriteAppEvent(kForm, kProcedure, "The Snmp Agent will NOT try to send any more traps.",
                        EntryType::kWarning);
    }
  }
  ctx.WriteAppEvent(kForm, kProcedure, "Error " + std::to_string(number) + ": " + std::string(description),
                    EntryType::kError);
}

}  // namespace corvane::service
