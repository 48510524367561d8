/*
 * Maps an event's Level to a syslog severity by its first byte. It also builds the message text
 * from source and message, each cut to a character count by Utf8Prefix, so no UTF-8 character is
 * split.
 */
#include "common/forwarding/syslog_message.h"

#include "platform/text/utf.h"

namespace corvane {

int16_t SyslogSeverity(std::string_view level) {
  // An empty level maps to '\0' and so to 0, without reading an empty view.
  switch (level.empty() ? '\0' : level.front()) {
    case '1':
      return 3;  // error
    case '2':
      return 4;  // warning
    case '3':
      return 6;  // informational
    default:
      return 0;
  }
}

std::string SyslogMessage(std::string_view source, std::string_view message) {
  std::string text(platform::Utf8Prefix(source, kSyslogSourceLimit));
  text += ": ";
  text += platform::Utf8Prefix(message, kSyslogMessageLimit);
  return text;
}

}  // namespace corvane
