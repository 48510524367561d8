#pragma once
// Case-insensitive handling of names the system matches without regard to
// case (settings, columns, cmdlet and parameter names, levels, log names in
// a listing). Only A-Z and a-z fold: unlike std::tolower the result never
// depends on the process's locale, which Qt sets from the environment, and
// the bytes of UTF-8 characters pass through as they are. Unicode case
// folding for text the user compares is in case_fold.h.

#include <string>
#include <string_view>

namespace corvane::platform {

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char16_t ToLowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
std::string ToLowerAscii(std::string_view text);

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

}  // namespace corvane::platform
