// The bytes SendPacket puts on the wire at fixed times, read back by a plain
// UDP socket on loopback.

#include "syslog/packet_composer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock/date_time.h"
#include "platform/clock/simulated_clock.h"
#include "syslog/test_support.h"

namespace ostrel {
namespace {

using corvane::platform::SimulatedClock;
using corvane::platform::TimePoint;
using test::ConfigOf;
using test::LastDescription;
using test::LoopbackUdpPeer;
using test::NewControl;
using test::ShortHostName;
using test::UseLoopback;

// Builds the UTC time point of a calendar moment, so each expected header can be read straight off
// the arguments.
TimePoint Utc(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

// Each test gets a control that sends to a loopback peer and reads a simulated clock starting at
// 2026-03-05 00:00:09 UTC, which is why the default header is "Mar  5 00:00:09 ".
class Composer : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLoopback(control_.get(), peer_.port());
    ASSERT_EQ(control_->put_Active(kVariantTrue), kOk);
  }
  // Returns the datagram the peer received, or "<nothing>" so that a missing packet fails the
  // comparison with a readable value.
  std::string Sent(int16_t facility, int16_t severity, const std::u16string& message) {
    EXPECT_EQ(control_->SendPacket(facility, severity, message), kOk) << LastDescription();
    return peer_.Receive().value_or("<nothing>");
  }

  // clock_ must stay declared before control_, because members are built in declaration order and
  // control_ is built with &clock_.
  SimulatedClock clock_{Utc(2026, 3, 5, 0, 0, 9)};
  ComPtr<ISysLog> control_ = NewControl(os::SystemSocketApi(), &clock_);
  LoopbackUdpPeer peer_;
  const std::string host_ = ShortHostName();
};

TEST_F(Composer, WritesPriorityHeaderHostAndMessage) {
  struct Case {
    TimePoint when;
    int16_t facility;
    int16_t severity;
    std::u16string message;
    std::string expected;  // before the host text, and after it
    std::string tail;
  };
  // Worked priorities: 23×8+3 = 187; facility 1 with severity 9 gives 8|(9&7) = 9; facility 32
  // gives 256|1, cut to 1 by the AND 255; facility -1 gives 0xFFFF<<3 = 0x7FFF8, whose low byte is
  // 248.
  const Case cases[] = {
      {Utc(2026, 3, 5, 0, 0, 9), 23, 3, u"App: x", "<187>Mar  5 00:00:09 ", " App: x"},
      {Utc(2026, 12, 15, 23, 59, 59), 23, 4, u"m", "<188>Dec 15 23:59:59 ", " m"},
      {Utc(2026, 1, 9, 8, 5, 7), 23, 6, u"App: started", "<190>Jan  9 08:05:07 ", " App: started"},
      {Utc(2026, 7, 31, 12, 0, 0), 0, 0, u"k", "<0>Jul 31 12:00:00 ", " k"},
      {Utc(2026, 7, 31, 12, 0, 0), 1, 9, u"k", "<9>Jul 31 12:00:00 ", " k"},
      {Utc(2026, 7, 31, 12, 0, 0), 32, 1, u"k", "<1>Jul 31 12:00:00 ", " k"},
      {Utc(2026, 7, 31, 12, 0, 0), -1, 0, u"k", "<248>Jul 31 12:00:00 ", " k"},
      {Utc(2026, 2, 1, 1, 2, 3), 23, 6, u"", "<190>Feb  1 01:02:03 ", " "},
      {Utc(2026, 2, 1, 1, 2, 3), 23, 6, u"line\r\nbreak\n", "<190>Feb  1 01:02:03 ", " line\r\nbreak\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case swaps its own clock in through IClockInjection and puts clock_ back before the
    // local clock leaves scope.
    SimulatedClock clock(c.when);
    ComPtr<IClockInjection> injection;
    ASSERT_EQ(control_->QueryInterface(kIidIClockInjection, injection.ReceiveVoid()), kOk);
    EXPECT_EQ(injection->SetClock(&clock), kOk);
    EXPECT_EQ(Sent(c.facility, c.severity, c.message), c.expected + host_ + c.tail);
    EXPECT_EQ(injection->SetClock(&clock_), kOk);
  }
}

// "EET-2" is UTC+2, so 23:30 on June 30 becomes 01:30 on July 1, rolling both the day and the
// month. "EST5" is UTC-5, which gives 18:30.
TEST_F(Composer, StampsUtcUnlessLocalTimeIsAsked) {
  const char* old_tz = std::getenv("TZ");
  // The value is copied because setenv may overwrite the storage getenv pointed to.
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "EET-2", 1);  // two hours east of Greenwich, no daylight saving
  tzset();
  clock_.AdvanceTo(Utc(2026, 6, 30, 23, 30, 0));
  EXPECT_EQ(Sent(23, 6, u"m"), "<190>Jun 30 23:30:00 " + host_ + " m");
  ASSERT_EQ(ConfigOf(control_.get(), "UseLocalTime=True"), "");
  EXPECT_EQ(Sent(23, 6, u"m"), "<190>Jul  1 01:30:00 " + host_ + " m");
  // Another zone loaded within the same second is used at once.
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(Sent(23, 6, u"m"), "<190>Jun 30 18:30:00 " + host_ + " m");
  setenv("TZ", saved.c_str(), 1);
  tzset();
}

TEST_F(Composer, HostTextIsTheLocalAddressWithoutHostname) {
  ASSERT_EQ(ConfigOf(control_.get(), "UseHostname=False"), "");
  EXPECT_EQ(Sent(23, 6, u"m"), "<190>Mar  5 00:00:09 127.0.0.1 m");
}

TEST_F(Composer, MessageIsConvertedByTheCodePageAndCutAtAZero) {
  EXPECT_EQ(Sent(23, 6, u"caf\u00e9 \u20ac"), "<190>Mar  5 00:00:09 " + host_ + " caf\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(Sent(23, 6, std::u16string(u"kept\0lost", 9)), "<190>Mar  5 00:00:09 " + host_ + " kept");
  // Zeros are looked for several units at a time.
  for (size_t at : {7u, 8u, 9u, 16u, 23u}) {
    std::u16string message(30, u'k');
    message[at] = u'\0';
    EXPECT_EQ(Sent(23, 6, message), "<190>Mar  5 00:00:09 " + host_ + " " + std::string(at, 'k')) << at;
  }
  ASSERT_EQ(ConfigOf(control_.get(), "CodePage=1252"), "");
  // Under code page 1252, é becomes 0xE9 and € becomes 0x80. 日 has no byte in that page and comes
  // out as '?'.
  EXPECT_EQ(Sent(23, 6, u"caf\u00e9 \u20ac \u65e5"), "<190>Mar  5 00:00:09 " + host_ + " caf\xe9 \x80 ?");
}

// The day is padded with a blank and the hour with a zero. Months 0 and 13 give an empty header
// and an empty packet.
TEST(ComposeHeader, IsAlwaysSixteenBytesOrNothing) {
  EXPECT_EQ(ComposeHeader({12, 9, 8, 5, 7}), "Dec  9 08:05:07 ");
  EXPECT_EQ(ComposeHeader({1, 31, 0, 0, 0}).size(), 16u);
  EXPECT_EQ(ComposeHeader({0, 1, 0, 0, 0}), "");
  EXPECT_EQ(ComposeHeader({13, 1, 0, 0, 0}), "");
  EXPECT_EQ(ComposePacket(23, 6, {13, 1, 0, 0, 0}, "h", "m"), "");
}

}  // namespace
}  // namespace ostrel
