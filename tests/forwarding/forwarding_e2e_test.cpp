// Forwarding as an administrator sees it, through real processes: CorvaneSrv
// installed and started through the service-manager stand-in in a fresh
// AppFolder, the PowerShell and event-log stand-ins, snmptrapd on a free
// loopback port as the trap receiver and corvane-syslog-listen as the syslog
// receiver. Runs in real time: the first poll comes ten seconds after the
// start, the next a minute later; the console's test event file makes the
// first poll send, and a restart's first poll shows a refusing receiver.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/events/event_file.h"
#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/process_state.h"
#include "tests/support/read_if_there.h"
#include "tests/support/run_command.h"
#include "tests/support/snmptrapd.h"
#include "tests/support/syslog_listener.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using corvane::test::Q;
using corvane::test::ReadIfThere;
using corvane::test::ReceivedTrap;
using corvane::test::RunCommand;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  return corvane::test::WaitFor(condition, limit, 100ms);
}

// One message as corvane-syslog-listen printed it with --json.
struct SyslogMessage {
  int severity = -1;
  std::string message;
  int source_port = 0;
};

std::vector<SyslogMessage> ParseSyslogMessages(const std::string& output) {
  std::vector<SyslogMessage> messages;
  for (const std::string& line : corvane::platform::SplitTextLines(output)) {
    const QJsonObject packet = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    if (packet.isEmpty() || packet["FacilityCode"].toInt() != 23) continue;
    messages.push_back({packet["SeverityCode"].toInt(), packet["Message"].toString().toStdString(),
                        packet["SourcePort"].toInt()});
  }
  return messages;
}

// Configurable ports that differ from each other: each is held while the
// next is looked for.
std::vector<uint16_t> DistinctFreePorts(size_t count) {
  std::vector<std::unique_ptr<corvane::test::LoopbackUdpPeer>> held;
  std::vector<uint16_t> ports;
  while (ports.size() < count) {
    const uint16_t port = corvane::test::FreeConfigurablePort();
    if (port == 0) break;
    held.push_back(std::make_unique<corvane::test::LoopbackUdpPeer>(
        corvane::test::LoopbackUdpPeer::Options{.port = port}));
    ports.push_back(port);
  }
  return ports;
}

constexpr char kEventTrap[] = ".1.3.6.1.4.1.7365.1.17.2";
constexpr char kInfoTrap[] = ".1.3.6.1.4.1.7365.2.1.2";
std::string EventVar(int n) { return ".1.3.6.1.4.1.7365.1.17.1.1." + std::to_string(n); }
std::string InfoVar(int n) { return ".1.3.6.1.4.1.7365.2.1.1." + std::to_string(n); }

class ForwardingE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = corvane::test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
    corvane::test::MakeAppFolder(app_);
    // The programs and their libraries, as an installation lays them out.
    for (const auto& entry : fs::directory_iterator(bin_)) {
      const std::string file = entry.path().filename().string();
      if (!entry.is_regular_file() || file == "Corvane.mdb" || file == "registry.txt" ||
          file.ends_with(".lock"))
        continue;
      fs::copy_file(entry.path(), app_ / file);
    }
    ASSERT_EQ(RunCommand(Q(app_ / "corvane-db") + " create " + Q(app_ / "Corvane.mdb")).exit_status, 0);
    ::setenv("CORVANE_SCM_DIR", (root_ / "scm").c_str(), 1);
    ::setenv("CORVANE_EVENTLOG_DIR", (root_ / "eventlogs").c_str(), 1);
    fs::create_directories(root_ / "snmp");
    trapd_ = std::make_unique<corvane::test::Snmptrapd>(root_ / "snmp");
    ASSERT_TRUE(trapd_->ok()) << "snmptrapd did not start: " << trapd_->Output();
    trap_port_ = trapd_->port();
    StartSyslogReceiver();
  }

  void TearDown() override {
    corvane::test::RemoveCorvaneService(app_ / "corvane-sc");
    trapd_.reset();
    ::unsetenv("CORVANE_SCM_DIR");
    ::unsetenv("CORVANE_EVENTLOG_DIR");
  }

  void StartSyslogReceiver() {
    const std::vector<uint16_t> ports = DistinctFreePorts(1);
    ASSERT_EQ(ports.size(), 1u);
    syslog_port_ = ports[0];
    listener_ = std::make_unique<corvane::test::SyslogListener>(
        corvane::test::SyslogListener::Options{.program = app_ / "corvane-syslog-listen",
                                               .folder = root_.path(),
                                               .arguments = {"--json"},
                                               .port = syslog_port_});
    ASSERT_TRUE(listener_->ok()) << "corvane-syslog-listen did not start: " << listener_->Errors();
  }

  // Makes the next filter pass read these events from the console's test
  // event file, where every event is new, instead of the logs.
  void UseTestEventFile(const std::vector<corvane::EventRecord>& records) {
    const fs::path debug = app_ / "Debug";
    corvane::events::CreateEventFile(debug / "c-logevent.txt");
    for (const corvane::EventRecord& record : records) {
      corvane::platform::AppendTextLine(debug / "c-logevent.txt", corvane::events::FormatEventLine(record));
    }
    corvane::platform::WriteTextLines(debug / "use-c-logevent.txt", {});
  }
  static corvane::EventRecord TestEvent(const std::string& level, const std::string& source,
                                        const std::string& message) {
    // Record id 1, that of the newest entry already in the log before the
    // start, so that handing the test pass's ids to the log slots changes
    // nothing for the next pass over the real logs.
    return {.LogName = "Application",
            .RecordId = "1",
            .TimeCreated = "2024-03-14 09:05:07",
            .Level = level,
            .Source = source,
            .Category = "",
            .EventID = "77",
            .UserName = "",
            .MachineName = "host01",
            .Message = message};
  }

  void Sql(const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((app_ / "Corvane.mdb").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << statement;
    sqlite3_free(error);
    sqlite3_close(db);
  }
  void AddRule(const std::string& log, const std::string& exp, const std::string& severity,
               const std::string& source, const std::string& action) {
    Sql("INSERT INTO Event_Filter (Enabled, Log, SeverityExp, Severity, Source, Category, EventID,"
        " UserName, Computer, Message, Action) VALUES (1, '" +
        log + "', '" + exp + "', '" + severity + "', '" + source + "', '*', '*', '*', '*', '*', '" + action +
        "')");
  }

  // Writes one entry with corvane-eventlog and returns its record id.
  std::string WriteEvent(const std::string& log, const std::string& source, int id, const std::string& level,
                         const std::string& message) {
    const corvane::test::CommandResult r =
        RunCommand(Q(app_ / "corvane-eventlog") + " write --log '" + log + "' --source '" + source +
                   "' --id " + std::to_string(id) + " --level " + level + " --message '" + message +
                   "' --computer host01 --user S-1-5-18");
    EXPECT_EQ(r.exit_status, 0) << r.output;
    std::string record_id = r.output;
    while (!record_id.empty() && (record_id.back() == '\n' || record_id.back() == '\r')) {
      record_id.pop_back();
    }
    return record_id;
  }

  std::string Sc(const std::string& arguments) { return Q(app_ / "corvane-sc") + " " + arguments; }
  // The process id the service manager holds for the running service.
  int ServicePid() {
    const std::string query = RunCommand(Sc("query Corvane")).output;
    const size_t label = query.find("PID");
    const size_t colon = query.find(':', label);
    return label == std::string::npos || colon == std::string::npos ? -1
                                                                    : std::atoi(query.c_str() + colon + 1);
  }
  std::string Traps() { return trapd_->Output(); }
  std::vector<SyslogMessage> SyslogMessages() { return ParseSyslogMessages(listener_->Output()); }
  std::string AppLog() { return ReadIfThere(app_ / "Debug" / "AppEventCorvane.txt"); }
  std::vector<ReceivedTrap> EventTraps() {
    std::vector<ReceivedTrap> found;
    for (ReceivedTrap& t : trapd_->Traps()) {
      if (t.enterprise == kEventTrap) found.push_back(std::move(t));
    }
    return found;
  }
  bool HasInfoTrap(const std::string& text) {
    for (const ReceivedTrap& t : trapd_->Traps()) {
      if (t.enterprise != kInfoTrap) continue;
      const auto v = t.variables.find(InfoVar(5));
      if (v != t.variables.end() && v->second.find(text) != std::string::npos) return true;
    }
    return false;
  }

  corvane::test::TempFolder root_{"corvane-e2e"};
  fs::path bin_, app_ = root_ / "app";
  std::unique_ptr<corvane::test::Snmptrapd> trapd_;
  int trap_port_ = 0;
  uint16_t syslog_port_ = 0;
  std::unique_ptr<corvane::test::SyslogListener> listener_;
};

TEST_F(ForwardingE2eTest, EntriesArriveAsTrapsAndSyslogMessages) {
  const std::vector<uint16_t> ports = DistinctFreePorts(3);
  ASSERT_EQ(ports.size(), 3u);
  const uint16_t first_source = ports[0], second_source = ports[1], refusing = ports[2];
  Sql("UPDATE Settings_General SET NmsIpAddr = '127.0.0.1', NmsPort = " + std::to_string(trap_port_) +
      ", SyslogIpAddr = '127.0.0.1', SyslogPort = " + std::to_string(syslog_port_) +
      ", SourceIpAddr = '127.0.0.1', SourcePort = " + std::to_string(first_source) +
      ", LogCheckInterval = 1, SendMaxTraps = 1, DropDuplicate = 1");
  AddRule("Application", "<=", "3 - Information", "Demo-Quiet*", "None");
  AddRule("Application", "<=", "3 - Information", "*", "Send Trap+Syslog");
  AddRule("System", "<=", "2 - Warning", "*", "Send Trap");
  WriteEvent("Application", "Demo-Old", 1, "Error", "written before the start");
  WriteEvent("System", "Demo-Old", 2, "Error", "written before the start");
  // The first poll reads the console's test events: one for a trap and a
  // syslog message, and one beyond SendMaxTraps, which still goes out as a
  // syslog message.
  UseTestEventFile({TestEvent("1 - Error", "Demo-Both", "Caught for a trap and a syslog message "),
                    TestEvent("2 - Warning", "Demo-Capped", "Beyond the trap limit of the pass ")});

  ASSERT_EQ(RunCommand(Q(app_ / "CorvaneSrv") + " -install_noMsg").exit_status, 0) << AppLog();
  const corvane::test::CommandResult start = RunCommand(Sc("start Corvane"));
  ASSERT_EQ(start.exit_status, 0) << start.output;
  ASSERT_TRUE(WaitFor([&] { return HasInfoTrap("Service Started, Version 2.22"); }, 15s))
      << "no start trap; application log:\n"
      << AppLog() << "\ntraps:\n"
      << Traps();

  // The first poll, ten seconds after the start, notes the newest entries of
  // the logs and sends the test events.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(app_ / "Debug" / "s-lastevtid.txt"); }, 40s)) << AppLog();
  fs::remove(app_ / "Debug" / "use-c-logevent.txt");
  ASSERT_TRUE(WaitFor([&] { return SyslogMessages().size() >= 2 && EventTraps().size() >= 1; }, 10s))
      << "application log:\n"
      << AppLog() << "\nsyslog:\n"
      << listener_->Output() << "\ntraps:\n"
      << Traps();
  // The next poll sends from another port.
  Sql("UPDATE Settings_General SET SourcePort = " + std::to_string(second_source) + ", SendMaxTraps = 10");
  const std::string caught_app =
      WriteEvent("Application", "Demo-App", 1000, "Error", "Disk quota exceeded on volume D:");
  WriteEvent("Application", "Demo-Quiet", 1001, "Warning", "kept back by the None rule");
  const std::string caught_sys =
      WriteEvent("System", "Demo-Disk", 7, "Warning", "The device has a bad block");
  WriteEvent("System", "Demo-Disk", 8, "Information", "no rule catches information here");

  ASSERT_TRUE(WaitFor([&] { return EventTraps().size() >= 3 && SyslogMessages().size() >= 3; }, 90s))
      << "application log:\n"
      << AppLog() << "\ntraps:\n"
      << Traps();
  std::this_thread::sleep_for(2s);  // anything else of the same pass
  const std::vector<ReceivedTrap> traps = EventTraps();
  ASSERT_EQ(traps.size(), 3u) << Traps();
  std::printf("An event trap as snmptrapd printed it:\n%s", traps[1].printed.c_str());
  EXPECT_EQ(traps[0].variables.at(EventVar(5)), "STRING: \"Demo-Both\"");
  EXPECT_EQ(traps[0].variables.at(EventVar(11)), "INTEGER: 2");

  const auto& app = traps[1].variables;
  EXPECT_EQ(app.at(EventVar(1)), "INTEGER: " + caught_app);
  EXPECT_THAT(app.at(EventVar(2)), HasSubstr("STRING: \"20"));
  EXPECT_EQ(app.at(EventVar(3)), "STRING: \"Application\"");
  EXPECT_EQ(app.at(EventVar(4)), "INTEGER: 1");
  EXPECT_EQ(app.at(EventVar(5)), "STRING: \"Demo-App\"");
  EXPECT_EQ(app.at(EventVar(7)), "INTEGER: 1000");
  EXPECT_EQ(app.at(EventVar(8)), "STRING: \"S-1-5-18\"");
  EXPECT_EQ(app.at(EventVar(9)), "STRING: \"host01\"");
  EXPECT_EQ(app.at(EventVar(10)), "STRING: \"Disk quota exceeded on volume D: \"");
  EXPECT_EQ(app.at(EventVar(11)), "INTEGER: 2");

  const auto& sys = traps[2].variables;
  EXPECT_EQ(sys.at(EventVar(1)), "INTEGER: " + caught_sys);
  EXPECT_EQ(sys.at(EventVar(3)), "STRING: \"System\"");
  EXPECT_EQ(sys.at(EventVar(4)), "INTEGER: 2");
  EXPECT_EQ(sys.at(EventVar(11)), "INTEGER: 3");

  const std::string all = Traps();
  EXPECT_THAT(all, Not(HasSubstr("written before the start")));
  EXPECT_THAT(all, Not(HasSubstr("kept back by the None rule")));
  EXPECT_THAT(all, Not(HasSubstr("no rule catches")));
  EXPECT_THAT(all, Not(HasSubstr("Demo-Capped")));

  // Each syslog message from the SourcePort of its poll, with the severity
  // of its level and the source before the message.
  const std::vector<SyslogMessage> messages = SyslogMessages();
  ASSERT_EQ(messages.size(), 3u) << listener_->Output();
  std::printf("A syslog message as corvane-syslog-listen printed it:\n%s",
              corvane::platform::SplitTextLines(listener_->Output()).at(2).c_str());
  const struct {
    int severity;
    std::string message;
    uint16_t source_port;
  } expected[] = {
      {3, "Demo-Both: Caught for a trap and a syslog message ", first_source},
      {4, "Demo-Capped: Beyond the trap limit of the pass ", first_source},
      {3, "Demo-App: Disk quota exceeded on volume D: ", second_source},
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].severity, expected[i].severity) << i;
    EXPECT_EQ(messages[i].message, expected[i].message) << i;
    EXPECT_EQ(messages[i].source_port, expected[i].source_port) << i;
  }
  EXPECT_EQ(corvane::platform::ReadTextLines(app_ / "Debug" / "s-syslog.txt").size(), 3u);

  const int service_pid = ServicePid();
  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  EXPECT_TRUE(WaitFor([&] { return HasInfoTrap("Service Stopped"); }, 15s)) << Traps();
  EXPECT_THAT(AppLog(), Not(HasSubstr("\t1\t"))) << "an error entry was written";

  // Started again with a syslog receiver where nothing listens: each
  // refusal is an error entry with its code and description, and every
  // message is still sent. The stopped process must be gone first, or the
  // new one would find it still running.
  ASSERT_TRUE(WaitFor([&] { return !corvane::test::IsRunning(service_pid); }, 15s));
  Sql("UPDATE Settings_General SET SyslogPort = " + std::to_string(refusing));
  UseTestEventFile({TestEvent("1 - Error", "Demo-Refused", "First to a closed port "),
                    TestEvent("2 - Warning", "Demo-Refused", "Second to a closed port ")});
  ASSERT_EQ(RunCommand(Sc("start Corvane")).exit_status, 0);
  const std::string refused =
      "1\tfrmCorvaneSrv_sysLog_Error\tError 10054: Destination unreachable (service unavailable?).";
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string log = AppLog();
        return log.find(refused) != log.rfind(refused) && fs::exists(app_ / "Debug" / "s-lastevtid.txt");
      },
      40s))
      << AppLog();
  EXPECT_EQ(corvane::platform::ReadTextLines(app_ / "Debug" / "s-syslog.txt").size(), 2u);
  EXPECT_THAT(AppLog(), Not(HasSubstr("SendSyslog")));
  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
}

}  // namespace
