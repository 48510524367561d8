// The service through real processes: installed, started, queried, stopped
// and removed with the service-manager stand-in, as an administrator would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/database/database.h"
#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/file_mode.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/process_state.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using corvane::test::CommandResult;
using corvane::test::ModeOf;
using corvane::test::Q;
using corvane::test::RunCommand;

class ServiceProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = corvane::test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
    corvane::test::MakeAppFolder(app_);
    fs::copy_file(bin_ / "CorvaneSrv", app_ / "CorvaneSrv");
    ASSERT_EQ(RunCommand(Q(bin_ / "corvane-db") + " create " + Q(app_ / "Corvane.mdb")).exit_status, 0);
    // The service's traps go to a receiver of the test's own.
    const uint16_t trap_port = corvane::test::FreeConfigurablePort();
    ASSERT_NE(trap_port, 0);
    trap_receiver_ = std::make_unique<corvane::test::LoopbackUdpPeer>(
        corvane::test::LoopbackUdpPeer::Options{.port = trap_port});
    ASSERT_TRUE(trap_receiver_->ok());
    corvane::Connection db = corvane::Connection::Open(corvane::DbConnectString(app_));
    corvane::Recordset settings = corvane::Recordset::Open(db, "Settings_General");
    settings.SetField("NmsPort", static_cast<int>(trap_port));
    settings.Update();
    ::setenv("CORVANE_SCM_DIR", (root_ / "scm").c_str(), 1);
  }
  void TearDown() override {
    corvane::test::RemoveCorvaneService(bin_ / "corvane-sc");
    for (const char* variable : {"CORVANE_SCM_DIR", "CORVANE_POWERSHELL", "CORVANE_EVENTLOG_DIR"}) {
      ::unsetenv(variable);
    }
  }

  std::string Sc(const std::string& arguments) { return Q(bin_ / "corvane-sc") + " " + arguments; }
  // The process id the manager shows; 0 when it shows none.
  int ServicePid() {
    const std::string query = RunCommand(Sc("query Corvane")).output;
    const auto at = query.find("PID");
    return at == std::string::npos ? 0 : std::atoi(query.substr(query.find(':', at) + 1).c_str());
  }
  std::string State() {
    const std::string query = RunCommand(Sc("query Corvane")).output;
    for (const char* state : {"START_PENDING", "STOP_PENDING", "RUNNING", "STOPPED"}) {
      if (query.find(state) != std::string::npos) return state;
    }
    return query;
  }
  void InstallAndStart() {
    const CommandResult install = RunCommand(Q(app_ / "CorvaneSrv") + " -install_noMsg");
    ASSERT_EQ(install.exit_status, 0) << install.output;
    const CommandResult start = RunCommand(Sc("start Corvane"));
    ASSERT_EQ(start.exit_status, 0) << start.output;
  }
  void Sql(const std::string& statement) {
    corvane::Connection db = corvane::Connection::Open(corvane::DbConnectString(app_));
    db.Execute(statement);
  }
  // Every datagram the trap receiver has got until none comes for a while.
  std::vector<std::string> DrainTraps() {
    std::vector<std::string> traps;
    while (auto datagram = trap_receiver_->Receive(std::chrono::milliseconds(300)))
      traps.push_back(*datagram);
    return traps;
  }
  std::string AppLog() {
    const auto file = app_ / "Debug" / "AppEventCorvane.txt";
    return fs::exists(file) ? corvane::platform::ReadWholeFile(file) : "";
  }
  // Real processes take real time; the waits are bounded and short.
  template <typename Condition>
  static bool WaitFor(Condition condition) {
    return corvane::test::WaitFor(condition, std::chrono::seconds(10));
  }

  // Waits, bounded, for a datagram holding `text`.
  bool TrapHolds(const std::string& text) {
    for (int i = 0; i < 25; ++i) {
      const auto datagram = trap_receiver_->Receive(std::chrono::milliseconds(200));
      if (datagram && datagram->find(text) != std::string::npos) return true;
    }
    return false;
  }

  corvane::test::TempFolder root_{"corvane-process"};
  fs::path bin_, app_ = root_ / "app";
  std::unique_ptr<corvane::test::LoopbackUdpPeer> trap_receiver_;
};

TEST_F(ServiceProcessTest, InstallStartStopUninstall) {
  const CommandResult install = RunCommand(Q(app_ / "CorvaneSrv") + " -install_noMsg");
  ASSERT_EQ(install.exit_status, 0) << install.output;
  EXPECT_EQ(install.output, "");
  EXPECT_THAT(AppLog(), HasSubstr("\t3\tfrmCorvaneSrv_Form_Load\tService Installed\r\n"));

  const CommandResult start = RunCommand(Sc("start Corvane"));
  ASSERT_EQ(start.exit_status, 0) << start.output;
  EXPECT_EQ(State(), "RUNNING");
  const int pid = ServicePid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return AppLog().find("Service Started, Version 2.22") != std::string::npos; }))
      << AppLog();
  EXPECT_TRUE(TrapHolds("Service Started, Version 2.22"));
  EXPECT_EQ(RunCommand(Sc("start Corvane")).exit_status, 1);

  // A second copy of the program refuses to run while the service runs.
  const CommandResult second = RunCommand(Q(app_ / "CorvaneSrv") + " -install");
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_THAT(second.output, HasSubstr("The Corvane Service is already running."));

  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  ASSERT_TRUE(
      WaitFor([&] { return RunCommand(Sc("query Corvane")).output.find("STOPPED") != std::string::npos; }));
  EXPECT_THAT(AppLog(), HasSubstr("\t3\tfrmCorvaneSrv_dartSvc_State\tService Stopped\r\n"));
  // The manager's child was reparented; the zombie, if nobody reaps it,
  // counts as ended.
  EXPECT_TRUE(WaitFor([&] { return !corvane::test::IsRunning(pid); })) << "the service process did not end";
  EXPECT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 1);

  const CommandResult uninstall = RunCommand(Q(app_ / "CorvaneSrv") + " -uninstall");
  EXPECT_EQ(uninstall.exit_status, 0) << uninstall.output;
  EXPECT_THAT(uninstall.output, HasSubstr("Corvane Service Uninstalled Successfully."));
  const CommandResult gone = RunCommand(Sc("query Corvane"));
  EXPECT_EQ(gone.exit_status, 1);
  EXPECT_THAT(gone.output, HasSubstr("1060"));
}

TEST_F(ServiceProcessTest, CommandLineRefusals) {
  const CommandResult invalid = RunCommand(Q(app_ / "CorvaneSrv") + " -INSTALL");
  EXPECT_EQ(invalid.exit_status, 1);
  EXPECT_THAT(invalid.output, HasSubstr("Invalid command option."));
  fs::remove(app_ / "Corvane.mdb");
  const CommandResult no_db = RunCommand(Q(app_ / "CorvaneSrv") + " -install");
  EXPECT_EQ(no_db.exit_status, 1);
  EXPECT_THAT(no_db.output, HasSubstr("Corvane.mdb does not exits."));
  EXPECT_EQ(RunCommand(Sc("query Corvane")).exit_status, 1);
}

// A stop while a poll waits for a PowerShell that hangs: the poll ends at
// its next pause, the PowerShell and what it started are killed, nothing is
// run, written or sent after "Service Stopped", and the manager shows the
// service stopping until its process has ended, stopped only then. A start
// right after a stop waits for the old process and works.
TEST_F(ServiceProcessTest, AStopEndsAHungPollAndTheProcessWithIt) {
  const fs::path hang = root_ / "hanging-powershell";
  std::ofstream(hang)
      << "#!/bin/sh\ntrap '' TERM\nsleep 300 &\necho $! >> sleepers\necho run >> runs\nwait\n";
  fs::permissions(hang, fs::perms::owner_all);
  ::setenv("CORVANE_POWERSHELL", hang.c_str(), 1);
  InstallAndStart();
  const int pid = ServicePid();
  ASSERT_GT(pid, 0);
  // The first poll, ten seconds after the start, hangs in its first reading.
  ASSERT_TRUE(corvane::test::WaitFor([&] { return fs::exists(app_ / "runs"); }, std::chrono::seconds(30)))
      << AppLog();

  const auto stop_sent = std::chrono::steady_clock::now();
  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  bool stopped_while_running = false;
  const bool ended = corvane::test::WaitFor(
      [&] {
        const std::string state = State();
        const bool running = corvane::test::IsRunning(pid);
        if (state == "STOPPED" && running) stopped_while_running = true;
        return !running;
      },
      std::chrono::seconds(15), std::chrono::milliseconds(20));
  const auto took = std::chrono::steady_clock::now() - stop_sent;
  std::printf("From the stop to the end of the process: %.2f s\n",
              std::chrono::duration<double>(took).count());
  EXPECT_TRUE(ended) << "the service process ran on after the stop";
  EXPECT_FALSE(stopped_while_running) << "the manager showed STOPPED while the process ran";
  EXPECT_TRUE(WaitFor([&] { return State() == "STOPPED"; }));

  // The PowerShell's own child was killed with it; no second run began.
  for (const auto& sleeper : corvane::platform::ReadTextLines(app_ / "sleepers")) {
    EXPECT_TRUE(WaitFor([&] { return !corvane::test::IsRunning(std::stoi(sleeper)); })) << sleeper;
  }
  EXPECT_EQ(corvane::platform::ReadTextLines(app_ / "runs").size(), 1u);
  const std::string log = AppLog();
  EXPECT_TRUE(log.ends_with("\t3\tfrmCorvaneSrv_dartSvc_State\tService Stopped\r\n")) << log;
  const auto traps = DrainTraps();
  ASSERT_FALSE(traps.empty());
  EXPECT_NE(traps.back().find("Service Stopped"), std::string::npos) << "a trap came after the stop's";

  // Started again, and stopped and started back to back.
  ASSERT_EQ(RunCommand(Sc("start Corvane")).exit_status, 0);
  ASSERT_TRUE(WaitFor([&] { return AppLog().ends_with("Service Started, Version 2.22\r\n"); })) << AppLog();
  const int second = ServicePid();
  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  const CommandResult restart = RunCommand(Sc("start Corvane"));
  EXPECT_EQ(restart.exit_status, 0) << restart.output;
  EXPECT_EQ(State(), "RUNNING");
  EXPECT_NE(ServicePid(), second);
  EXPECT_FALSE(corvane::test::IsRunning(second));
}

// Whoever starts the service may have SIGTERM blocked, and a blocked signal
// is inherited (a shell would unblock it; a program such as the console
// starting the service does not): the service is stopped all the same.
TEST_F(ServiceProcessTest, AStopReachesAServiceWhoseStarterBlockedIt) {
  const CommandResult install = RunCommand(Q(app_ / "CorvaneSrv") + " -install_noMsg");
  ASSERT_EQ(install.exit_status, 0) << install.output;
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &stop_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const std::string sc = (bin_ / "corvane-sc").string();
  char start[] = "start", name[] = "Corvane";
  char* argv[] = {const_cast<char*>(sc.c_str()), start, name, nullptr};
  pid_t starter = 0;
  ASSERT_EQ(::posix_spawn(&starter, sc.c_str(), nullptr, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);  // the start ends within its 30 seconds
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const int pid = ServicePid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return AppLog().find("Service Started") != std::string::npos; })) << AppLog();
  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  EXPECT_TRUE(WaitFor([&] { return !corvane::test::IsRunning(pid); }))
      << "the stop never reached the service";
  EXPECT_THAT(AppLog(), HasSubstr("Service Stopped"));
}

// A crash, and the recorded process id now belongs to another process: the
// manager sees a process with another start time, so the service counts as
// stopped, a stop leaves that process alone, and a start works.
TEST_F(ServiceProcessTest, ARecordedIdOfAnotherProcessIsNotTheService) {
  InstallAndStart();
  const int pid = ServicePid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);  // the crash
  ASSERT_TRUE(WaitFor([&] { return !corvane::test::IsRunning(pid); }));

  pid_t other = 0;
  char sleep[] = "sleep", seconds[] = "60";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&other, "sleep", nullptr, nullptr, argv, environ), 0);
  // The status record as the crashed service left it, with the id reused.
  const fs::path status = root_ / "scm" / "Corvane.status";
  std::string record = corvane::platform::ReadWholeFile(status);
  const size_t id_start = record.find(' ') + 1;
  const size_t id_end = record.find_first_of(" \n", id_start);
  record.replace(id_start, id_end - id_start, std::to_string(other));
  std::ofstream(status, std::ios::trunc) << record;

  EXPECT_EQ(State(), "STOPPED");
  const CommandResult stop = RunCommand(Sc("stop Corvane"));
  EXPECT_EQ(stop.exit_status, 1);
  EXPECT_THAT(stop.output, HasSubstr("1062"));
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other process was signalled";
  const CommandResult start = RunCommand(Sc("start Corvane"));
  EXPECT_EQ(start.exit_status, 0) << start.output;
  EXPECT_EQ(State(), "RUNNING");
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// Installed and run by someone whose umask is 000 (installers, CI runners,
// some containers), with Debug/ and Backup/ made open to all and temp/
// missing: the registry is private, nothing the service writes is writable
// by others, the folders are closed, temp/ is made private, and a symbolic
// link planted among the debug files is never followed.
TEST_F(ServiceProcessTest, UnderUmask000NothingIsOpenToOthers) {
  const corvane::test::ScopedUmask open_to_all(0);
  fs::remove_all(app_ / "temp");
  for (const char* folder : {"Debug", "Backup"}) ::chmod((app_ / folder).c_str(), 0777);
  ::setenv("CORVANE_POWERSHELL", (bin_ / "powershell").c_str(), 1);
  ::setenv("CORVANE_EVENTLOG_DIR", (root_ / "EventLogs").c_str(), 1);
  ASSERT_EQ(RunCommand(Q(bin_ / "corvane-eventlog") +
                       " write --log Application --source Demo --id 1 --level Error --message first")
                .exit_status,
            0);
  Sql("DELETE FROM Event_Log WHERE Log = 'System'");
  InstallAndStart();
  ASSERT_TRUE(WaitFor([&] { return AppLog().find("Service Started") != std::string::npos; })) << AppLog();
  const fs::path victim = root_ / "victim.txt";
  corvane::platform::WriteTextLines(victim, {"untouched"});
  fs::create_symlink(victim, app_ / "Debug" / "s-lastevtid.txt");

  // The first poll reads the log and, at its end, refuses the planted link
  // (or, were it followed, writes its report into the victim).
  ASSERT_TRUE(corvane::test::WaitFor(
      [&] {
        return AppLog().find("frmCorvaneSrv_timer1") != std::string::npos ||
               corvane::platform::ReadWholeFile(victim) != "untouched\r\n";
      },
      std::chrono::seconds(40)))
      << AppLog();
  const std::string log = AppLog();
  EXPECT_THAT(log, HasSubstr("s-lastevtid.txt': it is a symbolic link"));
  EXPECT_EQ(corvane::platform::ReadWholeFile(victim), "untouched\r\n");
  EXPECT_THAT(log, HasSubstr("Debug' had mode 0777; it now has mode 0755"));
  EXPECT_THAT(log, HasSubstr("Backup' had mode 0777; it now has mode 0755"));

  const fs::path registry = root_ / "scm";
  EXPECT_EQ(ModeOf(registry), 0700u);
  for (const char* file : {"Corvane.service", "Corvane.status", "Corvane.out"}) {
    EXPECT_EQ(ModeOf(registry / file), 0600u) << file;
  }
  EXPECT_EQ(ModeOf(app_ / "Debug"), 0755u);
  EXPECT_EQ(ModeOf(app_ / "Backup"), 0755u);
  EXPECT_EQ(ModeOf(app_ / "temp"), 0700u);
  for (const fs::path& file : {app_ / "Debug" / "AppEventCorvane.txt", app_ / "Debug" / "s-logevent.txt",
                               app_ / "temp" / "s-logwinevent.tmp", app_ / "CorvaneSrv.lock"}) {
    EXPECT_EQ(ModeOf(file) & 022, 0u) << file << " is writable by others";
  }
  // The event file holds what was read, so the link did not stop the poll
  // before that.
  EXPECT_THAT(corvane::platform::ReadWholeFile(app_ / "Debug" / "s-logevent.txt"), HasSubstr("\tfirst "));
}

}  // namespace
