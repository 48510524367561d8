#include "common/wildcard/wildcard.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text/ascii.h"
#include "platform/text/case_fold.h"
#include "platform/text/utf.h"

namespace corvane {
namespace {

using platform::NextUtf8;

[[noreturn]] void Unreadable(std::string_view why, std::string_view pattern) {
  throw WildcardPatternError("Invalid pattern string (" + std::string(why) + "): " + std::string(pattern));
}

bool SameChar(char32_t a, char32_t b, CaseMode mode) {
  if (a == b) return true;
  return mode == CaseMode::kText && platform::FoldCase(a) == platform::FoldCase(b);
}

bool InRange(char32_t c, char32_t first, char32_t last, CaseMode mode) {
  if (c >= first && c <= last) return true;
  if (mode == CaseMode::kBinary) return false;
  const char32_t lower = platform::ToLowerChar(c);
  const char32_t upper = platform::ToUpperChar(c);
  return (lower >= first && lower <= last) || (upper >= first && upper <= last);
}

// The list of a bracket element; `i` stands after "[" and ends after "]".
// The pattern was validated, so the closing bracket is there.
bool ListHolds(std::string_view pattern, size_t& i, char32_t c, CaseMode mode) {
  bool negate = false;
  if (i < pattern.size() && pattern[i] == '!') {
    negate = true;
    ++i;
  }
  bool found = false;
  while (pattern[i] != ']') {
    const char32_t first = NextUtf8(pattern, i);
    char32_t last = first;
    if (pattern[i] == '-' && i + 1 < pattern.size() && pattern[i + 1] != ']') {
      ++i;
      last = NextUtf8(pattern, i);
    }
    if (!found) found = first == last ? SameChar(c, first, mode) : InRange(c, first, last, mode);
  }
  ++i;
  return found != negate;
}

// Whether the one-character element at `p` matches `c`; `p` moves past it.
bool ElementMatches(std::string_view pattern, size_t& p, char32_t c, CaseMode mode) {
  switch (pattern[p]) {
    case '?':
      ++p;
      return true;
    case '#':
      ++p;
      return c >= '0' && c <= '9';
    case '[':
      ++p;
      return ListHolds(pattern, p, c, mode);
    default:
      return SameChar(c, NextUtf8(pattern, p), mode);
  }
}

bool IsPlainAscii(unsigned char c) { return c < 0x80 && c != '*' && c != '?' && c != '#' && c != '['; }

constexpr unsigned char LowerAscii(unsigned char c) {
  return static_cast<unsigned char>(platform::ToLowerAscii(static_cast<char>(c)));
}

bool SameAscii(unsigned char value, unsigned char pattern, CaseMode mode) {
  return value == pattern || (mode == CaseMode::kText && LowerAscii(value) == LowerAscii(pattern));
}

bool IsOnlyStars(std::string_view pattern) {
  return pattern.find_first_not_of('*') == std::string_view::npos;
}

// Ignoring case, a few characters outside ASCII fold to an ASCII letter (the
// Kelvin sign to "k", the long s to "s", the dotless i to "i"). For each
// ASCII character this knows the bytes where a character equal to it can
// start: the character itself in both cases and the lead bytes of those
// wider partners. Any other byte can be stepped over: an ASCII byte is a
// character of its own, and a lead byte always starts a character. Built
// once (about 10 ms, a walk over every code point), from the same case
// tables the compare uses, so it cannot disagree with them.
class TextStops {
 public:
  static const TextStops& Get() {
    static const TextStops stops;
    return stops;
  }
  bool IsStop(unsigned char ascii, unsigned char byte) const {
    return (table_[ascii][byte / 64] >> (byte % 64)) & 1;
  }
  // Whether a character outside ASCII equals `ascii` ignoring case.
  bool HasWidePartner(unsigned char ascii) const { return (table_[ascii][2] | table_[ascii][3]) != 0; }

 private:
  TextStops() {
    for (unsigned c = 0; c < 0x80; ++c) {
      for (unsigned a = 0; a < 0x80; ++a) {
        if (SameChar(a, c, CaseMode::kText)) Add(c, static_cast<unsigned char>(a));
      }
    }
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
      const char32_t folded = platform::FoldCase(c);
      if (folded >= 0x80) continue;
      std::string bytes;
      platform::AppendUtf8(bytes, c);
      for (unsigned a = 0; a < 0x80; ++a) {
        if (platform::FoldCase(a) == folded) Add(a, static_cast<unsigned char>(bytes[0]));
      }
    }
  }
  void Add(unsigned ascii, unsigned char byte) { table_[ascii][byte / 64] |= uint64_t{1} << (byte % 64); }

  uint64_t table_[128][4] = {};
};

constexpr size_t kNone = std::string_view::npos;

// Matches the star-free run pattern[p, end) at value[v...]; the end of the
// value it covers, or kNone.
size_t MatchRun(std::string_view value, size_t v, std::string_view pattern, size_t p, size_t end,
                CaseMode mode) {
  while (p < end) {
    if (v >= value.size()) return kNone;
    const auto pc = static_cast<unsigned char>(pattern[p]);
    const auto vc = static_cast<unsigned char>(value[v]);
    if (IsPlainAscii(pc) && vc < 0x80) {
      if (!SameAscii(vc, pc, mode)) return kNone;
      ++p;
      ++v;
      continue;
    }
    const char32_t c = NextUtf8(value, v);
    if (!ElementMatches(pattern, p, c, mode)) return kNone;
  }
  return v;
}

// Past the list whose "[" stands at `p`; the pattern was validated, and the
// first "]" after the opening (and its "!") closes the list.
size_t ListEnd(std::string_view pattern, size_t p) {
  ++p;
  if (p < pattern.size() && pattern[p] == '!') ++p;
  return pattern.find(']', p) + 1;
}

// The next "*" at or after `p` that is not inside a list.
size_t NextStar(std::string_view pattern, size_t p) {
  while (p < pattern.size()) {
    if (pattern[p] == '*') return p;
    p = pattern[p] == '[' ? ListEnd(pattern, p) : p + 1;
  }
  return kNone;
}

// Characters (elements) in a star-free run.
size_t RunLength(std::string_view pattern, size_t p, size_t end) {
  size_t n = 0;
  for (; p < end; ++n) {
    if (pattern[p] == '[') {
      p = ListEnd(pattern, p);
    } else {
      NextUtf8(pattern, p);
    }
  }
  return n;
}

bool IsPlainAsciiRun(std::string_view pattern, size_t p, size_t end) {
  for (; p < end; ++p) {
    if (!IsPlainAscii(static_cast<unsigned char>(pattern[p]))) return false;
  }
  return true;
}

// One byte of an ASCII needle as a test on eight bytes at once: a byte
// matches when (byte | mask) == target; the mask folds letters.
struct ByteTest {
  uint64_t mask;
  uint64_t target;
  ByteTest(char c, bool fold) {
    const auto b = static_cast<unsigned char>(c);
    const bool letter = fold && LowerAscii(b) >= 'a' && LowerAscii(b) <= 'z';
    constexpr uint64_t kEach = 0x0101010101010101;
    mask = letter ? kEach * 0x20 : 0;
    target = kEach * (letter ? LowerAscii(b) : b);
  }
  // Nonzero bytes where the test fails.
  uint64_t Misses(const char* at) const {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word | mask) ^ target;
  }
};

// The high bit of every byte of `word` that is zero.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The leftmost place at or after `from` where the ASCII text `needle`
// stands, bytes compared as they are or with ASCII letters folded. Eight
// places are screened at once by the needle's first and last byte; only
// the places that pass both are compared in full.
size_t FindAscii(std::string_view value, size_t from, std::string_view needle, bool fold) {
  const size_t m = needle.size();
  if (from > value.size() || value.size() - from < m) return kNone;
  const auto same = [fold](char a, char b) {
    return SameAscii(static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                     fold ? CaseMode::kText : CaseMode::kBinary);
  };
  const auto matches_at = [&](size_t at) {
    for (size_t i = 0; i < m; ++i) {
      if (!same(value[at + i], needle[i])) return false;
    }
    return true;
  };
  size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    const ByteTest first(needle.front(), fold);
    const ByteTest last(needle.back(), fold);
    for (; at + m - 1 + 8 <= value.size(); at += 8) {
      uint64_t candidates =
          ZeroBytes(first.Misses(value.data() + at) | last.Misses(value.data() + at + m - 1));
      for (; candidates != 0; candidates &= candidates - 1) {
        const size_t place = at + static_cast<size_t>(std::countr_zero(candidates)) / 8;
        if (matches_at(place)) return place;
      }
    }
  }
  for (; at + m <= value.size(); ++at) {
    if (matches_at(at)) return at;
  }
  return kNone;
}

// The leftmost place at or after `v` where the run pattern[p, end) matches;
// `v` becomes the end of that match. False when there is none. Places are
// tried from left to right, each at most once, so a run costs at most its
// length for every character of the value.
bool FindRun(std::string_view value, size_t& v, std::string_view pattern, size_t p, size_t end,
             CaseMode mode) {
  const auto first = static_cast<unsigned char>(pattern[p]);
  const auto found_at = [&](size_t at) {
    const size_t after = MatchRun(value, at, pattern, p, end, mode);
    if (after != kNone) v = after;
    return after != kNone;
  };
  if (IsPlainAsciiRun(pattern, p, end)) {
    // Where no character outside ASCII can equal one of the run's, a match
    // is made of ASCII bytes alone, each a character of its own.
    const std::string_view run = pattern.substr(p, end - p);
    const bool text = mode == CaseMode::kText;
    const TextStops* stops = text ? &TextStops::Get() : nullptr;
    if (!text || std::none_of(run.begin(), run.end(),
                              [&](char c) { return stops->HasWidePartner(static_cast<unsigned char>(c)); })) {
      const size_t at = FindAscii(value, v, run, text);
      if (at == kNone) return false;
      v = at + run.size();
      return true;
    }
  }
  if (IsPlainAscii(first) && mode == CaseMode::kBinary) {
    for (size_t at = value.find(static_cast<char>(first), v); at != kNone;
         at = value.find(static_cast<char>(first), at + 1)) {
      if (found_at(at)) return true;
    }
    return false;
  }
  if (IsPlainAscii(first)) {
    const TextStops& stops = TextStops::Get();
    for (size_t at = v; at < value.size(); ++at) {
      if (stops.IsStop(first, static_cast<unsigned char>(value[at])) && found_at(at)) return true;
    }
    return false;
  }
  for (size_t at = v; at < value.size(); NextUtf8(value, at)) {
    if (found_at(at)) return true;
  }
  return false;
}

// Whether the run pattern[p, end) covers exactly the end of the value from
// `v` on, leaving any characters before it to a star.
bool MatchesTail(std::string_view value, size_t v, std::string_view pattern, size_t p, size_t end,
                 CaseMode mode) {
  const size_t length = RunLength(pattern, p, end);
  // Counted back from the end while the bytes are ASCII (each a character of
  // its own); otherwise counted forward, the way the value is decoded.
  size_t at = value.size();
  size_t counted = 0;
  while (counted < length && at > v && static_cast<unsigned char>(value[at - 1]) < 0x80) {
    --at;
    ++counted;
  }
  if (counted < length) {
    if (at <= v) return false;
    size_t characters = 0;
    for (size_t i = v; i < value.size(); NextUtf8(value, i)) ++characters;
    if (characters < length) return false;
    at = v;
    for (size_t skip = characters - length; skip > 0; --skip) NextUtf8(value, at);
  }
  return MatchRun(value, at, pattern, p, end, mode) == value.size();
}

}  // namespace

void ValidatePattern(std::string_view pattern) {
  // Only a list can be unreadable; "[" is ASCII, so it never sits inside a
  // character and the walk may start at the first one.
  size_t i = pattern.find('[');
  if (i == kNone) return;
  while (i < pattern.size()) {
    if (pattern[i] != '[') {
      NextUtf8(pattern, i);
      continue;
    }
    ++i;
    if (i < pattern.size() && pattern[i] == '!') ++i;
    while (true) {
      if (i >= pattern.size()) Unreadable("no closing bracket", pattern);
      if (pattern[i] == ']') break;
      const char32_t first = NextUtf8(pattern, i);
      if (i < pattern.size() && pattern[i] == '-' && i + 1 < pattern.size() && pattern[i + 1] != ']') {
        ++i;
        const char32_t last = NextUtf8(pattern, i);
        if (last < first) Unreadable("descending range", pattern);
      }
    }
    ++i;
  }
}

bool WildcardMatch(std::string_view value, std::string_view pattern, CaseMode mode) {
  // Most rules leave their fields at "*"; such a pattern needs no walk.
  if (!pattern.empty() && IsOnlyStars(pattern)) return true;
  ValidatePattern(pattern);

  // The pattern is a run of one-character elements, then runs each after a
  // star. The first run is anchored at the start, the last after the final
  // star at the end; every run between only has to be found, and the
  // leftmost place is always as good as any later one, as the next star can
  // cover the difference. So nothing is ever tried twice.
  size_t star = NextStar(pattern, 0);
  if (star == kNone) return MatchRun(value, 0, pattern, 0, pattern.size(), mode) == value.size();
  size_t v = MatchRun(value, 0, pattern, 0, star, mode);
  if (v == kNone) return false;
  while (true) {
    const size_t p = pattern.find_first_not_of('*', star);
    if (p == kNone) return true;
    star = NextStar(pattern, p);
    if (star == kNone) return MatchesTail(value, v, pattern, p, pattern.size(), mode);
    if (!FindRun(value, v, pattern, p, star, mode)) return false;
  }
}

namespace {

void CompareTwoPairs(std::string_view value1, std::string_view pattern1, std::string_view value2,
                     std::string_view pattern2, bool& result, CaseMode mode) {
  if (!WildcardMatch(value1, pattern1, mode)) {
    result = false;
    return;
  }
  result = WildcardMatch(value2, pattern2, mode);
}

}  // namespace

void StringCompareBin(std::string_view value1, std::string_view pattern1, std::string_view value2,
                      std::string_view pattern2, bool& result) {
  CompareTwoPairs(value1, pattern1, value2, pattern2, result, CaseMode::kBinary);
}

void StringCompareText(std::string_view value1, std::string_view pattern1, std::string_view value2,
                       std::string_view pattern2, bool& result) {
  CompareTwoPairs(value1, pattern1, value2, pattern2, result, CaseMode::kText);
}

std::string EscapeWildcardText(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size());
  for (char c : text) {
    if (c == '*' || c == '?' || c == '#' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace corvane
