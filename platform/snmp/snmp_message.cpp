#include "platform/snmp/snmp_message.h"

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "platform/snmp/snmp_error.h"

namespace corvane::platform {
namespace {

// Programs send the same few identifiers in every trap, so the encodings of
// recent ones are remembered per thread: 64 slots, an identifier (of up to
// 64 characters) in one of the four from the slot its hash picks. Encoding
// is a pure function of the text, so a remembered one is the same octets.
struct RememberedOid {
  std::string text;
  std::string content;  // empty while the slot is free
};
constexpr size_t kRememberedSlots = 64;
constexpr size_t kProbes = 4;
constexpr size_t kLongestRemembered = 64;

std::string EncodeOidOrThrow(std::string_view oid) {
  thread_local std::array<RememberedOid, kRememberedSlots> remembered;
  const bool rememberable = oid.size() <= kLongestRemembered;
  const size_t first = std::hash<std::string_view>{}(oid) % kRememberedSlots;
  if (rememberable) {
    for (size_t i = 0; i < kProbes; ++i) {
      const RememberedOid& slot = remembered[(first + i) % kRememberedSlots];
      if (!slot.content.empty() && slot.text == oid) return slot.content;
    }
  }
  auto content = ber::EncodeObjectIdentifier(oid);
  if (!content) throw SnmpError("Invalid object identifier \"" + std::string(oid) + "\"");
  if (rememberable) {
    // A free slot of the four, or else the first one.
    RememberedOid* slot = &remembered[first];
    for (size_t i = 0; i < kProbes; ++i) {
      RememberedOid& candidate = remembered[(first + i) % kRememberedSlots];
      if (candidate.content.empty()) {
        slot = &candidate;
        break;
      }
    }
    slot->text = oid;
    slot->content = *content;
  }
  return std::move(*content);
}

}  // namespace

void SnmpVariable::SetObjectId(std::string_view oid) { oid_content_ = EncodeOidOrThrow(oid); }

void SnmpVariable::SetTypeCode(int type_code) {
  if (type_code != kSnmpTypeInteger && type_code != kSnmpTypeOctetString) {
    throw SnmpError("Invalid variable type code " + std::to_string(type_code));
  }
  type_code_ = type_code;
}

void SnmpVariable::SetValue(std::string_view value) { SetValue(std::string(value)); }

void SnmpVariable::SetValue(std::string&& value) {
  // The number is checked against the type code in force; AppendVariable
  // checks again, whatever the order of the setters was.
  number_ = ber::ParseDecimal32(value);
  if (type_code_ == kSnmpTypeInteger && !number_) {
    throw SnmpError("Invalid INTEGER value \"" + value + "\" for " + ObjectId());
  }
  value_ = std::move(value);
}

void SnmpTrapMessage::Clear() {
  // The list keeps its storage for the next trap.
  std::vector<SnmpVariable> variables = std::move(variables_);
  variables.clear();
  *this = SnmpTrapMessage();
  variables_ = std::move(variables);
}

void SnmpTrapMessage::SetCommunity(std::string_view community) { community_ = community; }

void SnmpTrapMessage::SetMessageType(int message_type) {
  if (message_type != kSnmpTrapMessageType) {
    throw SnmpError("Unsupported message type " + std::to_string(message_type));
  }
  message_type_ = message_type;
}

void SnmpTrapMessage::SetEnterprise(std::string_view oid) { enterprise_content_ = EncodeOidOrThrow(oid); }

void SnmpTrapMessage::SetGenericTrap(int generic_trap) {
  if (generic_trap < 0 || generic_trap > 6) {
    throw SnmpError("Invalid generic-trap " + std::to_string(generic_trap));
  }
  generic_trap_ = generic_trap;
}

void SnmpTrapMessage::SetSpecificTrap(int64_t specific_trap) {
  if (specific_trap < INT32_MIN || specific_trap > INT32_MAX) {
    throw SnmpError("Invalid specific-trap " + std::to_string(specific_trap));
  }
  specific_trap_ = static_cast<int32_t>(specific_trap);
}

void SnmpTrapMessage::SetTimeStamp(int64_t hundredths) {
  if (hundredths < 0 || hundredths > UINT32_MAX) {
    throw SnmpError("Invalid time-stamp " + std::to_string(hundredths));
  }
  time_stamp_ = static_cast<uint32_t>(hundredths);
}

void SnmpTrapMessage::SetAgentAddress(std::string_view dotted_ipv4) {
  const auto octets = ber::ParseIpv4(dotted_ipv4);
  if (!octets) throw SnmpError("Invalid agent address \"" + std::string(dotted_ipv4) + "\"");
  agent_octets_ = octets;
  agent_address_ = dotted_ipv4;
}

void SnmpTrapMessage::AppendVariable(const SnmpVariable& variable) { AppendVariable(SnmpVariable(variable)); }

void SnmpTrapMessage::AppendVariable(SnmpVariable&& variable) {
  if (variable.oid_content_.empty()) throw SnmpError("Variable without object identifier");
  if (variable.type_code_ == 0) throw SnmpError("Variable " + variable.ObjectId() + " without type code");
  if (variable.type_code_ == kSnmpTypeInteger && !variable.number_) {
    throw SnmpError("Invalid INTEGER value \"" + variable.value_ + "\" for " + variable.ObjectId());
  }
  variables_.push_back(std::move(variable));
}

size_t SnmpTrapMessage::BindingContentSize(const SnmpVariable& variable) {
  return ber::TlvSize(variable.oid_content_.size()) +
         ber::TlvSize(variable.type_code_ == kSnmpTypeInteger ? ber::IntegerContentSize(*variable.number_)
                                                              : variable.value_.size());
}

ber::Bytes SnmpTrapMessage::Encode() const {
  ber::Bytes datagram;
  EncodeTo(datagram);
  return datagram;
}

void SnmpTrapMessage::EncodeTo(ber::Bytes& out) const {
  if (message_type_ != kSnmpTrapMessageType) throw SnmpError("Trap message type not set");
  if (enterprise_content_.empty()) throw SnmpError("Trap enterprise not set");
  if (!agent_octets_) throw SnmpError("Trap agent address not set");

  // Every length is worked out first, so the datagram is written front to
  // back into storage of its exact size.
  size_t bindings = 0;
  for (const SnmpVariable& variable : variables_) {
    bindings += ber::TlvSize(BindingContentSize(variable));
  }
  const size_t pdu = ber::TlvSize(enterprise_content_.size()) + ber::TlvSize(agent_octets_->size()) +
                     ber::TlvSize(ber::IntegerContentSize(generic_trap_)) +
                     ber::TlvSize(ber::IntegerContentSize(specific_trap_)) +
                     ber::TlvSize(ber::IntegerContentSize(time_stamp_)) + ber::TlvSize(bindings);
  const size_t message =
      ber::TlvSize(ber::IntegerContentSize(0)) + ber::TlvSize(community_.size()) + ber::TlvSize(pdu);

  out.resize(ber::TlvSize(message));
  ber::Writer to(out.data());
  to.Header(ber::kSequence, message);
  to.Integer(0);  // version-1
  to.OctetString(community_);
  to.Header(ber::kTrapPdu, pdu);
  to.OctetString(enterprise_content_, ber::kObjectIdentifier);
  to.OctetString(
      std::string_view(reinterpret_cast<const char*>(agent_octets_->data()), agent_octets_->size()),
      ber::kIpAddress);
  to.Integer(generic_trap_);
  to.Integer(specific_trap_);
  to.Integer(time_stamp_, ber::kTimeTicks);
  to.Header(ber::kSequence, bindings);
  for (const SnmpVariable& variable : variables_) {
    to.Header(ber::kSequence, BindingContentSize(variable));
    to.OctetString(variable.oid_content_, ber::kObjectIdentifier);
    if (variable.type_code_ == kSnmpTypeInteger) {
      to.Integer(*variable.number_);
    } else {
      to.OctetString(variable.value_);
    }
  }
}

}  // namespace corvane::platform
