#include "syslog/packet_parser.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/text/ascii.h"
#include "syslog/error_codes.h"
#include "syslog/packet_composer.h"

namespace ostrel {
namespace {

constexpr std::array<std::string_view, 24> kFacilityNames = {
    "Kernel",
    "User-level",
    "Mail System",
    "System Daemons",
    "Security/authorization",
    "Internal",
    "Line Printer Subsystem",
    "Network News Subsystem",
    "UUCP Subsystem",
    "Clock Daemon",
    "Security/Authorization",
    "FTP",
    "NTP Subsystem",
    "Log Audit",
    "Log Alert",
    "Clock Daemon",
    "Local Use 0",
    "Local Use 1",
    "Local Use 2",
    "Local Use 3",
    "Local Use 4",
    "Local Use 5",
    "Local Use 6",
    "Local Use 7",
};
constexpr std::string_view kUnknownFacility = "<unknown facility>";

constexpr std::array<std::string_view, 8> kSeverityNames = {
    "Emergency: System Is Unusable",
    "Alert: Action Must Be Taken Immediately",
    "Critical Condition",
    "Error Condition",
    "Warning Condition",
    "Notice: Normal But Significant Condition",
    "Informational Message",
    "Debug-level Messages",
};

// A datagram with fewer bytes than this after its PRI carries no header.
constexpr size_t kShortestHeader = 16;
constexpr size_t kMaxPriDigits = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The value of a word of digits short enough not to overflow.
int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool IsMonth(std::string_view four_bytes) {
  for (std::string_view month : kMonthWords) {
    if (corvane::platform::EqualsIgnoreAsciiCase(four_bytes, month)) return true;
  }
  return false;
}

// Texts travel zero-terminated, so a zero byte ends one early.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Hands out the words of a byte string one at a time. The words are views
// into the bytes: a word ends at a delimiter (which is stepped over), at the
// end, or early at a zero byte, which the text it becomes cannot hold.
class FieldTokenizer {
 public:
  FieldTokenizer(std::string_view bytes, std::string_view delimiters)
      : bytes_(bytes), delimiters_(delimiters) {}

  // With no delimiters, everything from the position to the end.
  std::string_view Next() {
    if (!delimiters_.empty()) {
      position_ = std::min(bytes_.find_first_not_of(delimiters_, position_), bytes_.size());
    }
    if (position_ >= bytes_.size()) return {};
    const size_t start = position_;
    const size_t delimiter =
        delimiters_.empty() ? std::string_view::npos : bytes_.find_first_of(delimiters_, start);
    if (delimiter == std::string_view::npos) {
      position_ = bytes_.size();
      return UpToZero(bytes_.substr(start));
    }
    position_ = delimiter + 1;
    return UpToZero(bytes_.substr(start, delimiter - start));
  }

  void set_delimiters(std::string_view delimiters) { delimiters_ = delimiters; }

 private:
  std::string_view bytes_;
  std::string_view delimiters_;
  size_t position_ = 0;
};

bool IsDay(std::string_view day) {
  if (day.empty() || day.size() > 2 || !AllDigits(day)) return false;
  const int value = DigitsValue(day);
  return value >= 1 && value <= 31;
}

bool IsHour(std::string_view hour) {
  return !hour.empty() && hour.size() <= 2 && AllDigits(hour) && DigitsValue(hour) <= 24;
}

bool IsMinuteOrSecond(std::string_view field) {
  return field.size() == 2 && AllDigits(field) && DigitsValue(field) <= 59;
}

// The header after the PRI: the timestamp rebuilt from its words, the host
// word and the message. The words are always taken in the same order; each
// test only switches `conforms` off.
void ParseHeader(std::string_view rest, ParsedPacket& packet) {
  std::string& timestamp = packet.timestamp;
  timestamp.assign(rest.substr(0, 4));
  bool conforms = IsMonth(rest.substr(0, 4));

  FieldTokenizer words(rest, " ");
  words.Next();  // the month word, already judged by its four bytes
  const std::string_view day = words.Next();
  if (conforms) conforms = IsDay(day);
  if (conforms) {
    if (day.size() == 1) timestamp += ' ';
    timestamp += day;
    timestamp += ' ';
  }

  std::string_view time = words.Next();
  timestamp += time;
  if (time.size() == 4) {
    conforms = false;
    if (AllDigits(time)) {  // a year before the time
      time = words.Next();
      timestamp += ' ';
      timestamp += time;
    }
  }

  FieldTokenizer fields(time, ":");
  const std::string_view hour = fields.Next();
  if (conforms) conforms = IsHour(hour);
  const std::string_view minute = fields.Next();
  if (conforms) conforms = IsMinuteOrSecond(minute);
  const std::string_view second = fields.Next();
  if (conforms) conforms = IsMinuteOrSecond(second);
  // Anything after the seconds leaves the form, and so does a leading,
  // doubled or trailing colon, which the tokenizer steps over unseen: the
  // three fields and two colons must be the whole time word.
  if (hour.size() + minute.size() + second.size() + 2 != time.size()) conforms = false;

  packet.hostname = words.Next();
  words.set_delimiters({});
  packet.message = words.Next();
  packet.conforms = conforms;

  // Only the four bytes copied whole can hold a zero byte.
  timestamp.resize(UpToZero(timestamp).size());
}

}  // namespace

std::string_view FacilityName(int code) {
  if (code < 0 || code >= static_cast<int>(kFacilityNames.size())) return kUnknownFacility;
  return kFacilityNames[static_cast<size_t>(code)];
}

std::string_view SeverityName(int code) { return kSeverityNames[static_cast<size_t>(code & 7)]; }

int ParsePacket(std::string_view datagram, ParsedPacket& packet) {
  packet.facility_code = 1;
  packet.severity_code = 5;
  packet.timestamp.clear();
  packet.hostname = {};
  packet.message = {};
  packet.conforms = false;

  // PRI: "<", up to four digits, ">" still inside the datagram.
  size_t close = 1;
  if (!datagram.empty() && datagram[0] == '<') {
    while (close < datagram.size() && close <= kMaxPriDigits && IsDigit(datagram[close])) ++close;
  }
  const bool has_pri =
      !datagram.empty() && datagram[0] == '<' && close < datagram.size() && datagram[close] == '>';

  if (!has_pri) {
    packet.message = UpToZero(datagram);
  } else {
    const int value = DigitsValue(datagram.substr(1, close - 1));
    packet.facility_code = static_cast<int16_t>((value >> 3) & 31);
    packet.severity_code = static_cast<int16_t>(value & 7);
    const std::string_view rest = datagram.substr(close + 1);
    if (rest.size() >= kShortestHeader) {
      try {
        ParseHeader(rest, packet);
      } catch (const std::bad_alloc&) {
        return code::kOutOfMemory;
      }
    }
  }
  packet.facility = FacilityName(packet.facility_code);
  packet.severity = SeverityName(packet.severity_code);
  return code::kOk;
}

}  // namespace ostrel
