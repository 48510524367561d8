// The Filter / Action page driven offscreen as a user drives it: the rule
// list filled from Event_Filter and written back when the page is left, the
// add and edit dialogs, remove and move, and the filter file's export and
// import. Message boxes, the file dialog and the modal dialogs are answered
// by the test.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <set>

#include "common/database/config_tables.h"
#include "console/console_test_support.h"
#include "console/filter_file.h"
#include "console/filter_rows.h"
#include "console/frm_main_fixture.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::MessageIcon;
using test::SaveScreenshot;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Copied character for character from the page's message, spelling and the \r\n line break
// included, because ExpectOnlyMessage compares the whole text.
constexpr const char* kNoMonitoredLog = "You must first check one or more\r\nEvent Logs to be monitoried.";
// The first line of a filter file: the eleven column names, tab-separated, ending in CRLF. An
// export must write it byte for byte, and every hand-made file below that should import starts
// with it.
constexpr const char* kHeader =
    "Log\tSeverityExp\tSeverity\tSource\tCategory\tEventID\tUserName\tComputer\tMessage\tAction\tEnabled\r\n";
// The controls that need rules in the list.
constexpr const char* kListControls[] = {"cmdEdit", "cmdRemove", "cmdUp",         "cmdDown",
                                         "cmdTest", "cmdExport", "cboTestEntries"};

// Every field but the log, the source and the check box is fixed, so rules are told apart by
// Log/Source alone. For example, Rule("Application", "R1") reads in Full as "Application|<=|2 -
// Warning|R1|*|*|*|*|*|Send Trap|True".
FilterRule Rule(const char* log, const std::string& source, bool enabled = true) {
  return FilterRule{.Enabled = enabled,
                    .Log = log,
                    .SeverityExp = "<=",
                    .Severity = "2 - Warning",
                    .Source = source,
                    .Category = "*",
                    .EventID = "*",
                    .UserName = "*",
                    .Computer = "*",
                    .Message = "*",
                    .Action = "Send Trap"};
}

// "Log/Source [x]": enough to tell rules, their order and check boxes apart.
std::string Brief(const FilterRule& rule) {
  // For example, Rule("System", "R2", false) gives "System/R2 [ ]".
  return rule.Log + "/" + rule.Source + (rule.Enabled ? " [x]" : " [ ]");
}

// Keeps the rules' order, so ElementsAre on the result also checks the order of the list or the
// table.
std::vector<std::string> Briefs(const std::vector<FilterRule>& rules) {
  std::vector<std::string> briefs;
  for (const FilterRule& rule : rules) briefs.push_back(Brief(rule));
  return briefs;
}

// Every value, as the file writes it.
std::string Full(const FilterRule& rule) {
  // Each text in the order FilterRuleTexts gives, with "|" after each, so an empty value shows as
  // two bars side by side; the Enabled flag comes last as True or False.
  std::string line;
  for (const std::string* text : FilterRuleTexts(rule)) line += *text + "|";
  return line + (rule.Enabled ? "True" : "False");
}

// Binary mode keeps CRLF endings and multi-byte UTF-8 exactly as written, for the byte comparisons
// with the expected file.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode writes the tests' own \r\n and lone \n endings unchanged. The temporary stream is
// closed at the end of the statement, before any import reads the file.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Counts the entries of /proc/self/fd. These include "." and ".." and the directory's own
// descriptor, but two counts taken the same way cancel those out. Where the directory cannot be
// opened, both counts are 0.
int OpenFileDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

class FilterPageTest : public FrmMainTest {
 protected:
  void SetUp() override {
    FrmMainTest::SetUp();
    // Runs after the base fixture's SetUp, so every test starts on a database made here.
    MakeDatabase();
  }

  // The table's rows, Null texts as "<Null>".
  std::vector<FilterRule> StoredRules() {
    // Uses its own connection, so it sees only what the console has written to Event_Filter, never
    // the list's unsaved edits.
    Connection db = Connection::Open(DbConnectString(app_));
    std::vector<FilterRule> rules;
    for (Recordset rs = Recordset::Open(db, "Event_Filter"); !rs.Eof(); rs.MoveNext()) {
      FilterRule rule;
      const auto texts = FilterRuleTexts(rule);
      // Unlike the page, which shows a Null as empty text, this marks it "<Null>", so a test can
      // tell a Null column from an empty string.
      for (size_t i = 0; i < texts.size(); ++i) {
        *texts[i] =
            rs.Field(kFilterTextColumns[i].name).IsNull() ? "<Null>" : AsText(rs, kFilterTextColumns[i].name);
      }
      rule.Enabled = AsBoolNullFalse(rs, "Enabled");
      rules.push_back(rule);
    }
    return rules;
  }
  // Reads the rows through FilterRowRule, as the page does, so unsaved edits and check boxes are
  // included.
  std::vector<FilterRule> ListedRules() {
    std::vector<FilterRule> rules;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      rules.push_back(FilterRowRule(List()->topLevelItem(i)));
    return rules;
  }
  std::vector<std::string> StoredBrief() { return Briefs(StoredRules()); }
  std::vector<std::string> ListedBrief() { return Briefs(ListedRules()); }

  // Controls are found by their Qt object names, the names the page gives them through Named.
  QTreeWidget* List() { return Find<QTreeWidget>("lvwFilter"); }
  void Click(const char* button) { Find<QPushButton>(button)->click(); }
  // The first selected row's index, or -1 when nothing is selected, as after clearSelection.
  int Selected() {
    const auto selected = List()->selectedItems();
    return selected.isEmpty() ? -1 : List()->indexOfTopLevelItem(selected.first());
  }
  // Makes the row current; the page's Edit, Remove and Move buttons then act on that row.
  void Select(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
  // Which of the seven list controls can be used.
  std::vector<bool> ListControlsEnabled() {
    // In kListControls' order, so Each(true) or Each(false) covers all seven controls.
    std::vector<bool> enabled;
    for (const char* name : kListControls) enabled.push_back(Find<QWidget>(name)->isEnabled());
    return enabled;
  }
  // Column 3 is Source. The tests assume 15 twips per pixel: 1700 / 15 = 113 pixels below 14 rows,
  // and 1430 / 15 = 95 pixels from 14 rows on.
  int SourceWidth() { return List()->columnWidth(3); }

  // Starts the console and shows the filter page.
  void StartOnFilterPage() {
    Start();
    // Page 1 is the Filter / Action tab.
    SelectPage(1);
    // A failed ASSERT here ends only this helper; the calling test still runs on.
    ASSERT_EQ(form_->state().CurrentPage, "EventFilter");
  }
  // Answers the next dialog by running `fill` on it, then pressing OK.
  void AnswerWith(std::function<void(QDialog&)> fill) {
    // Stored for the next modal dialog. The handler runs `fill` before pressing cmdOK, so OK takes
    // the filled-in values.
    answer_dialog_ = [fill](QDialog& dialog) {
      fill(dialog);
      dialog.findChild<QPushButton*>("cmdOK")->click();
    };
  }
  // Checks that exactly one message arrived, with its text, the title "Corvane" and the icon, then
  // clears the list so the next check starts empty.
  void ExpectOnlyMessage(const std::string& text, MessageIcon icon = MessageIcon::kInformation) {
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, text);
    EXPECT_EQ(messages_[0].title, "Corvane");
    EXPECT_EQ(messages_[0].icon, icon);
    messages_.clear();
  }
  // gtest evaluates the streamed text only when the expectation fails, so front() is read only
  // when a message exists.
  void ExpectNoMessage() { EXPECT_TRUE(messages_.empty()) << messages_.front().text; }
};

// The items in list order, so QStringList equality also checks the order the dialog offers.
QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries.push_back(list->itemText(i));
  return entries;
}

TEST_F(FilterPageTest, AddIntoAnEmptyListStoresStarsForEmptyBoxesAndEnablesTheList) {
  StartOnFilterPage();
  // A fresh database holds no rules, so every control that needs a rule starts disabled.
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_THAT(ListControlsEnabled(), ::testing::Each(false));
  // Add and Import need no existing rule, so they stay enabled.
  EXPECT_TRUE(Find<QPushButton>("cmdAdd")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("cmdImport")->isEnabled());

  AnswerWith([this](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "frmFilterAdd");
    EXPECT_EQ(dialog.windowTitle(), "  Add New Filter");
    // The dialog sits 2200 twips to the right of the window's top-left corner: 2200 / 15 = 146
    // pixels.
    EXPECT_EQ(dialog.pos(), form_->frameGeometry().topLeft() + QPoint(2200 / 15, 0));
    EXPECT_EQ(Child<QGroupBox>(dialog, "fraCondition")->title(), "Condition");
    EXPECT_EQ(Child<QLabel>(dialog, "lblInfo1")->text(), "Use ? to represent any single character");
    EXPECT_EQ(Child<QLabel>(dialog, "lblInfo2")->text(), "User * to represent any series of characters");
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdOK")->text(), "&OK");
    EXPECT_EQ(Child<QPushButton>(dialog, "cmdCancel")->text(), "Cancel");
    // The monitored logs, and the defaults.
    auto* log = Child<QComboBox>(dialog, "cboLog");
    // Only the logs checked on the General page are offered, and the first is preselected.
    EXPECT_EQ(Entries(log), QStringList({"Application", "System"}));
    EXPECT_FALSE(log->isEditable());
    EXPECT_EQ(log->currentText(), "Application");
    auto* exp = Child<QComboBox>(dialog, "cboSeverityExp");
    EXPECT_EQ(Entries(exp), QStringList({"<=", "=", ">="}));
    EXPECT_TRUE(exp->isEditable());
    EXPECT_EQ(exp->currentText(), "<=");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "cboSeverity")),
              QStringList({"1 - Error", "2 - Warning", "3 - Information"}));
    EXPECT_EQ(Child<QComboBox>(dialog, "cboSeverity")->currentText(), "1 - Error");
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "cboAction")),
              QStringList({"None", "Send Trap", "Send Syslog", "Send Trap+Syslog"}));
    EXPECT_EQ(Child<QComboBox>(dialog, "cboAction")->currentText(), "Send Trap");
    // The tab order runs top to bottom, then OK and Cancel.
    const std::vector<std::string> order = {"cboLog",      "cboSeverityExp", "cboSeverity", "txtSource",
                                            "txtCategory", "txtEventID",     "txtUserName", "txtComputer",
                                            "txtMessage",  "cboAction",      "cmdOK",       "cmdCancel"};
    std::vector<std::string> chain;
    QWidget* widget = log;
    // Walks the whole focus cycle from cboLog back to cboLog. Each of the twelve names is kept the
    // first time it appears and other widgets are skipped, so `chain` is the tab order of the
    // dialog's own fields.
    do {
      const std::string name = widget->objectName().toStdString();
      if (std::find(order.begin(), order.end(), name) != order.end() &&
          std::find(chain.begin(), chain.end(), name) == chain.end()) {
        chain.push_back(name);
      }
      widget = widget->nextInFocusChain();
    } while (widget != log);
    EXPECT_EQ(chain, order);
    for (const char* box :
         {"txtSource", "txtCategory", "txtEventID", "txtUserName", "txtComputer", "txtMessage"})
      EXPECT_EQ(Child<QLineEdit>(dialog, box)->text(), "") << box;

    // Only the user name holds blanks; the other boxes stay empty.
    Child<QLineEdit>(dialog, "txtUserName")->setText("   ");
    // Picks a log that is not the default, so the stored rule shows the choice reached the row.
    log->setCurrentText("System");
    dialog.show();
    SaveScreenshot(&dialog, "filter-add");
  });
  // Click runs the handler at once; answer_dialog_ fills the dialog before Click returns.
  Click("cmdAdd");
  ExpectNoMessage();
  EXPECT_EQ(dialogs_shown_, 1);
  ASSERT_THAT(ListedRules(), ::testing::SizeIs(1));
  // The empty Source, Category, EventID, Computer and Message boxes became "*", while UserName
  // keeps its three blanks.
  EXPECT_EQ(Full(ListedRules()[0]), "System|<=|1 - Error|*|*|*|   |*|*|Send Trap|True");
  EXPECT_EQ(Selected(), 0);
  EXPECT_THAT(ListControlsEnabled(), ::testing::Each(true));
  // Nothing reaches the table before the page is left.
  EXPECT_TRUE(StoredRules().empty());
  // Leaving the page for General is what writes the list to Event_Filter.
  SelectPage(0);
  ASSERT_THAT(StoredRules(), ::testing::SizeIs(1));
  EXPECT_EQ(Full(StoredRules()[0]), "System|<=|1 - Error|*|*|*|   |*|*|Send Trap|True");
}

TEST_F(FilterPageTest, AddPutsTheNewRuleBeforeTheSelectedOne) {
  StoreRules({Rule("Application", "R1"), Rule("System", "R2"), Rule("Application", "R3", false),
              Rule("System", "R4")});
  StartOnFilterPage();
  // Entering the page selects the first row.
  EXPECT_EQ(Selected(), 0);

  // Cancel changes nothing.
  answer_dialog_ = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "txtSource")->setText("Cancelled");
    dialog.findChild<QPushButton*>("cmdCancel")->click();
  };
  Click("cmdAdd");
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_THAT(ListedBrief(),
              ElementsAre("Application/R1 [x]", "System/R2 [x]", "Application/R3 [ ]", "System/R4 [x]"));

  // A new rule goes in before the selected row: "New" takes index 2 and R3 moves to 3.
  Select(2);
  AnswerWith([](QDialog& dialog) {
    Child<QLineEdit>(dialog, "txtSource")->setText("New");
    // A comparison typed by hand is stored as typed.
    Child<QComboBox>(dialog, "cboSeverityExp")->setCurrentText("=<");
    Child<QComboBox>(dialog, "cboSeverity")->setCurrentText("3 - Information");
    Child<QComboBox>(dialog, "cboAction")->setCurrentText("Send Syslog");
  });
  Click("cmdAdd");
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]", "System/R2 [x]", "Application/New [x]",
                                         "Application/R3 [ ]", "System/R4 [x]"));
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(Full(ListedRules()[2]), "Application|=<|3 - Information|New|*|*|*|*|*|Send Syslog|True");

  // With no row selected the rule goes to the end.
  List()->clearSelection();
  AnswerWith([](QDialog& dialog) { Child<QLineEdit>(dialog, "txtSource")->setText("Last"); });
  Click("cmdAdd");
  EXPECT_EQ(ListedBrief().back(), "Application/Last [x]");
  // Six rows after the insertion at the end, so the last is index 5. Removing it next keeps it out
  // of the saved table.
  EXPECT_EQ(Selected(), 5);
  Click("cmdRemove");

  // The order reaches the table, and the service reads its enabled rules
  // in that order.
  SelectPage(2);
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "System/R2 [x]", "Application/New [x]",
                                         "Application/R3 [ ]", "System/R4 [x]"));
  // The disabled R3 is left out, while the remaining rules keep the list's order.
  EXPECT_THAT(Briefs(ReadEnabledFilterRules(DbConnectString(app_))),
              ElementsAre("Application/R1 [x]", "System/R2 [x]", "Application/New [x]", "System/R4 [x]"));
}

TEST_F(FilterPageTest, EditChangesTheSelectedRuleInPlaceAndKeepsItsCheckBox) {
  FilterRule imported = Rule("System", "R2", false);
  // Severity and Action values that neither dialog list offers, to show they survive an edit.
  imported.Severity = "4 - Critical";
  imported.Action = "Forward";
  StoreRules({Rule("Application", "R1"), imported, Rule("Application", "R3")});
  StartOnFilterPage();
  // The rule's log is no longer monitored (the log list changed while the
  // page is shown); the dialog still offers it, first.
  LogList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

  Select(1);
  AnswerWith([](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "frmFilterEdit");
    EXPECT_EQ(dialog.windowTitle(), "  Edit Filter");
    auto* log = Child<QComboBox>(dialog, "cboLog");
    // The rule's own log comes first even though it is now unchecked; the monitored logs follow.
    EXPECT_EQ(Entries(log), QStringList({"System", "Application"}));
    EXPECT_EQ(log->currentText(), "System");
    EXPECT_EQ(Child<QComboBox>(dialog, "cboSeverityExp")->currentText(), "<=");
    // Values the lists do not offer are shown and kept.
    EXPECT_EQ(Child<QComboBox>(dialog, "cboSeverity")->currentText(), "4 - Critical");
    EXPECT_EQ(Child<QComboBox>(dialog, "cboAction")->currentText(), "Forward");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtSource")->text(), "R2");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtMessage")->text(), "*");
    dialog.show();
    SaveScreenshot(&dialog, "filter-edit");
    Child<QLineEdit>(dialog, "txtSource")->setText("R2 edited");
    Child<QLineEdit>(dialog, "txtMessage")->setText("");
    Child<QLineEdit>(dialog, "txtComputer")->setText("  ");
  });
  Click("cmdEdit");
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_EQ(Selected(), 1);
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]", "System/R2 edited [ ]", "Application/R3 [x]"));
  // An emptied Message becomes "*" while Computer keeps its two blanks. The row keeps its
  // unchecked box.
  EXPECT_EQ(Full(ListedRules()[1]), "System|<=|4 - Critical|R2 edited|*|*|*|  |*|Forward|False");

  // A double-click on a row edits that row.
  const QRect third = List()->visualItemRect(List()->topLevelItem(2));
  AnswerWith([](QDialog& dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtSource")->text(), "R3");
    Child<QComboBox>(dialog, "cboLog")->setCurrentText("Application");
    Child<QComboBox>(dialog, "cboAction")->setCurrentText("None");
  });
  // As a double-click arrives: a click, then the double-click event.
  QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, third.center());
  QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, third.center());
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, third.center());
  // The double-click opened one more dialog; the earlier Edit opened the first.
  EXPECT_EQ(dialogs_shown_, 2);
  EXPECT_EQ(Full(ListedRules()[2]), "Application|<=|2 - Warning|R3|*|*|*|*|*|None|True");

  // Cancel leaves the row as it was.
  answer_dialog_ = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "txtSource")->setText("Cancelled");
    dialog.findChild<QPushButton*>("cmdCancel")->click();
  };
  // Row 2 stays selected after the double-click, so Edit opens it again.
  Click("cmdEdit");
  EXPECT_EQ(Full(ListedRules()[2]), "Application|<=|2 - Warning|R3|*|*|*|*|*|None|True");
  ExpectNoMessage();
}

TEST_F(FilterPageTest, AddAndImportNeedRoomAndAMonitoredLog) {
  std::vector<FilterRule> rules;
  // Exactly kMaxFilterRules rules, so Add is refused before its dialog opens.
  for (int i = 1; i <= 25; ++i) rules.push_back(Rule("Application", "R" + std::to_string(i)));
  StoreRules(rules);
  StartOnFilterPage();
  Click("cmdAdd");
  ExpectOnlyMessage("Could not add more Filters. 25 is max.");
  EXPECT_EQ(dialogs_shown_, 0);

  // Entry selected row 0, so Remove leaves 24 rules, and Add may open its dialog again.
  Click("cmdRemove");
  Click("cmdAdd");
  EXPECT_EQ(dialogs_shown_, 1);
  ExpectNoMessage();

  // No log checked on the General page: entering the page again drops
  // every rule, and neither Add nor Import opens anything.
  SelectPage(0);
  for (int i = 0; i < LogList()->topLevelItemCount(); ++i) {
    LogList()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  }
  // With the whole log list loaded and no log monitored, entering the page deletes every rule from
  // the table.
  SelectPage(1);
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  Click("cmdAdd");
  ExpectOnlyMessage(kNoMonitoredLog);
  // A file is ready, so an empty file_requests_ shows Import stopped before asking for one.
  chosen_file_ = (app_ / "rules.txt").string();
  Click("cmdImport");
  ExpectOnlyMessage(kNoMonitoredLog);
  EXPECT_EQ(dialogs_shown_, 1);
  EXPECT_TRUE(file_requests_.empty());
}

TEST_F(FilterPageTest, RemoveSelectsTheRowThatTookItsPlace) {
  std::vector<FilterRule> rules;
  for (int i = 1; i <= 14; ++i) rules.push_back(Rule("Application", "R" + std::to_string(i)));
  StoreRules(rules);
  StartOnFilterPage();
  // With 14 rows the list scrolls and the "Source" column makes room.
  EXPECT_EQ(SourceWidth(), 1430 / 15);

  Select(1);
  Click("cmdRemove");
  EXPECT_EQ(List()->topLevelItemCount(), 13);
  // 13 rows: back to 1700 / 15 = 113 pixels.
  EXPECT_EQ(SourceWidth(), 1700 / 15);
  EXPECT_EQ(Selected(), 1);
  // R2 was removed, so R3 moved up into row 1 and is selected.
  EXPECT_EQ(ListedRules()[1].Source, "R3");

  // Row 12 is the last of 13. After removal 12 rows remain, and min(12, 11) selects row 11, R13.
  Select(12);
  Click("cmdRemove");
  EXPECT_EQ(Selected(), 11);
  EXPECT_EQ(ListedRules()[11].Source, "R13");

  // Without a selected row nothing is removed.
  List()->clearSelection();
  Click("cmdRemove");
  EXPECT_EQ(List()->topLevelItemCount(), 12);

  // Removing the last row disables the list controls.
  while (List()->topLevelItemCount() > 0) {
    Select(0);
    Click("cmdRemove");
  }
  EXPECT_THAT(ListControlsEnabled(), ::testing::Each(false));
  ExpectNoMessage();
  SelectPage(0);
  // The emptied list is saved as an empty table.
  EXPECT_TRUE(StoredRules().empty());
}

TEST_F(FilterPageTest, MoveUpAndDownCarryTheWholeRuleAndStopAtTheEnds) {
  StoreRules({Rule("Application", "R1"), Rule("System", "R2", false), Rule("Application", "R3")});
  StartOnFilterPage();
  const std::vector<std::string> initial = ListedBrief();

  Select(0);
  // The top row has no neighbour above, so nothing moves and the selection stays.
  Click("cmdUp");
  EXPECT_EQ(ListedBrief(), initial);
  EXPECT_EQ(Selected(), 0);
  Select(2);
  Click("cmdDown");
  EXPECT_EQ(ListedBrief(), initial);
  EXPECT_EQ(Selected(), 2);
  List()->clearSelection();
  Click("cmdUp");
  Click("cmdDown");
  EXPECT_EQ(ListedBrief(), initial);

  Select(1);
  // R2, with its unchecked box, moves to row 0 and stays selected.
  Click("cmdUp");
  EXPECT_THAT(ListedBrief(), ElementsAre("System/R2 [ ]", "Application/R1 [x]", "Application/R3 [x]"));
  EXPECT_EQ(Selected(), 0);
  Select(1);
  Click("cmdDown");
  EXPECT_THAT(ListedBrief(), ElementsAre("System/R2 [ ]", "Application/R3 [x]", "Application/R1 [x]"));
  EXPECT_EQ(Selected(), 2);
  // Checks R2's box, so only the saved table can make R2 count as enabled.
  List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  form_->resize(form_->sizeHint());
  SaveScreenshot(form_.get(), "filter-rules");

  // Closing the window saves the list; the service reads the new order.
  form_->close();
  ExpectNoMessage();
  EXPECT_THAT(Briefs(ReadEnabledFilterRules(DbConnectString(app_))),
              ElementsAre("System/R2 [x]", "Application/R3 [x]", "Application/R1 [x]"));
}

TEST_F(FilterPageTest, RulesForLogsNotMonitoredAreDeletedWhenThePageIsEntered) {
  // Security becomes a monitored log, so R2's log exists until it is unchecked below.
  Execute("INSERT INTO Event_Log (Log) VALUES ('Security')");
  // "application" differs from "Application" only in case, and Setup is not in the log list, so
  // both rules are deleted.
  StoreRules({Rule("Application", "R1"), Rule("Security", "R2"), Rule("application", "R3"),
              Rule("Setup", "R4"), Rule("System", "R5")});
  // Empty values: a Null log names no log; a Null pattern shows as empty.
  Execute("INSERT INTO Event_Filter (Enabled, Log, Source) VALUES (1, NULL, 'R6')");
  // A Null Enabled reads as false, so R7 shows an unchecked box.
  Execute("INSERT INTO Event_Filter (Enabled, Log, Source) VALUES (NULL, 'System', 'R7')");
  Start();
  LogList()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);  // Security
  SelectPage(1);
  ExpectNoMessage();
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]", "System/R5 [x]", "System/R7 [ ]"));
  // Entering only deletes rows and does not rewrite the rest, so the table matches the list yet
  // keeps R7's Null Message.
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "System/R5 [x]", "System/R7 [ ]"));
  EXPECT_EQ(ListedRules()[2].Message, "");
  EXPECT_EQ(StoredRules()[2].Message, "<Null>");

  SelectPage(0);
  LogList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // System
  // The list was saved on leaving; unchecking System then removes R5 and R7 on re-entry.
  SelectPage(1);
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]"));
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]"));
}

// A list that may lack rules of the table is never written over it.
TEST_F(FilterPageTest, AListThatCouldNotBeFilledLeavesTheTableAlone) {
  StoreRules({Rule("Application", "R1"), Rule("Security", "R2")});
  {
    // The database is held by another connection while the page is entered.
    Start();
    Connection other = Connection::Open(DbConnectString(app_));
    // The exclusive transaction blocks the console's writes, and the page entry's reads, until the
    // rollback.
    other.Execute("BEGIN EXCLUSIVE");
    SelectPage(1);
    other.Execute("ROLLBACK");
  }
  // The first message comes from leaving the General page, the second from filling the rule list.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].text, kUpdateError);
  EXPECT_EQ(messages_[1].text, "An Error Occured in Module: modCorvane_FormStartUp_Filter\r\n\r\n");
  EXPECT_EQ(messages_[1].icon, MessageIcon::kStop);
  // The list stayed empty, so filter_list_loaded_ is false and the page may not rewrite the table.
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  // Leaving the page says that its list was not written.
  messages_.clear();
  SelectPage(0);
  ExpectOnlyMessage(kUpdateError, MessageIcon::kStop);
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "Security/R2 [x]"));
  form_->close();
  form_.reset();

  // The monitored-log list could not be filled: no rule is deleted for a
  // log it missed, and the page is not saved.
  messages_.clear();
  // A Null log row makes reading the log list fail at start-up, so log_list_loaded_ stays false.
  Execute("INSERT INTO Event_Log (Log) VALUES (NULL)");
  Execute("INSERT INTO Event_Log (Log) VALUES ('Security')");
  Start();
  SelectPage(1);
  // Security's rule is not listed, but without the whole log list it is not deleted either.
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]"));
  Click("cmdRemove");
  SelectPage(0);
  // Removing R1 and leaving is refused, so both rules are still stored.
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "Security/R2 [x]"));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_THAT(messages_[0].text, StartsWith("An Error Occured in Module: modCorvane_FormStartUp_Log"));
  EXPECT_EQ(messages_[1].text, kUpdateError);
}

TEST_F(FilterPageTest, ExportedFileImportsBackAsTheSameRules) {
  // Wildcard and bracket characters, a "#" and non-ASCII UTF-8 bytes, all of which the file must
  // carry unchanged.
  FilterRule patterns = Rule("System", "Disk [!a-c]?");
  patterns.EventID = "10#";
  patterns.Message = "\xE2\x82\xAC * voll";
  patterns.Action = "Send Trap+Syslog";
  patterns.Severity = "1 - Error";
  StoreRules({Rule("Application", "R1"), Rule("System", "R2", false), patterns});
  StartOnFilterPage();
  // An edit of the list is saved before the export.
  Select(2);
  // Moves the pattern rule to row 1. The file listing it second shows the export saved the list
  // first.
  Click("cmdUp");
  const fs::path file = app_ / "rules.txt";
  chosen_file_ = file.string();
  Click("cmdExport");
  ExpectNoMessage();
  ASSERT_EQ(file_requests_.size(), 1u);
  EXPECT_EQ(file_requests_[0].kind, FileDialogRequest::Kind::kSave);
  EXPECT_EQ(file_requests_[0].file_name, "Corvane.txt");
  EXPECT_EQ(file_requests_[0].filter, "Text (Tab delimited) (*.txt)");
  EXPECT_EQ(ReadBytes(file), std::string(kHeader) +
                                 "Application\t<=\t2 - Warning\tR1\t*\t*\t*\t*\t*\tSend Trap\tTrue\r\n"
                                 "System\t<=\t1 - Error\tDisk [!a-c]?\t*\t10#\t*\t*\t\xE2\x82\xAC * voll\t"
                                 "Send Trap+Syslog\tTrue\r\n"
                                 "System\t<=\t2 - Warning\tR2\t*\t*\t*\t*\t*\tSend Trap\tFalse\r\n");
  const std::vector<FilterRule> exported = ListedRules();

  // Emptied, left and entered again, then imported: the same rules, order
  // and check boxes.
  while (List()->topLevelItemCount() > 0) Click("cmdRemove");
  SelectPage(0);
  SelectPage(1);
  EXPECT_TRUE(StoredRules().empty());
  EXPECT_THAT(ListControlsEnabled(), ::testing::Each(false));
  const platform::Duration slept = clock_.slept();
  Click("cmdImport");
  ExpectNoMessage();
  EXPECT_EQ(file_requests_.back().kind, FileDialogRequest::Kind::kOpen);
  EXPECT_EQ(file_requests_.back().file_name, "");
  // The import waits at least 500 ms on the clock before reloading the list.
  EXPECT_GE(clock_.slept() - slept, platform::Duration(500));
  std::vector<std::string> expected;
  for (const FilterRule& rule : exported) expected.push_back(Full(rule));
  std::vector<std::string> listed;
  for (const FilterRule& rule : ListedRules()) listed.push_back(Full(rule));
  EXPECT_EQ(listed, expected);
  EXPECT_THAT(ListControlsEnabled(), ::testing::Each(true));
  EXPECT_EQ(Selected(), 0);

  // A second import adds the rules again after those there.
  Click("cmdImport");
  // The import adds rows rather than replacing them: 3 + 3 = 6, and the copies follow the
  // originals in the same order.
  EXPECT_EQ(List()->topLevelItemCount(), 6);
  EXPECT_EQ(Full(ListedRules()[3]), expected[0]);
  EXPECT_EQ(Full(ListedRules()[5]), expected[2]);
  ExpectNoMessage();
}

TEST_F(FilterPageTest, ImportStopsAtTwentyFiveRules) {
  std::string file = kHeader;
  for (int i = 1; i <= 15; ++i)
    file += "Application\t=\t1 - Error\tR" + std::to_string(i) + "\t*\t*\t*\t*\t*\tNone\tTrue\r\n";
  WriteBytes(app_ / "rules.txt", file);
  chosen_file_ = (app_ / "rules.txt").string();
  StartOnFilterPage();
  Click("cmdImport");
  Click("cmdImport");
  ExpectNoMessage();
  ASSERT_EQ(List()->topLevelItemCount(), 25);
  EXPECT_EQ(ListedRules()[14].Source, "R15");
  // Row 24 is the tenth rule of the second import, R10.
  EXPECT_EQ(ListedRules()[24].Source, "R10");
  EXPECT_EQ(StoredRules().size(), 25u);
}

TEST_F(FilterPageTest, ImportTakesRuleLinesForMonitoredLogsOnly) {
  Execute("INSERT INTO Event_Log (Log) VALUES ('LogArchive')");
  Execute("INSERT INTO Event_Log (Log) VALUES ('xxxx')");
  // The upper-case .TXT extension is accepted. The short "A\tb\tc" line adds no rule.
  WriteBytes(app_ / "rules.TXT",
             std::string(kHeader) +
                 "A\tb\tc\r\n"
                 "Application\t\t1 - Error\tR1\t*\t*\t*\t*\t*\tNone\tTrue\r\n"    // empty second field
                 "Security\t=\t1 - Error\tR2\t*\t*\t*\t*\t*\tNone\tTrue\r\n"      // not monitored
                 "\tLogArchive\t=\t1 - Error\tR3\t*\t*\t*\t*\t*\tNone\tTrue\r\n"  // no log name
                 "LogArchive\t>=\t3 - Information\tR4\t*\t*\t*\t*\t*\tSend Syslog\tTrue\n"
                 "system\t=\t1 - Error\tR5\t*\t*\t*\t*\t*\tNone\tTrue\r\n"  // log names are exact
                 "System\t=\t1 - Error\tR6\t*\t*\t*\t*\t*\tNone\ttrue");
  chosen_file_ = (app_ / "rules.TXT").string();
  StartOnFilterPage();
  Click("cmdImport");
  ExpectNoMessage();
  const std::vector<FilterRule> rules = ListedRules();
  ASSERT_EQ(rules.size(), 3u);
  // The values after the empty field moved one to the left; the rule is
  // imported disabled.
  EXPECT_EQ(Full(rules[0]), "Application|1 - Error|R1|*|*|*|*|*|None|True|False");
  EXPECT_EQ(Full(rules[1]), "LogArchive|>=|3 - Information|R4|*|*|*|*|*|Send Syslog|True");
  EXPECT_EQ(Full(rules[2]), "System|=|1 - Error|R6|*|*|*|*|*|None|False");
}

TEST_F(FilterPageTest, OnlyTextFileNamesAreTaken) {
  StoreRules({Rule("Application", "R1")});
  StartOnFilterPage();
  // Cancelled: nothing happens.
  Click("cmdExport");
  Click("cmdImport");
  EXPECT_EQ(file_requests_.size(), 2u);
  ExpectNoMessage();

  WriteBytes(app_ / "rules.csv",
             std::string(kHeader) + "Application\t=\t1 - Error\tR2\t*\t*\t*\t*\t*\tNone\tTrue\r\n");
  chosen_file_ = (app_ / "rules.csv").string();
  Click("cmdImport");
  ExpectOnlyMessage("Only Tab delimited Textfile Format (*.txt)\nare supported.");
  Click("cmdExport");
  ExpectOnlyMessage("Only Tab delimited Textfile Format (*.txt)\nare supported.");
  EXPECT_EQ(List()->topLevelItemCount(), 1);
  // The refused export left rules.csv as the test wrote it.
  EXPECT_THAT(ReadBytes(app_ / "rules.csv"), HasSubstr("R2"));

  chosen_file_ = (app_ / "Rules.TXT").string();
  Click("cmdExport");
  EXPECT_THAT(ReadBytes(app_ / "Rules.TXT"), HasSubstr("R1"));
  Click("cmdImport");
  // The upper-case .TXT export is imported back, adding R1 after the existing R1.
  EXPECT_EQ(List()->topLevelItemCount(), 2);
  ExpectNoMessage();
}

TEST_F(FilterPageTest, AFileThatIsNoFilterFileIsReportedAndAddsNothing) {
  StoreRules({Rule("Application", "R1")});
  StartOnFilterPage();
  const int descriptors = OpenFileDescriptors();
  const std::string good = "Application\t=\t1 - Error\tR2\t*\t*\t*\t*\t*\tNone\tTrue\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  std::string binary = good;
  for (int i = 0; i < 512; ++i) binary += static_cast<char>((i * 37) % 256);
  const Case cases[] = {
      {"binary.txt", binary, "Line 2 of the file holds binary data, not text."},
      {"ansi.txt",
       good + "Application\t=\t1 - Error\t\xD6"
              "ffnen\t*\t*\t*\t*\t*\tNone\tTrue\r\n",
       "Line 2 of the file is not UTF-8 text; save the file as UTF-8 and import it again."},
      {"unicode.txt", "\xFF\xFE" + good, "The file is UTF-16 text; save it as UTF-8 and import it again."},
      {"missing.txt", "", "does not exist or is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) WriteBytes(app_ / c.name, c.bytes);
    chosen_file_ = (app_ / c.name).string();
    Click("cmdImport");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_THAT(messages_[0].text,
                StartsWith("An Error Occured in Module: modCorvane_ImportFilters\r\n\r\n"));
    EXPECT_THAT(messages_[0].text, HasSubstr(c.error));
    EXPECT_EQ(messages_[0].icon, MessageIcon::kStop);
    messages_.clear();
    // Each failed import left both the list and the table as they were.
    EXPECT_THAT(ListedBrief(), ElementsAre("Application/R1 [x]"));
    EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]"));
  }

  // An export that cannot be written is reported too; a rule the layout
  // cannot carry leaves an earlier export as it was.
  chosen_file_ = (app_ / "no-such-folder" / "rules.txt").string();
  Click("cmdExport");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0].text, StartsWith("An Error Occured in Module: modCorvane_ExportFilters\r\n\r\n"));
  messages_.clear();
  chosen_file_ = (app_ / "rules.txt").string();
  Click("cmdExport");
  const std::string exported = ReadBytes(app_ / "rules.txt");
  // Pastes a TAB into row 0's Source (column 3). The export saves the page first, then refuses
  // that rule.
  List()->topLevelItem(0)->setText(3, "R1\tpasted");
  Click("cmdExport");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0].text,
              HasSubstr("Rule 1 cannot be written: its Source holds a TAB or a line break"));
  // The file still holds the earlier export, because its lines are built before the file is
  // opened.
  EXPECT_EQ(ReadBytes(app_ / "rules.txt"), exported);
  // Every file was closed again.
  EXPECT_EQ(OpenFileDescriptors(), descriptors);
}

// Export and import save the page first; when that fails they stop, so the
// list's edits are neither left out of the file nor lost to the reload.
TEST_F(FilterPageTest, ExportAndImportStopWhenThePageCannotBeSaved) {
  StoreRules({Rule("Application", "R1")});
  WriteBytes(app_ / "rules.txt",
             std::string(kHeader) + "Application\t=\t1 - Error\tR2\t*\t*\t*\t*\t*\tNone\tTrue\r\n");
  chosen_file_ = (app_ / "rules.txt").string();
  StartOnFilterPage();
  AnswerWith([](QDialog& dialog) { Child<QLineEdit>(dialog, "txtSource")->setText("Unsaved"); });
  // The added rule goes in before R1, the row selected on entry, and stays unsaved while the
  // database is locked.
  Click("cmdAdd");
  {
    Connection other = Connection::Open(DbConnectString(app_));
    other.Execute("BEGIN EXCLUSIVE");
    // The save before the import fails, so neither Import nor Export reaches the file dialog.
    Click("cmdImport");
    Click("cmdExport");
    other.Execute("ROLLBACK");
  }
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].text, kUpdateError);
  EXPECT_EQ(messages_[1].text, kUpdateError);
  messages_.clear();
  EXPECT_TRUE(file_requests_.empty());
  EXPECT_THAT(ListedBrief(), ElementsAre("Application/Unsaved [x]", "Application/R1 [x]"));
  // The lock is gone, so leaving the page now writes both rules, Unsaved first.
  SelectPage(0);
  ExpectNoMessage();
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/Unsaved [x]", "Application/R1 [x]"));
}

// The page's rewrite of the table and an import each write all their rows
// or, when one fails, none: the service never reads half of either.
TEST_F(FilterPageTest, RewriteAndImportAreAllOrNothing) {
  StoreRules({Rule("Application", "R1"), Rule("System", "R2")});
  WriteBytes(app_ / "rules.txt", std::string(kHeader) +
                                     "Application\t=\t1 - Error\tI1\t*\t*\t*\t*\t*\tNone\tTrue\r\n"
                                     "Application\t=\t1 - Error\tRefused\t*\t*\t*\t*\t*\tNone\tTrue\r\n");
  chosen_file_ = (app_ / "rules.txt").string();
  // The database refuses one rule, as a full disk or a broken file would.
  Execute(
      "CREATE TRIGGER refuse BEFORE INSERT ON Event_Filter WHEN NEW.Source = 'Refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  StartOnFilterPage();
  Click("cmdImport");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_THAT(messages_[0].text, StartsWith("An Error Occured in Module: modCorvane_ImportFilters\r\n\r\n"));
  EXPECT_THAT(messages_[0].text, HasSubstr("refused"));
  messages_.clear();
  // I1 was inserted before the refusal, but rolling the transaction back left only the two
  // original rules.
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "System/R2 [x]"));

  Select(1);
  // Puts R2 first, so a partial rewrite would show up as a changed order.
  Click("cmdUp");
  AnswerWith([](QDialog& dialog) { Child<QLineEdit>(dialog, "txtSource")->setText("Refused"); });
  Click("cmdAdd");
  SelectPage(0);
  ExpectOnlyMessage(kUpdateError, MessageIcon::kStop);
  // The delete-and-reinsert rewrite was rolled back as a whole, so the original rules and their
  // order remain.
  EXPECT_THAT(StoredBrief(), ElementsAre("Application/R1 [x]", "System/R2 [x]"));
}

}  // namespace
}  // namespace corvane::console
