/*
 * Turns the UTF-16 fields of a received syslog packet into single output lines, either as labelled
 * text or as one JSON object. Every text field passes through AppendEscapedText, which converts it
 * to UTF-8 and escapes quotes, backslashes and control bytes, so a newline in a message becomes
 * the two characters \n and cannot split the line. JsonString and PrintableText expose that
 * escaping alone, with or without quotes, while Endpoint, TextLine and JsonLine build whole lines
 * from it.
 */
#include "tools/syslog_listen/packet_line.h"

#include <cstdio>

#include "platform/text/utf.h"

namespace corvane::tools {
namespace {

// The text as it stands inside a JSON string: quotes, backslashes and
// control characters escaped, everything else as UTF-8.
void AppendEscapedText(std::string& out, std::u16string_view text) {
  // Escaping works on UTF-8 bytes; every byte of a multibyte character is 0x80 or above and falls
  // through to the default branch unchanged.
  for (const char c : corvane::platform::Utf16ToUtf8(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
}

void AppendJsonString(std::string& out, std::u16string_view text) {
  out += '"';
  AppendEscapedText(out, text);
  out += '"';
}

}  // namespace

std::string JsonString(std::u16string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

std::string PrintableText(std::u16string_view text) {
  std::string out;
  AppendEscapedText(out, text);
  return out;
}

std::string Endpoint(std::u16string_view address, int32_t port) {
  const bool ipv6 = address.find(u':') != std::u16string_view::npos;
  std::string text = ipv6 ? "[" : "";
  AppendEscapedText(text, address);
  if (ipv6) text += ']';
  return text + ':' + std::to_string(port);
}

std::string TextLine(const ostrel::PacketInArgs& packet) {
  std::string line = Endpoint(packet.source_address, packet.source_port);
  line += " facility " + std::to_string(packet.facility_code) + ' ';
  AppendJsonString(line, packet.facility);
  line += " severity " + std::to_string(packet.severity_code) + ' ';
  AppendJsonString(line, packet.severity);
  line += " timestamp ";
  AppendJsonString(line, packet.timestamp);
  line += " host ";
  AppendJsonString(line, packet.hostname);
  line += packet.conforms ? " conforms True" : " conforms False";
  line += " message ";
  AppendJsonString(line, packet.message);
  return line;
}

std::string JsonLine(const ostrel::PacketInArgs& packet) {
  std::string line = "{\"FacilityCode\":" + std::to_string(packet.facility_code) + ",\"Facility\":";
  AppendJsonString(line, packet.facility);
  line += ",\"SeverityCode\":" + std::to_string(packet.severity_code) + ",\"Severity\":";
  AppendJsonString(line, packet.severity);
  line += ",\"Timestamp\":";
  AppendJsonString(line, packet.timestamp);
  line += ",\"Hostname\":";
  AppendJsonString(line, packet.hostname);
  line += ",\"Message\":";
  AppendJsonString(line, packet.message);
  // Conforms is a bare JSON boolean and the codes and port are bare numbers; every other value is
  // a quoted, escaped string.
  line += packet.conforms ? ",\"Conforms\":true" : ",\"Conforms\":false";
  line += ",\"Packet\":";
  AppendJsonString(line, packet.packet);
  line += ",\"SourceAddress\":";
  AppendJsonString(line, packet.source_address);
  line += ",\"SourcePort\":" + std::to_string(packet.source_port) + "}";
  return line;
}

}  // namespace corvane::tools
