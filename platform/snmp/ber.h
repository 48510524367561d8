#pragma once
// The few BER (X.690) encodings an SNMP version 1 trap needs, with definite
// lengths in their shortest form, and the parsers for the texts the callers
// hand in (object identifiers, dotted IPv4 addresses, decimal numbers). Pure
// functions: no sockets, no state.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform::ber {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kInteger = 0x02;
inline constexpr uint8_t kOctetString = 0x04;
inline constexpr uint8_t kObjectIdentifier = 0x06;
inline constexpr uint8_t kSequence = 0x30;
inline constexpr uint8_t kIpAddress = 0x40;  // [APPLICATION 0] IMPLICIT OCTET STRING (SIZE (4))
inline constexpr uint8_t kTimeTicks = 0x43;  // [APPLICATION 3] IMPLICIT INTEGER (0..4294967295)
inline constexpr uint8_t kTrapPdu = 0xA4;    // [4] IMPLICIT SEQUENCE

// Appends a tag, the length of `content` and the content.
void AppendTlv(Bytes& out, uint8_t tag, const Bytes& content);
void AppendLength(Bytes& out, size_t length);
// A tag and the length of content the caller appends next.
void AppendHeader(Bytes& out, uint8_t tag, size_t length);
// INTEGER content in the fewest two's-complement octets, under `tag`.
void AppendInteger(Bytes& out, int64_t value, uint8_t tag = kInteger);
void AppendOctetString(Bytes& out, std::string_view text, uint8_t tag = kOctetString);
// Arcs as ParseObjectIdentifier returns them (at least two, valid first pair).
void AppendObjectIdentifier(Bytes& out, const std::vector<uint32_t>& arcs);

// Octets of a whole TLV with `content_length` octets of content, and of the
// content AppendInteger writes for `value`: an encoder sizes its buffer once.
inline size_t TlvSize(size_t content_length) {
  size_t length_octets = 1;
  if (content_length >= 0x80) {
    for (size_t rest = content_length; rest != 0; rest >>= 8) ++length_octets;
  }
  return 1 + length_octets + content_length;
}
inline size_t IntegerContentSize(int64_t value) {
  // The significant bits and a sign bit, in whole octets: a negative value
  // needs as many as its complement.
  const uint64_t magnitude = static_cast<uint64_t>(value < 0 ? ~value : value);
  const int bits = magnitude == 0 ? 0 : 64 - std::countl_zero(magnitude);
  return static_cast<size_t>(bits / 8 + 1);
}

// The encodings written front to back into storage sized beforehand, with
// no check of room: for an encoder that has added up its sizes with TlvSize
// and IntegerContentSize. The Append functions write through it too. All of
// it is defined here, so an encoder's writer stays in registers.
class Writer {
 public:
  explicit Writer(uint8_t* at) : at_(at) {}
  void Header(uint8_t tag, size_t length) {
    push_back(tag);
    Length(length);
  }
  void Length(size_t length) {
    if (length < 0x80) {
      push_back(static_cast<uint8_t>(length));
      return;
    }
    int octets = 0;
    for (size_t rest = length; rest != 0; rest >>= 8) ++octets;
    push_back(static_cast<uint8_t>(0x80 | octets));
    for (int i = octets - 1; i >= 0; --i) push_back(static_cast<uint8_t>(length >> (8 * i)));
  }
  void Integer(int64_t value, uint8_t tag = kInteger) {
    // The fewest two's-complement octets, most significant first.
    const size_t octets = IntegerContentSize(value);
    Header(tag, octets);
    for (size_t i = octets; i-- > 0;)
      push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
  }
  void OctetString(std::string_view bytes, uint8_t tag = kOctetString) {
    Header(tag, bytes.size());
    append(bytes.data(), bytes.size());
  }

  void push_back(uint8_t octet) { *at_++ = octet; }
  void append(const void* data, size_t size) {
    if (size == 0) return;
    std::memcpy(at_, data, size);
    at_ += size;
  }

 private:
  uint8_t* at_;
};

// "1.3.6.1.4.1.7365": decimal arcs separated by single dots, at least two,
// no leading zeros, each below 2^32, the first 0, 1 or 2 and the second
// below 40 unless the first is 2. Nothing for any other text.
std::optional<std::vector<uint32_t>> ParseObjectIdentifier(std::string_view text);
// The content octets of the OBJECT IDENTIFIER `text` (as ParseObjectIdentifier
// takes it), held in a string: the identifiers a trap carries fit its
// in-place storage. Nothing for text ParseObjectIdentifier refuses.
std::optional<std::string> EncodeObjectIdentifier(std::string_view text);
// The dotted text of content EncodeObjectIdentifier made.
std::string ObjectIdentifierText(std::string_view content);
// Four decimal octets 0..255 separated by dots, nothing else.
std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view text);
// An optional '-' and decimal digits, no blanks, within signed 32 bits.
std::optional<int32_t> ParseDecimal32(std::string_view text);

}  // namespace corvane::platform::ber
