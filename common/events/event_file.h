#pragma once
// The event file's line layout, shared by the service's event file and the
// console's test event file: a header line, then one record per line, the ten
// fields joined by TAB, every line ended by CR LF. Fields are written as they
// are, but for what would split the line elsewhere: a TAB inside one of the
// first nine fields and a CR or LF inside any are written as DLE (0x10) and
// 't', 'r' or 'n', a DLE as two. Reading a line gives back the very fields
// written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/events/event_record.h"

namespace corvane::events {

inline constexpr std::string_view kEventFileHeader =
    "LogName\tRecordId\tTimeCreated\tLevel\tSource\tCategory\tEventID\tUserName\tMachineName\t"
    "Message";

std::string FormatEventLine(const EventRecord& record);

// The ten fields of a line: nine TABs split it, and the message keeps any
// further TAB; escapes are undone. Nothing for a line with fewer than nine
// TABs.
std::optional<EventRecord> SplitEventLine(std::string_view line);
// The same into an existing record, reusing its memory for a file read line
// after line; false, with the record as it was, where the above gives nothing.
bool SplitEventLine(std::string_view line, EventRecord& into);

// The numeric value of a record id text (leading blanks, a sign, digits and
// a fraction; reading stops at anything else, so "12abc" is 12 and "" is 0),
// converted to the nearest signed 32-bit integer, halves to even. Throws
// std::runtime_error "Overflow (RecordId '<text>')" beyond 32 bits.
int32_t RecordIdValue(std::string_view text);

// Replaces the file with one holding only the header. Throws
// std::runtime_error naming the file.
void CreateEventFile(const std::filesystem::path& path);

// What the first-cycle index reads of a line: the texts before the first,
// second and third TAB, escapes undone. Nothing when the line has fewer than
// three TABs.
struct EventIndexFields {
  std::string log_name;
  std::string record_id;
  std::string time_created;
};
std::optional<EventIndexFields> SplitEventIndexFields(std::string_view line);

}  // namespace corvane::events
