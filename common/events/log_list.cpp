#include "common/events/log_list.h"

#include "common/events/text_encoding.h"
#include "platform/text/utf.h"

namespace corvane::events {
namespace {

using Text = std::u16string_view;

constexpr size_t kShortestLine = 11;
constexpr Text kLogNameLabel = u"LogName";
constexpr Text kRecordCountLabel = u"RecordCount";

Text TrimStart(Text text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  return text;
}

// The text after the first ":", or nothing when the line has none.
bool ValueAfterColon(Text line, Text& value) {
  const size_t colon = line.find(u':');
  if (colon == Text::npos) return false;
  value = line.substr(colon + 1);
  return true;
}

bool IsLabelLine(Text line, Text label, Text& value) {
  return line.size() >= kShortestLine && line.starts_with(label) && ValueAfterColon(line, value);
}

// A wrapped value goes on in lines indented to the value column; a label
// never starts with a blank.
bool IsContinuation(Text line) { return !line.empty() && line.front() == u' ' && !TrimSpaces(line).empty(); }

}  // namespace

std::vector<ListedLog> ParseLogList(std::string_view file_bytes) {
  const std::u16string text = DecodeTextFile(file_bytes);
  const std::vector<Text> lines = SplitTextLines(text);

  std::vector<ListedLog> logs;
  size_t next = 0;
  while (next < lines.size()) {
    Text value;
    if (!IsLabelLine(lines[next++], kLogNameLabel, value)) continue;
    ListedLog log;
    // A line broken at a blank keeps the blank at its end: it belongs to
    // the name, so only a last part is trimmed at its end.
    log.name = platform::Utf16ToUtf8(TrimStart(value));
    while (next < lines.size() && IsContinuation(lines[next])) {
      log.name += platform::Utf16ToUtf8(TrimStart(lines[next++]));
    }
    while (!log.name.empty() && log.name.back() == ' ') log.name.pop_back();
    if (next < lines.size()) {
      Text count;
      if (IsLabelLine(lines[next], kRecordCountLabel, count)) {
        log.record_count = platform::Utf16ToUtf8(TrimSpaces(count));
        ++next;
      } else {
        log.record_count.push_back('0');
      }
    }
    logs.push_back(std::move(log));
  }
  return logs;
}

}  // namespace corvane::events
