// What an administrator sees when something is wrong: the real service,
// run in the foreground as from a shell or systemd, each copy in an
// AppFolder of its own, broken on purpose. The tests look only at what the
// programs leave behind (the application log, standard error, the report
// files, the exit status, the datagrams that arrive), so they run against
// any build of the programs that CORVANE_BIN_DIR names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "common/events/event_file.h"
#include "platform/eventlog/event_log_store.h"
#include "platform/process/child_process.h"
#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/file_mode.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// CorvaneSrv started with no argument in `app` (its AppFolder, where the
// program file is copied), standard output and error into files there.
class ForegroundService {
 public:
  ForegroundService(const fs::path& bin, fs::path app) : app_(std::move(app)) {
    fs::create_directories(app_);
    fs::copy_file(bin / "CorvaneSrv", app_ / "CorvaneSrv", fs::copy_options::overwrite_existing);
    std::string error;
    child_ = corvane::platform::ChildProcess::Start({.program = app_ / "CorvaneSrv",
                                                     .working_folder = app_,
                                                     .stdout_file = app_ / "stdout.txt",
                                                     .stderr_file = app_ / "stderr.txt"},
                                                    error);
    EXPECT_NE(child_, nullptr) << error;
  }

  bool Running() { return child_ != nullptr && !child_->HasEnded(); }
  // True when the process has ended within `limit`.
  bool EndsWithin(std::chrono::milliseconds limit) {
    return corvane::test::WaitFor([&] { return !Running(); }, limit);
  }
  void Signal(int signal) {
    if (Running()) ::kill(child_->pid(), signal);
  }
  // SIGTERM, as systemd and the manager stop it; its exit status once it has
  // ended, nothing when it ran on for ten seconds.
  std::optional<int> Stop() {
    Signal(SIGTERM);
    if (!EndsWithin(10s)) return std::nullopt;
    return child_->ExitStatus();
  }
  std::optional<int> ExitStatus() const { return child_ ? child_->ExitStatus() : std::nullopt; }
  std::string StandardError() const { return ReadIfThere(app_ / "stderr.txt"); }
  std::string AppLog() const { return ReadIfThere(app_ / "Debug" / "AppEventCorvane.txt"); }
  bool AppLogHolds(const std::string& text) const { return AppLog().find(text) != std::string::npos; }

  static std::string ReadIfThere(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error) ? corvane::platform::ReadWholeFile(file) : "";
  }

 private:
  fs::path app_;
  std::unique_ptr<corvane::platform::ChildProcess> child_;  // killed, if still running, when it goes
};

class NoSilentFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = corvane::test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
    ::setenv("CORVANE_POWERSHELL", (bin_ / "powershell").c_str(), 1);
  }
  void TearDown() override {
    for (const char* variable : {"CORVANE_POWERSHELL", "CORVANE_EVENTLOG_DIR", "CORVANE_SCM_DIR"}) {
      ::unsetenv(variable);
    }
  }

  // A new database in `app` whose traps go to 127.0.0.1:`trap_port`, with
  // `statements` run on it.
  static void MakeDatabase(const fs::path& app, uint16_t trap_port,
                           const std::vector<std::string>& statements) {
    fs::create_directories(app);
    corvane::CreateDatabase(app / "Corvane.mdb", corvane::kCurrentSchemaVersion);
    corvane::Connection db = corvane::Connection::Open(corvane::DbConnectString(app));
    db.Execute("UPDATE Settings_General SET SourceIpAddr = '127.0.0.1', NmsPort = " +
               std::to_string(trap_port));
    for (const std::string& statement : statements) db.Execute(statement);
  }
  static std::string Rule(const std::string& log, const std::string& source, const std::string& action) {
    return "INSERT INTO Event_Filter VALUES (1, '" + log + "', '<=', '3 - Information', '" + source +
           "', '*', '*', '*', '*', '*', '" + action + "')";
  }
  // The console's test event file, switched on: the first filter pass takes
  // its entries as new, so a poll has something to send at once.
  static void UseTestEventFile(const fs::path& app, int events) {
    std::vector<std::string> lines = {std::string(corvane::events::kEventFileHeader)};
    for (int i = 1; i <= events; ++i) {
      corvane::EventRecord event;
      event.LogName = "Application";
      event.RecordId = std::to_string(i);
      event.TimeCreated = "2026-12-11 09:00:00";
      event.Level = "1 - Error";
      event.Source = "Demo";
      event.Message = "test event " + std::to_string(i);
      lines.push_back(corvane::events::FormatEventLine(event));
    }
    corvane::platform::WriteTextLines(app / "Debug" / "c-logevent.txt", lines);
    corvane::platform::WriteTextLines(app / "Debug" / "use-c-logevent.txt", {});
  }
  // Each poll ends by appending its slot report.
  static bool Polled(const fs::path& app) { return fs::exists(app / "Debug" / "s-lastevtid.txt"); }

  // Every datagram that arrives within `quiet` of the one before.
  static std::vector<std::string> Datagrams(corvane::test::LoopbackUdpPeer& receiver,
                                            std::chrono::milliseconds quiet = 300ms) {
    std::vector<std::string> datagrams;
    while (auto datagram = receiver.Receive(quiet)) datagrams.push_back(*datagram);
    return datagrams;
  }
  static bool AnyHolds(const std::vector<std::string>& datagrams, const std::string& text) {
    for (const auto& datagram : datagrams) {
      if (datagram.find(text) != std::string::npos) return true;
    }
    return false;
  }

  corvane::test::TempFolder root_{"corvane-no-silent"};
  fs::path bin_;
};

// Three starts side by side. Without Debug/ (and Backup/ and temp/) the
// service makes them, logs its start and sends its trap, and a hang-up does
// not end it. With an application log that cannot be written, the entries go
// to standard error and their traps still go out. Without a database the
// start fails and the process ends with a failure status after its entry,
// in the foreground as under the manager.
TEST_F(NoSilentFailureTest, TheStartSaysWhatIsWrongAndAFailedStartEnds) {
  corvane::test::LoopbackUdpPeer receiver;
  ASSERT_TRUE(receiver.ok());

  const fs::path bare = root_ / "no-folders";
  MakeDatabase(bare, receiver.port(), {});
  const fs::path unwritable = root_ / "unwritable-log";
  MakeDatabase(unwritable, receiver.port(), {});
  corvane::test::MakeAppFolder(unwritable);
  fs::create_directory(unwritable / "Debug" / "AppEventCorvane.txt");  // no file can be appended to
  const fs::path no_database = root_ / "no-database";
  corvane::test::MakeAppFolder(no_database);

  ForegroundService bare_service(bin_, bare);
  ForegroundService unwritable_service(bin_, unwritable);
  ForegroundService failing_service(bin_, no_database);

  // The start that fails ends by itself, with its entry.
  EXPECT_TRUE(failing_service.EndsWithin(10s)) << "a service that could not start runs on, doing nothing";
  EXPECT_NE(failing_service.ExitStatus().value_or(0), 0);
  EXPECT_THAT(failing_service.StandardError(), HasSubstr("could not start"));
  EXPECT_THAT(failing_service.AppLog(), HasSubstr("\t1\tfrmCorvaneSrv_dartSvc_State\tCould not find file '" +
                                                  (no_database / "Corvane.mdb").string() + "'"));

  const std::string started = "Service Started, Version 2.22";
  EXPECT_TRUE(corvane::test::WaitFor([&] { return bare_service.AppLogHolds(started); }, 10s))
      << "without Debug/ nothing was written; standard error: " << bare_service.StandardError();
  EXPECT_TRUE(corvane::test::WaitFor(
      [&] { return unwritable_service.StandardError().find(started) != std::string::npos; }, 10s))
      << "an entry the log could not take was lost";
  for (const char* folder : {"Debug", "Backup"})
    EXPECT_EQ(corvane::test::ModeOf(bare / folder), 0755u) << folder;
  EXPECT_EQ(corvane::test::ModeOf(bare / "temp"), 0700u);
  EXPECT_THAT(unwritable_service.StandardError(), HasSubstr("AppEventCorvane.txt cannot be written"));
  // Both starts went out as traps: the one whose log could not take it too.
  int started_traps = 0;
  EXPECT_TRUE(corvane::test::WaitFor(
      [&] {
        if (const auto trap = receiver.Receive(100ms); trap && trap->find(started) != std::string::npos) {
          ++started_traps;
        }
        return started_traps == 2;
      },
      5s))
      << started_traps << " start traps arrived";

  // A hang-up is ignored.
  bare_service.Signal(SIGHUP);
  EXPECT_FALSE(bare_service.EndsWithin(500ms)) << "SIGHUP ended the service";
  unwritable_service.Signal(SIGTERM);
  EXPECT_EQ(bare_service.Stop(), 0);
  EXPECT_TRUE(bare_service.AppLogHolds("\t3\tfrmCorvaneSrv_dartSvc_State\tService Stopped\r\n"));
  EXPECT_EQ(unwritable_service.Stop(), 0);
  EXPECT_THAT(unwritable_service.StandardError(),
              HasSubstr("\t3\tfrmCorvaneSrv_dartSvc_State\tService Stopped"));

  // Under the manager: started without its database, the service shows as
  // stopped once its start has failed, not as running.
  ::setenv("CORVANE_SCM_DIR", (root_ / "scm").c_str(), 1);
  const fs::path managed = root_ / "managed";
  MakeDatabase(managed, receiver.port(), {});
  corvane::test::MakeAppFolder(managed);
  fs::copy_file(bin_ / "CorvaneSrv", managed / "CorvaneSrv");
  using corvane::test::Q, corvane::test::RunCommand;
  const std::string sc = Q(bin_ / "corvane-sc") + " ";
  ASSERT_EQ(RunCommand(Q(managed / "CorvaneSrv") + " -install_noMsg").exit_status, 0);
  fs::remove(managed / "Corvane.mdb");
  RunCommand(sc + "start Corvane");
  EXPECT_TRUE(corvane::test::WaitFor(
      [&] { return RunCommand(sc + "query Corvane").output.find("STOPPED") != std::string::npos; }, 10s))
      << RunCommand(sc + "query Corvane").output;
  corvane::test::RemoveCorvaneService(bin_ / "corvane-sc");
}

// Three services side by side, each broken in its own way; each first poll
// comes ten seconds after its start.
//  - A log whose first reading fails (PowerShell refuses it once) and a log
//    that does not exist: each says so in an entry that also goes out as a
//    trap, and the entries that were in the log before the start are not
//    forwarded when a later reading succeeds. A rule whose action is none of
//    the four says so, naming its number and its action.
//  - Traps to port 0, and traps after the agent's sixth error: the caught
//    events are not reported as sent traps, and one entry per pass counts
//    them.
TEST_F(NoSilentFailureTest, APollSaysWhatItCannotDo) {
  corvane::test::LoopbackUdpPeer receiver;
  ASSERT_TRUE(receiver.ok());

  const fs::path logs = root_ / "logs";
  MakeDatabase(logs, receiver.port(),
               {"DELETE FROM Event_Log", "INSERT INTO Event_Log VALUES ('Application'), ('NoSuchLog')",
                Rule("Application", "Noisy*", "Forward"), Rule("Application", "*", "Send Trap")});
  corvane::test::MakeAppFolder(logs);
  corvane::platform::EventLogStore store(logs / "EventLogs");
  for (int i = 1; i <= 3; ++i) {
    store.Append("Application", {.TimeCreated = "2026-12-11 09:00:00",
                                 .LevelDisplayName = "Error",
                                 .ProviderName = "Demo",
                                 .Id = 100,
                                 .MachineName = "host01",
                                 .Message = "before the start " + std::to_string(i)});
  }
  // PowerShell refuses its first reading, as it does a log it may not read
  // at that moment, and reads as usual afterwards.
  const fs::path once = root_ / "powershell-refusing-once";
  std::ofstream(once) << "#!/bin/sh\n"
                         "if [ ! -e \"$0.refused\" ]; then\n"
                         "  : > \"$0.refused\"\n"
                         "  echo 'Get-WinEvent : Attempted to perform an unauthorized operation.' >&2\n"
                         "  exit 1\n"
                         "fi\n"
                         "exec '"
                      << (bin_ / "powershell").string() << "' \"$@\"\n";
  fs::permissions(once, fs::perms::owner_all);
  ::setenv("CORVANE_POWERSHELL", once.c_str(), 1);
  ::setenv("CORVANE_EVENTLOG_DIR", (logs / "EventLogs").c_str(), 1);
  ForegroundService logs_service(bin_, logs);
  ::setenv("CORVANE_POWERSHELL", (bin_ / "powershell").c_str(), 1);

  const fs::path port_zero = root_ / "port-zero";
  MakeDatabase(port_zero, 0, {"DELETE FROM Event_Log", Rule("Application", "*", "Send Trap")});
  corvane::test::MakeAppFolder(port_zero);
  UseTestEventFile(port_zero, 3);
  ForegroundService port_zero_service(bin_, port_zero);

  corvane::test::LoopbackUdpPeer closed;
  const uint16_t closed_port = closed.port();
  closed.Close();  // nothing listens there: every trap is refused
  const fs::path refused = root_ / "refused";
  MakeDatabase(refused, closed_port, {"DELETE FROM Event_Log", Rule("Application", "*", "Send Trap")});
  corvane::test::MakeAppFolder(refused);
  UseTestEventFile(refused, 3);
  ForegroundService refused_service(bin_, refused);

  ASSERT_TRUE(
      corvane::test::WaitFor([&] { return Polled(logs) && Polled(port_zero) && Polled(refused); }, 40s))
      << logs_service.AppLog() << port_zero_service.AppLog() << refused_service.AppLog();

  const std::vector<std::string> traps = Datagrams(receiver);
  const std::string unreadable =
      "The log 'Application' cannot be read: Get-WinEvent : Attempted to perform an "
      "unauthorized operation.";
  const std::string unknown =
      "The log 'NoSuchLog' cannot be read: Get-WinEvent : There is not an event log on "
      "the localhost computer that matches \"NoSuchLog\".";
  EXPECT_THAT(logs_service.AppLog(), HasSubstr("\t1\tmodCorvaneSrv_GetEventLogPsh\t" + unreadable));
  EXPECT_THAT(logs_service.AppLog(), HasSubstr("\t1\tmodCorvaneSrv_GetEventLogPsh\t" + unknown));
  EXPECT_TRUE(AnyHolds(traps, "cannot be read: Get-WinEvent : There is not an event log"));
  EXPECT_FALSE(AnyHolds(traps, "before the start")) << "entries from before the start were forwarded";
  EXPECT_THAT(logs_service.AppLog(),
              HasSubstr("\t1\tmodCorvaneSrv_FilterTest\tFilter rule 1 (log 'Application') has the action "
                        "'Forward', which is none of \"None\", \"Send Trap\", \"Send Syslog\", "
                        "\"Send Trap+Syslog\": the events it catches are not sent"));

  for (const auto& [service, folder, reason] :
       {std::tuple{&port_zero_service, port_zero, "the SNMP agent could not send them"},
        std::tuple{&refused_service, refused, "traps are off since the SNMP agent's sixth error"}}) {
    SCOPED_TRACE(folder.filename().string());
    EXPECT_EQ(ForegroundService::ReadIfThere(folder / "Debug" / "s-snmptraps.txt"), "")
        << "traps that did not go out are reported as sent";
    EXPECT_THAT(service->AppLog(),
                HasSubstr("\t1\tmodCorvaneSrv_FilterTest\t3 event traps of this pass did not go out: " +
                          std::string(reason)));
  }
  EXPECT_THAT(refused_service.AppLog(), HasSubstr("The Snmp Agent will NOT try to send any more traps."));

  for (ForegroundService* service : {&logs_service, &port_zero_service, &refused_service})
    service->Signal(SIGTERM);
  for (ForegroundService* service : {&logs_service, &port_zero_service, &refused_service}) {
    EXPECT_EQ(service->Stop(), 0);
  }
}

}  // namespace
