/*
 * Tests CopyDatabaseFile on real SQLite files in a temporary folder, with a simulated clock, so
 * the 30-second writer patience runs out without real waiting. The fixture's Copy turns each pause
 * into a counted advance of that clock. The tests check what the copy holds, what the errors name,
 * and that a failed copy leaves no new file behind.
 */
#include "common/database/backup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "platform/clock/simulated_clock.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CopyDatabaseFileTest : public ::testing::Test {
 protected:
  void Copy(const fs::path& from, const fs::path& to) {
    // Each pause counts itself and sleeps clock_ for the requested milliseconds, so the copy's
    // deadline is reached only through these simulated pauses.
    CopyDatabaseFile(from, to, clock_, [this](int ms) {
      ++pauses_;
      clock_.Sleep(platform::Duration(ms));
    });
  }

  test::TempFolder folder_;
  platform::SimulatedClock clock_{platform::TimePoint{}};
  int pauses_ = 0;
};

TEST_F(CopyDatabaseFileTest, TheCopyHoldsWhatTheDatabaseHolds) {
  CreateDatabase(folder_ / "Corvane.mdb", kCurrentSchemaVersion);
  Connection::Open(DbConnectString(folder_.path())).Execute("INSERT INTO Event_Log VALUES ('Setup')");
  Copy(folder_ / "Corvane.mdb", folder_ / "copy.mdb");
  Connection copy = Connection::Create(folder_ / "copy.mdb");
  Recordset logs = Recordset::Open(copy, "Event_Log");
  EXPECT_EQ(logs.RecordCount(), 3u);  // the two first logs and the one added
  // No writer held the database, so neither the busy handler nor the retry loop paused.
  EXPECT_EQ(pauses_, 0);
}

// A restore from a missing backup must leave no file behind on either side:
// an empty database where the real one was missing would pass for it.
TEST_F(CopyDatabaseFileTest, AMissingSourceIsAnErrorAndMakesNoFile) {
  try {
    Copy(folder_ / "Backup.mdb", folder_ / "Corvane.mdb");
    ADD_FAILURE() << "a missing database was copied";
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr((folder_ / "Backup.mdb").string()));
  }
  EXPECT_FALSE(fs::exists(folder_ / "Backup.mdb"));
  EXPECT_FALSE(fs::exists(folder_ / "Corvane.mdb"));
}

TEST_F(CopyDatabaseFileTest, AWriterThatNeverLetsGoFailsTheCopyAfterThirtySecondsOnTheClock) {
  CreateDatabase(folder_ / "Corvane.mdb", kCurrentSchemaVersion);
  Connection writer = Connection::Open(DbConnectString(folder_.path()));
  // The exclusive transaction stays open for the whole copy, so every step meets a busy database
  // until the deadline passes.
  writer.Execute("BEGIN EXCLUSIVE");
  writer.Execute("INSERT INTO Event_Log VALUES ('never committed')");
  const auto started = clock_.Now();
  try {
    Copy(folder_ / "Corvane.mdb", folder_ / "copy.mdb");
    ADD_FAILURE() << "copied past an exclusive lock";
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("'" + (folder_ / "copy.mdb").string() + "'"));
  }
  // The last pause starts before the deadline and lasts at most 100 ms, so the elapsed time lands
  // between 30 and 31 seconds.
  EXPECT_GE(clock_.Now() - started, std::chrono::seconds(30));
  EXPECT_LT(clock_.Now() - started, std::chrono::seconds(31));
  EXPECT_GT(pauses_, 0);
  // copy.mdb did not exist before the call, so the failed copy removes the file it created.
  EXPECT_FALSE(fs::exists(folder_ / "copy.mdb"));
  writer.Execute("ROLLBACK");
}

}  // namespace
}  // namespace corvane
