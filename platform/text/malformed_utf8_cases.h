#pragma once
// The one table of malformed UTF-8 that every decoder of the system is
// tested against: each caller's test runs over it, so no copy of the
// decoding can drift from the one policy (one U+FFFD per maximal invalid
// subsequence). Test code only.

#include <string_view>

namespace corvane::platform {

struct MalformedUtf8Case {
  std::string_view bytes;
  std::u32string_view decoded;
  std::string_view what;
};

inline constexpr MalformedUtf8Case kMalformedUtf8Cases[] = {
    {"a\xFF"
     "b",
     U"a\uFFFDb", "a byte that is never UTF-8"},
    {"\xC3", U"\uFFFD", "a lead byte at the end"},
    {"\xE2\x82", U"\uFFFD", "a three-byte sequence cut short at the end"},
    {"\xE2\x82"
     "A",
     U"\uFFFDA", "a sequence cut short by ASCII: one replacement, the A kept"},
    {"\xF0\x9F\x98"
     "z",
     U"\uFFFDz", "a four-byte sequence missing its last byte"},
    {"\xC0\xAF", U"\uFFFD\uFFFD", "an overlong slash: C0 never starts a character"},
    {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD", "an overlong NUL"},
    {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", "an encoded surrogate"},
    {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", "a value above U+10FFFF"},
    {"\x80\xBF", U"\uFFFD\uFFFD", "continuation bytes without a lead"},
    {"\xFF\xFE", U"\uFFFD\uFFFD", "two bytes that are never UTF-8"},
    {"a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", "the Unicode standard's own example"},
    {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", U"caf\u00e9 \u20ac \U0001F600", "well-formed text"},
};

}  // namespace corvane::platform
