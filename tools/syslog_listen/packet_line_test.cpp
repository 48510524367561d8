// The lines corvane-syslog-listen prints: every text escaped so that a line
// stays one line and the JSON stays valid, whatever the packet held.

#include "tools/syslog_listen/packet_line.h"

#include <gtest/gtest.h>

namespace corvane::tools {
namespace {

TEST(PacketLine, JsonStringsEscapeWhatJsonForbidsAndStayValidUtf8) {
  const struct {
    std::u16string text;
    std::string json;
  } cases[] = {
      {u"plain", "\"plain\""},
      {u"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {u"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::u16string(u"\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {u"caf\u00e9 \u20ac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {u"\U0001F600", "\"\xf0\x9f\x98\x80\""},
      // Lone surrogates cannot be written as UTF-8: each becomes U+FFFD.
      {u"a\xd800"
       u"b\xdc00",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
      {u"\xd83d", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
}

// The message and raw packet hold quotes and a newline, so both line formats must show their
// escaping on the same input.
ostrel::PacketInArgs Sample() {
  ostrel::PacketInArgs packet;
  packet.facility_code = 4;
  packet.facility = u"Security/authorization";
  packet.severity_code = 2;
  packet.severity = u"Critical Condition";
  packet.timestamp = u"Oct 11 22:14:15";
  packet.hostname = u"mymachine";
  packet.message = u"su: \"su root\"\nfailed";
  packet.conforms = true;
  packet.packet = u"<34>Oct 11 22:14:15 mymachine su: \"su root\"\nfailed";
  packet.source_address = u"127.0.0.1";
  packet.source_port = 40312;
  return packet;
}

// The whole line is compared, which also fixes the key order: each code before its name, Conforms
// after Message, then Packet, SourceAddress and SourcePort.
TEST(PacketLine, JsonLineIsKeyedByTheParameterNames) {
  EXPECT_EQ(JsonLine(Sample()),
            R"({"FacilityCode":4,"Facility":"Security/authorization","SeverityCode":2,)"
            R"("Severity":"Critical Condition","Timestamp":"Oct 11 22:14:15","Hostname":"mymachine",)"
            R"("Message":"su: \"su root\"\nfailed","Conforms":true,)"
            R"("Packet":"<34>Oct 11 22:14:15 mymachine su: \"su root\"\nfailed",)"
            R"("SourceAddress":"127.0.0.1","SourcePort":40312})");
}

TEST(PacketLine, TextLineNamesEveryField) {
  ostrel::PacketInArgs packet = Sample();
  EXPECT_EQ(
      TextLine(packet),
      R"(127.0.0.1:40312 facility 4 "Security/authorization" severity 2 "Critical Condition" )"
      R"(timestamp "Oct 11 22:14:15" host "mymachine" conforms True message "su: \"su root\"\nfailed")");
  // A colon in the address switches Endpoint to brackets; the first ten characters cover "[::1]:"
  // and the start of port 40312.
  packet.source_address = u"::1";
  packet.conforms = false;
  const std::string line = TextLine(packet);
  EXPECT_EQ(line.substr(0, 10), "[::1]:4031");
  // The spaces on both sides check that the capitalized False sits between the host value and the
  // message label.
  EXPECT_NE(line.find(" conforms False "), std::string::npos);
}

}  // namespace
}  // namespace corvane::tools
