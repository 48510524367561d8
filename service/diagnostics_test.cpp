/*
 * Tests the diagnostics procedures against files in the fixture's Debug folder and a real SQLite
 * database. The per-slot report is appended to s-lastevtid.txt, and each sent trap or syslog
 * message gets a line in its own daily file. The daily files can be deleted, and
 * AppEventCorvane.txt is pruned of entries older than sixty days. The database is copied into the
 * Backup folder, which keeps its old contents when the copy fails. All times come from the
 * fixture's simulated clock, which reads 2026-12-11 10:00:00 until a test sleeps.
 */
#include "service/diagnostics.h"

#include <sqlite3.h>

#include "platform/system/text_file.h"
#include "service/test_support.h"

namespace corvane::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::MakeLocalTime;
using platform::ReadTextLines;
using platform::ReadWholeFile;

// Adds nothing to the fixture; BackupTest derives from it to share the same context, clock and
// entries.
class DiagnosticsTest : public ServiceFixture {};

// Every field is filled so the expected report lines show the field order; the Message's tab and
// trailing space appear unchanged in both report files.
EventRecord Sample() {
  EventRecord e;
  e.LogName = "System";
  e.RecordId = "4711";
  e.TimeCreated = "2026-12-11 09:59:58";
  e.Level = "1 - Error";
  e.Source = "Disk";
  e.Category = "n/a";
  e.EventID = "7";
  e.UserName = "n/a";
  e.MachineName = "host01";
  e.Message = "Bad block\ton disk ";
  return e;
}

TEST_F(DiagnosticsTest, ReportLines) {
  // Slot 1 is left empty and yields no report line, so a slot without a Log is skipped.
  context.state.log_slots[0] = {"Application", 120, *MakeLocalTime(2026, 12, 10, 8, 30)};
  context.state.log_slots[2] = {"System", 7, *MakeLocalTime(2026, 12, 11, 9, 0, 5)};
  // 1234 s is 20 min 34 s, added to the fixture's 10:00:00.
  clock.Sleep(1234s);  // 10:20:34
  // Each call appends one line per used slot plus a blank line, so the second call doubles the
  // file rather than rewriting it.
  AppendSlotReport(context);
  AppendSlotReport(context);
  // Each line holds the time of day, the LastRecordId and the LastEventTime, each followed by a
  // tab, with the log name joined straight to the date and a tab after it.
  EXPECT_EQ(ReadWholeFile(debug() / "s-lastevtid.txt"),
            "10:20:34\t120\t2026-12-10 08:30:00Application\t\r\n"
            "10:20:34\t7\t2026-12-11 09:00:05System\t\r\n"
            "\r\n"
            "10:20:34\t120\t2026-12-10 08:30:00Application\t\r\n"
            "10:20:34\t7\t2026-12-11 09:00:05System\t\r\n"
            "\r\n");

  SentReports reports(context);
  reports.Trap(Sample(), 3);
  reports.Syslog(Sample(), 12);
  // Close runs before the files are read, so everything Trap and Syslog wrote is in the files when
  // they are checked.
  reports.Close();
  // The trap line has an extra "VarBind: " field the syslog line lacks; both end with the rule
  // number passed in (3 and 12).
  EXPECT_EQ(ReadWholeFile(debug() / "s-snmptraps.txt"),
            "2026-12-11 10:20:34\tVarBind: \t4711\t2026-12-11 09:59:58\tSystem\t1 - Error\tDisk"
            "\tn/a\t7\tn/a\thost01\tBad block\ton disk \t3\r\n");
  EXPECT_EQ(ReadWholeFile(debug() / "s-syslog.txt"),
            "2026-12-11 10:20:34\t4711\t2026-12-11 09:59:58\tSystem\t1 - Error\tDisk"
            "\tn/a\t7\tn/a\thost01\tBad block\ton disk \t12\r\n");

  DeleteDailyReports(context);
  // The second call finds none of the three files and must neither throw nor fail.
  DeleteDailyReports(context);  // nothing left to delete is fine
  EXPECT_FALSE(fs::exists(debug() / "s-lastevtid.txt"));
  EXPECT_FALSE(fs::exists(debug() / "s-snmptraps.txt"));
  EXPECT_FALSE(fs::exists(debug() / "s-syslog.txt"));
}

// A slot that never got an event shows the zero date, not the start of the
// system clock's count.
TEST_F(DiagnosticsTest, ASlotWithoutAnEventReportsTheZeroDate) {
  context.state.log_slots[0].Log = "Quiet";
  AppendSlotReport(context);
  // No sleep here, so the time column shows the fixture's own 10:00:00.
  EXPECT_EQ(ReadWholeFile(debug() / "s-lastevtid.txt"), "10:00:00\t0\t1899-12-30 00:00:00Quiet\t\r\n\r\n");
}

TEST_F(DiagnosticsTest, ReportFailuresReachTheCaller) {
  fs::remove_all(debug());
  // Unlike the pruning, SentReports lets the failure to open its file escape as an exception
  // instead of writing an entry.
  EXPECT_THROW(SentReports(context).Trap(Sample(), 1), std::runtime_error);
}

// Lines of ten characters or fewer go whatever entry they stand in.
TEST_F(DiagnosticsTest, PruningKeepsWholeEntriesYoungerThanSixtyDays) {
  // Today is 2026-12-11; 60 days back is 2026-10-12.
  platform::WriteTextLines(
      debug() / "AppEventCorvane.txt",
      {
          "continuation of an entry pruned before",
          "2026-10-12 23:59:59\t3\tfrmCorvaneSrv_timer1\t60 days: dropped",
          "2026-10-12 10:00:00\t1\tmodCorvaneSrv_GetEventLogPsh\t",
          "Set-ExecutionPolicy Unrestricted -force",
          "",
          "get-winevent -logname 'Old' ...",
          "2026-10-13 00:00:00\t1\tmodCorvaneSrv_GetEventLogPsh\t",
          "Set-ExecutionPolicy Unrestricted -force",
          "",
          "get-winevent -logname 'Kept' ...",
          "2026-12-11 09:00:00\t3\tfrmCorvaneSrv_dartSvc_State\tService Started, Version 2.22",
          "2027-01-01 00:00:00\t3\tclock set back\tfuture entries stay",
          "",
          "ten chars.",
      });
  // Cutoff 2026-10-12: both entries of that day go with their lines, as does the leading headless
  // line. Blank lines and "ten chars." (10 characters) go too. The 2026-10-13 entry keeps its two
  // longer lines, and the 2027 entry is kept.
  ClearDebugDir_AET(context);
  EXPECT_TRUE(entries.empty());
  // The .bak used during pruning is gone after a pass that succeeds.
  EXPECT_FALSE(fs::exists(debug() / "AppEventCorvane.bak"));
  EXPECT_EQ(ReadTextLines(debug() / "AppEventCorvane.txt"),
            (std::vector<std::string>{
                "2026-10-13 00:00:00\t1\tmodCorvaneSrv_GetEventLogPsh\t",
                "Set-ExecutionPolicy Unrestricted -force",
                "get-winevent -logname 'Kept' ...",
                "2026-12-11 09:00:00\t3\tfrmCorvaneSrv_dartSvc_State\tService Started, Version 2.22",
                "2027-01-01 00:00:00\t3\tclock set back\tfuture entries stay",
            }));

  // A day later the 59-day entry is 60 days old.
  clock.Sleep(24h);
  ClearDebugDir_AET(context);
  // A day later the cutoff is 2026-10-13, so that entry and its two lines go, leaving the
  // 2026-12-11 and 2027 entries.
  EXPECT_EQ(ReadTextLines(debug() / "AppEventCorvane.txt").size(), 2u);
}

TEST_F(DiagnosticsTest, PruningWithoutLogDoesNothingAndFailuresAreEntries) {
  // Without AppEventCorvane.txt, nothing is created and no entry is written.
  ClearDebugDir_AET(context);
  EXPECT_FALSE(fs::exists(debug() / "AppEventCorvane.txt"));
  EXPECT_TRUE(entries.empty());

  // A folder in the way of the .bak cannot be replaced.
  platform::WriteTextLines(debug() / "AppEventCorvane.txt", {"2026-12-11 09:00:00\t3\tm_p\tx"});
  // A non-empty directory at the .bak path cannot be removed or overwritten, so the pruning fails.
  fs::create_directories(debug() / "AppEventCorvane.bak" / "blocker");
  ClearDebugDir_AET(context);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].module, "modCorvaneSrv");
  EXPECT_EQ(entries[0].procedure, "ClearDebugDir_AET");
  EXPECT_EQ(entries[0].type, EntryType::kError);
  // The failed pruning leaves the log in place.
  EXPECT_TRUE(fs::exists(debug() / "AppEventCorvane.txt"));
}

// A small real database: one table of numbered rows.
class Db {
 public:
  // A failed open is reported as a test failure, not thrown.
  explicit Db(const fs::path& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK); }
  ~Db() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    // SQLite's error text, when it set one, is printed with the statement; sqlite3_free accepts
    // the null left when there is none.
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "") << " in " << sql;
    sqlite3_free(error);
  }
  // Returns -1 when the count query yields no row.
  int64_t Count(const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr);
    int64_t n = -1;
    if (sqlite3_step(statement) == SQLITE_ROW) n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

class BackupTest : public DiagnosticsTest {
 protected:
  // Creates Corvane.mdb with 1000 rows and a Backup folder holding an old copy and one unrelated
  // file. This lets each test tell a replaced folder (one file) from a kept one (two files).
  void SetUp() override {
    Db db(folder / "Corvane.mdb");
    db.Exec("CREATE TABLE Event_Log (Log TEXT)");
    // One transaction makes the 1000 inserts commit once instead of one by one.
    db.Exec("BEGIN");
    for (int i = 0; i < 1000; ++i) {
      db.Exec("INSERT INTO Event_Log VALUES ('log" + std::to_string(i) + "')");
    }
    db.Exec("COMMIT");
    platform::WriteTextLines(folder / "Backup" / "Corvane.mdb", {"yesterday's copy"});
    platform::WriteTextLines(folder / "Backup" / "notes.txt", {"left here by hand"});
  }
  // The console in the middle of a change: it holds the database for
  // writing and has not committed.
  static void BeginChange(Db& console, const std::string& added_log) {
    // An exclusive transaction holds the file against other connections until COMMIT or ROLLBACK,
    // in SQLite's default journal mode.
    console.Exec("BEGIN EXCLUSIVE");
    console.Exec("INSERT INTO Event_Log VALUES ('" + added_log + "')");
  }
  // Directory order is unspecified; callers compare only a one-name list or a count.
  std::vector<std::string> BackupFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "Backup")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(BackupTest, ReplacesTheFolderWithAReadableCopy) {
  BackupDatabase(context);
  EXPECT_TRUE(entries.empty());
  // The hand-left notes.txt is gone too: the whole folder is replaced, not only the copy.
  EXPECT_EQ(BackupFiles(), std::vector<std::string>{"Corvane.mdb"});
  Db copy(folder / "Backup" / "Corvane.mdb");
  EXPECT_EQ(copy.Count("Event_Log"), 1000);
}

TEST_F(BackupTest, WaitsOnTheClockWhileAWriterHoldsTheDatabase) {
  // The console is in the middle of a change when the backup starts; it
  // commits a second later.
  Db console(folder / "Corvane.mdb");
  BeginChange(console, "added by the console");
  // The timer runs on the simulated clock, so the commit can happen only if BackupDatabase's
  // waiting advances that clock and fires its timers.
  auto commit = clock.CreateTimer();
  commit->SetInterval(1s);
  commit->on_timeout = [&] {
    console.Exec("COMMIT");
    commit->Stop();
  };
  commit->Start();
  const auto started = clock.Now();

  BackupDatabase(context);
  // The streamed text is evaluated only when the expectation fails, that is when entries is not
  // empty.
  EXPECT_TRUE(entries.empty()) << entries[0].text;
  EXPECT_GE(clock.Now() - started, 1s);
  Db copy(folder / "Backup" / "Corvane.mdb");
  // 1001 rows shows the copy was taken after the console's commit.
  EXPECT_EQ(copy.Count("Event_Log"), 1001);
}

TEST_F(BackupTest, AWriterThatNeverLetsGoFailsTheBackupInsteadOfHangingIt) {
  Db console(folder / "Corvane.mdb");
  BeginChange(console, "never committed");
  const auto started = clock.Now();
  BackupDatabase(context);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].procedure, "BackupDatabase");
  EXPECT_EQ(entries[0].type, EntryType::kError);
  // The wait is bounded: at least 30 s and under 2 min of simulated time before giving up.
  EXPECT_GE(clock.Now() - started, 30s);
  EXPECT_LT(clock.Now() - started, 2min);
  EXPECT_EQ(BackupFiles().size(), 2u);  // no half-made copy left behind
  EXPECT_EQ(ReadTextLines(folder / "Backup" / "Corvane.mdb"), std::vector<std::string>{"yesterday's copy"});
  // Releases the console's lock before both connections close.
  console.Exec("ROLLBACK");
}

TEST_F(BackupTest, FailureKeepsTheOldBackup) {
  fs::remove(folder / "Corvane.mdb");
  BackupDatabase(context);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].procedure, "BackupDatabase");
  EXPECT_EQ(entries[0].type, EntryType::kError);
  // Opening a missing SQLite file creates it by default, so this checks the backup did not open
  // the absent source that way.
  EXPECT_FALSE(fs::exists(folder / "Corvane.mdb"));  // not created by the attempt
  EXPECT_EQ(ReadTextLines(folder / "Backup" / "Corvane.mdb"), std::vector<std::string>{"yesterday's copy"});
  EXPECT_EQ(BackupFiles().size(), 2u);

  fs::remove_all(folder / "Backup");
  // Without a Backup folder the attempt fails again, and the second entry's text names the folder.
  BackupDatabase(context);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[1].text.find("Backup"), std::string::npos);
}

}  // namespace
}  // namespace corvane::service
