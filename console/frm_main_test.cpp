// The console's window driven as a user drives it, offscreen: the start-up
// with its administrator test, restore and upgrade, the General page bound
// to the settings record, and the saves on page change and close. Message
// boxes are answered by the test.

#include "console/frm_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <memory>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "console/console_test_support.h"
#include "console/frm_main_fixture.h"
#include "console/message_box_qt.h"
#include "platform/clock/simulated_clock.h"
#include "tests/support/qt_environment.h"
#include "tests/support/temp_folder.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using test::DatabaseDump;
using test::SaveScreenshot;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// gtest takes ownership of the environment. Registering it from a namespace-scope initializer does
// this before the tests run.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

// Every file and folder under `root`, for showing that nothing was touched.
std::vector<std::string> Listing(const fs::path& root) {
  // Each entry becomes "relative/path size", with folders given size 0. For example, the backup
  // folder gives "Backup 0".
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // relative() keeps the names independent of the temporary root, so two listings of the same
    // folder compare equal.
    names.push_back(fs::relative(entry.path(), root).string() + " " +
                    std::to_string(entry.is_directory() ? 0 : entry.file_size()));
  }
  // Sorting removes the directory iterator's unspecified order, so equal trees give equal vectors.
  std::sort(names.begin(), names.end());
  return names;
}

// Without administrator rights, Load returns 1 and shows only the warning. A missing database with
// a backup present, and an ini file, are both left untouched.
TEST_F(FrmMainTest, WithoutAdministratorRightsOnlyTheWarningIsShown) {
  // Even a missing database is not restored, and no ini is read.
  fs::create_directories(app_ / "Backup");
  MakeDatabase("1.10", app_ / "Backup" / "Corvane.mdb");
  { std::ofstream(app_ / "Corvane.ini") << "Set-ExecutionPolicy Bypass\r\n"; }
  // This snapshot is compared after Load, which shows that no file was restored, created or
  // resized.
  const auto before = Listing(app_);

  // Load returns std::nullopt on a completed start and a number when the start-up ends early.
  EXPECT_EQ(Load(/*admin=*/false), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "Corvane");
  EXPECT_EQ(messages_[0].icon, platform::MessageIcon::kWarning);
  EXPECT_EQ(messages_[0].text,
            "The Corvane Console must be started with Admin Rights.\r\n\r\n"
            "Restart the Corvane Console (right-click and choose 'Run as administrator').\r\n\r\n"
            "To always start the Corvane Console as admin you can right-click, choose\r\n"
            "Properties, and on the Compability Tab check 'Run this program as an administrator'.\r\n\r\n"
            "If you are running on Win 2012 you must first choose 'Open file location' before\r\n"
            "you can right-click and choose Properties.");
  EXPECT_EQ(Listing(app_), before);
  // An empty CurrentPage shows that no page was ever entered.
  EXPECT_EQ(form_->state().CurrentPage, "");
}

// Older layouts written as the release of their version left them.
struct UpgradeCase {
  const char* version;
  const char* title;
};

TEST_F(FrmMainTest, UpgradeChainBringsEveryKnownVersionToTheCurrentOne) {
  // Known versions end at 2.22. "1.00", a trailing space and a "v" prefix are not known, so they
  // are kept and shown as stored.
  const UpgradeCase cases[] = {
      {"1.10", "Corvane, Version 2.22"},   {"1.12", "Corvane, Version 2.22"},
      {"1.14", "Corvane, Version 2.22"},   {"2.00", "Corvane, Version 2.22"},
      {"2.21", "Corvane, Version 2.22"},   {"2.22", "Corvane, Version 2.22"},
      {"1.00", "Corvane, Version 1.00"},   {"2.22 ", "Corvane, Version 2.22 "},
      {"v1.10", "Corvane, Version v1.10"},
  };
  for (const UpgradeCase& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string version = c.version;
    fs::remove(Database());
    // Versions starting with '1' or 'v' are built on the oldest layout, and the rest on the
    // current one. So "1.00" and "v1.10" have old columns but are not upgraded.
    const bool old_layout = version[0] == '1' || version[0] == 'v';
    MakeDatabase(old_layout ? kOldestSchemaVersion : kCurrentSchemaVersion);
    // A non-default address on the current layout would reveal any 1.x step that rewrote the
    // syslog settings.
    if (!old_layout) Execute("UPDATE Settings_General SET SyslogIpAddr = '10.0.0.9'");
    // Databases at 1.12 and 1.14 already had the 1.10 step's columns. The own values set here must
    // survive, because that step must not run again.
    if (version == "1.12" || version == "1.14") {
      // The 1.10 step's columns, with values of the administrator's own.
      Execute("ALTER TABLE Settings_General ADD COLUMN DropDupMess varChar(25)");
      Execute("ALTER TABLE Settings_General ADD COLUMN TrapNoEvent BIT");
      Execute("ALTER TABLE Settings_General ADD COLUMN NoEventDays smallInt");
      Execute(
          "UPDATE Settings_General SET DropDupMess = 'First Half Equal', TrapNoEvent = 0, NoEventDays = 7");
    }
    // The version is set last, after the columns, so it decides which steps run.
    Execute("UPDATE Settings_General SET ProgVersion = '" + version + "'");
    const std::string before = DatabaseDump(Database());

    // The last message, if any, is printed to explain a failed start.
    ASSERT_EQ(Load(), std::nullopt) << (messages_.empty() ? "" : messages_.back().text);
    EXPECT_EQ(Title(), c.title);
    EXPECT_TRUE(messages_.empty());
    const bool known = std::string(c.title) == "Corvane, Version 2.22";
    EXPECT_EQ(Setting("ProgVersion"), FieldValue(known ? "2.22" : c.version));
    if (version == "1.10") {
      EXPECT_EQ(Setting("DropDupMess"), FieldValue("Whole String Equal"));
      EXPECT_EQ(Setting("TrapNoEvent"), FieldValue(true));
      EXPECT_EQ(Setting("NoEventDays"), FieldValue(3));
    }
    if (version == "1.12" || version == "1.14") {
      EXPECT_EQ(Setting("DropDupMess"), FieldValue("First Half Equal"));
      EXPECT_EQ(Setting("TrapNoEvent"), FieldValue(false));
      EXPECT_EQ(Setting("NoEventDays"), FieldValue(7));
    }
    if (version == "1.10" || version == "1.12" || version == "1.14") {
      EXPECT_EQ(Setting("SyslogIpAddr"), FieldValue("192.168.10.20"));
      EXPECT_EQ(Setting("SyslogPort"), FieldValue(514));
      EXPECT_EQ(Setting("SourcePort"), FieldValue(514));
    }
    // Unknown versions and 2.22 itself must leave the whole database byte for byte as it was.
    if (!known || version == "2.22") {
      EXPECT_EQ(DatabaseDump(Database()), before);
    }
    // This compares strings: "2.00", "2.21" and "2.22" are at least "2.00", and no "1.x" version
    // is. "2.22 " also passes but is excluded by `known`.
    if (version >= "2.00" && known) {
      // Only the version moved.
      std::string expected = before;
      // "ProgVersion=" is 12 characters. For "2.21", the 16 characters "ProgVersion=2.21" are
      // replaced by "ProgVersion=2.22".
      expected.replace(expected.find("ProgVersion=" + version), 12 + version.size(), "ProgVersion=2.22");
      EXPECT_EQ(DatabaseDump(Database()), expected);
    }
    // The start-up ends on the General page, bound to the upgraded record.
    EXPECT_EQ(form_->state().CurrentPage, "General");
    EXPECT_EQ(Find<QLineEdit>("txtNmsIpAddr")->text(), "127.0.0.1");
    // The form is destroyed before the next round removes and rebuilds the database file.
    form_.reset();
  }
}

// A step that fails part-way writes none of its statements: the next start
// can run it again.
TEST_F(FrmMainTest, FailedUpgradeStepLeavesTheDatabaseAsItWas) {
  // One version to start from and a column created in advance, so the step's last ADD COLUMN meets
  // a duplicate.
  struct FailCase {
    const char* version;
    const char* existing_column;  // makes the step's last ADD COLUMN fail
  };
  for (const FailCase c :
       {FailCase{"1.10", "NoEventDays smallInt"}, FailCase{"1.14", "SourcePort smallInt"}}) {
    SCOPED_TRACE(c.version);
    fs::remove(Database());
    MakeDatabase(kOldestSchemaVersion);
    // A 1.14 database already holds the 1.10 step's columns, so the failing step is the one that
    // follows 1.14.
    if (std::string(c.version) == "1.14") {
      for (const char* column : {"DropDupMess varChar(25)", "TrapNoEvent BIT", "NoEventDays smallInt"}) {
        Execute(std::string("ALTER TABLE Settings_General ADD COLUMN ") + column);
      }
    }
    Execute(std::string("ALTER TABLE Settings_General ADD COLUMN ") + c.existing_column);
    Execute(std::string("UPDATE Settings_General SET ProgVersion = '") + c.version + "'");
    const std::string before = DatabaseDump(Database());

    messages_.clear();
    EXPECT_EQ(Load(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].icon, platform::MessageIcon::kStop);
    EXPECT_THAT(messages_[0].text, StartsWith("An Error Occured in Module: frmMain_Form_Load\r\n\r\n"));
    EXPECT_THAT(messages_[0].text, HasSubstr("duplicate column name"));
    // The dump is unchanged, so the columns the step added before the duplicate were rolled back
    // with it.
    EXPECT_EQ(DatabaseDump(Database()), before);
    form_.reset();
  }
}

// The main database is missing, so start-up copies the backup into place, upgrades the copy, and
// leaves the backup as it was. No ".restore" file remains.
TEST_F(FrmMainTest, MissingDatabaseIsRestoredFromTheBackupAndUpgraded) {
  fs::create_directories(app_ / "Backup");
  MakeDatabase("1.10", app_ / "Backup" / "Corvane.mdb");
  const std::string backup = DatabaseDump(app_ / "Backup" / "Corvane.mdb");

  ASSERT_EQ(Load(), std::nullopt);
  EXPECT_EQ(Title(), "Corvane, Version 2.22");
  EXPECT_EQ(Setting("ProgVersion"), FieldValue("2.22"));
  EXPECT_EQ(Setting("DropDupMess"), FieldValue("Whole String Equal"));
  EXPECT_EQ(DatabaseDump(app_ / "Backup" / "Corvane.mdb"), backup);
  EXPECT_FALSE(fs::exists(app_ / "Corvane.mdb.restore"));
  // The simulated clock records the pause in the restore without the test really waiting.
  EXPECT_GE(clock_.slept(), platform::Duration(100));
  form_.reset();

  // Without a backup either, the start-up reports it and ends; no empty
  // database takes the missing one's place.
  fs::remove(Database());
  fs::remove(app_ / "Backup" / "Corvane.mdb");
  messages_.clear();
  EXPECT_EQ(Load(), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0].text, HasSubstr("Backup/Corvane.mdb"));
  EXPECT_FALSE(fs::exists(Database()));
  EXPECT_FALSE(fs::exists(app_ / "Corvane.mdb.restore"));
}

// The first line that is not a comment, trimmed of its trailing spaces, becomes the policy
// command. An ini file that cannot be read leaves the default command and gives a warning.
TEST_F(FrmMainTest, IniSetsThePolicyAndAnUnreadableOneIsReported) {
  MakeDatabase();
  { std::ofstream(app_ / "Corvane.ini") << "; comment\r\nSet-ExecutionPolicy RemoteSigned  \r\n"; }
  ASSERT_EQ(Load(), std::nullopt);
  EXPECT_EQ(form_->state().PolicyCommand, "Set-ExecutionPolicy RemoteSigned");
  EXPECT_TRUE(messages_.empty());

  fs::remove(app_ / "Corvane.ini");
  // A folder in the ini's place exists but cannot be read as a file.
  fs::create_directory(app_ / "Corvane.ini");
  ASSERT_EQ(Load(), std::nullopt);
  EXPECT_EQ(form_->state().PolicyCommand, "Set-ExecutionPolicy Unrestricted -force");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Error Reading Corvane.ini");
  EXPECT_EQ(messages_[0].icon, platform::MessageIcon::kWarning);
}

// The first activation lists Application and System ahead of the stored logs, all checked, and
// fills in this computer's address. It also clears the first-start flag and creates a temp folder
// with mode 0700. None of this is written until the window closes.
TEST_F(FrmMainTest, FirstActivationCompletesTheStartAndCloseSavesIt) {
  MakeDatabase();
  Execute("INSERT INTO Event_Log (Log) VALUES ('Microsoft-Windows-PowerShell/Operational')");
  ASSERT_EQ(Setting("SourceIpAddr"), FieldValue("0.0.0.0"));
  ASSERT_EQ(Setting("FirstTimeStartup"), FieldValue(true));
  Start();

  EXPECT_THAT(ListedLogs(),
              ElementsAre("Application [x]", "System [x]", "Microsoft-Windows-PowerShell/Operational [x]"));
  EXPECT_EQ(Find<QLineEdit>("txtSourceIpAddr")->text(), kHostAddress);
  EXPECT_FALSE(Find<QCheckBox>("chkFirstTimeStartup")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("chkFirstTimeStartup")->isVisible());
  EXPECT_FALSE(Find<QCheckBox>("chkDebugMode")->isVisible());
  // stat gives the folder's type and mode. The mask 0777 keeps only the permission bits, which
  // must be 0700.
  struct stat temp {};
  ASSERT_EQ(::stat((app_ / "temp").c_str(), &temp), 0);
  EXPECT_TRUE(S_ISDIR(temp.st_mode));
  EXPECT_EQ(temp.st_mode & 0777, 0700u);
  // The edits are pending until the page is left or the window closes.
  EXPECT_EQ(Setting("FirstTimeStartup"), FieldValue(true));
  EXPECT_EQ(Setting("SourceIpAddr"), FieldValue("0.0.0.0"));
  SaveScreenshot(form_.get(), "general");

  // Later activations change nothing.
  LogList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  form_->Form_Activate();
  EXPECT_EQ(ListedLogs()[0], "Application [ ]");
  LogList()->topLevelItem(0)->setCheckState(0, Qt::Checked);

  // Only the Event_Log part of the dump is compared, from its "-- Event_Log" heading on, because
  // the settings record changes on close.
  const std::string logs_before =
      DatabaseDump(Database()).substr(DatabaseDump(Database()).find("-- Event_Log"));
  form_->close();
  // gtest streams the message only when the expectation fails, and then there is a first message
  // to index.
  EXPECT_TRUE(messages_.empty()) << messages_[0].text;
  EXPECT_EQ(Setting("FirstTimeStartup"), FieldValue(false));
  EXPECT_EQ(Setting("SourceIpAddr"), FieldValue(kHostAddress));
  EXPECT_EQ(Setting("DebugMode"), FieldValue(false));
  EXPECT_EQ(DatabaseDump(Database()).substr(DatabaseDump(Database()).find("-- Event_Log")), logs_before);
}

// Leaving the General page writes the edited fields and rewrites the log table from the checked
// items. An unchecked log stays in the list but leaves the table.
TEST_F(FrmMainTest, LeavingTheGeneralPageSavesItsEditsAndTheCheckedLogs) {
  MakeDatabase();
  Execute("INSERT INTO Event_Log (Log) VALUES ('Security')");
  Start();
  Find<QLineEdit>("txtNmsIpAddr")->setText("10.1.2.3");
  // The surrounding spaces show that a whole-number field is trimmed: " 1162 " is stored as 1162.
  Find<QLineEdit>("txtNmsPort")->setText(" 1162 ");
  Find<QComboBox>("cboLogCheckInterval")->setCurrentText("10");
  Find<QComboBox>("cboSendMaxTraps")->setCurrentText("50");
  Find<QCheckBox>("chkCaseSensitive")->click();
  LogList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

  SelectPage(1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(form_->state().CurrentPage, "EventFilter");
  EXPECT_EQ(Setting("NmsIpAddr"), FieldValue("10.1.2.3"));
  EXPECT_EQ(Setting("NmsPort"), FieldValue(1162));
  EXPECT_EQ(Setting("LogCheckInterval"), FieldValue(10));
  EXPECT_EQ(Setting("SendMaxTraps"), FieldValue(50));
  EXPECT_EQ(Setting("CaseSensitive"), FieldValue(true));
  EXPECT_EQ(Setting("SourceIpAddr"), FieldValue(kHostAddress));
  // System was unchecked, so the table keeps only the checked logs, in list order.
  EXPECT_THAT(StoredLogs(), ElementsAre("Application", "Security"));
  // The unchecked log stays listed for the rest of the run.
  EXPECT_THAT(ListedLogs(), ElementsAre("Application [x]", "System [ ]", "Security [x]"));
  SaveScreenshot(form_.get(), "filter-page");

  // Entering the page again shows the record as stored now.
  Execute("UPDATE Settings_General SET NmsPort = 2162, SyslogIpAddr = '10.9.9.9'");
  // Entering the page again reads the record afresh, so the direct update shows in the boxes.
  SelectPage(0);
  EXPECT_EQ(Find<QLineEdit>("txtNmsPort")->text(), "2162");
  EXPECT_EQ(Find<QLineEdit>("txtSyslogIpAddr")->text(), "10.9.9.9");

  // The service page's leave commits the settings record too; with nothing
  // edited it writes nothing.
  SelectPage(2);
  Execute("UPDATE Settings_General SET NmsIpAddr = '10.7.7.7'");
  SelectPage(0);
  EXPECT_EQ(Find<QLineEdit>("txtNmsIpAddr")->text(), "10.7.7.7");
  EXPECT_TRUE(messages_.empty());
}

// The stored DropDuplicate of 0 leaves the message list disabled but still showing its stored
// text. A value chosen while a list is disabled is still saved.
TEST_F(FrmMainTest, DependentListsFollowTheirCheckBoxesAndKeepTheirValues) {
  MakeDatabase();
  // TrapNoEvent is not set here, so it keeps the fixture's value, which the next checks show is
  // true.
  Execute("UPDATE Settings_General SET DropDuplicate = 0, DropDupMess = 'Last 25% Equal', NoEventDays = 14");
  Start();
  auto* drop = Find<QCheckBox>("chkDropDuplicate");
  auto* message = Find<QComboBox>("cboDropDupMess");
  auto* watchdog = Find<QCheckBox>("chkTrapNoEvent");
  auto* days = Find<QComboBox>("cboNoEventDays");
  EXPECT_FALSE(drop->isChecked());
  EXPECT_FALSE(message->isEnabled());
  EXPECT_EQ(message->currentText(), "Last 25% Equal");
  EXPECT_TRUE(watchdog->isChecked());
  EXPECT_TRUE(days->isEnabled());
  EXPECT_EQ(days->currentText(), "14");

  drop->click();
  EXPECT_TRUE(message->isEnabled());
  watchdog->click();
  EXPECT_FALSE(days->isEnabled());
  // The days list is disabled at this point, yet its new value 30 is saved.
  days->setCurrentText("30");
  SelectPage(2);
  EXPECT_EQ(Setting("DropDuplicate"), FieldValue(true));
  EXPECT_EQ(Setting("TrapNoEvent"), FieldValue(false));
  EXPECT_EQ(Setting("NoEventDays"), FieldValue(30));
  EXPECT_EQ(Setting("DropDupMess"), FieldValue("Last 25% Equal"));
}

// The binder writes what was edited and nothing else: a value the list does
// not offer and an empty column stay as stored.
TEST_F(FrmMainTest, UneditedValuesAreNeverRewritten) {
  // Values that bypass the lists and boxes must come back exactly as stored when nothing was
  // edited.
  MakeDatabase();
  // 7 is not among the interval list's entries, and NULL shows as an empty box.
  Execute("UPDATE Settings_General SET LogCheckInterval = 7, SyslogIpAddr = NULL, SourceIpAddr = '10.0.0.5'");
  Start();
  EXPECT_EQ(Find<QComboBox>("cboLogCheckInterval")->currentText(), "7");
  EXPECT_EQ(Find<QLineEdit>("txtSyslogIpAddr")->text(), "");
  // The first activation's own edit is the only one.
  Execute("UPDATE Settings_General SET FirstTimeStartup = 0");
  // The database already holds the first activation's cleared flag, so a close that writes only
  // that flag leaves this dump unchanged.
  const std::string expected = DatabaseDump(Database());
  form_->close();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(DatabaseDump(Database()), expected);
  EXPECT_EQ(Setting("SyslogIpAddr"), FieldValue());
}

// Each "?" label opens its box at the pixel place derived from the twip constants, and a second
// click closes it.
TEST_F(FrmMainTest, HelpLabelsToggleTheirBoxesAtTheirPlaces) {
  MakeDatabase();
  Start();
  struct HelpCase {
    const char* label;
    const char* box;
    QPoint at;
    const char* first_line;
  };
  // QPoint takes x before y, so {624, 128} is left 9360 / 15 and top 1920 / 15.
  for (const HelpCase& c :
       {HelpCase{"lblHelpDropDup", "txtHelpDropDup", {624, 128}, "Events that has equal Severity + "},
        HelpCase{"lblHelpSendInfoTrap", "txtHelpSendInfoTrap", {632, 296}, "If no new Events has been "},
        HelpCase{"lblHelpSyslogPort", "txtHelpSyslogPort", {624, 128}, "According RFC 3164 the Syslog"}}) {
    SCOPED_TRACE(c.label);
    auto* label = Find<QLabel>(c.label);
    auto* box = Find<QPlainTextEdit>(c.box);
    EXPECT_EQ(label->text(), "?");
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->pos(), c.at);
    EXPECT_EQ(box->toPlainText().split('\n').first().toStdString(), c.first_line);
    // Whole, inside the page.
    EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry()));
    if (std::string(c.label) == "lblHelpSendInfoTrap") SaveScreenshot(form_.get(), "general-help");
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
  }
}

// Laid out by the pages' layouts, every caption stays whole at a large
// font as at the usual one.
TEST_F(FrmMainTest, CaptionsAreWholeAtALargeFont) {
  // The application font is doubled before the form is built. Every visible label and button on
  // each of the three pages must be at least as wide as its size hint.
  MakeDatabase();
  const QFont usual = QApplication::font();
  QFont large = usual;
  large.setPointSize(usual.pointSize() * 2);
  QApplication::setFont(large);
  Start();
  for (int page = 0; page < 3; ++page) {
    SelectPage(page);
    for (QWidget* widget : Find<QTabWidget>("tab1")->currentWidget()->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget)) continue;
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
          << widget->objectName().toStdString() << " on page " << page;
    }
  }
  SelectPage(0);
  SaveScreenshot(form_.get(), "general-large-font");
  form_->close();
  QApplication::setFont(usual);
}

// The stored NmsPort is 162, as later checks read back, so focusing its box selects all three
// digits.
TEST_F(FrmMainTest, ATextBoxSelectsItsWholeTextWhenItGetsTheFocus) {
  MakeDatabase();
  Start();
  form_->activateWindow();
  auto* port = Find<QLineEdit>("txtNmsPort");
  port->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  // processEvents lets the deferred selection run before it is read.
  EXPECT_EQ(port->selectedText(), "162");
}

// An exclusive lock held by a second connection makes the save fail with the update error. The
// page change still goes ahead, and the entered filter page also fails to read its rules.
TEST_F(FrmMainTest, SaveThatCannotWriteShowsTheUpdateErrorAndThePageChangeGoesOn) {
  MakeDatabase();
  Start();
  const std::string stored = DatabaseDump(Database());
  Find<QLineEdit>("txtNmsIpAddr")->setText("10.1.2.3");
  LogList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  {
    // Another connection holds the database for the whole page change.
    Connection other = Connection::Open(DbConnectString(app_));
    // BEGIN EXCLUSIVE stops every other connection from reading or writing until the ROLLBACK.
    other.Execute("BEGIN EXCLUSIVE");
    SelectPage(1);
    other.Execute("ROLLBACK");
  }
  // The filter page, entered all the same, could not read its rules either.
  ASSERT_EQ(messages_.size(), 2u);
  // The update error comes first, from leaving General, and the filter page's read error second.
  EXPECT_EQ(messages_[1].text, "An Error Occured in Module: modCorvane_FormStartUp_Filter\r\n\r\n");
  EXPECT_EQ(messages_[0].text, kUpdateError);
  EXPECT_EQ(messages_[0].title, "Corvane");
  EXPECT_EQ(messages_[0].icon, platform::MessageIcon::kStop);
  EXPECT_EQ(form_->state().CurrentPage, "EventFilter");
  EXPECT_EQ(DatabaseDump(Database()), stored);
  auto box = MakeMessageBox(messages_[0], form_.get());
  box->adjustSize();
  SaveScreenshot(box.get(), "update-error");

  // A value the column cannot hold fails the same way and writes nothing
  // of the settings record. (Leaving the filter page, whose list could not
  // be read, fails too.)
  SelectPage(0);
  // Leaving the filter page, whose list never loaded, adds a third update error.
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[2].text, kUpdateError);
  messages_.clear();
  // "16x2" is no whole number. The record's write then fails as a whole, so the address edited
  // with it is not stored either.
  Find<QLineEdit>("txtNmsPort")->setText("16x2");
  Find<QLineEdit>("txtNmsIpAddr")->setText("10.1.2.3");
  SelectPage(2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kUpdateError);
  // The log list was saved before the record, so Application's uncheck reached the table and only
  // System remains.
  EXPECT_EQ(Setting("NmsPort"), FieldValue(162));
  EXPECT_EQ(Setting("NmsIpAddr"), FieldValue("127.0.0.1"));
  // The log list was written before the record failed.
  EXPECT_THAT(StoredLogs(), ElementsAre("System"));
}

// A list that missed rows of the table is never written back over it.
TEST_F(FrmMainTest, LogListThatFailedToFillLeavesTheTableAlone) {
  // A NULL log name makes filling the list fail part-way, and the table must then keep all four
  // rows on close.
  MakeDatabase();
  Execute("INSERT INTO Event_Log (Log) VALUES (NULL)");
  Execute("INSERT INTO Event_Log (Log) VALUES ('Security')");
  Start();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "An Error Occured in Module: modCorvane_FormStartUp_Log\r\n\r\n");
  EXPECT_EQ(messages_[0].icon, platform::MessageIcon::kStop);
  // Only the built-in logs are listed. The NULL row and Security, which follows it, never appear.
  EXPECT_THAT(ListedLogs(), ElementsAre("Application [x]", "System [x]"));
  Find<QLineEdit>("txtNmsIpAddr")->setText("10.1.2.3");
  form_->close();
  EXPECT_EQ(messages_.size(), 1u);
  // StoredLogs shows the NULL row as "<Null>". The settings record is still saved while the table
  // is left alone.
  EXPECT_THAT(StoredLogs(), ElementsAre("Application", "System", "<Null>", "Security"));
  EXPECT_EQ(Setting("NmsIpAddr"), FieldValue("10.1.2.3"));
}

}  // namespace
}  // namespace corvane::console
