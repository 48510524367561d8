/*
 * Tests the database library against a fresh SQLite file in a temporary folder. The fixture
 * rebuilds the current-schema file before each test and keeps its connect string, and its helpers
 * write through Connection and Recordset. Each test then reads back through ReadGeneralSettings,
 * ReadMonitoredLogs or ReadEnabledFilterRules, or opens the file directly. Together they cover the
 * first values, column conversions and their errors, the split between start and poll reads, row
 * order, the upgrade's schema statements, open failures, and waiting on locks with both the real
 * clock and a simulated one.
 */
#include "common/database/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/database/config_tables.h"
#include "common/database/schema.h"
#include "platform/clock/simulated_clock.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;

class DatabaseTest : public ::testing::Test {
 protected:
  // Also called again by a test for a fresh database.
  void SetUp() override {
    // The old file is removed first so that a repeated SetUp starts over, because CreateDatabase
    // throws when the file already exists.
    std::filesystem::remove(dir_ / "Corvane.mdb");
    CreateDatabase(dir_ / "Corvane.mdb", kCurrentSchemaVersion);
    connect_ = DbConnectString(dir_.path());
  }

  // Sets one column of the current row, which is the single Settings_General record, and writes it
  // with Update; each call uses a connection of its own.
  void SetSetting(std::string_view column, FieldValue value) {
    Connection db = Connection::Open(connect_);
    Recordset rs = Recordset::Open(db, "Settings_General");
    rs.SetField(column, std::move(value));
    rs.Update();
  }
  // Appends one Event_Filter row whose other text columns all hold "*", so rules differ only in
  // Enabled, Log and Source.
  void AddRule(FieldValue enabled, FieldValue source, const std::string& log = "Application") {
    Connection db = Connection::Open(connect_);
    Recordset rs = Recordset::Open(db, "Event_Filter");
    rs.AddNew();
    rs.SetField("Enabled", std::move(enabled));
    for (const char* column :
         {"SeverityExp", "Severity", "Category", "EventID", "UserName", "Computer", "Message", "Action"}) {
      rs.SetField(column, "*");
    }
    rs.SetField("Log", log);
    rs.SetField("Source", std::move(source));
    rs.Update();
  }

  test::TempFolder dir_;
  std::string connect_;
};

TEST_F(DatabaseTest, NewDatabaseHoldsTheFirstValues) {
  const GeneralSettings start = ReadGeneralSettings(connect_, SettingsRead::kAtStart);
  EXPECT_EQ(start.NmsIpAddr, "127.0.0.1");
  EXPECT_EQ(start.NmsPort, 162);
  EXPECT_EQ(start.SyslogIpAddr, "127.0.0.1");
  EXPECT_EQ(start.SyslogPort, 514);
  EXPECT_EQ(start.SourceIpAddr, "0.0.0.0");
  EXPECT_EQ(start.SourcePort, 514);
  EXPECT_EQ(start.LogCheckInterval, 60);
  EXPECT_EQ(start.SendMaxTraps, 10);
  EXPECT_TRUE(start.DropDuplicate);
  EXPECT_EQ(start.DropDupMess, "Whole String Equal");
  EXPECT_FALSE(start.CaseSensitive);
  EXPECT_EQ(start.ProgVersion, "2.22");
  // TrapNoEvent and NoEventDays are checked through a poll read, because a start read does not
  // touch them.
  const GeneralSettings poll = ReadGeneralSettings(connect_, SettingsRead::kAtPoll);
  EXPECT_TRUE(poll.TrapNoEvent);
  EXPECT_EQ(poll.NoEventDays, 3);
  const auto logs = ReadMonitoredLogs(connect_);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].Log, "Application");
  EXPECT_EQ(logs[1].Log, "System");
  EXPECT_TRUE(ReadEnabledFilterRules(connect_).empty());
}

TEST_F(DatabaseTest, ReadConversionsAndTheirFailures) {
  struct Case {
    const char* column;
    FieldValue value;
    const char* failure;  // nullptr: the read succeeds
  } cases[] = {
      {"NmsIpAddr", nullptr, "Invalid use of Null (Settings_General.NmsIpAddr)"},
      // Ports take the whole UDP range, above the signed 16-bit one too.
      {"NmsPort", 65536, "Overflow (Settings_General.NmsPort)"},
      {"NmsPort", 65535, nullptr},
      {"NmsPort", 0, nullptr},
      {"NmsPort", -1, "Overflow (Settings_General.NmsPort)"},
      {"SourcePort", 32768, nullptr},
      {"SyslogPort", 70000, "Overflow (Settings_General.SyslogPort)"},
      {"SyslogPort", "514", nullptr},
      {"SyslogPort", "five", "Type mismatch"},
      {"DropDuplicate", nullptr, "Invalid use of Null"},
      {"LogCheckInterval", nullptr, "Invalid use of Null"},
      {"LogCheckInterval", 40000000, "Overflow"},
      {"SendMaxTraps", 2.5, nullptr},  // rounds half to even
  };
  // SetUp runs again for each case, so every case starts from a fresh file with only its one
  // column changed.
  for (const auto& c : cases) {
    SetUp();
    SetSetting(c.column, c.value);
    if (c.failure == nullptr) {
      EXPECT_NO_THROW(ReadGeneralSettings(connect_, SettingsRead::kAtStart)) << c.column;
    } else {
      try {
        ReadGeneralSettings(connect_, SettingsRead::kAtStart);
        // This line is reached only when the read does not throw.
        ADD_FAILURE() << c.column << " read without failure";
      } catch (const DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.failure)) << c.column;
      }
    }
  }
  // In one read, SendMaxTraps 2.5 rounds half to even to 2, LogCheckInterval goes from 10 minutes
  // to 600 seconds, and SyslogPort 40000, which is above the signed 16-bit range, is kept.
  SetUp();
  SetSetting("SendMaxTraps", 2.5);
  SetSetting("LogCheckInterval", 10);
  SetSetting("SyslogPort", 40000);
  const auto s = ReadGeneralSettings(connect_, SettingsRead::kAtStart);
  EXPECT_EQ(s.SendMaxTraps, 2);
  EXPECT_EQ(s.LogCheckInterval, 600);
  EXPECT_EQ(s.SyslogPort, 40000);
}

TEST_F(DatabaseTest, WatchdogColumnsAreReadOnlyAtAPoll) {
  // Each read mode checks only its own columns: a Null NoEventDays fails only the poll read, and a
  // Null ProgVersion fails only the start read.
  SetSetting("NoEventDays", nullptr);
  EXPECT_NO_THROW(ReadGeneralSettings(connect_, SettingsRead::kAtStart));
  EXPECT_THROW(ReadGeneralSettings(connect_, SettingsRead::kAtPoll), DatabaseError);
  SetSetting("NoEventDays", 3);
  SetSetting("ProgVersion", nullptr);
  EXPECT_NO_THROW(ReadGeneralSettings(connect_, SettingsRead::kAtPoll));
  EXPECT_THROW(ReadGeneralSettings(connect_, SettingsRead::kAtStart), DatabaseError);
}

TEST_F(DatabaseTest, RulesKeepTableOrderAndSkipDisabledOnes) {
  // Rules come back in table order, with Enabled taken as true for true or 1 and as disabled for
  // false or Null.
  AddRule(true, "first");
  AddRule(nullptr, "null-enabled");
  AddRule(false, nullptr);  // a Null in a disabled row does not matter
  AddRule(1, "second", "Microsoft-Windows-PowerShell/Operational");
  const auto rules = ReadEnabledFilterRules(connect_);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].Source, "first");
  EXPECT_EQ(rules[1].Source, "second");
  EXPECT_EQ(rules[1].Log, "Microsoft-Windows-PowerShell/Operational");
  // A Null Source in an enabled row fails the whole read, not just that rule.
  AddRule(true, nullptr);
  EXPECT_THROW(ReadEnabledFilterRules(connect_), DatabaseError);
}

TEST_F(DatabaseTest, RewrittenTableKeepsTheOrderOfAddition) {
  Connection db = Connection::Open(connect_);
  Recordset rs = Recordset::Open(db, "Event_Log");
  while (!rs.Eof()) rs.Delete();
  // After the table is emptied, rows added in a non-alphabetical order must come back in order of
  // addition, not sorted.
  for (const char* name : {"System", "Security", "Application"}) {
    rs.AddNew();
    rs.SetField("Log", name);
    rs.Update();
  }
  // The connection is closed before ReadMonitoredLogs, which opens its own.
  db.Close();
  std::vector<std::string> names;
  for (const auto& log : ReadMonitoredLogs(connect_)) names.push_back(log.Log);
  EXPECT_EQ(names, (std::vector<std::string>{"System", "Security", "Application"}));
}

TEST_F(DatabaseTest, SchemaStatementsOfTheUpgrade) {
  const auto old_file = dir_ / "old" / "Corvane.mdb";
  std::filesystem::create_directories(old_file.parent_path());
  // The oldest schema lacks DropDupMess and the watchdog and syslog columns, so the statements an
  // upgrade issues can be run against it here.
  CreateDatabase(old_file, kOldestSchemaVersion);
  Connection db = Connection::Open(DbConnectString(old_file.parent_path()));
  EXPECT_FALSE(db.HasColumn("Settings_General", "DropDupMess"));
  db.Execute("ALTER TABLE Settings_General ADD COLUMN DropDupMess varChar(25)");
  EXPECT_TRUE(db.HasColumn("Settings_General", "DropDupMess"));
  // Adding it again fails, as the upgrade's failure handling expects.
  EXPECT_THROW(db.Execute("ALTER TABLE Settings_General ADD COLUMN DropDupMess varChar(25)"), DatabaseError);
  // ALTER COLUMN succeeds on an existing column, and throws on an unknown column or table.
  EXPECT_NO_THROW(db.Execute("ALTER TABLE Event_Log ALTER COLUMN Log varChar(200)"));
  EXPECT_THROW(db.Execute("ALTER TABLE Event_Log ALTER COLUMN Nope varChar(200)"), DatabaseError);
  EXPECT_THROW(db.Execute("ALTER TABLE Missing ALTER COLUMN Log varChar(200)"), DatabaseError);
  Recordset rs = Recordset::Open(db, "Settings_General");
  // The existing row keeps version "1.10", and the newly added column is Null in it.
  EXPECT_EQ(AsText(rs, "ProgVersion"), "1.10");
  EXPECT_TRUE(rs.Field("DropDupMess").IsNull());
  for (const char* column : {"TrapNoEvent", "NoEventDays", "SyslogIpAddr", "SyslogPort", "SourcePort"}) {
    EXPECT_FALSE(db.HasColumn("Settings_General", column)) << column;
  }
}

TEST_F(DatabaseTest, OpenFailuresAreClear) {
  // A missing folder, a connect string without a data source, and a text file under the database
  // name all fail at Open.
  EXPECT_THROW(Connection::Open(DbConnectString(dir_ / "nowhere")), DatabaseError);
  EXPECT_THROW(Connection::Open("Provider=x;Persist Security Info=False"), DatabaseError);
  const auto junk = dir_ / "junk";
  std::filesystem::create_directories(junk);
  { std::ofstream(junk / "Corvane.mdb") << "this is not a database, it is a text file of some length"; }
  EXPECT_THROW(Connection::Open(DbConnectString(junk)), DatabaseError);
  Connection db = Connection::Open(connect_);
  EXPECT_THROW(Recordset::Open(db, "NoSuchTable"), DatabaseError);
  Recordset rs = Recordset::Open(db, "Settings_General");
  EXPECT_THROW(rs.Field("NoSuchColumn"), DatabaseError);
  // Spaces around the key and value are trimmed, and the value ends at ';'.
  EXPECT_EQ(DataSourceOf(" data source = /a/b.mdb ;x=y"), "/a/b.mdb");
  EXPECT_THROW(CreateDatabase(dir_ / "Corvane.mdb", kCurrentSchemaVersion), DatabaseError);
  // An unknown schema version throws and leaves no file behind.
  EXPECT_THROW(CreateDatabase(dir_ / "v3.mdb", "3.00"), DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "v3.mdb"));
}

TEST_F(DatabaseTest, ReadWaitsForAWriterInsteadOfFailing) {
  sqlite3* writer = nullptr;
  // The writer opens the file directly through sqlite3 and holds an exclusive lock with the update
  // uncommitted for 200 ms.
  ASSERT_EQ(sqlite3_open((dir_ / "Corvane.mdb").c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE Settings_General SET NmsPort = 1162", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  std::thread commit([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  // The read must wait for the commit and then see 1162, not fail on the lock.
  const auto s = ReadGeneralSettings(connect_, SettingsRead::kAtStart);
  // The thread is joined before sqlite3_close, so the handle is not closed while COMMIT may still
  // be using it.
  commit.join();
  sqlite3_close(writer);
  EXPECT_EQ(s.NmsPort, 1162);
}

TEST_F(DatabaseTest, WaitForALockOnTheClockIsBounded) {
  Connection other = Connection::Open(connect_);
  other.Execute("BEGIN EXCLUSIVE");
  platform::SimulatedClock clock(platform::TimePoint{});
  // With the lock held, Open waits on the simulated clock and gives up after between 5 and 6
  // seconds of clock time.
  EXPECT_THROW(Connection::Open(connect_, &clock), DatabaseError);
  // The whole wait passed on the clock, none of it in real time.
  EXPECT_GE(clock.slept(), std::chrono::seconds(5));
  EXPECT_LT(clock.slept(), std::chrono::seconds(6));
  other.Execute("COMMIT");
  const platform::Duration before = clock.slept();
  // Once the lock is released, Open succeeds without sleeping, so the clock does not move.
  Connection db = Connection::Open(connect_, &clock);
  EXPECT_EQ(Recordset::Open(db, "Settings_General").RecordCount(), 1u);
  EXPECT_EQ(clock.slept(), before);
}

}  // namespace
}  // namespace corvane
