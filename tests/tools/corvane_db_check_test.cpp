// corvane-db check as an administrator runs it: on a new database it prints
// nothing and ends with status 0; on a database broken in one way it names
// that one problem with its table, row and column and ends with status 1.
// The README's INSERT lines, run with sqlite3 against a new database, pass
// the check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using corvane::test::CommandResult;
using corvane::test::Q;
using corvane::test::RunCommand;

// Makes configuration databases with corvane-db create, changes them with SQL run by the sqlite3
// command-line tool, and checks corvane-db check's exit status and exact output for each. Database
// writes the SQL to a script beside the database file and feeds it to sqlite3 with -bail, so the
// first failing statement ends that run with a nonzero status. Check only runs the tool on a path.
// Each case uses its own file name in folder_, so no case sees another's changes. SetUp must have
// set bin_ before either helper runs.
class CorvaneDbCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = corvane::test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
  }
  // A new database with `sql` run on it by sqlite3.
  fs::path Database(const std::string& name, const std::string& sql = "") {
    // Two calls with the same name share one file, and create leaves an existing file alone, so
    // names must differ between cases.
    const fs::path file = folder_ / (name + ".mdb");
    EXPECT_EQ(RunCommand(Q(bin_ / "corvane-db") + " create " + Q(file)).exit_status, 0);
    if (!sql.empty()) {
      const fs::path script = folder_ / (name + ".sql");
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before sqlite3 reads the script.
      std::ofstream(script) << sql;
      const CommandResult run = RunCommand("sqlite3 -bail " + Q(file) + " < " + Q(script));
      EXPECT_EQ(run.exit_status, 0) << run.output;
    }
    return file;
  }
  CommandResult Check(const fs::path& file) {
    return RunCommand(Q(bin_ / "corvane-db") + " check " + Q(file));
  }

  corvane::test::TempFolder folder_{"corvane-db-check"};
  fs::path bin_;
};

// A rule for System that the service reads as intended.
constexpr char kGoodRule[] =
    "INSERT INTO Event_Filter VALUES (1, 'System', '<=', '2 - Warning', '*', '*', '*', '*', '*', '*', "
    "'Send Trap');\n";

// Gives the statement joined to itself times times, and an empty string when times is 0 or less.
std::string Repeat(const std::string& statement, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += statement;
  return text;
}

TEST_F(CorvaneDbCheckTest, ANewDatabaseIsClean) {
  // The empty case skips sqlite3 and checks the database exactly as create leaves it.
  for (const std::string& sql : {std::string(), std::string(kGoodRule)}) {
    SCOPED_TRACE(sql);
    const CommandResult check = Check(Database(sql.empty() ? "new" : "new-with-a-rule", sql));
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_EQ(check.output, "");
  }
}

TEST_F(CorvaneDbCheckTest, EachFaultIsNamedWithItsTableRowAndColumn) {
  const std::string settings = "Settings_General row 1, ";
  const std::string rule = "Event_Filter row 1 (rule 1), ";
  const std::string cannot_start = ": the service cannot start and every poll fails";
  // name also becomes the file name, with spaces turned into dashes. sql runs on a new database,
  // and line is the exact expected output without its newline. Row numbers are rowids counted on
  // top of what create puts in. Event_Log cases see a new row at 3, so the 24 inserts of the
  // 26-log case reach row 26. Each insert takes its name from the row count at that moment, so the
  // names run 'L2' to 'L25' and differ from each other.
  struct Case {
    const char* name;
    std::string sql;
    std::string line;
  } cases[] = {
      {"null port", "UPDATE Settings_General SET NmsPort = NULL;",
       settings + "NmsPort: Null cannot be read (Invalid use of Null)" + cannot_start},
      {"port above the range", "UPDATE Settings_General SET SyslogPort = 70000;",
       settings + "SyslogPort: 70000 cannot be read (Overflow)" + cannot_start},
      {"port as words", "UPDATE Settings_General SET SourcePort = 'five one four';",
       settings + "SourcePort: 'five one four' cannot be read (Type mismatch)" + cannot_start},
      {"trap port 0", "UPDATE Settings_General SET NmsPort = 0;",
       settings + "NmsPort: port 0 cannot be used (1 to 65535): no trap can be sent"},
      {"syslog port 0", "UPDATE Settings_General SET SyslogPort = 0;",
       settings + "SyslogPort: port 0 cannot be used (1 to 65535): no syslog message can be sent"},
      {"receiver by name", "UPDATE Settings_General SET NmsIpAddr = 'nms.example.com';",
       settings + "NmsIpAddr: 'nms.example.com' is no dotted IPv4 address: no trap can be sent"},
      {"interval not read", "UPDATE Settings_General SET LogCheckInterval = 7;",
       settings +
           "LogCheckInterval: 7 minutes is none of 1, 2, 3, 4, 5 or 10: the service polls but reads no log"},
      {"interval beyond the seconds", "UPDATE Settings_General SET LogCheckInterval = 99999999;",
       settings + "LogCheckInterval: 99999999 cannot be read (Overflow)" + cannot_start},
      {"no traps per pass", "UPDATE Settings_General SET SendMaxTraps = 0;",
       settings +
           "SendMaxTraps: 0 traps per pass: no event trap is ever sent (at least 1; the console offers 5, "
           "10, 20 and 50)"},
      {"flag as words", "UPDATE Settings_General SET DropDuplicate = 'perhaps';",
       settings + "DropDuplicate: 'perhaps' cannot be read (Type mismatch)" + cannot_start},
      {"duplicate mode", "UPDATE Settings_General SET DropDupMess = 'Whole';",
       settings + "DropDupMess: 'Whole' is none of \"Whole String Equal\", \"First 25% Equal\", \"First Half "
                  "Equal\", \"Last Half Equal\", \"Last 25% Equal\": the whole message is compared"},
      {"watchdog days null", "UPDATE Settings_General SET NoEventDays = NULL;",
       settings + "NoEventDays: Null cannot be read (Invalid use of Null): every poll fails"},
      {"version null", "UPDATE Settings_General SET ProgVersion = NULL;",
       settings + "ProgVersion: Null cannot be read (Invalid use of Null): the service cannot start"},
      {"column missing", "ALTER TABLE Settings_General DROP COLUMN TrapNoEvent;",
       settings + "TrapNoEvent: the column is missing"},
      {"no settings record", "DELETE FROM Settings_General;",
       "Settings_General: the table holds no record: the service cannot start"},
      {"no log table", "DROP TABLE Event_Log;", "Event_Log: The table 'Event_Log' does not exist"},
      {"26 monitored logs",
       Repeat("INSERT INTO Event_Log VALUES ('L' || (SELECT count(*) FROM Event_Log));", 24),
       "Event_Log row 26, Log: a monitored log beyond the 25 the service holds: every poll fails until the "
       "table "
       "has 25 rows or fewer"},
      {"null log", "INSERT INTO Event_Log VALUES (NULL);",
       "Event_Log row 3, Log: Null cannot be read (Invalid use of Null): every poll fails"},
      {"empty log name", "INSERT INTO Event_Log VALUES ('');",
       "Event_Log row 3, Log: an empty name: the row marks a free slot and is never read"},
      {"log twice", "INSERT INTO Event_Log VALUES ('System');",
       "Event_Log row 3, Log: 'System' is monitored twice (also row 2): each of its entries is read and "
       "caught "
       "twice"},
      {"enabled as words", std::string(kGoodRule) + "UPDATE Event_Filter SET Enabled = 'maybe';",
       "Event_Filter row 1, Enabled: 'maybe' cannot be read (Type mismatch): every filter pass fails"},
      {"26 enabled rules", Repeat(kGoodRule, 26),
       "Event_Filter row 26 (rule 26), Enabled: an enabled rule beyond the 25 the service holds: every "
       "filter "
       "pass fails"},
      {"null pattern", std::string(kGoodRule) + "UPDATE Event_Filter SET Message = NULL;",
       rule + "Message: Null cannot be read (Invalid use of Null): every filter pass fails"},
      {"log not monitored", std::string(kGoodRule) + "UPDATE Event_Filter SET Log = 'Security';",
       rule + "Log: 'Security' is not a monitored log (Event_Log): the rule never catches anything"},
      {"log in another case", std::string(kGoodRule) + "UPDATE Event_Filter SET Log = 'system';",
       rule + "Log: 'system' is not a monitored log (Event_Log): the rule never catches anything; log names "
              "compare with case, and 'System' is monitored"},
      {"comparison", std::string(kGoodRule) + "UPDATE Event_Filter SET SeverityExp = '=<';",
       rule + "SeverityExp: '=<' is none of \"<=\", \"=\", \">=\": the rule matches nothing"},
      {"severity", std::string(kGoodRule) + "UPDATE Event_Filter SET Severity = 'Error';",
       rule +
           "Severity: 'Error' does not begin with a severity number 1 to 3 (\"1 - Error\", \"2 - Warning\", "
           "\"3 - Information\"): the comparison uses its first character as it is"},
      {"action", std::string(kGoodRule) + "UPDATE Event_Filter SET Action = 'Send Trap ';",
       rule +
           "Action: 'Send Trap ' is none of \"None\", \"Send Trap\", \"Send Syslog\", \"Send Trap+Syslog\": "
           "the rule catches events and sends nothing"},
      {"pattern", std::string(kGoodRule) + "UPDATE Event_Filter SET EventID = '[0-9';",
       rule +
           "EventID: '[0-9' is no pattern the compare can read (Invalid pattern string (no closing bracket): "
           "[0-9): every event tested against it writes an error entry and passes it"},
  };
  // Each case breaks exactly one thing, so the check must print exactly one line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    for (char& ch : name) ch = ch == ' ' ? '-' : ch;
    const CommandResult check = Check(Database(name, c.sql));
    EXPECT_EQ(check.exit_status, 1);
    EXPECT_EQ(check.output, c.line + "\n");
  }
}

// What the service never reads is not held against the database: a disabled
// rule (Null counts as disabled) may hold anything.
TEST_F(CorvaneDbCheckTest, DisabledRulesAreNotRead) {
  // One rule has Enabled 0 and one has Enabled Null, and both hold values that an enabled rule
  // would be reported for, such as the comparison '?' and the pattern '['.
  const CommandResult check = Check(Database(
      "disabled",
      "INSERT INTO Event_Filter VALUES (0, 'Nowhere', '?', 'x', '[', NULL, '*', '*', '*', '*', 'Later');"
      "INSERT INTO Event_Filter VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"));
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_EQ(check.output, "");
}

TEST_F(CorvaneDbCheckTest, AFileThatIsNoDatabaseOrIsMissing) {
  const fs::path text = folder_ / "notes.mdb";
  corvane::platform::WriteTextLines(text, {"not a database"});
  // The file exists but holds text, so the error comes from opening it, not from finding it.
  const CommandResult not_database = Check(text);
  EXPECT_EQ(not_database.exit_status, 1);
  EXPECT_EQ(not_database.output, "Cannot open database '" + text.string() + "': file is not a database\n");

  const CommandResult missing = Check(folder_ / "missing.mdb");
  EXPECT_EQ(missing.exit_status, 1);
  // A path that does not exist is reported differently from a file that is no database.
  EXPECT_EQ(missing.output, "Could not find file '" + (folder_ / "missing.mdb").string() + "'\n");

  // A folder stands for the Corvane.mdb in it.
  EXPECT_EQ(RunCommand(Q(bin_ / "corvane-db") + " create " + Q(folder_ / "Corvane.mdb")).exit_status, 0);
  // The folder path is resolved to the Corvane.mdb created just above, and that new database
  // passes.
  EXPECT_EQ(RunCommand(Q(bin_ / "corvane-db") + " check " + Q(folder_.path())).exit_status, 0);
}

// Every SQL block of the README's rule language, run by sqlite3 against a
// new database, passes the check, and adds the rules it says it adds.
TEST_F(CorvaneDbCheckTest, TheReadmeExamplesWork) {
  // CORVANE_SOURCE_DIR is a compile definition naming the source tree, so the test reads the
  // README from the source tree while it runs.
  std::ifstream readme(fs::path(CORVANE_SOURCE_DIR) / "README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::string sql, line;
  bool in_block = false;
  int blocks = 0;
  // Only a line that is exactly "```sql" opens a block, and only an exact "```" closes it, so
  // other fenced blocks are skipped. All blocks are joined into one script, so a later block may
  // rely on an earlier one.
  while (std::getline(readme, line)) {
    if (!in_block && line == "```sql") {
      in_block = true;
      ++blocks;
    } else if (in_block && line == "```") {
      in_block = false;
    } else if (in_block) {
      sql += line + "\n";
    }
  }
  ASSERT_GT(blocks, 0) << "the README holds no ```sql block";
  const fs::path database = Database("readme", sql);
  const CommandResult check = Check(database);
  EXPECT_EQ(check.exit_status, 0) << check.output;
  EXPECT_EQ(check.output, "");
  // Without -bail this plain query prints the count; "0\n" would mean the README's blocks enabled
  // no rule.
  const CommandResult rules =
      RunCommand("sqlite3 " + Q(database) + " 'SELECT count(*) FROM Event_Filter WHERE Enabled = 1'");
  EXPECT_NE(rules.output, "0\n");
}

}  // namespace
