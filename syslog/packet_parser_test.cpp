// Received datagrams as PacketIn reports them: the table of datagrams sent
// through a real loopback socket to an active control, and the cases a
// socket cannot show (zero bytes, odd PRIs, datagrams of 64 KiB) through
// the parser itself, each in a buffer of exactly its own size.

#include "syslog/packet_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "syslog/test_support.h"

namespace ostrel {
namespace {

using test::ActivateOnLoopback;
using test::Advise;
using test::LoopbackUdpPeer;
using test::N;
using test::NewControl;
using test::PumpUntil;
using test::RecordingSink;

constexpr char kUser[] = "User-level";
constexpr char kNotice[] = "Notice: Normal But Significant Condition";

struct Case {
  std::string datagram;
  int facility_code;
  std::string facility;
  int severity_code;
  std::string severity;
  std::string timestamp;
  std::string hostname;
  std::string message;
  bool conforms;
};

const Case kTable[] = {
    {"<34>Oct 11 22:14:15 mymachine su: 'su root' failed", 4, "Security/authorization", 2,
     "Critical Condition", "Oct 11 22:14:15", "mymachine", "su: 'su root' failed", true},
    {"<190>Dec  9 08:05:07 SRV01 App: started", 23, "Local Use 7", 6, "Informational Message",
     "Dec  9 08:05:07", "SRV01", "App: started", true},
    {"<13>Dec 9 08:05:07 SRV01 x", 1, kUser, 5, kNotice, "Dec  9 08:05:07", "SRV01", "x", true},
    {"<13>oct 11 24:00:00 h m", 1, kUser, 5, kNotice, "oct 11 24:00:00", "h", "m", true},
    {"<13>Oct 11 2011 22:14:15 host msg", 1, kUser, 5, kNotice, "Oct 11 2011 22:14:15", "host", "msg", false},
    {"<13>Oct 32 22:14:15 host msg", 1, kUser, 5, kNotice, "Oct 22:14:15", "host", "msg", false},
    {"<13>Oct 11 22:14 host msg here", 1, kUser, 5, kNotice, "Oct 11 22:14", "host", "msg here", false},
    {"<13>hello world this is a test", 1, kUser, 5, kNotice, "hellthis", "is", "a test", false},
    {"<13>hello", 1, kUser, 5, kNotice, "", "", "", false},
    {"hello world", 1, kUser, 5, kNotice, "", "", "hello world", false},
    {"<12345>Oct 11 22:14:15 h m", 1, kUser, 5, kNotice, "", "", "<12345>Oct 11 22:14:15 h m", false},
    {"<1234>Oct 11 22:14:15 h m", 26, "<unknown facility>", 2, "Critical Condition", "Oct 11 22:14:15", "h",
     "m", true},
    {"<>Oct 11 22:14:15 host msg", 0, "Kernel", 0, "Emergency: System Is Unusable", "Oct 11 22:14:15", "host",
     "msg", true},
    {">13 some text of sixteen bytes", 1, kUser, 5, kNotice, "", "", ">13 some text of sixteen bytes", false},
    // A second space after the host word stays in the message.
    {"<13>Oct 11 22:14:15 host  two spaces", 1, kUser, 5, kNotice, "Oct 11 22:14:15", "host", " two spaces",
     true},
    // Sixteen bytes after the PRI are parsed, fifteen are not.
    {"<13>Oct 1 1:02:03 hx", 1, kUser, 5, kNotice, "Oct  1 1:02:03", "hx", "", true},
    {"<13>Oct 1 1:02:03 h", 1, kUser, 5, kNotice, "", "", "", false},
};

TEST(PacketInOverLoopback, EveryDatagramOfTheTableFiresItsParameters) {
  RecordingSink sink;
  LoopbackUdpPeer peer;
  ComPtr<ISysLog> control = NewControl();
  Advise(control.get(), sink);
  const uint16_t port = ActivateOnLoopback(control.get());

  for (const Case& c : kTable) {
    SCOPED_TRACE(c.datagram);
    sink.packets.clear();
    ASSERT_TRUE(peer.SendTo(port, c.datagram));
    ASSERT_TRUE(PumpUntil(control.get(), [&] { return !sink.packets.empty(); }));
    ASSERT_EQ(sink.packets.size(), 1u);
    const PacketInArgs& got = sink.packets[0];
    EXPECT_EQ(got.facility_code, c.facility_code);
    EXPECT_EQ(N(got.facility), c.facility);
    EXPECT_EQ(got.severity_code, c.severity_code);
    EXPECT_EQ(N(got.severity), c.severity);
    EXPECT_EQ(N(got.timestamp), c.timestamp);
    EXPECT_EQ(N(got.hostname), c.hostname);
    EXPECT_EQ(N(got.message), c.message);
    EXPECT_EQ(got.conforms, c.conforms);
    EXPECT_EQ(N(got.packet), c.datagram);
    EXPECT_EQ(N(got.source_address), "127.0.0.1");
    EXPECT_EQ(got.source_port, peer.port());
  }
}

// The arguments of one event are reused for the next; a handler that writes
// into its by-reference arguments, or takes them away, changes nothing of the
// next event's.
TEST(PacketInOverLoopback, WhatAHandlerWritesIntoItsArgumentsIsGoneAtTheNextEvent) {
  struct Rewriting final : SysLogEventsBase {
    std::vector<PacketInArgs> packets;
    void Error(int16_t&, std::u16string&) override {}
    void PacketIn(PacketInArgs& args) override { packets.push_back(args); }
    Status Invoke(DispId id, InvokeKind kind, std::vector<Variant>& args, Variant* result,
                  ExcepInfo* excep_info) override {
      const Status status = SysLogEventsBase::Invoke(id, kind, args, result, excep_info);
      args[6] = Variant::Int32(7);
      args[8].ReuseAsString() = u"written back";
      if (packets.size() == 2) args.clear();
      return status;
    }
  } sink;
  LoopbackUdpPeer peer;
  ComPtr<ISysLog> control = NewControl();
  Advise(control.get(), sink);
  const uint16_t port = ActivateOnLoopback(control.get());
  const struct {
    std::string datagram;
    std::string message;
  } sent[] = {{"<13>Oct 11 22:14:15 host a longer first message", "a longer first message"},
              {"<14>Oct 11 22:14:16 h2 b", "b"},
              {"<15>Oct 11 22:14:17 h3 c", "c"}};
  for (const auto& one : sent) {
    SCOPED_TRACE(one.datagram);
    const size_t before = sink.packets.size();
    ASSERT_TRUE(peer.SendTo(port, one.datagram));
    ASSERT_TRUE(PumpUntil(control.get(), [&] { return sink.packets.size() > before; }));
    EXPECT_EQ(N(sink.packets.back().packet), one.datagram);
    EXPECT_EQ(N(sink.packets.back().message), one.message);
  }
  EXPECT_EQ(sink.packets[1].severity_code, 6);
  EXPECT_EQ(N(sink.packets[2].hostname), "h3");
}

std::string Repeat(char c, size_t count) { return std::string(count, c); }

std::string Sized(std::string head, size_t size, char fill) {
  head.resize(size, fill);
  return head;
}

using namespace std::string_literals;

const Case kParserCases[] = {
    // A zero byte ends a word early; the words after it are still found.
    {"<13>Oct 11 22:14:15 ho\0st msg\0tail"s, 1, kUser, 5, kNotice, "Oct 11 22:14:15", "ho", "msg", true},
    {"<13>Oct 1\0 22:14:15 host msg"s, 1, kUser, 5, kNotice, "Oct  1 22:14:15", "host", "msg", true},
    {"<13>O\0t 11 22:14:15 host msg"s, 1, kUser, 5, kNotice, "O", "host", "msg", false},
    {"hello\0world"s, 1, kUser, 5, kNotice, "", "", "hello", false},
    {"<13>\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s, 1, kUser, 5, kNotice, "", "", "", false},
    // Ten digits are no PRI at all, whatever they would overflow to.
    {"<4444444444>Oct 11 22:14:15 h m", 1, kUser, 5, kNotice, "", "", "<4444444444>Oct 11 22:14:15 h m",
     false},
    {"<13", 1, kUser, 5, kNotice, "", "", "<13", false},
    {"<1234", 1, kUser, 5, kNotice, "", "", "<1234", false},
    {"", 1, kUser, 5, kNotice, "", "", "", false},
    // A PRI above 191 keeps its low bits; four digits wrap the facility.
    {"<191>Oct 11 22:14:15 h m", 23, "Local Use 7", 7, "Debug-level Messages", "Oct 11 22:14:15", "h", "m",
     true},
    {"<200>Oct 11 22:14:15 h m", 25, "<unknown facility>", 0, "Emergency: System Is Unusable",
     "Oct 11 22:14:15", "h", "m", true},
    {"<9999>Oct 11 22:14:15 h m", 1, kUser, 7, "Debug-level Messages", "Oct 11 22:14:15", "h", "m", true},
    {"<0013>Oct 11 22:14:15 h m", 1, kUser, 5, kNotice, "Oct 11 22:14:15", "h", "m", true},
    // Colons the time's tokenizer steps over leave the time out of the form.
    {"<13>Oct 11 :22:14:15 h m", 1, kUser, 5, kNotice, "Oct 11 :22:14:15", "h", "m", false},
    {"<13>Oct 11 22::14:15 h m", 1, kUser, 5, kNotice, "Oct 11 22::14:15", "h", "m", false},
    {"<13>Oct 11 22:14:15: h m", 1, kUser, 5, kNotice, "Oct 11 22:14:15:", "h", "m", false},
    {"<13>Oct 11 22:14:15:1 h m", 1, kUser, 5, kNotice, "Oct 11 22:14:15:1", "h", "m", false},
    {"<13>Oct 11 25:14:15 h m", 1, kUser, 5, kNotice, "Oct 11 25:14:15", "h", "m", false},
    {"<13>Oct 11 22:60:15 h m", 1, kUser, 5, kNotice, "Oct 11 22:60:15", "h", "m", false},
    {"<13>Oct  0 22:14:15 h m", 1, kUser, 5, kNotice, "Oct 22:14:15", "h", "m", false},
    {"<13>Aug  7 01:02:03 h", 1, kUser, 5, kNotice, "Aug  7 01:02:03", "h", "", true},
    // Datagrams of 64 KiB: a long message, and words so long that the
    // rebuilt timestamp outgrows any small buffer.
    {Sized("<13>Oct 11 22:14:15 h ", 65536, 'x'), 1, kUser, 5, kNotice, "Oct 11 22:14:15", "h",
     Repeat('x', 65536 - 22), true},
    {"<13>" + Repeat('A', 30000) + " " + Repeat('B', 20000) + " " + Repeat('C', 15530), 1, kUser, 5, kNotice,
     "AAAA" + Repeat('C', 15530), "", "", false},
    {"<13>Oct 11 " + Repeat('9', 4) + " " + Repeat('7', 65000), 1, kUser, 5, kNotice,
     "Oct 11 9999 " + Repeat('7', 65000), "", "", false},
};

TEST(PacketParser, CasesASocketCannotShow) {
  for (const Case& c : kParserCases) {
    SCOPED_TRACE(c.datagram.substr(0, 60));
    // A buffer of exactly the datagram's size, with no zero after it, so a
    // read past its end is caught by the address sanitizer.
    const size_t n = c.datagram.size();
    std::unique_ptr<char[]> bytes(new char[n]);
    if (n != 0) std::memcpy(bytes.get(), c.datagram.data(), n);
    const std::string_view datagram(bytes.get(), n);

    ParsedPacket packet;
    ASSERT_EQ(ParsePacket(datagram, packet), 0);
    EXPECT_EQ(packet.facility_code, c.facility_code);
    EXPECT_EQ(packet.facility, c.facility);
    EXPECT_EQ(packet.severity_code, c.severity_code);
    EXPECT_EQ(packet.severity, c.severity);
    EXPECT_EQ(packet.timestamp, c.timestamp);
    EXPECT_EQ(packet.hostname, c.hostname);
    EXPECT_EQ(packet.message, c.message);
    EXPECT_EQ(packet.conforms, c.conforms);
    for (std::string_view text : {packet.hostname, packet.message}) {
      if (text.empty()) continue;
      EXPECT_GE(text.data(), bytes.get());
      EXPECT_LE(text.data() + text.size(), bytes.get() + n);
    }
  }
}

}  // namespace
}  // namespace ostrel
