// Feeds arbitrary bytes to the filter file's reader, as an import does with
// whatever file the administrator chose. Beyond the sanitizers' checks: the
// rules read from a file must write back as a filter file (no value may hold
// a TAB or a line break), and read back as the same rules when none of their
// values is empty (an empty value in the middle of a line is not kept: the
// later values move left, as the layout has always read it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/filter_file.h"

namespace {

bool HasEmptyValue(const corvane::FilterRule& rule) {
  for (const std::string* text : corvane::console::FilterRuleTexts(rule)) {
    if (text->empty()) return true;
  }
  return false;
}

bool Same(const corvane::FilterRule& a, const corvane::FilterRule& b) {
  const auto a_texts = corvane::console::FilterRuleTexts(a);
  const auto b_texts = corvane::console::FilterRuleTexts(b);
  for (size_t i = 0; i < a_texts.size(); ++i) {
    if (*a_texts[i] != *b_texts[i]) return false;
  }
  return a.Enabled == b.Enabled;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane::console;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : {bytes, bytes.substr(0, bytes.find_first_of("\r\n"))}) {
    if (const auto fields = SplitTabLine(line); fields && (*fields)[0].empty()) __builtin_trap();
  }
  std::vector<corvane::FilterRule> rules;
  try {
    rules = ParseFilterFile(bytes);
  } catch (const FilterFileError&) {
    return 0;
  }
  std::string file;
  for (const std::string& line : FilterFileLines(rules)) file += line + "\r\n";
  const std::vector<corvane::FilterRule> again = ParseFilterFile(file);
  if (again.size() != rules.size()) __builtin_trap();
  for (size_t i = 0; i < rules.size(); ++i) {
    if (!HasEmptyValue(rules[i]) && !Same(rules[i], again[i])) __builtin_trap();
  }
  return 0;
}
