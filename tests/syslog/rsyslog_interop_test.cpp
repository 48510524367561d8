// The service's syslog messages as a real rsyslog (Debian package rsyslog)
// reads them: SendSyslog through libostrel.so, created as the service
// creates it, sends to a private rsyslogd on a loopback port, which parses
// each datagram as RFC 3164 and writes PRI, HOSTNAME, TAG and MSG through a
// template into the test's folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/text_file.h"
#include "service/syslog_test_support.h"
#include "tests/support/host_name.h"
#include "tests/support/qt_environment.h"
#include "tests/support/rsyslog_instance.h"
#include "tests/support/wait_for.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<>);

std::vector<std::string> LinesOf(const fs::path& file) {
  return fs::exists(file) ? platform::ReadTextLines(file) : std::vector<std::string>{};
}

// What rsyslogd may not touch: the machine's own syslog socket, log folder
// and pid file.
bool TouchesTheSystemsFiles(int pid) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target == "/dev/log" || target.starts_with("/var/log/") || target.starts_with("/run/rsyslogd"))
      return true;
  }
  return false;
}

class RsyslogInteropTest : public SysLogFixture {
 protected:
  const fs::path fields_ = folder / "fields.txt";
  const fs::path raw_ = folder / "raw.txt";
};

TEST_F(RsyslogInteropTest, ReadsTheServicesMessagesAsRfc3164) {
  const bool had_pid_file = fs::exists("/run/rsyslogd.pid");
  std::string error;
  const auto rsyslog = test::RsyslogInstance::Start(
      {.folder = folder,
       .rules = "template(name=\"fields\" type=\"string\" string=\"%pri%|%hostname%|%syslogtag%|%msg%\\n\")\n"
                "template(name=\"raw\" type=\"string\" string=\"%rawmsg%\\n\")\n"
                "ruleset(name=\"received\") {\n"
                "  action(type=\"omfile\" file=\"" +
                fields_.string() + "\" template=\"fields\")\n  action(type=\"omfile\" file=\"" +
                raw_.string() + "\" template=\"raw\")\n}\n"},
      error);
  ASSERT_NE(rsyslog, nullptr) << error;
  EXPECT_THAT(platform::ReadWholeFile(rsyslog->configuration()), Not(HasSubstr("imuxsock")));

  GeneralSettings& settings = context.state.settings;
  settings.SyslogIpAddr = "127.0.0.1";
  settings.SyslogPort = rsyslog->port();
  settings.SourcePort = 0;  // any
  // As the reader hands them over: each message ends with a space.
  SendSyslog(context, sysLog_, "1 - Error", "Demo-App", "Disk quota exceeded on volume D: ");
  SendSyslog(context, sysLog_, "2 - Warning", "Demo-Disk", "The device has a bad block ");
  SendSyslog(context, sysLog_, "3 - Information", "Demo-App", "Backup finished: 1200 files, caf\xc3\xa9 ");
  EXPECT_THAT(entries, IsEmpty());

  ASSERT_TRUE(test::WaitFor([&] { return LinesOf(fields_).size() == 3; }, 5s))
      << rsyslog->Output() << platform::ReadWholeFile(rsyslog->configuration());
  const std::string host = test::ShortHostName();
  EXPECT_THAT(LinesOf(fields_),
              ElementsAre("187|" + host + "|Demo-App:| Disk quota exceeded on volume D: ",
                          "188|" + host + "|Demo-Disk:| The device has a bad block ",
                          "190|" + host + "|Demo-App:| Backup finished: 1200 files, caf\xc3\xa9 "));
  std::printf("The service sent:      %s\nrsyslog read it as:    %s  (PRI|HOSTNAME|TAG|MSG)\n",
              LinesOf(raw_).at(0).c_str(), LinesOf(fields_).at(0).c_str());

  EXPECT_FALSE(TouchesTheSystemsFiles(rsyslog->pid()));
  EXPECT_EQ(fs::exists("/run/rsyslogd.pid"), had_pid_file);
}

}  // namespace
}  // namespace corvane::service
