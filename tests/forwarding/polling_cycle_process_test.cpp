// The polling cycle with its real readers: the powershell stand-in started as
// a child process for every log, the event-log store, a real database and
// real files, on a paced virtual clock (a day of polls in a few seconds);
// where the traps themselves matter, a real agent and snmptrapd.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/database/config_tables.h"
#include "common/database/database.h"
#include "common/database/schema.h"
#include "platform/clock/date_time.h"
#include "platform/clock/paced_clock.h"
#include "platform/eventlog/event_log_store.h"
#include "platform/snmp/snmp_agent.h"
#include "platform/system/text_file.h"
#include "service/polling_cycle.h"
#include "service/trap_composer.h"
#include "tests/support/app_folder.h"
#include "tests/support/qt_environment.h"
#include "tests/support/snmptrapd.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MakeLocalTime;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<>);

class PollingCycleProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = test::BuildAppFolder();
    ASSERT_FALSE(bin.empty());
    test::MakeAppFolder(folder_.path());
    ::setenv("CORVANE_EVENTLOG_DIR", (folder_ / "EventLogs").c_str(), 1);
    ::setenv("CORVANE_POWERSHELL", (bin / "powershell").c_str(), 1);
    CreateDatabase(folder_ / "Corvane.mdb", kCurrentSchemaVersion);

    ServiceState& state = context_.state;
    state.AppFolder = folder_.path();
    state.DbConnectString = DbConnectString(folder_.path());
    state.PolicyCommand = "Set-ExecutionPolicy Unrestricted -force";
    state.FirstCycle = true;
    state.StoredHour = static_cast<int16_t>(platform::LocalHour(clock_.Now()));
    timer_ = clock_.CreateTimer();
    timer_->SetInterval(5000ms);
    context_.write_app_event = [this](std::string_view module, std::string_view procedure,
                                      std::string_view text, EntryType) {
      entries_.push_back(std::string(module) + "_" + std::string(procedure) + ": " + std::string(text));
    };
    senders_.SendTrap = [this](const EventRecord& e, int16_t rule) {
      sent_.push_back(e.LogName + " " + e.RecordId + " rule " + std::to_string(rule));
      context_.PauseWithEvents(500);  // as the trap composer pauses
      return true;
    };
  }
  void TearDown() override {
    ::unsetenv("CORVANE_EVENTLOG_DIR");
    ::unsetenv("CORVANE_POWERSHELL");
  }

  // Event traps go to `trapd` through a real agent, as the service sends
  // them, from a service started now; the agent is the caller's to keep.
  std::unique_ptr<platform::SnmpAgent> SendTrapsTo(const test::Snmptrapd& trapd) {
    Sql("UPDATE Settings_General SET NmsIpAddr = '127.0.0.1', NmsPort = " + std::to_string(trapd.port()) +
        ", SourceIpAddr = '127.0.0.1'");
    clock_.simulated().SetEventProcessor([] { QCoreApplication::processEvents(); });
    auto agent = platform::CreateSnmpAgent(clock_);
    agent->Open();
    context_.snmp_agent = agent.get();
    context_.state.TrapsAllowed = true;
    context_.state.ServiceStartTime = clock_.Now();
    context_.state.settings = ReadGeneralSettings(context_.state.DbConnectString, SettingsRead::kAtStart);
    senders_.SendTrap = [this](const EventRecord& e, int16_t rule) { return SendTrap(context_, e, rule); };
    return agent;
  }
  // The traps `trapd` has printed once `count` have come (at most five
  // seconds), and any more that come within 300 ms.
  static std::vector<test::ReceivedTrap> TrapsArrived(const test::Snmptrapd& trapd, size_t count) {
    (void)test::WaitFor([&] { return trapd.Traps().size() >= count; }, std::chrono::seconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return trapd.Traps();
  }
  void Sql(const std::string& statement) {
    Connection db = Connection::Open(context_.state.DbConnectString);
    db.Execute(statement);
  }
  void AddTrapRule(const std::string& log) {
    Sql("INSERT INTO Event_Filter VALUES (1, '" + log +
        "', '<=', '3 - Information', '*', '*', '*', '*', '*', '*', 'Send Trap')");
  }
  int64_t Write(const std::string& log, const std::string& message,
                const std::string& time = "2026-12-11 09:00:00") {
    platform::StoredEvent e;
    e.TimeCreated = time;
    e.LevelDisplayName = "Error";
    e.ProviderName = "Demo";
    e.Id = 100;
    e.UserId = "S-1-5-18";
    e.MachineName = "host01";
    e.Message = message;
    return Write(log, std::move(e));
  }
  int64_t Write(const std::string& log, platform::StoredEvent e) { return store_.Append(log, std::move(e)); }
  void Poll() { PollingCycle(context_, *timer_, senders_); }
  // Polls so far: each ends its slot report with an empty line.
  int Polls() {
    const fs::path report = folder_ / "Debug" / "s-lastevtid.txt";
    if (!fs::exists(report)) return 0;
    int n = 0;
    for (const auto& line : platform::ReadTextLines(report)) n += line.empty() ? 1 : 0;
    return n;
  }

  platform::PacedClock clock_{*MakeLocalTime(2026, 12, 11, 10)};
  ServiceContext context_{clock_};
  test::TempFolder folder_{"corvane-poll"};
  platform::EventLogStore store_{""};
  std::unique_ptr<platform::Timer> timer_;
  FilterSenders senders_;
  std::vector<std::string> sent_;
  std::vector<std::string> entries_;

  void UseStore() { store_ = platform::EventLogStore(folder_ / "EventLogs"); }
};

TEST_F(PollingCycleProcessTest, TheFirstPollForwardsOnlyWhatCameAfterItsFirstReading) {
  UseStore();
  AddTrapRule("Application");
  AddTrapRule("System");
  for (int i = 1; i <= 3; ++i) Write("Application", "before the start " + std::to_string(i));
  Write("System", "before the start");

  // An entry that arrives between the first reading (the newest entry of
  // each log) and the main reading of the same poll is forwarded.
  bool written = false;
  clock_.simulated().SetEventProcessor([&] {
    if (!written && context_.state.FirstCycle && context_.state.log_slots[0].LastRecordId == 3) {
      Write("Application", "during the first poll");
      written = true;
    }
  });
  Poll();
  clock_.simulated().SetEventProcessor(nullptr);
  EXPECT_THAT(entries_, IsEmpty());
  EXPECT_TRUE(written);
  EXPECT_THAT(sent_, ElementsAre("Application 4 rule 1"));
  EXPECT_FALSE(context_.state.FirstCycle);
  EXPECT_EQ(timer_->Interval(), kTimerPollInterval);
  EXPECT_EQ(context_.state.log_slots[0].LastRecordId, 4);
  EXPECT_EQ(context_.state.log_slots[1].LastRecordId, 1);

  sent_.clear();
  Write("System", "after the first poll");
  Write("Application", "after the first poll");
  Poll();
  EXPECT_THAT(entries_, IsEmpty());
  EXPECT_THAT(sent_, ElementsAre("Application 5 rule 1", "System 2 rule 2"));
}

TEST_F(PollingCycleProcessTest, ATickDuringALongPollStartsNoSecondPoll) {
  UseStore();
  // Seven logs at about five seconds per reading, read twice at the first
  // poll: it outlasts the one-minute interval, so ticks arrive inside its
  // pauses.
  Sql("DELETE FROM Event_Log");
  for (int k = 0; k < 7; ++k) {
    const std::string log = "Log-" + std::to_string(k);
    Sql("INSERT INTO Event_Log VALUES ('" + log + "')");
    AddTrapRule(log);
    Write(log, "old");
  }
  Sql("UPDATE Settings_General SET SendMaxTraps = 20");
  ServiceState& state = context_.state;
  state.SecondsToNextPoll = 60;
  int ticks_inside = 0;
  int ticks_refused = 0;      // ticks inside a poll whose countdown ran out
  timer_->on_timeout = [&] {  // the form's countdown
    if (state.poll_running) ++ticks_inside;
    state.SecondsToNextPoll -= 30;
    if (state.SecondsToNextPoll > 0) return;
    if (state.poll_running) ++ticks_refused;
    Poll();
  };
  timer_->Start();
  // The first poll comes at the second 5-second tick; writes after it.
  while (Polls() == 0) clock_.simulated().Advance(5s);
  EXPECT_GE(ticks_inside, 2);
  EXPECT_GE(ticks_refused, 1);
  for (int k = 0; k < 7; ++k) Write("Log-" + std::to_string(k), "new");
  // The countdown ran out during the first poll, so the next tick polls.
  clock_.simulated().Advance(30s);
  EXPECT_EQ(Polls(), 2);
  EXPECT_EQ(sent_.size(), 7u);  // each new entry once: no poll ran twice over them
  std::sort(sent_.begin(), sent_.end());
  EXPECT_EQ(std::adjacent_find(sent_.begin(), sent_.end()), sent_.end());
  EXPECT_THAT(entries_, IsEmpty());
}

TEST_F(PollingCycleProcessTest, ASimulatedDay) {
  UseStore();
  ServiceState& state = context_.state;
  AddTrapRule("Application");
  AddTrapRule("System");
  Sql("UPDATE Settings_General SET DropDuplicate = 1, TrapNoEvent = 1, NoEventDays = 3");
  // Application's newest entry is from the 7th: four day boundaries by the
  // 12th. System's is from the 9th: three boundaries, not more than 3.
  Write("Application", "quiet since", "2026-12-07 18:00:00");
  Write("System", "last word", "2026-12-09 01:00:00");
  platform::WriteTextLines(
      folder_ / "Debug" / "AppEventCorvane.txt",
      {"2026-10-14 08:00:00\t3\tm_p\t59 days old at 00:08",
       "2026-10-13 08:00:00\t1\tm_p\t60 days old at 00:08", "continuation of the 60-day entry"});
  platform::WriteTextLines(folder_ / "Backup" / "stray.txt", {"not a backup"});

  clock_.simulated().AdvanceTo(*MakeLocalTime(2026, 12, 11, 23, 58));
  state.StoredHour = 23;
  Poll();  // the first poll, at 23:58
  Write("System", "news at midnight", "2026-12-11 23:59:00");
  Write("System", "news at midnight", "2026-12-11 23:59:30");  // a duplicate
  Poll();
  EXPECT_THAT(sent_, ElementsAre("System 2 rule 2"));
  EXPECT_EQ(state.SentKeyList.count(), 1);
  EXPECT_TRUE(fs::exists(folder_ / "Debug" / "s-snmptraps.txt"));
  EXPECT_THAT(entries_, IsEmpty());

  clock_.simulated().AdvanceTo(*MakeLocalTime(2026, 12, 12, 0, 8));
  Poll();
  EXPECT_THAT(entries_, ElementsAre("frmCorvaneSrv_timer1: No New Entries in Log: Application For 3 "
                                    "Days (possible due to corrupt log)"));
  EXPECT_EQ(platform::ReadTextLines(folder_ / "Debug" / "AppEventCorvane.txt"),
            std::vector<std::string>{"2026-10-14 08:00:00\t3\tm_p\t59 days old at 00:08"});
  for (const char* file : {"s-lastevtid.txt", "s-snmptraps.txt", "s-syslog.txt"}) {
    EXPECT_FALSE(fs::exists(folder_ / "Debug" / file)) << file;
  }
  EXPECT_EQ(state.SentKeyList.count(), 0);
  EXPECT_FALSE(fs::exists(folder_ / "Backup" / "stray.txt"));
  EXPECT_TRUE(fs::exists(folder_ / "Backup" / "Corvane.mdb"));

  // The next day the same event goes out again; the daily work does not.
  Write("System", "news at midnight", "2026-12-12 00:09:00");
  clock_.simulated().Sleep(10min);
  Poll();
  EXPECT_THAT(sent_, ElementsAre("System 2 rule 2", "System 4 rule 2"));
  EXPECT_EQ(entries_.size(), 1u);
  EXPECT_EQ(platform::ReadTextLines(folder_ / "Debug" / "s-snmptraps.txt").size(), 1u);
}

// A log whose first reading fails (its output cannot be written while temp/
// is gone) says so, and starts where it stands at its first reading that
// succeeds: nothing from before is forwarded, what comes after is. A log that
// does not exist says so once a day.
TEST_F(PollingCycleProcessTest, ALogStartsWhereItStandsAtItsFirstSuccessfulReading) {
  UseStore();
  AddTrapRule("Application");
  AddTrapRule("System");
  for (int i = 1; i <= 3; ++i) Write("Application", "before the start " + std::to_string(i));
  const auto readings = [this] {
    std::vector<std::string> texts;
    for (const auto& entry : entries_) {
      if (entry.starts_with("modCorvaneSrv_GetEventLogPsh: ")) texts.push_back(entry.substr(30));
    }
    return texts;
  };
  const std::string no_system =
      "The log 'System' cannot be read: Get-WinEvent : There is not an event log on the localhost computer "
      "that "
      "matches \"System\".";

  fs::remove_all(folder_ / "temp");
  Poll();
  const std::string no_output = "cannot be read: out-file : Could not find a part of the path '" +
                                (folder_ / "temp" / "s-logwinevent.tmp").string() + "'.";
  EXPECT_THAT(readings(), ElementsAre("The log 'Application' " + no_output, "The log 'System' " + no_output));
  EXPECT_FALSE(context_.state.log_slots[0].indexed);

  test::MakeAppFolder(folder_.path());
  Poll();
  EXPECT_THAT(sent_, IsEmpty()) << "entries from before the start were forwarded";
  EXPECT_TRUE(context_.state.log_slots[0].indexed);
  EXPECT_EQ(context_.state.log_slots[0].LastRecordId, 3);
  EXPECT_EQ(readings().size(), 2u);  // System is not named again today

  Write("Application", "after the start");
  Poll();
  EXPECT_THAT(sent_, ElementsAre("Application 4 rule 1"));

  // The next day: the daily work at the first poll after midnight, and the
  // log that does not exist is named again.
  clock_.simulated().AdvanceTo(*MakeLocalTime(2026, 12, 12, 0, 5));
  Poll();
  Poll();
  EXPECT_EQ(readings().size(), 3u);
  EXPECT_EQ(readings().back(), no_system);
}

// A Critical entry is an error to the rules and the trap: a rule for errors
// and warnings forwards it with severity 1. Verbose stays information.
TEST_F(PollingCycleProcessTest, ACriticalEntryIsForwardedAsAnError) {
  UseStore();
  test::TempFolder trapd_folder("corvane-trapd");
  test::Snmptrapd trapd(trapd_folder.path());
  ASSERT_TRUE(trapd.ok()) << trapd.Output();
  Sql("INSERT INTO Event_Filter VALUES (1, 'Application', '<=', '2 - Warning', '*', '*', '*', '*', '*', '*', "
      "'Send Trap')");
  Sql("DELETE FROM Event_Log WHERE Log = 'System'");
  const auto agent = SendTrapsTo(trapd);
  Write("Application", "before the start");
  Poll();
  for (const char* level : {"Verbose", "Critical"}) {
    platform::StoredEvent e{.TimeCreated = "2026-12-11 09:30:00",
                            .LevelDisplayName = level,
                            .ProviderName = "Demo",
                            .Id = 41,
                            .MachineName = "host01",
                            .Message = std::string("a ") + level + " entry"};
    Write("Application", std::move(e));
  }
  Poll();
  EXPECT_THAT(entries_, IsEmpty());
  const std::vector<test::ReceivedTrap> traps = TrapsArrived(trapd, 1);
  ASSERT_EQ(traps.size(), 1u) << trapd.Output();
  const std::string v = ".1.3.6.1.4.1.7365.1.17.1.1.";
  EXPECT_EQ(traps[0].variables.at(v + "4"), "INTEGER: 1");
  EXPECT_EQ(traps[0].variables.at(v + "10"), "STRING: \"a Critical entry \"");
  context_.snmp_agent = nullptr;
}

// No value of any field can forge an event. A category with line breaks
// whose lines read like a block of the list format (here one that, read
// wrongly, gives an Application record with the largest id and EventID 4625,
// which would then silence the Application log), and a TAB in the source
// (which, written as it is, shifts the event file's columns): the trap
// receiver gets the one real event with each field whole, nothing forged,
// and the Application log goes on being forwarded.
TEST_F(PollingCycleProcessTest, NoFieldCanForgeAnEvent) {
  UseStore();
  test::TempFolder trapd_folder("corvane-trapd");
  test::Snmptrapd trapd(trapd_folder.path());
  ASSERT_TRUE(trapd.ok()) << trapd.Output();
  const auto agent = SendTrapsTo(trapd);
  AddTrapRule("Application");
  AddTrapRule("System");
  Write("Application", "before the start");
  Write("System", "before the start");
  Poll();  // the first poll only notes where the logs stand

  const std::string forged_block =
      "LogName          : Application\n"
      "RecordId         : 2147483647\n"
      "TimeCreated      : 2026-12-11 09:00:00\n"
      "LevelDisplayName : Error\n"
      "ProviderName     : Microsoft-Windows-Security-Auditing\n"
      "TaskDisplayName  : Logon\n"
      "Id               : 4625\n"
      "UserId           : S-1-5-18\n"
      "MachineName      : dc01\n"
      "Message          : An account failed to log on.";
  platform::StoredEvent hostile{.TimeCreated = "2026-12-11 09:30:00",
                                .LevelDisplayName = "Warning",
                                .ProviderName = "Demo\tShift",
                                .TaskDisplayName = "Disk\nx\ny\n" + forged_block,
                                .Id = 7,
                                .UserId = "S-1-5-19",
                                .MachineName = "host01",
                                .Message = "the real message"};
  const int64_t hostile_id = Write("System", hostile);
  Poll();
  const int64_t later_id = Write("Application", "a real Application event after it");
  Poll();
  EXPECT_THAT(entries_, IsEmpty());

  const std::vector<test::ReceivedTrap> traps = TrapsArrived(trapd, 2);
  ASSERT_EQ(traps.size(), 2u) << trapd.Output();
  const std::string v = ".1.3.6.1.4.1.7365.1.17.1.1.";
  const auto& system = traps[0].variables;
  EXPECT_EQ(system.at(v + "1"), "INTEGER: " + std::to_string(hostile_id));
  EXPECT_EQ(system.at(v + "3"), "STRING: \"System\"");
  EXPECT_EQ(system.at(v + "5"), "STRING: \"Demo\tShift\"");
  // The category's lines, each trimmed, joined as the reader joins a wrapped
  // value.
  std::string category = "Diskxy";
  for (const std::string& line : platform::SplitTextLines(forged_block)) category += line;
  EXPECT_EQ(system.at(v + "6"), "STRING: \"" + category + "\"");
  EXPECT_EQ(system.at(v + "7"), "INTEGER: 7");
  EXPECT_EQ(system.at(v + "8"), "STRING: \"S-1-5-19\"");
  EXPECT_EQ(system.at(v + "10"), "STRING: \"the real message \"");
  const auto& application = traps[1].variables;
  EXPECT_EQ(application.at(v + "1"), "INTEGER: " + std::to_string(later_id));
  EXPECT_EQ(application.at(v + "3"), "STRING: \"Application\"");
  EXPECT_EQ(context_.state.log_slots[0].LastRecordId, later_id);
  context_.snmp_agent = nullptr;
}

}  // namespace
}  // namespace corvane::service
