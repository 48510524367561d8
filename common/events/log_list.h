#pragma once
// The reader of `get-winevent -listlog * | format-list logname, recordcount`:
// each log's name and record count as PowerShell printed them. A pure
// function of the file's bytes, so the console and the fuzz target share it.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::events {

struct ListedLog {
  std::string name;
  // The count as printed: digits, "0", or empty for a log PowerShell could
  // not read (such a log is not offered for monitoring).
  std::string record_count;

  bool operator==(const ListedLog&) const = default;
};

// `file_bytes` is the output file as PowerShell left it, decoded by its
// byte-order mark. A block starts at a line of 11 characters or more that
// begins with "LogName" and holds a ":"; a long name goes on over the
// indented lines after it and is joined as printed (a line broken at a blank
// keeps that blank), then a "RecordCount" line gives the count. A name with
// no count line after it counts "0"; one at the very end of the file has no
// count. Every other line is ignored.
std::vector<ListedLog> ParseLogList(std::string_view file_bytes);

}  // namespace corvane::events
