#include "platform/snmp/snmp_message.h"

#include <array>
#include <cstring>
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

// Picks the slot of an identifier from its length and its last octets, where
// the identifiers of one trap differ; the first are mostly shared.
size_t SlotOf(std::string_view oid) {
  uint64_t tail = 0;
  const size_t taken = oid.size() < sizeof tail ? oid.size() : sizeof tail;
  if (taken != 0) std::memcpy(&tail, oid.data() + oid.size() - taken, taken);
  const uint64_t mixed = (tail ^ oid.size()) * 0x9E3779B97F4A7C15u;
  return static_cast<size_t>(mixed >> 58) % kRememberedSlots;
}

const std::string& EncodeOidOrThrow(std::string_view oid) {
  thread_local std::array<RememberedOid, kRememberedSlots> remembered;
  thread_local std::string unremembered;
  const bool rememberable = oid.size() <= kLongestRemembered;
  const size_t first = rememberable ? SlotOf(oid) : 0;
  if (rememberable) {
    for (size_t i = 0; i < kProbes; ++i) {
      const RememberedOid& slot = remembered[(first + i) % kRememberedSlots];
      if (!slot.content.empty() && slot.text == oid) return slot.content;
    }
  }
  auto content = ber::EncodeObjectIdentifier(oid);
  if (!content) throw SnmpError("Invalid object identifier \"" + std::string(oid) + "\"");
  if (!rememberable) return unremembered = std::move(*content);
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
  slot->content = std::move(*content);
  return slot->content;
}

}  // namespace

void SnmpVariable::SetObjectId(std::string_view oid) { oid_content_ = EncodeOidOrThrow(oid); }

void SnmpVariable::SetTypeCode(int type_code) {
  if (type_code != kSnmpTypeInteger && type_code != kSnmpTypeOctetString) {
    throw SnmpError("Invalid variable type code " + std::to_string(type_code));
  }
  type_code_ = type_code;
  // A value set before its type is read as a number now; AppendVariable
  // refuses it if it is none.
  if (type_code_ == kSnmpTypeInteger) number_ = ber::ParseDecimal32(value_);
}

void SnmpVariable::SetValue(std::string_view value) { SetValue(std::string(value)); }

void SnmpVariable::SetValue(std::string&& value) {
  // The number is checked against the type code in force; AppendVariable
  // checks again, whatever the order of the setters was.
  number_.reset();
  if (type_code_ == kSnmpTypeInteger) {
    number_ = ber::ParseDecimal32(value);
    if (!number_) throw SnmpError("Invalid INTEGER value \"" + value + "\" for " + ObjectId());
  }
  value_ = std::move(value);
}

void SnmpTrapMessage::Clear() {
  // Field by field: the texts and the list keep their storage for the next
  // trap.
  community_.clear();
  message_type_ = 0;
  enterprise_content_.clear();
  generic_trap_ = 0;
  specific_trap_ = 0;
  time_stamp_ = 0;
  agent_address_.clear();
  agent_octets_.reset();
  variables_.clear();
  bindings_size_ = 0;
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
  // Every trap names the same agent: the octets of the last text are kept.
  if (dotted_ipv4 != parsed_agent_address_ || !parsed_agent_octets_) {
    const auto octets = ber::ParseIpv4(dotted_ipv4);
    if (!octets) throw SnmpError("Invalid agent address \"" + std::string(dotted_ipv4) + "\"");
    parsed_agent_octets_ = octets;
    parsed_agent_address_ = dotted_ipv4;
  }
  agent_octets_ = parsed_agent_octets_;
  agent_address_ = dotted_ipv4;
}

void SnmpTrapMessage::AppendVariable(const SnmpVariable& variable) { AppendVariable(SnmpVariable(variable)); }

void SnmpTrapMessage::AppendVariable(SnmpVariable&& variable) {
  if (variable.oid_content_.empty()) throw SnmpError("Variable without object identifier");
  if (variable.type_code_ == 0) throw SnmpError("Variable " + variable.ObjectId() + " without type code");
  if (variable.type_code_ == kSnmpTypeInteger && !variable.number_) {
    throw SnmpError("Invalid INTEGER value \"" + variable.value_ + "\" for " + variable.ObjectId());
  }
  variable.binding_content_size_ = BindingContentSize(variable);
  bindings_size_ += ber::TlvSize(variable.binding_content_size_);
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
  const size_t bindings = bindings_size_;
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
    to.Header(ber::kSequence, variable.binding_content_size_);
    to.OctetString(variable.oid_content_, ber::kObjectIdentifier);
    if (variable.type_code_ == kSnmpTypeInteger) {
      to.Integer(*variable.number_);
    } else {
      to.OctetString(variable.value_);
    }
  }
}

}  // namespace corvane::platform
