/*
 * Converts between filter rules and TAB-delimited UTF-8 lines. FilterFileLines writes the header
 * and one line per rule. ReadFilterFile loads a file's bytes under a size cap, and ParseFilterFile
 * checks every line as text before SplitTabLine turns each line into fields. FilterRuleTexts gives
 * both directions the same column order.
 */
#include "console/filter_file.h"

#include <fstream>

#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace corvane::console {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kEncodedReplacement = "\xEF\xBF\xBD";
// Lines this short hold no rule.
constexpr std::size_t kShortestRuleLine = 6;

// True when every byte sequence of `line` is well-formed UTF-8.
bool IsUtf8(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t start = pos;
    // NextUtf8 also returns the replacement character when the text holds that character properly
    // encoded; comparing the consumed bytes with kEncodedReplacement keeps that case valid.
    if (platform::NextUtf8(line, pos) == platform::kReplacementCharacter &&
        line.substr(start, pos - start) != kEncodedReplacement) {
      return false;
    }
  }
  return true;
}

[[noreturn]] void FailLine(std::size_t number, std::string_view what) {
  throw FilterFileError("Line " + std::to_string(number) + " of the file " + std::string(what));
}

}  // namespace

bool HasFilterFileExtension(std::string_view name) {
  // Only the last three characters count, in any ASCII case, so a name shorter than three
  // characters fails.
  return name.size() >= 3 && platform::EqualsIgnoreAsciiCase(name.substr(name.size() - 3), "txt");
}

std::vector<std::string> FilterFileLines(const std::vector<FilterRule>& rules) {
  std::vector<std::string> lines{std::string(kFilterFileHeader)};
  for (std::size_t r = 0; r < rules.size(); ++r) {
    std::string line;
    const auto values = FilterRuleTexts(rules[r]);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The error names the 1-based rule and the column, for example "Rule 2 ... its Source" for a
      // second rule whose Source holds a TAB.
      if (values[i]->find_first_of("\t\r\n") != std::string::npos) {
        throw FilterFileError("Rule " + std::to_string(r + 1) + " cannot be written: its " +
                              std::string(kFilterTextColumns[i].name) +
                              " holds a TAB or a line break, which the filter file cannot carry.");
      }
      line += *values[i];
      line += '\t';
    }
    line += rules[r].Enabled ? "True" : "False";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::optional<FilterFields> SplitTabLine(std::string_view line) {
  const std::size_t first_tab = line.find('\t');
  if (first_tab == std::string_view::npos || first_tab == 0) return std::nullopt;
  FilterFields fields;
  fields[0] = std::string(line.substr(0, first_tab));
  std::size_t k = 0;
  bool after_tab = false;
  // Starting at the first TAB moves k to index 1, and k stops at index 10, so TABs after that are
  // dropped. For "App\t\t1" the second TAB is skipped and fields[1] gets "1".
  for (std::size_t i = first_tab; i < line.size(); ++i) {
    if (line[i] == '\t') {
      // A run of TABs counts as one.
      if (!after_tab && k + 1 < kFilterFieldCount) ++k;
      after_tab = true;
    } else {
      fields[k] += line[i];
      after_tab = false;
    }
  }
  return fields;
}

std::vector<FilterRule> ParseFilterFile(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    throw FilterFileError("The file is UTF-16 text; save it as UTF-8 and import it again.");
  }
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());

  // Every line is checked before any rule is given, so a file that is not
  // a filter file adds nothing.
  // Lines end with CR LF, LF or a CR alone, so no value holds a line break.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    // A CR LF pair is stepped over as one ending, so no empty line appears between CR and LF;
    // after the final ending start reaches the end, so no empty last line is added.
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].find('\0') != std::string_view::npos) FailLine(n + 1, "holds binary data, not text.");
    if (!IsUtf8(lines[n])) FailLine(n + 1, "is not UTF-8 text; save the file as UTF-8 and import it again.");
  }

  std::vector<FilterRule> rules;
  for (std::string_view line : lines) {
    // Counted in characters, not bytes: "A\tb\tc" has 5 characters and is skipped.
    if (platform::Utf8Length(line) < kShortestRuleLine) continue;
    const auto fields = SplitTabLine(line);
    if (!fields || (*fields)[0] == "Log") continue;
    FilterRule rule;
    const auto values = FilterRuleTexts(rule);
    for (std::size_t i = 0; i < values.size(); ++i) *values[i] = (*fields)[i];
    // Only the exact text "True" enables the rule; "true" or an empty field leaves it disabled.
    rule.Enabled = (*fields)[kFilterFieldCount - 1] == "True";
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::string ReadFilterFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw FilterFileError("The file '" + path.string() + "' does not exist or is not a file.");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FilterFileError("Cannot open the file '" + path.string() + "'.");
  // Asking for one byte over the cap lets a file of exactly kMaxFilterFileBytes pass, while a
  // longer file shows the excess in gcount.
  std::string bytes(kMaxFilterFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end of the file early sets failbit, not badbit, so only bad() counts as a read
  // error.
  if (in.bad()) throw FilterFileError("Cannot read the file '" + path.string() + "'.");
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxFilterFileBytes) {
    throw FilterFileError("The file '" + path.string() + "' is larger than " +
                          std::to_string(kMaxFilterFileBytes) + " bytes; it cannot be a filter file.");
  }
  return bytes;
}

}  // namespace corvane::console
