#include "platform/text/utf.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::platform {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The converters write through a pointer into storage sized for the worst
// case and trim it afterwards: they run for every datagram the syslog
// component sends or receives.
char16_t* WriteUtf16(char16_t* at, char32_t c) {
  if (c < 0x10000) {
    *at++ = static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    *at++ = static_cast<char16_t>(0xD800 + (c >> 10));
    *at++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
  return at;
}

// Trims converted text to its length, giving back the worst case's room
// when much of it went unused.
template <class Text>
void Trim(Text& text, std::size_t size) {
  text.resize(size);
  if (text.capacity() - size > 1024) text.shrink_to_fit();
}

// At most four bytes; a value that is no scalar value becomes U+FFFD.
char* WriteUtf8(char* at, char32_t c) {
  if (c > kLastCodePoint || IsSurrogate(c)) c = kReplacementCharacter;
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (c >> 12));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (c >> 18));
    *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

}  // namespace

char32_t NextUtf8(std::string_view bytes, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The length the lead byte announces and the range its second byte must
  // fall in; these ranges alone rule out overlong forms, surrogates and
  // values above U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;  // a continuation byte, C0, C1 or F5 to FF: never part of a character
    return kReplacementCharacter;
  }
  std::size_t taken = 1;
  for (; taken < length; ++taken) {
    if (pos + taken >= bytes.size()) break;
    const unsigned char next = byte(pos + taken);
    if (taken == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) break;
    c = (c << 6) | (next & 0x3F);
  }
  pos += taken;
  return taken == length ? c : kReplacementCharacter;
}

std::u32string DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) out.push_back(NextUtf8(bytes, pos));
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, WriteUtf8(bytes, c));
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) AppendUtf8(out, c);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  Utf8ToUtf16(bytes, out);
  Trim(out, out.size());
  return out;
}

void Utf8ToUtf16(std::string_view bytes, std::u16string& out) {
  // Never more units than bytes: a four-byte sequence makes two, and each
  // replacement stands for at least one byte.
  out.resize(bytes.size());
  char16_t* at = out.data();
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
      *at++ = lead;
      ++pos;
    } else {
      at = WriteUtf16(at, NextUtf8(bytes, pos));
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

namespace {

// Copies the run of ASCII units from `i` on to `at` as bytes, several at a
// time: the usual text of a message is ASCII. Returns where the run ends,
// with `at` moved past what was written.
std::size_t CopyAsciiRun(std::u16string_view text, std::size_t i, char*& at) {
#if defined(__SSE2__)
  const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 8 <= text.size(); i += 8, at += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i high = _mm_and_si128(units, non_ascii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(units, units));
  }
#endif
  for (; i < text.size() && text[i] < 0x80; ++i) *at++ = static_cast<char>(text[i]);
  return i;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  Utf16ToUtf8(text, out);
  Trim(out, out.size());
  return out;
}

void Utf16ToUtf8(std::u16string_view text, std::string& out) {
  // At most three bytes a unit; a pair of two units takes four.
  out.resize(text.size() * 3);
  char* at = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = CopyAsciiRun(text, i, at);
    if (i == text.size()) break;
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      at = WriteUtf8(at, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      at = WriteUtf8(at, unit);  // a lone surrogate comes out as U+FFFD
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

namespace {

// Past the run of ASCII bytes starting at `pos`, eight at a time: each is a
// character of its own, so runs of them need no decoding.
std::size_t SkipAscii(std::string_view bytes, std::size_t pos, std::size_t limit) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (pos + 8 <= bytes.size() && pos + 8 <= limit) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
    pos += 8;
  }
  return pos;
}

}  // namespace

std::size_t Utf8Length(std::string_view bytes) {
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < bytes.size(); ++characters) {
    const std::size_t after_ascii = SkipAscii(bytes, pos, bytes.size());
    if (after_ascii != pos) {
      characters += after_ascii - pos - 1;
      pos = after_ascii;
    } else {
      NextUtf8(bytes, pos);
    }
  }
  return characters;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t characters) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < characters && pos < text.size(); ++taken) {
    // No further than the characters still wanted.
    const std::size_t after_ascii = SkipAscii(text, pos, pos + (characters - taken));
    if (after_ascii != pos) {
      taken += after_ascii - pos - 1;
      pos = after_ascii;
    } else {
      NextUtf8(text, pos);
    }
  }
  return text.substr(0, pos);
}

}  // namespace corvane::platform
