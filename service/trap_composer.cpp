/*
 * Builds and sends the service's SNMP traps through the context's agent and reacts to the agent's
 * error notifications. SendTrap and SendInfoTrap both check TrapsAllowed, take the target from the
 * settings and the time-stamp from ServiceStartTime and the clock, then hand off to
 * ComposeAndSend. SendTrap turns std::exception failures into an error entry, while SendInfoTrap
 * lets them propagate. snmpAgent_Error clears TrapsAllowed after the sixth counted error, after
 * which neither send function does anything.
 */
#include "service/trap_composer.h"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "platform/text/utf.h"

namespace corvane::service {
namespace {

// The information trap's identifiers in its order, written out whole so a
// trap builds none.
constexpr std::string_view kInfoObjects[] = {
    "1.3.6.1.4.1.7365.2.1.1.1", "1.3.6.1.4.1.7365.2.1.1.2", "1.3.6.1.4.1.7365.2.1.1.3",
    "1.3.6.1.4.1.7365.2.1.1.4", "1.3.6.1.4.1.7365.2.1.1.5", "1.3.6.1.4.1.7365.2.1.1.6",
};
// snmpAgent_Error turns traps off once the count exceeds this, that is at the sixth counted error.
constexpr int kErrorsBeforeTrapsOff = 5;

// `index` is a 1-based position in kInfoObjects, valid from 1 to 6.
TrapVariable InfoVar(int index, int type_code, std::string value) {
  return {kInfoObjects[index - 1], type_code, std::move(value)};
}

// This throws when no agent is installed, as in tests of procedures that send no traps. SendTrap
// turns the throw into an error entry; SendInfoTrap passes it on.
platform::SnmpAgent& AgentOf(const ServiceContext& ctx) {
  if (ctx.snmp_agent == nullptr) throw std::runtime_error("The SNMP agent is not available");
  return *ctx.snmp_agent;
}

}  // namespace

TrapTarget TrapTargetOf(const GeneralSettings& settings) {
  return {settings.NmsIpAddr + ":" + std::to_string(settings.NmsPort), settings.SourceIpAddr};
}

int64_t TrapTimeStamp(platform::TimePoint start, platform::TimePoint now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
  // A clock set back before the start would give a negative time-stamp,
  // which a TimeTicks value cannot carry.
  if (seconds <= 0) return 0;
  // The cap is checked on seconds before multiplying, so the product stays in range. For example,
  // 90 s gives 9000, up to 21474836 s gives seconds times 100, and 21474837 s or more gives
  // 2147483647.
  if (seconds > kMaxTimeStamp / 100) return kMaxTimeStamp;
  return seconds * 100;
}

std::vector<TrapVariable> InfoTrapVariables(std::string_view source_ip_addr, std::string_view module,
                                            std::string_view procedure, std::string_view text,
                                            EntryType type) {
  using platform::kSnmpTypeInteger, platform::kSnmpTypeOctetString;
  // The variables follow kInfoObjects' order; the entry type goes as its integer value, for
  // example kWarning as "2".
  return {
      InfoVar(1, kSnmpTypeOctetString, std::string(source_ip_addr)),
      InfoVar(2, kSnmpTypeOctetString, "Corvane"),
      InfoVar(3, kSnmpTypeOctetString, std::string(module)),
      InfoVar(4, kSnmpTypeOctetString, std::string(procedure)),
      InfoVar(5, kSnmpTypeOctetString, std::string(platform::Utf8Prefix(text, kInfoTextLimit))),
      InfoVar(6, kSnmpTypeInteger, std::to_string(static_cast<int>(type))),
  };
}

bool SendTrap(ServiceContext& ctx, const EventRecord& event, int16_t rule_number) {
  const ServiceState& state = ctx.state;
  // With traps off, nothing is sent, no pause is made and no entry is written.
  if (!state.TrapsAllowed) return false;
  try {
    ComposeAndSend(AgentOf(ctx), TrapTargetOf(state.settings), kEventTrapEnterprise,
                   TrapTimeStamp(state.ServiceStartTime, ctx.clock.Now()),
                   EventTrapVariables(event, rule_number));
  } catch (const std::exception& failure) {
    ctx.WriteAppEvent("modCorvaneSrv", "SendTrap", failure.what(), EntryType::kError);
    return false;
  }
  // The pause follows only a successful send and lies outside the try, so a ServiceStopped it
  // throws leaves SendTrap.
  ctx.PauseWithEvents(500);
  return true;
}

void SendInfoTrap(ServiceContext& ctx, std::string_view module, std::string_view procedure,
                  std::string_view text, EntryType type) {
  const ServiceState& state = ctx.state;
  if (!state.TrapsAllowed) return;
  ComposeAndSend(AgentOf(ctx), TrapTargetOf(state.settings), kInfoTrapEnterprise,
                 TrapTimeStamp(state.ServiceStartTime, ctx.clock.Now()),
                 InfoTrapVariables(state.settings.SourceIpAddr, module, procedure, text, type));
}

void snmpAgent_Error(ServiceContext& ctx, int number, std::string_view description) {
  constexpr std::string_view kForm = "frmCorvaneSrv";
  constexpr std::string_view kProcedure = "snmpAgent_Error";
  ServiceState& state = ctx.state;
  // Errors are counted only while traps are allowed, so after the switch-off the count stays put
  // and only the error entry is written.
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
