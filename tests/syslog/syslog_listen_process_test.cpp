// corvane-syslog-listen as an administrator runs it: started on a loopback
// port the system picks, fed by util-linux's logger and by a raw datagram,
// its JSON lines read back by a strict parser, and ended by SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "tests/support/app_folder.h"
#include "tests/support/host_name.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/run_command.h"
#include "tests/support/syslog_listener.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using corvane::test::LoopbackUdpPeer;
using corvane::test::Q;
using corvane::test::RunCommand;
using corvane::test::ShortHostName;
using corvane::test::TempFolder;
using corvane::test::WaitFor;

// Runs corvane-syslog-listen as a child process from a private copy of the build folder and checks
// what it prints for syslog datagrams sent to it. SetUp copies the program and its library into
// folder_. Each test then calls Start, which builds the SyslogListener kept in listener_. Tests
// read the captured output either through JsonLines or directly. Start must come before JsonLines
// or any use of listener_, because listener_ stays null until then. The tests send datagrams with
// the logger command or a LoopbackUdpPeer, then end the process with a signal and expect exit
// status 0.
class SyslogListenTest : public ::testing::Test {
 protected:
  // An empty path from BuildAppFolder stops the test here, before any copy; fs::copy_file throws
  // when a file is absent from bin.
  void SetUp() override {
    const fs::path bin = corvane::test::BuildAppFolder();
    ASSERT_FALSE(bin.empty());
    // A private AppFolder, so the tool registers the library in a registry
    // of its own.
    for (const char* file : {"corvane-syslog-listen", "libostrel.so"})
      fs::copy_file(bin / file, folder_ / file);
    // The program runs from the copy, so it looks beside itself in folder_ and not in the shared
    // build folder.
    program_ = folder_.path() / "corvane-syslog-listen";
  }

  // Starts the tool on a port the system picks and returns that port.
  uint16_t Start(std::vector<std::string> arguments) {
    // A failed start is reported with the listener's errors, but EXPECT_TRUE lets the test go on,
    // so each caller checks the returned port against 0 itself.
    listener_ = std::make_unique<corvane::test::SyslogListener>(corvane::test::SyslogListener::Options{
        .program = program_, .folder = folder_.path(), .arguments = arguments});
    EXPECT_TRUE(listener_->ok()) << listener_->Errors();
    return listener_->port();
  }

  // The JSON objects printed, once `count` whole lines have come.
  std::vector<QJsonObject> JsonLines(size_t count) {
    std::vector<std::string> lines;
    // WaitFor's result is not checked here: after the 5 s timeout, lines holds whatever whole
    // lines had come, and the caller's size check reports the shortfall. Each poll re-splits the
    // whole output, so lines may hold more than count entries.
    WaitFor(
        [&] {
          lines = SplitBytes(listener_->Output());
          return lines.size() >= count;
        },
        5s);
    // Strictly decoded: invalid UTF-8 or a raw control character would fail.
    std::vector<QJsonObject> objects;
    for (const std::string& line : lines) {
      QJsonParseError error;
      // A line that fails to parse still adds the empty object that QJsonDocument::object yields,
      // so each index in the result matches the same line of output.
      const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
      EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << line;
      EXPECT_TRUE(document.isObject()) << line;
      objects.push_back(document.object());
    }
    return objects;
  }

  // Only text ended by '\n' becomes a line, so a line still being written is never parsed;
  // "a\nb\nc" gives {"a", "b"}, and "\n\n" gives two empty strings.
  static std::vector<std::string> SplitBytes(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // start moves one past each newline, so the next search begins on the following line.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  TempFolder folder_{"corvane-listen"};
  fs::path program_;
  std::unique_ptr<corvane::test::SyslogListener> listener_;
};

TEST_F(SyslogListenTest, PrintsLoggerAndRawDatagramsAsJsonAndEndsCleanlyOnSigterm) {
  const uint16_t port = Start({"--json"});
  ASSERT_NE(port, 0);

  // -d sends over UDP. The priority local7.warning is facility 23 and severity 4, so the packet
  // begins <188> (23*8+4), which the Packet check below expects.
  const auto logger = RunCommand("logger --rfc3164 -d -n 127.0.0.1 -P " + std::to_string(port) +
                                 " -p local7.warning -t corvane-test 'message from logger'");
  ASSERT_EQ(logger.exit_status, 0) << "util-linux logger (Debian package bsdutils): " << logger.output;
  // Waiting for the logger's line before sending the raw datagram fixes the order of output, so
  // lines[0] is the logger's and lines[1] the raw one.
  ASSERT_TRUE(WaitFor([&] { return !listener_->Output().empty(); }, 5s)) << listener_->Errors();

  LoopbackUdpPeer sender;
  ASSERT_TRUE(sender.ok());
  // The s suffix makes a std::string that keeps the zero byte and "after"; a plain literal would
  // stop at \0. <165> is 20*8+5: facility 20 (Local Use 4), severity 5.
  const std::string raw = "<165>Aug  7 01:02:03 raw-host say \"hi\" \\ \t\n\x01 \xff\xfe end\0after"s;
  ASSERT_TRUE(sender.SendTo(port, raw));

  const std::vector<QJsonObject> lines = JsonLines(2);
  ASSERT_EQ(lines.size(), 2u) << listener_->Output() << listener_->Errors();
  // QJsonObject::keys returns the keys sorted, so this list is in alphabetical order, and equality
  // also rules out extra or missing keys.
  const QStringList keys = {"Conforms", "Facility",     "FacilityCode",  "Hostname",   "Message",  "Packet",
                            "Severity", "SeverityCode", "SourceAddress", "SourcePort", "Timestamp"};
  for (const QJsonObject& line : lines) EXPECT_EQ(line.keys(), keys);

  const QJsonObject& from_logger = lines[0];
  EXPECT_EQ(from_logger["FacilityCode"].toInt(), 23);
  EXPECT_EQ(from_logger["Facility"].toString(), "Local Use 7");
  EXPECT_EQ(from_logger["SeverityCode"].toInt(), 4);
  EXPECT_EQ(from_logger["Severity"].toString(), "Warning Condition");
  // The day is two characters wide with a leading space below 10, as in "Aug  7 01:02:03".
  EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$")
                  .match(from_logger["Timestamp"].toString())
                  .hasMatch())
      << from_logger["Timestamp"].toString().toStdString();
  EXPECT_EQ(from_logger["Hostname"].toString().toStdString(), ShortHostName());
  EXPECT_EQ(from_logger["Message"].toString(), "corvane-test: message from logger");
  EXPECT_TRUE(from_logger["Conforms"].isBool() && from_logger["Conforms"].toBool());
  EXPECT_TRUE(from_logger["Packet"].toString().startsWith("<188>"));
  EXPECT_EQ(from_logger["SourceAddress"].toString(), "127.0.0.1");

  const QJsonObject& from_socket = lines[1];
  EXPECT_EQ(from_socket["FacilityCode"].toInt(), 20);
  EXPECT_EQ(from_socket["Facility"].toString(), "Local Use 4");
  EXPECT_EQ(from_socket["SeverityCode"].toInt(), 5);
  EXPECT_EQ(from_socket["Timestamp"].toString(), "Aug  7 01:02:03");
  EXPECT_EQ(from_socket["Hostname"].toString(), "raw-host");
  // Bytes that are not UTF-8 arrive as U+FFFD; the message ends at the zero
  // byte, the packet keeps all of it.
  EXPECT_EQ(from_socket["Message"].toString(), QString::fromUtf8("say \"hi\" \\ \t\n\x01 \uFFFD\uFFFD end"));
  // The length 9 keeps the zero byte, which fromUtf8 on a bare literal would cut off.
  EXPECT_TRUE(from_socket["Packet"].toString().endsWith(QString::fromUtf8("end\0after", 9)));
  EXPECT_EQ(from_socket["SourceAddress"].toString(), "127.0.0.1");
  // The source port must be the port the sender's socket is bound to, not the listening port.
  EXPECT_EQ(from_socket["SourcePort"].toInt(), sender.port());

  ASSERT_EQ(::kill(listener_->process().pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return listener_->process().HasEnded(); }, 5s));
  EXPECT_EQ(listener_->process().ExitStatus(), 0) << listener_->Errors();
}

TEST_F(SyslogListenTest, PrintsReadableLinesAndEndsCleanlyOnSigint) {
  const uint16_t port = Start({});
  ASSERT_NE(port, 0);
  const auto logger = RunCommand("logger --rfc3164 -d -n 127.0.0.1 -P " + std::to_string(port) +
                                 " -p user.err -t app 'line one'");
  ASSERT_EQ(logger.exit_status, 0) << logger.output;
  ASSERT_TRUE(WaitFor([&] { return listener_->Output().find('\n') != std::string::npos; }, 5s))
      << listener_->Errors();
  const std::string line = listener_->Output();
  // rfind from position 0 only matches at the start, so this checks that the line begins with the
  // source address.
  EXPECT_EQ(line.rfind("127.0.0.1:", 0), 0u) << line;
  // user.err is facility 1 and severity 3.
  EXPECT_NE(line.find(" facility 1 \"User-level\" severity 3 \"Error Condition\" timestamp \""),
            std::string::npos)
      << line;
  // The message is quoted, and the line must end right after it.
  EXPECT_NE(line.find(" host \"" + ShortHostName() + "\" conforms True message \"app: line one\"\n"),
            std::string::npos)
      << line;

  ASSERT_EQ(::kill(listener_->process().pid(), SIGINT), 0);
  ASSERT_TRUE(WaitFor([&] { return listener_->process().HasEnded(); }, 5s));
  EXPECT_EQ(listener_->process().ExitStatus(), 0) << listener_->Errors();
}

TEST_F(SyslogListenTest, ABadOptionIsAUsageError) {
  for (const char* arguments : {"--port nope", "--port 65536", "--loud", "--host", "--json=yes"}) {
    const auto result = RunCommand(Q(program_) + " " + arguments);
    EXPECT_EQ(result.exit_status, 2) << arguments;
    EXPECT_NE(result.output.find("corvane-syslog-listen: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("usage: corvane-syslog-listen"), std::string::npos) << result.output;
  }
  const auto help = RunCommand(Q(program_) + " --help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("--json"), std::string::npos);
}

}  // namespace
