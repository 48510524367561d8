#pragma once
// UTF-8 and UTF-16 conversion for every part of the system, with one policy
// for bad input: a maximal invalid subsequence of UTF-8 (the longest run that
// starts a well-formed sequence but does not finish it, or else one byte)
// becomes one U+FFFD, as the Unicode standard recommends; a lone UTF-16
// surrogate becomes one U+FFFD. Text from outside is never a reason to fail.
// Characters are counted the same way everywhere: a prefix of n characters
// is what DecodeUtf8 would give as its first n.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character starting at byte `pos`, moving `pos` past it (or past the
// maximal invalid subsequence that becomes U+FFFD). `pos` must be below the
// size; the walk for callers that decode as they go.
char32_t NextUtf8(std::string_view bytes, std::size_t& pos);

std::u32string DecodeUtf8(std::string_view bytes);
// A surrogate or a value above U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);

std::u16string Utf8ToUtf16(std::string_view bytes);
// The same into `out`, whose storage is kept for the next call.
void Utf8ToUtf16(std::string_view bytes, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view text);
// The same into `out`, whose storage is kept for the next call: for callers
// that convert every message they send.
void Utf16ToUtf8(std::u16string_view text, std::string& out);

// Characters, as DecodeUtf8 counts them.
std::size_t Utf8Length(std::string_view bytes);
// The first `characters` characters (all of the text when it has fewer),
// whole: a sequence is never cut.
std::string_view Utf8Prefix(std::string_view text, std::size_t characters);

}  // namespace corvane::platform
