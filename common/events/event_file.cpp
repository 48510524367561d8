#include "common/events/event_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/system/text_file.h"

namespace corvane::events {

namespace {

// A TAB inside one of the first nine fields, or a line break inside any,
// would split the line elsewhere than the writer meant, and a field could
// then pass for others (another rule's columns, or a whole record of its
// own). Such characters are written as DLE (0x10) and a letter, DLE itself
// as two; DLE appears in no ordinary text, so every line without these
// characters stays byte for byte what it has always been. The message, the
// last field, keeps its TABs as they are.
constexpr char kEscape = '\x10';

void AppendField(std::string& line, std::string_view field, bool last) {
  for (const char c : field) {
    switch (c) {
      case kEscape:
        line += {kEscape, kEscape};
        break;
      case '\r':
        line += {kEscape, 'r'};
        break;
      case '\n':
        line += {kEscape, 'n'};
        break;
      case '\t':
        if (last) {
          line += c;
        } else {
          line += {kEscape, 't'};
        }
        break;
      default:
        line += c;
    }
  }
}

// The reverse of AppendField; an escape it does not know stays as it is.
// Text between escapes is copied in one piece, into what `value` held (its
// memory is reused).
void AssignFieldValue(std::string& value, std::string_view text) {
  value.clear();
  size_t done = 0;
  for (size_t escape = text.find(kEscape); escape != std::string_view::npos && escape + 1 < text.size();
       escape = text.find(kEscape, done)) {
    value.append(text.substr(done, escape - done));
    switch (text[escape + 1]) {
      case kEscape:
        value += kEscape;
        break;
      case 'r':
        value += '\r';
        break;
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      default:
        value += kEscape;
        done = escape + 1;
        continue;
    }
    done = escape + 2;
  }
  value.append(text.substr(done));
}

std::string FieldValue(std::string_view text) {
  std::string value;
  AssignFieldValue(value, text);
  return value;
}

}  // namespace

std::string FormatEventLine(const EventRecord& r) {
  std::string line;
  for (const std::string* field : {&r.LogName, &r.RecordId, &r.TimeCreated, &r.Level, &r.Source, &r.Category,
                                   &r.EventID, &r.UserName, &r.MachineName}) {
    AppendField(line, *field, false);
    line += '\t';
  }
  AppendField(line, r.Message, true);
  return line;
}

bool SplitEventLine(std::string_view line, EventRecord& into) {
  std::array<std::string_view, 10> fields;
  size_t start = 0;
  for (size_t k = 0; k < 9; ++k) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return false;
    fields[k] = line.substr(start, tab - start);
    start = tab + 1;
  }
  fields[9] = line.substr(start);
  std::string* const targets[] = {&into.LogName,     &into.RecordId, &into.TimeCreated, &into.Level,
                                  &into.Source,      &into.Category, &into.EventID,     &into.UserName,
                                  &into.MachineName, &into.Message};
  // Most lines hold no escape at all.
  const bool escaped = line.find(kEscape) != std::string_view::npos;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (escaped) {
      AssignFieldValue(*targets[k], fields[k]);
    } else {
      targets[k]->assign(fields[k]);
    }
  }
  return true;
}

std::optional<EventRecord> SplitEventLine(std::string_view line) {
  EventRecord e;
  if (!SplitEventLine(line, e)) return std::nullopt;
  return e;
}

int32_t RecordIdValue(std::string_view text) {
  const auto is_digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  bool negative = false;
  if (begin < text.size() && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
  size_t point = begin;
  while (is_digit(point)) ++point;
  size_t end = point;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (is_digit(end)) ++end;
  }
  const std::string_view whole = text.substr(begin, point - begin);
  double value = 0;
  const std::errc status = std::from_chars(text.data() + begin, text.data() + end, value).ec;
  // Out of range is either far too large or (with no whole part) so small
  // that it rounds to 0; no digits at all ("", "-.") read as 0.
  const bool too_large =
      status == std::errc::result_out_of_range && whole.find_first_not_of('0') != std::string_view::npos;
  if (status != std::errc()) value = 0;
  const double rounded = std::nearbyint(negative ? -value : value);  // halves to even
  if (too_large || rounded < std::numeric_limits<int32_t>::min() ||
      rounded > std::numeric_limits<int32_t>::max()) {
    throw std::runtime_error("Overflow (RecordId '" + std::string(text) + "')");
  }
  return static_cast<int32_t>(rounded);
}

void CreateEventFile(const std::filesystem::path& path) {
  platform::WriteTextLines(path, {std::string(kEventFileHeader)}, platform::FilePlace::kOwnFolder);
}

std::optional<EventIndexFields> SplitEventIndexFields(std::string_view line) {
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const size_t third = line.find('\t', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  return EventIndexFields{FieldValue(line.substr(0, first)),
                          FieldValue(line.substr(first + 1, second - first - 1)),
                          FieldValue(line.substr(second + 1, third - second - 1))};
}

}  // namespace corvane::events
