// The manual send of the event properties window: an entry the filter test
// caught, opened from the result window, edited and sent to real receivers
// on loopback (snmptrapd; corvane-syslog-listen) at the addresses typed on
// the General page, saved or not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/console_test_support.h"
#include "tests/console/stand_in_fixture.h"
#include "tests/support/snmptrapd.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace corvane::console {
namespace {

using platform::MessageIcon;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ManualSendTest : public StandInConsoleTest {
 protected:
  void SetUp() override {
    StandInConsoleTest::SetUp();
    Write("Application", "Warning", "Disk", "Disk 2 is almost full", 100);
    Write("Application", "Error", "Tcpip", "Link down", 4227);
    Write("System", "Error", "Disk", "Disk 1 failed", 7);
  }

  void Type(const char* field, const std::string& text) {
    Find<QLineEdit>(field)->setText(QString::fromStdString(text));
  }
  // Runs the filter test, lists the entries of rule row `rule` and opens
  // the entry at `entry` in the event properties window, which `use` drives.
  void OpenEntry(int rule, int entry, const std::function<void(QDialog&)>& use) {
    answer_dialog_ = [&, rule, entry](QDialog& dialog) {
      if (dialog.objectName() == "frmEventProperties") {
        use(dialog);
        dialog.reject();
        return;
      }
      ASSERT_EQ(dialog.objectName(), "frmFilterTest");
      auto* hits = Child<QTreeWidget>(dialog, "lvwHit");
      hits->setCurrentItem(hits->topLevelItem(rule));
      emit hits->itemDoubleClicked(hits->topLevelItem(rule), 0);
      // Another rule selected since makes no difference: the entry is the
      // listed rule's.
      hits->setCurrentItem(hits->topLevelItem(0));
      auto* entries = Child<QTreeWidget>(dialog, "lvwEvent");
      ASSERT_GT(entries->topLevelItemCount(), entry);
      entries->setCurrentItem(entries->topLevelItem(entry));
      emit entries->itemDoubleClicked(entries->topLevelItem(entry), 0);
      dialog.reject();
    };
    Find<QPushButton>("cmdTest")->click();
  }
};

TEST_F(ManualSendTest, TrapWithTheWindowsValuesToTheReceiverAsTyped) {
  test::TempFolder trapd_folder{"corvane-trapd"};
  test::Snmptrapd trapd(trapd_folder.path());
  ASSERT_TRUE(trapd.ok()) << "snmptrapd (Debian package snmptrapd) did not start";
  StartWithRules({Rule("System"), Rule("Application", "Nothing"), Rule("Application")});
  // Typed, not saved.
  Type("txtNmsIpAddr", "127.0.0.1");
  Type("txtNmsPort", std::to_string(trapd.port()));
  Type("txtSourceIpAddr", "10.20.30.40");

  OpenEntry(2, 0, [&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "  Event Properties");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtIndex")->text(), "1");
    EXPECT_EQ(Child<QComboBox>(dialog, "cboSeverity")->currentText(), "2 - Warning");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtLogName")->text(), "Application");
    EXPECT_EQ(Child<QLineEdit>(dialog, "txtCatchByFltNr")->text(), "3");
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, "txtMessage")->toPlainText(), "Disk 2 is almost full ");
    dialog.show();
    QCoreApplication::processEvents();
    test::SaveScreenshot(&dialog, "event-properties");
    // Edited before sending: the trap carries what the fields hold.
    Child<QComboBox>(dialog, "cboSeverity")->setCurrentText("3 - Information");
    Child<QLineEdit>(dialog, "txtSource")->setText("Edited-Source");
    Child<QLineEdit>(dialog, "txtEventID")->setText("101abc");
    Child<QPushButton>(dialog, "cmdSendTrap")->click();
    EXPECT_THAT(messages_, IsEmpty());

    // A port that is no port: the trap is not sent.
    Type("txtNmsPort", "16x2");
    Child<QPushButton>(dialog, "cmdSendTrap")->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, "Error when sending trap");
    EXPECT_EQ(messages_[0].icon, MessageIcon::kStop);
  });

  ASSERT_TRUE(test::WaitFor([&] { return !trapd.Traps().empty(); }, std::chrono::seconds(5)))
      << trapd.Output();
  const auto traps = trapd.Traps();
  ASSERT_EQ(traps.size(), 1u) << trapd.Output();
  const test::ReceivedTrap& trap = traps[0];
  EXPECT_THAT(trap.printed, HasSubstr(" 10.20.30.40 [10.20.30.40] (via UDP: [127.0.0.1]:"));
  EXPECT_THAT(trap.printed, HasSubstr("community tamber"));
  // The fixed time-stamp of 6000 hundredths: one minute.
  EXPECT_THAT(trap.printed, HasSubstr("Enterprise Specific Trap (1) Uptime: 0:01:00.00"));
  EXPECT_EQ(trap.enterprise, ".1.3.6.1.4.1.7365.1.17.2");
  const std::string p = ".1.3.6.1.4.1.7365.1.17.1.1.";
  std::vector<std::string> variables;
  for (int i = 1; i <= 11; ++i) variables.push_back(trap.variables.at(p + std::to_string(i)));
  EXPECT_THAT(variables,
              ElementsAre("INTEGER: 1", "STRING: \"2026-12-11 09:00:00\"", "STRING: \"Application\"",
                          "INTEGER: 3", "STRING: \"Edited-Source\"", "STRING: \"Disk Events\"",
                          "INTEGER: 101", "STRING: \"S-1-5-18\"", "STRING: \"HOST01\"",
                          "STRING: \"Disk 2 is almost full \"", "INTEGER: 3"));
  // The receiver was typed, never saved.
  Connection db = Connection::Open(DbConnectString(app_));
  EXPECT_EQ(AsInt32(Recordset::Open(db, "Settings_General"), "NmsPort"), 162);
}

}  // namespace
}  // namespace corvane::console
