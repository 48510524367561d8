#include "common/events/list_format.h"

#include <string>

#include "common/events/text_encoding.h"
#include "platform/text/utf.h"

namespace corvane::events {
namespace {

using platform::Utf16ToUtf8;
using Text = std::u16string;
using TextView = std::u16string_view;

// One pass over the lines, holding the parser's current line, key and colon
// column across the property steps of a block.
class BlockParser {
 public:
  explicit BlockParser(std::vector<Text> lines) : lines_(std::move(lines)) {}

  EventListParse Run() {
    EventListParse result;
    while (LinesLeft()) {
      EventRecord record;
      line_ = Next();
      if (line_.size() <= 10) continue;
      const size_t colon = line_.find(u':');
      if (colon == Text::npos) {
        result.error = "The PowerShell output cannot be read: line " + std::to_string(next_) +
                       " begins a block but has no ':' (" + Utf16ToUtf8(line_) + ")";
        return result;
      }
      colon_ = colon;
      key_ = KeyOf(line_);
      ParseBlock(record);
      result.records.push_back(std::move(record));
    }
    return result;
  }

 private:
  bool LinesLeft() const { return next_ < lines_.size(); }
  Text Next() { return lines_[next_++]; }
  Text KeyOf(TextView line) const { return Text(TrimSpaces(line.substr(0, std::min(colon_, line.size())))); }
  std::string Value() const {
    if (colon_ + 1 >= line_.size()) return {};
    return Utf16ToUtf8(TrimSpaces(TextView(line_).substr(colon_ + 1)));
  }
  // Reads past a property's line: every following line indented past the
  // labels continues its value (a value wrapped at the line width, or one
  // holding line breaks) and is appended, trimmed, without a separator; the
  // first other line is the next property. So no text inside a value, however
  // it is laid out, can begin a property or a record of its own.
  void ContinueValue(std::string& field) {
    while (LinesLeft()) {
      line_ = Next();
      key_ = KeyOf(line_);
      if (!key_.empty() || line_.size() <= colon_) return;
      field += Utf16ToUtf8(TrimSpaces(line_));
    }
  }

  void ParseBlock(EventRecord& record) {
    if (key_ == u"LogName") {
      record.LogName = Value();
      ContinueValue(record.LogName);
    }
    if (key_ == u"RecordId") {
      record.RecordId = Value();
      ContinueValue(record.RecordId);
    }
    if (key_ == u"TimeCreated") {
      record.TimeCreated = Value();
      ContinueValue(record.TimeCreated);
    }
    if (key_ == u"LevelDisplayName") {
      std::string level = Value();
      ContinueValue(level);
      record.Level = MapLevel(level);
    }
    if (key_ == u"ProviderName") {
      record.Source = Value();
      ContinueValue(record.Source);
    }
    if (key_ == u"TaskDisplayName") {
      record.Category = Value();
      ContinueValue(record.Category);
    }
    if (key_ == u"Id") {
      record.EventID = Value();
      ContinueValue(record.EventID);
    }
    if (key_ == u"UserId") {
      record.UserName = Value();
      ContinueValue(record.UserName);
    }
    if (key_ == u"MachineName") {
      record.MachineName = Value();
      ContinueValue(record.MachineName);
    }
    if (key_ == u"Message") {
      record.Message = Value();
      // The empty line that ends the block is consumed here too and leaves
      // one trailing space: the event files have always carried it.
      while (!line_.empty() && LinesLeft()) {
        line_ = Next();
        record.Message += ' ';
        record.Message += Utf16ToUtf8(TrimSpaces(line_));
      }
    }
  }

  std::vector<Text> lines_;
  size_t next_ = 0;
  Text line_;
  Text key_;
  size_t colon_ = 0;
};

}  // namespace

std::string MapLevel(std::string_view level_name) {
  // Critical is more severe than an error, so it compares as one: a rule for
  // errors must not let the gravest entries through as information.
  if (level_name == "Error" || level_name == "Fel" || level_name == "Critical") {
    return "1 - " + std::string(level_name);
  }
  if (level_name == "Warning" || level_name == "Varning") return "2 - " + std::string(level_name);
  return "3 - Information";
}

EventListParse ParseEventList(std::string_view file_bytes) {
  const std::u16string text = DecodeTextFile(file_bytes);
  const std::vector<TextView> lines = SplitTextLines(text);
  return BlockParser(std::vector<Text>(lines.begin(), lines.end())).Run();
}

}  // namespace corvane::events
