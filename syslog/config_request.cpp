/*
 * Parses a control configuration argument of the form Name, Name[index] or Name(index)=value into
 * a name, an optional index and a value. An empty argument or one without '=' is a query.
 * ConfigBool, ConfigNumber and ConfigBoolText convert setting values to and from text.
 */
#include "syslog/config_request.h"

#include <algorithm>
#include <limits>

#include "platform/text/ascii.h"

namespace ostrel {
bool NameIs(std::string_view name, std::string_view setting) {
  return corvane::platform::EqualsIgnoreAsciiCase(name, setting);
}

ConfigRequest ParseConfigRequest(std::string_view argument) {
  ConfigRequest request;
  if (argument.empty()) {
    request.query = true;
    return request;
  }
  std::string index_text;
  bool in_brackets = false;
  size_t at = 0;
  // Everything before the first '=' is name, except bracketed text, which becomes the index when
  // its closing bracket is read; "Port(2)" gives name "Port" and index 2, while an unclosed
  // bracket sets no index.
  for (; at < argument.size() && argument[at] != '='; ++at) {
    const char c = argument[at];
    if (in_brackets) {
      if (c == ']' || c == ')') {
        in_brackets = false;
        request.index = ConfigNumber(index_text);
      } else {
        index_text.push_back(c);
      }
    } else if (c == '[' || c == '(') {
      in_brackets = true;
    } else {
      request.name.push_back(c);
    }
  }
  // No '=' means the setting is read, not written.
  if (at == argument.size()) {
    request.query = true;
    return request;
  }
  // Leading and trailing spaces are trimmed and then at most one quote on each side, so `= " a b
  // "` yields " a b "; the name itself is not trimmed.
  size_t begin = at + 1;
  size_t end = argument.size();
  while (begin < end && argument[begin] == ' ') ++begin;
  if (begin < end && argument[begin] == '"') ++begin;
  while (end > begin && argument[end - 1] == ' ') --end;
  if (end > begin && argument[end - 1] == '"') --end;
  request.value.assign(argument.substr(begin, end - begin));
  return request;
}

bool ConfigBool(std::string_view value) {
  // "true" and "yes" in any case, or exactly "1"; anything else is false.
  return NameIs(value, "TRUE") || NameIs(value, "yes") || value == "1";
}

int32_t ConfigNumber(std::string_view value) {
  size_t at = 0;
  bool negative = false;
  // At most one leading sign; digits stop at the first other character, so "abc" is 0.
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
  int64_t number = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
    // Accumulation saturates at 2^31, which avoids overflow and still lets "-2147483648" through;
    // larger values clamp to the int32 limits.
    number = std::min(kLimit, number * 10 + (value[at] - '0'));
  }
  if (negative) number = -number;
  return static_cast<int32_t>(
      std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string ConfigBoolText(bool value) { return value ? "True" : "False"; }

}  // namespace ostrel
