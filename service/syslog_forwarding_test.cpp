// SendSyslog through the real component: libostrel.so copied beside the
// program, the control created by programmatic identifier, real datagrams
// on loopback, the pause on a simulated clock that runs Qt's events.

#include "service/syslog_forwarding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "service/syslog_test_support.h"
#include "tests/support/host_name.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/qt_environment.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// This registers the Qt environment for the whole test program, which SysLogFixture's
// event-processing pauses rely on; the pointer itself is not used.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<>);

// Concatenates `text` `times` times; the cases use it to build multibyte strings of known
// character counts.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class SendSyslogTest : public SysLogFixture {
 protected:
  // Points the settings at the loopback receiver and at a free source port, which the tests later
  // check as the sender's port and as bindable again.
  void SetUp() override {
    GeneralSettings& settings = context.state.settings;
    settings.SyslogIpAddr = "127.0.0.1";
    settings.SyslogPort = receiver_.port();
    source_port_ = test::FreeConfigurablePort();
    ASSERT_GT(source_port_, 0);
    settings.SourcePort = source_port_;
  }

  // Each entry is formatted as "<type number> <module>_<procedure> <text>", so an error entry
  // starts with "1", kError's value.
  std::vector<std::string> Entries() const {
    std::vector<std::string> lines;
    for (const AppEntry& e : entries) {
      lines.push_back(std::to_string(static_cast<int>(e.type)) + " " + e.module + "_" + e.procedure + " " +
                      e.text);
    }
    return lines;
  }

  test::LoopbackUdpPeer receiver_{{.port = test::FreeConfigurablePort()}};
  uint16_t source_port_ = 0;
};

TEST_F(SendSyslogTest, EachEventGoesOutWithItsPriorityAndCutTextFromSourcePort) {
  ASSERT_TRUE(receiver_.ok());
  const std::string long_source = Repeat("\xc3\xa9", 40);               // 40 characters of two bytes
  const std::string long_message = Repeat("\xe2\x82\xac", 1999) + "!";  // 2000 characters
  // These are the expected priority prefix and text per level; an empty level expects the same
  // prefix as "4 - Verbose". The long case expects the 40-character source cut to 32 characters
  // and the 2000-character message cut to 950.
  const struct {
    const char* level;
    std::string source;
    std::string message;
    std::string priority;
    std::string text;
  } cases[] = {
      {"1 - Error", "App", "Disk full ", "<187>", "App: Disk full "},
      {"2 - Warning", "App", "Low disk ", "<188>", "App: Low disk "},
      {"3 - Information", "App", "Started ", "<190>", "App: Started "},
      {"4 - Verbose", "App", "", "<184>", "App: "},
      {"", long_source, long_message, "<184>", Repeat("\xc3\xa9", 32) + ": " + Repeat("\xe2\x82\xac", 950)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The simulated clock's slept time across one send must equal SendSyslog's single 100 ms
    // pause.
    const auto slept = clock.slept();
    EXPECT_TRUE(SendSyslog(context, sysLog_, c.level, c.source, c.message));
    EXPECT_EQ(clock.slept() - slept, std::chrono::milliseconds(100));  // the pause before closing
    uint16_t from = 0;
    // On a timeout the empty string makes the prefix assertion fail and show what was received.
    const std::string got = receiver_.Receive(test::LoopbackUdpPeer::kDefaultWait, &from).value_or("");
    ASSERT_TRUE(got.starts_with(c.priority)) << got;
    // The 16-byte header in local time, then the host and the text.
    EXPECT_EQ(got.substr(c.priority.size() + 16), test::ShortHostName() + " " + c.text);
    // The datagram must come from SourcePort, as set through SetLocalPort.
    EXPECT_EQ(from, source_port_);
  }
  // No step failed and nothing was refused, so no entries are expected.
  EXPECT_THAT(Entries(), IsEmpty());
  // Each message closes the control again: the source port is free.
  test::LoopbackUdpPeer rebind({.port = source_port_});
  EXPECT_TRUE(rebind.ok());
}

TEST_F(SendSyslogTest, ARefusingReceiverGivesAnErrorEntryAndSendingGoesOn) {
  const uint16_t listening = context.state.settings.SyslogPort;
  receiver_.Close();  // nothing listens there now
  // The datagrams went out; the refusal comes back later, as the control's
  // Error event.
  EXPECT_TRUE(SendSyslog(context, sysLog_, "1 - Error", "App", "first "));
  EXPECT_TRUE(SendSyslog(context, sysLog_, "1 - Error", "App", "second "));
  // Both sends still return true, and each refusal arrives as the control's Error event, giving
  // two error entries in order.
  EXPECT_THAT(
      Entries(),
      ElementsAre(
          "1 frmCorvaneSrv_sysLog_Error Error 10054: Destination unreachable (service unavailable?).",
          "1 frmCorvaneSrv_sysLog_Error Error 10054: Destination unreachable (service unavailable?)."));

  // Once something listens on the same port again, the next message arrives and adds no entry, so
  // the earlier refusals did not stop sending.
  test::LoopbackUdpPeer receiver({.port = listening});
  ASSERT_TRUE(receiver.ok());
  SendSyslog(context, sysLog_, "3 - Information", "App", "third ");
  EXPECT_TRUE(receiver.Receive().value_or("").ends_with(" App: third "));
  EXPECT_EQ(entries.size(), 2u);
}

TEST_F(SendSyslogTest, AFailedStepIsAnErrorEntryAndTheNextMessageStartsAfresh) {
  {
    // The source port taken by another program.
    test::LoopbackUdpPeer holder({.port = source_port_});
    ASSERT_TRUE(holder.ok());
    // A step before SendPacket fails, so SendSyslog returns false and writes one entry with the
    // failure text.
    EXPECT_FALSE(SendSyslog(context, sysLog_, "1 - Error", "App", "lost "));
  }
  EXPECT_THAT(Entries(), ElementsAre("1 modCorvaneSrv_SendSyslog [10048] Address already in use"));
  // After the holder is gone the next message goes out, since SendSyslog closes and sets up the
  // control again for each message.
  EXPECT_TRUE(SendSyslog(context, sysLog_, "1 - Error", "App", "found "));
  EXPECT_TRUE(receiver_.Receive().value_or("").ends_with(" App: found "));
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(SendSyslogTest, AMissingComponentIsAnErrorEntryUntilItIsThere) {
  // With the library moved away, creation fails, control_ stays empty, and the entry carries the
  // creation message.
  fs::rename(library_, folder / "elsewhere.so");
  EXPECT_FALSE(SendSyslog(context, sysLog_, "1 - Error", "App", "lost "));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].module + "_" + entries[0].procedure, "modCorvaneSrv_SendSyslog");
  EXPECT_THAT(entries[0].text, ::testing::HasSubstr("The syslog control Quendor.SysLog cannot be created"));

  fs::rename(folder / "elsewhere.so", library_);
  // Created's retry takes up the restored library without a new SysLogControl.
  EXPECT_TRUE(SendSyslog(context, sysLog_, "1 - Error", "App", "found "));
  EXPECT_TRUE(receiver_.Receive().value_or("").ends_with(" App: found "));
  EXPECT_EQ(entries.size(), 1u);
  // Registering wrote the registry beside the library.
  EXPECT_TRUE(fs::exists(folder / "registry.txt"));
}

}  // namespace
}  // namespace corvane::service
