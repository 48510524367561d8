// Forwarding as an administrator sees it, through real processes: CorvaneSrv
// installed and started through the service-manager stand-in in a fresh
// AppFolder, the PowerShell and event-log stand-ins, and snmptrapd on a free
// loopback port as the trap receiver. Runs in real time: the first poll
// comes ten seconds after the start, the next a minute later.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/run_command.h"
#include "tests/support/snmptrapd.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using corvane::test::Q;
using corvane::test::ReceivedTrap;
using corvane::test::RunCommand;

std::string ReadIfThere(const fs::path& file) {
  return fs::exists(file) ? corvane::platform::ReadWholeFile(file) : "";
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  return corvane::test::WaitFor(condition, limit, 100ms);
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
      if (!entry.is_regular_file() || file == "Corvane.mdb" || file.ends_with(".lock")) continue;
      fs::copy_file(entry.path(), app_ / file);
    }
    ASSERT_EQ(RunCommand(Q(app_ / "corvane-db") + " create " + Q(app_ / "Corvane.mdb")).exit_status, 0);
    ::setenv("CORVANE_SCM_DIR", (root_ / "scm").c_str(), 1);
    ::setenv("CORVANE_EVENTLOG_DIR", (root_ / "eventlogs").c_str(), 1);
    fs::create_directories(root_ / "snmp");
    trapd_ = std::make_unique<corvane::test::Snmptrapd>(root_ / "snmp");
    ASSERT_TRUE(trapd_->ok()) << "snmptrapd did not start: " << trapd_->Output();
    trap_port_ = trapd_->port();
  }

  void TearDown() override {
    corvane::test::RemoveCorvaneService(app_ / "corvane-sc");
    trapd_.reset();
    ::unsetenv("CORVANE_SCM_DIR");
    ::unsetenv("CORVANE_EVENTLOG_DIR");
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
  std::string Traps() { return trapd_->Output(); }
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
};

TEST_F(ForwardingE2eTest, NewEntriesArriveAsTrapsAtTheNextPoll) {
  Sql("UPDATE Settings_General SET NmsIpAddr = '127.0.0.1', NmsPort = " + std::to_string(trap_port_) +
      ", SourceIpAddr = '127.0.0.1', LogCheckInterval = 1, SendMaxTraps = 10, DropDuplicate = 1");
  AddRule("Application", "<=", "3 - Information", "Demo-Quiet*", "None");
  AddRule("Application", "<=", "3 - Information", "*", "Send Trap");
  AddRule("System", "<=", "2 - Warning", "*", "Send Trap");
  WriteEvent("Application", "Demo-Old", 1, "Error", "written before the start");
  WriteEvent("System", "Demo-Old", 2, "Error", "written before the start");

  ASSERT_EQ(RunCommand(Q(app_ / "CorvaneSrv") + " -install_noMsg").exit_status, 0) << AppLog();
  const corvane::test::CommandResult start = RunCommand(Sc("start Corvane"));
  ASSERT_EQ(start.exit_status, 0) << start.output;
  ASSERT_TRUE(WaitFor([&] { return HasInfoTrap("Service Started, Version 2.22"); }, 15s))
      << "no start trap; application log:\n"
      << AppLog() << "\ntraps:\n"
      << Traps();

  // The first poll, ten seconds after the start, only notes the newest entries.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(app_ / "Debug" / "s-lastevtid.txt"); }, 40s)) << AppLog();
  const std::string caught_app =
      WriteEvent("Application", "Demo-App", 1000, "Error", "Disk quota exceeded on volume D:");
  WriteEvent("Application", "Demo-Quiet", 1001, "Warning", "kept back by the None rule");
  const std::string caught_sys =
      WriteEvent("System", "Demo-Disk", 7, "Warning", "The device has a bad block");
  WriteEvent("System", "Demo-Disk", 8, "Information", "no rule catches information here");

  ASSERT_TRUE(WaitFor([&] { return EventTraps().size() >= 2; }, 90s)) << "application log:\n"
                                                                      << AppLog() << "\ntraps:\n"
                                                                      << Traps();
  std::this_thread::sleep_for(2s);  // anything else of the same pass
  const std::vector<ReceivedTrap> traps = EventTraps();
  ASSERT_EQ(traps.size(), 2u) << Traps();
  std::printf("An event trap as snmptrapd printed it:\n%s", traps[0].printed.c_str());

  const auto& app = traps[0].variables;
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

  const auto& sys = traps[1].variables;
  EXPECT_EQ(sys.at(EventVar(1)), "INTEGER: " + caught_sys);
  EXPECT_EQ(sys.at(EventVar(3)), "STRING: \"System\"");
  EXPECT_EQ(sys.at(EventVar(4)), "INTEGER: 2");
  EXPECT_EQ(sys.at(EventVar(11)), "INTEGER: 3");

  const std::string all = Traps();
  EXPECT_THAT(all, Not(HasSubstr("written before the start")));
  EXPECT_THAT(all, Not(HasSubstr("kept back by the None rule")));
  EXPECT_THAT(all, Not(HasSubstr("no rule catches")));

  ASSERT_EQ(RunCommand(Sc("stop Corvane")).exit_status, 0);
  EXPECT_TRUE(WaitFor([&] { return HasInfoTrap("Service Stopped"); }, 15s)) << Traps();
  EXPECT_THAT(AppLog(), Not(HasSubstr("\t1\t"))) << "an error entry was written";
}

}  // namespace
