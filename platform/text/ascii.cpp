/*
 * Lowers ASCII letters in strings and compares text without regard to ASCII case; both comparison
 * overloads and the prefix test share one template that checks lengths first, then folds each pair
 * of units.
 */
#include "platform/text/ascii.h"

#include <algorithm>

namespace corvane::platform {
namespace {

template <typename Char>
bool Equal(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) {
           return ToLowerAscii(x) == ToLowerAscii(y);
         });
}

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ToLowerAscii(c);
  return lowered;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) { return Equal(a, b); }

bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) { return Equal(a, b); }

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix never matches.
  return text.size() >= prefix.size() && Equal(text.substr(0, prefix.size()), prefix);
}

}  // namespace corvane::platform
