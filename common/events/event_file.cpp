#include "common/events/event_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/system/text_file.h"

namespace corvane::events {

std::string FormatEventLine(const EventRecord& r) {
  std::string line;
  for (const std::string* field : {&r.LogName, &r.RecordId, &r.TimeCreated, &r.Level, &r.Source, &r.Category,
                                   &r.EventID, &r.UserName, &r.MachineName}) {
    line += *field;
    line += '\t';
  }
  line += r.Message;
  return line;
}

std::optional<EventRecord> SplitEventLine(std::string_view line) {
  std::array<std::string_view, 10> fields;
  size_t start = 0;
  for (size_t k = 0; k < 9; ++k) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return std::nullopt;
    fields[k] = line.substr(start, tab - start);
    start = tab + 1;
  }
  fields[9] = line.substr(start);
  EventRecord e;
  e.LogName = fields[0];
  e.RecordId = fields[1];
  e.TimeCreated = fields[2];
  e.Level = fields[3];
  e.Source = fields[4];
  e.Category = fields[5];
  e.EventID = fields[6];
  e.UserName = fields[7];
  e.MachineName = fields[8];
  e.Message = fields[9];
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
  platform::WriteTextLines(path, {std::string(kEventFileHeader)});
}

std::optional<EventIndexFields> SplitEventIndexFields(std::string_view line) {
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = line.find('\t', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const size_t third = line.find('\t', second + 1);
  if (third == std::string_view::npos) return std::nullopt;
  return EventIndexFields{line.substr(0, first), line.substr(first + 1, second - first - 1),
                          line.substr(second + 1, third - second - 1)};
}

}  // namespace corvane::events
