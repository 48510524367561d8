// The filter test driven offscreen as a user drives it: "Test On" reads the
// newest entries of the rules' logs through the powershell stand-in into
// Debug/c-logevent.txt, holds them against the rules as the list shows them
// and opens the result window, whose rule rows list what they caught.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <fstream>

#include "common/events/event_file.h"
#include "console/console_test_support.h"
#include "platform/system/text_file.h"
#include "tests/console/stand_in_fixture.h"
#include "tests/support/process_state.h"
#include "tests/support/qt_environment.h"
#include "tests/support/wait_for.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The one application object of the whole program, for every file of it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

const std::string kMatching = "Matching Events from Selected Log Filter";
const std::string kMatchingTail =
    std::string(21, ' ') + "Double-click to Send SNMP Trap or Syslog Message" + std::string(5, ' ');

// What the result window showed: its rule rows ("Log/Exp/Source=Hits"),
// and for rules double-clicked the entries' frame caption and rows.
struct ResultWindow {
  bool shown = false;
  std::string title;
  std::vector<std::string> hits;
};

class FilterTestWindowTest : public StandInConsoleTest {
 protected:
  // Clicks "Test On" with the count chosen; the result window, when it
  // opens, is read and then handed to `explore` before it is closed.
  ResultWindow RunTest(const char* entries = "Last 5 Events",
                       const std::function<void(QDialog&)>& explore = nullptr) {
    ResultWindow result;
    answer_dialog_ = [&](QDialog& dialog) {
      ASSERT_EQ(dialog.objectName(), "frmFilterTest");
      result.shown = true;
      result.title = dialog.windowTitle().toStdString();
      const auto* hits = Child<QTreeWidget>(dialog, "lvwHit");
      for (int i = 0; i < hits->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = hits->topLevelItem(i);
        result.hits.push_back(
            (row->text(0) + "/" + row->text(1) + "/" + row->text(3) + "=" + row->text(10)).toStdString());
      }
      if (explore) explore(dialog);
      dialog.reject();
    };
    Find<QComboBox>("cboTestEntries")->setCurrentText(entries);
    Find<QPushButton>("cmdTest")->click();
    EXPECT_TRUE(Find<QPushButton>("cmdTest")->isEnabled());
    return result;
  }
  // Double-clicks rule row `rule` of the result window and returns the
  // listed entries' column `column`.
  static std::vector<std::string> ListEntries(QDialog& dialog, int rule, int column = 8) {
    auto* hits = Child<QTreeWidget>(dialog, "lvwHit");
    hits->setCurrentItem(hits->topLevelItem(rule));
    emit hits->itemDoubleClicked(hits->topLevelItem(rule), 0);
    return Column(Child<QTreeWidget>(dialog, "lvwEvent"), column);
  }
  static std::vector<std::string> Column(const QTreeWidget* list, int column) {
    std::vector<std::string> cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      cells.push_back(list->topLevelItem(i)->text(column).toStdString());
    return cells;
  }
  static std::string EntriesCaption(QDialog& dialog) {
    return Child<QGroupBox>(dialog, "fraEntries")->title().toStdString();
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages_) texts.push_back(m.text);
    return texts;
  }
  fs::path PshFile() const { return app_ / "Debug" / "c-psh.txt"; }
};

TEST_F(FilterTestWindowTest, HitsPerRuleFromTheRulesOnScreenFirstMatchWins) {
  Write("System", "Error", "Disk", "Disk 1 failed");
  Write("System", "Warning", "Disk", "Disk 2 slow");
  Write("System", "Information", "Tcpip", "Link up");
  Write("System", "Error", "disk", "lower-case source");
  Write("Application", "Error", "App", "crashed");
  Write("Application", "Information", "App", "started");

  FilterRule warnings = Rule("System", "Nothing");
  warnings.Severity = "2 - Warning";
  StartWithRules({warnings, Rule("System"), Rule("System"), Rule("Application", "*", "=<"),
                  Rule("Application"), Rule("Application")});
  const std::string before = test::DatabaseDump(Database());
  // Edits on screen, not saved: a pattern and a check box.
  auto* list = Find<QTreeWidget>("lvwFilter");
  list->topLevelItem(0)->setText(kColumnSource, "disk*");
  list->topLevelItem(2)->setCheckState(kColumnLog, Qt::Unchecked);
  const ResultWindow result = RunTest("Last 10 Events", [](QDialog& dialog) {
    // The entries of the first rule, in record-id order.
    EXPECT_THAT(ListEntries(dialog, 0), ElementsAre("1", "2", "4"));
    EXPECT_EQ(EntriesCaption(dialog), kMatching + kMatchingTail);
    EXPECT_THAT(ListEntries(dialog, 1, 2), ElementsAre("Tcpip"));
    EXPECT_THAT(ListEntries(dialog, 2), IsEmpty());
  });
  EXPECT_THAT(MessageTexts(), IsEmpty());
  ASSERT_TRUE(result.shown);
  EXPECT_EQ(result.title,
            "  Event Filter Test Result" + std::string(25, ' ') + "Double-click on a Row To Show More Info");
  // Case-insensitive patterns: "disk*" takes Disk and disk; the rest of the
  // log falls to the second rule; the disabled rule is listed with 0, as is
  // the rule whose comparison was typed by hand; the last rule sees nothing
  // the one before it caught.
  EXPECT_THAT(result.hits, ElementsAre("System/<=/disk*=3", "System/<=/*=1", "System/<=/*=0",
                                       "Application/=</*=0", "Application/<=/*=2", "Application/<=/*=0"));

  // Each log read once, in the order of first appearance; the file has the
  // event file's layout.
  EXPECT_THAT(platform::ReadWholeFile(PshFile()),
              HasSubstr("get-winevent -logname 'Application' -maxevent 10"));
  const auto lines = platform::ReadTextLines(app_ / "Debug" / "c-logevent.txt");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], events::kEventFileHeader);
  EXPECT_THAT(lines[1], StartsWith("System\t1\t2026-12-11 09:00:00\t1 - Error\tDisk\tDisk Events\t1000\t"));
  EXPECT_THAT(lines[5], StartsWith("Application\t1\t"));
  EXPECT_THAT(platform::ReadWholeFile(app_ / "Debug" / "c-logevent.txt"), HasSubstr("\r\n"));

  // The case-sensitivity box as ticked, not saved: "disk*" now takes only
  // the lower-case source.
  Find<QCheckBox>("chkCaseSensitive")->setChecked(true);
  EXPECT_THAT(RunTest("Last 10 Events").hits,
              ElementsAre("System/<=/disk*=1", "System/<=/*=3", "System/<=/*=0", "Application/=</*=0",
                          "Application/<=/*=2", "Application/<=/*=0"));
  // The test wrote nothing: not the rules, not the box.
  EXPECT_EQ(test::DatabaseDump(Database()), before);
}

TEST_F(FilterTestWindowTest, BeyondTwoHundredFiftyHitsAreCountedAndTheFirst250ListedAndSorted) {
  for (int i = 1; i <= 210; ++i)
    Write("System", i % 2 == 0 ? "Error" : "Warning", "Disk", "entry " + std::to_string(i));
  // Two list rows for one log, differing in case: PowerShell reads the log
  // for each, and the entries carry the log's own name, so the first rule
  // catches them twice over.
  MonitorLogs({"System", "system"});
  StartWithRules({Rule("System"), Rule("system")});
  Find<QCheckBox>("chkDropDuplicate")->setChecked(false);
  const ResultWindow result = RunTest("Last 200 Events", [this](QDialog& dialog) {
    dialog.show();
    const auto ids = ListEntries(dialog, 0);
    ASSERT_EQ(ids.size(), 250u);
    EXPECT_EQ(EntriesCaption(dialog), kMatching + " (last 200 events is shown)" + kMatchingTail);
    auto* entries = Child<QTreeWidget>(dialog, "lvwEvent");
    // Sorted by the first column (the time, all equal here), ascending.
    EXPECT_EQ(entries->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(entries->header()->sortIndicatorOrder(), Qt::AscendingOrder);

    // "Index" clicked twice: one order, then the other; record ids sort
    // as numbers.
    emit entries->header()->sectionClicked(8);
    auto sorted = Column(entries, 8);
    EXPECT_EQ(sorted.front(), "210");
    EXPECT_EQ(sorted.back(), "11");
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) > std::stoi(b);
    }));
    emit entries->header()->sectionClicked(8);
    sorted = Column(entries, 8);
    // The first 250 caught: the 200 entries of the first reading, then the
    // oldest 50 of the second again.
    EXPECT_EQ(sorted.front(), "11");
    EXPECT_EQ(sorted[1], "11");
    EXPECT_EQ(sorted[99], "60");
    EXPECT_EQ(sorted[100], "61");
    EXPECT_EQ(sorted.back(), "210");
    // Another column sorts as text, by the same flip.
    emit entries->header()->sectionClicked(1);
    EXPECT_EQ(Column(entries, 1).front(), "2 - Warning");
    QCoreApplication::processEvents();
    test::SaveScreenshot(&dialog, "filter-test-result");
  });
  ASSERT_TRUE(result.shown);
  EXPECT_THAT(result.hits, ElementsAre("System/<=/*=400", "system/<=/*=0"));
  EXPECT_THAT(MessageTexts(), IsEmpty());
}

TEST_F(FilterTestWindowTest, DuplicatesDropWithFirstHalfEqual) {
  Write("Application", "Error", "App", "AAAA1111");
  Write("Application", "Error", "App", "AAAA2222");  // differs in the second half only
  Write("Application", "Error", "App", "BBBB1111");
  Write("Application", "Warning", "App", "AAAA1111");  // differs in its severity
  StartWithRules({Rule("Application")});
  EXPECT_THAT(RunTest().hits, ElementsAre("Application/<=/*=4"));
  const std::string before = test::DatabaseDump(Database());

  // The General page's switches as set, not saved.
  Find<QCheckBox>("chkDropDuplicate")->setChecked(true);
  Find<QComboBox>("cboDropDupMess")->setCurrentText("First Half Equal");
  const ResultWindow result = RunTest("Last 5 Events", [](QDialog& dialog) {
    EXPECT_THAT(ListEntries(dialog, 0, 4), ElementsAre("AAAA1111 ", "BBBB1111 ", "AAAA1111 "));
  });
  EXPECT_THAT(result.hits, ElementsAre("Application/<=/*=3"));
  EXPECT_EQ(test::DatabaseDump(Database()), before);
}

TEST_F(FilterTestWindowTest, DuplicateDroppingHoldsEveryKeyOfAFullTest) {
  // 260 distinct entries over two logs, then one repeat held against all
  // their keys: every distinct one counts, the repeat does not.
  for (int i = 1; i <= 200; ++i) Write("System", "Error", "Disk", "disk entry " + std::to_string(i));
  for (int i = 1; i <= 60; ++i) Write("Application", "Error", "App", "app entry " + std::to_string(i));
  Write("Application", "Error", "App", "app entry 1");
  StartWithRules({Rule("System"), Rule("Application")});
  Find<QCheckBox>("chkDropDuplicate")->setChecked(true);
  Find<QComboBox>("cboDropDupMess")->setCurrentText("Whole String Equal");
  const ResultWindow result = RunTest("Last 200 Events");
  EXPECT_THAT(MessageTexts(), IsEmpty());
  ASSERT_TRUE(result.shown);
  EXPECT_THAT(result.hits, ElementsAre("System/<=/*=200", "Application/<=/*=60"));
}

TEST_F(FilterTestWindowTest, ALogWithoutRecordsIsToldAndTheTestGoesOn) {
  store_.Create("Setup");
  Write("System", "Error", "Disk", "Disk 1 failed");
  MonitorLogs({"Setup", "System", "Missing"});
  StartWithRules({Rule("Setup"), Rule("Missing"), Rule("System")});
  const ResultWindow result = RunTest();
  const std::string psh = PshFile().string();
  EXPECT_THAT(
      MessageTexts(),
      ElementsAre("No Records Found for :\r\nSetup\r\n\r\nThe Psh Cmdlet Could Be Found at:\r\n" + psh,
                  "No Records Found for :\r\nMissing\r\n\r\nThe Psh Cmdlet Could Be Found at:\r\n" + psh));
  EXPECT_EQ(messages_[0].title, "");
  EXPECT_EQ(messages_[0].icon, MessageIcon::kNone);
  EXPECT_THAT(result.hits, ElementsAre("Setup/<=/*=0", "Missing/<=/*=0", "System/<=/*=1"));
}

TEST_F(FilterTestWindowTest, PowerShellMissingOrHangingEndsTheReading) {
  Write("System", "Error", "Disk", "Disk 1 failed");
  const fs::path hanging = app_ / "hanging-powershell";
  std::ofstream(hanging) << "#!/bin/sh\necho $$ > '" << (app_ / "hanging.pid").string()
                         << "'\nexec sleep 60\n";
  fs::permissions(hanging, fs::perms::owner_all);
  const std::string command =
      "Set-ExecutionPolicy Unrestricted -force\r\nget-winevent -logname 'System' -maxevent 5 | sort-object "
      "-property recordid | format-list logname, recordid, timecreated, leveldisplayname, providername, "
      "taskdisplayname, id, userid, machinename, message > " +
      (app_ / "temp" / "c-logwinevent.tmp").string();

  // Missing: the runner's own message first.
  ::setenv("CORVANE_POWERSHELL", (app_ / "no-such-powershell").c_str(), 1);
  StartWithRules({Rule("System"), Rule("Application")});
  EXPECT_THAT(RunTest().hits, ElementsAre("System/<=/*=0", "Application/<=/*=0"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_THAT(messages_[0].text, StartsWith("Powershell Error: "));
  EXPECT_THAT(messages_[0].text, HasSubstr("no-such-powershell"));
  EXPECT_EQ(messages_[0].title, "Corvane PshRunCmd");
  EXPECT_EQ(messages_[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(messages_[1].text, "Could Not Run Powershell Script:\r\n\r\n" + command);

  // Hanging: given up at 15 seconds of the window's clock, which is all
  // virtual here, and killed.
  form_->close();
  form_.reset();
  messages_.clear();
  window_clock_ = nullptr;
  ::setenv("CORVANE_POWERSHELL", hanging.c_str(), 1);
  Start();
  SelectPage(1);
  // The stand-in takes a few real milliseconds to start and say who it is;
  // each slice of the window's pauses leaves it that much. Nothing else
  // waits for real.
  const fs::path pid_file = app_ / "hanging.pid";
  clock_.SetEventProcessor([&] {
    QCoreApplication::processEvents();
    test::WaitFor([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; },
                  std::chrono::milliseconds(20), std::chrono::milliseconds(1));
  });
  const auto started = std::chrono::steady_clock::now();
  const platform::TimePoint virtual_start = clock_.Now();
  EXPECT_THAT(RunTest().hits, ElementsAre("System/<=/*=0", "Application/<=/*=0"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_GE(clock_.Now() - virtual_start, std::chrono::seconds(15));
  EXPECT_THAT(MessageTexts(), ElementsAre("Could Not Run Powershell Script:\r\n\r\n" + command));
  ASSERT_TRUE(fs::exists(pid_file));
  EXPECT_FALSE(test::IsRunning(std::stoi(platform::ReadWholeFile(pid_file))));
}

TEST_F(FilterTestWindowTest, NoCheckedLogAndAnUnreadablePattern) {
  Write("System", "Error", "Disk", "one");
  Write("System", "Error", "Disk", "two");
  StartWithRules({Rule("System", "[Disk"), Rule("System")});
  auto* logs = Find<QTreeWidget>("lvwLog");
  for (int i = 0; i < logs->topLevelItemCount(); ++i) logs->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(RunTest().shown);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "One or more Logs must be checked");
  EXPECT_EQ(messages_[0].icon, MessageIcon::kInformation);

  // A pattern the compare cannot read is told once for the rule, not for
  // every entry, and its pair counts as matched.
  messages_.clear();
  logs->topLevelItem(0)->setCheckState(0, Qt::Checked);
  EXPECT_THAT(RunTest().hits, ElementsAre("System/<=/[Disk=2", "System/<=/*=0"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0].text,
              StartsWith("An Error Occured in Module: modCompareText_StringCompareText\r\n\r\n"));
  EXPECT_EQ(messages_[0].icon, MessageIcon::kStop);
}

}  // namespace
}  // namespace corvane::console
