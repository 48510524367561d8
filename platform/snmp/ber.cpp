#include "platform/snmp/ber.h"

namespace corvane::platform::ber {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, no leading zero (except "0" itself), value at most `limit`.
std::optional<uint64_t> ParseArc(std::string_view text, uint64_t limit) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > limit) return std::nullopt;
  }
  return value;
}

template <class Out>
void AppendBase128(Out& out, uint64_t value) {
  uint8_t groups[10];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

// Hands each arc of `text` to `take(index, arc)` in order; false, possibly
// after some arcs, for text that is not an object identifier (see
// ParseObjectIdentifier for the rules).
template <class Take>
bool WalkObjectIdentifier(std::string_view text, Take&& take) {
  // One pass over the characters: identifiers are parsed for every trap.
  size_t index = 0;
  uint32_t first = 0;
  size_t pos = 0;
  while (true) {
    const size_t start = pos;
    uint64_t arc = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
      arc = arc * 10 + static_cast<uint64_t>(text[pos] - '0');
      if (arc > UINT32_MAX) return false;
      ++pos;
    }
    const size_t digits = pos - start;
    if (digits == 0 || (digits > 1 && text[start] == '0')) return false;
    if (index == 0) {
      if (arc > 2) return false;
      first = static_cast<uint32_t>(arc);
    } else if (index == 1 && first < 2 && arc >= 40) {
      return false;
    }
    take(index, static_cast<uint32_t>(arc));
    if (pos == text.size()) return index >= 1;
    if (text[pos] != '.') return false;
    ++pos;
    ++index;
  }
}

// Appends `size` octets that `write` puts through a Writer: the vector
// functions encode as the encoders writing into sized storage do.
template <class Write>
void AppendWritten(Bytes& out, size_t size, Write write) {
  const size_t start = out.size();
  out.resize(start + size);
  Writer to(out.data() + start);
  write(to);
}

// Octets of a tag and a length, without the content.
size_t HeaderSize(size_t length) { return TlvSize(length) - length; }

}  // namespace

void AppendLength(Bytes& out, size_t length) {
  AppendWritten(out, HeaderSize(length) - 1, [&](Writer& to) { to.Length(length); });
}

void AppendHeader(Bytes& out, uint8_t tag, size_t length) {
  AppendWritten(out, HeaderSize(length), [&](Writer& to) { to.Header(tag, length); });
}

void AppendTlv(Bytes& out, uint8_t tag, const Bytes& content) {
  AppendHeader(out, tag, content.size());
  out.insert(out.end(), content.begin(), content.end());
}

void AppendInteger(Bytes& out, int64_t value, uint8_t tag) {
  AppendWritten(out, TlvSize(IntegerContentSize(value)), [&](Writer& to) { to.Integer(value, tag); });
}

void AppendOctetString(Bytes& out, std::string_view text, uint8_t tag) {
  AppendWritten(out, TlvSize(text.size()), [&](Writer& to) { to.OctetString(text, tag); });
}

void AppendObjectIdentifier(Bytes& out, const std::vector<uint32_t>& arcs) {
  Bytes content;
  if (arcs.size() >= 2) {
    AppendBase128(content, uint64_t{arcs[0]} * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i) AppendBase128(content, arcs[i]);
  }
  AppendTlv(out, kObjectIdentifier, content);
}

std::optional<std::vector<uint32_t>> ParseObjectIdentifier(std::string_view text) {
  std::vector<uint32_t> arcs;
  if (!WalkObjectIdentifier(text, [&](size_t, uint32_t arc) { arcs.push_back(arc); })) return std::nullopt;
  return arcs;
}

std::optional<std::string> EncodeObjectIdentifier(std::string_view text) {
  // The content is never longer than the text (an arc of d digits takes at
  // most d octets, the first two together fewer than their text), so it is
  // built in place and copied out once.
  struct CharOut {
    char* at;
    void push_back(uint8_t octet) { *at++ = static_cast<char>(octet); }
  };
  char local[64];
  std::string large;
  char* const start = text.size() <= sizeof local ? local : (large.resize(text.size()), large.data());
  CharOut content{start};
  uint32_t first = 0;
  const bool valid = WalkObjectIdentifier(text, [&](size_t index, uint32_t arc) {
    if (index == 0) {
      first = arc;
    } else {
      AppendBase128(content, index == 1 ? uint64_t{first} * 40 + arc : arc);
    }
  });
  if (!valid) return std::nullopt;
  return std::string(start, content.at);
}

std::string ObjectIdentifierText(std::string_view content) {
  std::string text;
  uint64_t value = 0;
  bool first = true;
  for (const char c : content) {
    const auto octet = static_cast<uint8_t>(c);
    value = (value << 7) | (octet & 0x7F);
    if (octet & 0x80) continue;
    if (first) {
      // The first subidentifier joins two arcs: 40 times the first, which
      // is 0, 1 or 2, plus the second.
      const uint64_t top = value < 80 ? value / 40 : 2;
      text += std::to_string(top) + '.' + std::to_string(value - 40 * top);
      first = false;
    } else {
      text += '.' + std::to_string(value);
    }
    value = 0;
  }
  return text;
}

std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view text) {
  std::array<uint8_t, 4> address{};
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.', start);
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view part = text.substr(start, dot - start);
    // Leading zeros are refused: other readers take them as octal.
    const auto value = ParseArc(part, 255);
    if (!value) return std::nullopt;
    address[i] = static_cast<uint8_t>(*value);
    start = dot + 1;
  }
  return address;
}

std::optional<int32_t> ParseDecimal32(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace corvane::platform::ber
