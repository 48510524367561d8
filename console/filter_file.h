#pragma once
// The filter file: the rules of Event_Filter as TAB-delimited text, so they
// can move between machines and back. A header line, then one rule per line
// with its eleven values in column order (Enabled as "True" or "False"),
// every line ended by CR LF; UTF-8 text. Free of Qt and of the database, so
// the reading side can be fuzzed: the file comes from outside.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/database/settings.h"

namespace corvane::console {

class FilterFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kFilterFileHeader =
    "Log\tSeverityExp\tSeverity\tSource\tCategory\tEventID\tUserName\tComputer\tMessage\tAction\tEnabled";
inline constexpr std::size_t kFilterFieldCount = 11;
// Far above 25 rules of long patterns; a file beyond it was chosen by mistake.
inline constexpr std::size_t kMaxFilterFileBytes = 1024 * 1024;

using FilterFields = std::array<std::string, kFilterFieldCount>;

// A rule's ten text values in column order (Enabled is the eleventh), for
// walking them in step with the file's fields or a list row's columns.
template <class Rule>
auto FilterRuleTexts(Rule& rule) {
  static_assert(kFilterTextColumns.size() == kFilterFieldCount - 1);
  std::array<decltype(&rule.Log), kFilterTextColumns.size()> texts;
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = &(rule.*kFilterTextColumns[i].member);
  return texts;
}

// Whether a chosen file name ends in "txt", in any case.
bool HasFilterFileExtension(std::string_view name);

// The file's lines without their CR LF: the header, then one per rule.
// Throws FilterFileError naming the rule (1-based) and column when a value
// holds a TAB or a line break, which the layout cannot carry.
std::vector<std::string> FilterFileLines(const std::vector<FilterRule>& rules);

// One line into its eleven fields. Field 1 runs to the first TAB; after it
// every run of TABs separates one field from the next, so an empty field in
// the middle moves the later values one field to the left, and TABs beyond
// the eleventh field are dropped. Nothing for a line without a TAB or one
// that begins with a TAB: it names no log.
std::optional<FilterFields> SplitTabLine(std::string_view line);

// The rules of a file's bytes, in file order: every line but the header
// (a line whose first field is "Log") and lines of 5 characters or fewer
// that names a log; Enabled when field 11 is exactly "True". Lines end with
// CR LF, LF or CR; a UTF-8 byte-order mark is passed over. Throws
// FilterFileError, before giving any rule, for bytes that are not a text
// file of UTF-8 lines (a NUL byte, an invalid sequence, UTF-16), naming
// the line.
std::vector<FilterRule> ParseFilterFile(std::string_view bytes);

// The file's bytes; throws FilterFileError naming the file when it cannot
// be read or is larger than kMaxFilterFileBytes.
std::string ReadFilterFile(const std::filesystem::path& path);

}  // namespace corvane::console
