#pragma once
// How corvane-syslog-listen writes one PacketIn: a line for a person to
// read, or one JSON object whose keys are the event's parameter names.
// Either way the line holds no line break, whatever the packet held.

#include <string>
#include <string_view>

#include "syslog/isyslog.h"

namespace corvane::tools {

// `text` as a JSON string with its quotes; a lone surrogate becomes U+FFFD,
// so the result is always valid UTF-8.
std::string JsonString(std::u16string_view text);
// The same text without the quotes, fit for a line of its own.
std::string PrintableText(std::u16string_view text);

// "address:port", with an IPv6 address in brackets.
std::string Endpoint(std::u16string_view address, int32_t port);

std::string TextLine(const ostrel::PacketInArgs& packet);
std::string JsonLine(const ostrel::PacketInArgs& packet);

}  // namespace corvane::tools
