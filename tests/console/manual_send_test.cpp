// The manual send of the event properties window: an entry the filter test
// caught, opened from the result window, edited and sent to real receivers
// on loopback (snmptrapd; corvane-syslog-listen) at the addresses typed on
// the General page, saved or not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "console/console_test_support.h"
#include "platform/system/text_file.h"
#include "tests/console/stand_in_fixture.h"
#include "tests/support/snmptrapd.h"
#include "tests/support/syslog_listener.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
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

TEST_F(ManualSendTest, SyslogWithItsSeverityAndCutTextToTheReceiverAsTyped) {
  // The receiver with a registry of its own; the console with the component.
  test::TempFolder listen_folder{"corvane-listen"};
  for (const char* file : {"corvane-syslog-listen", "libostrel.so"}) {
    fs::copy_file(bin_ / file, listen_folder.path() / file);
  }
  test::SyslogListener listener({.program = listen_folder.path() / "corvane-syslog-listen",
                                 .folder = listen_folder.path(),
                                 .arguments = {"--json"}});
  ASSERT_TRUE(listener.ok()) << listener.Errors();
  fs::copy_file(bin_ / "libostrel.so", app_ / "libostrel.so");
  host_syslog_ = true;
  StartWithRules({Rule("System"), Rule("Application")});
  ASSERT_NE(form_->sysLog(), nullptr) << form_->syslogError();
  // Typed, not saved; the source port 0 lets the system choose one.
  Type("txtSyslogIpAddr", "127.0.0.1");
  Type("txtSyslogPort", std::to_string(listener.port()));
  Type("txtSourcePort", "0");

  const std::string source(40, 'S');
  const std::string message(2000, 'm');
  OpenEntry(1, 0, [&](QDialog& dialog) {
    Child<QLineEdit>(dialog, "txtSource")->setText(QString::fromStdString(source));
    Child<QPlainTextEdit>(dialog, "txtMessage")->setPlainText(QString::fromStdString(message));
    Child<QPushButton>(dialog, "cmdSendSyslog")->click();
    // The severity as chosen in the window, by its first character.
    Child<QComboBox>(dialog, "cboSeverity")->setCurrentText("3 - Information");
    Child<QLineEdit>(dialog, "txtSource")->setText("Disk");
    Child<QPlainTextEdit>(dialog, "txtMessage")->setPlainText("second");
    Child<QPushButton>(dialog, "cmdSendSyslog")->click();
    EXPECT_THAT(messages_, IsEmpty());

    // Errors with their own description and the hint, nothing sent: a port
    // field that holds no number, and a receiver port the component refuses
    // only when sending, which leaves it active.
    const auto active = [&] {
      ostrel::VariantBool value = ostrel::kVariantFalse;
      EXPECT_EQ(form_->sysLog()->get_Active(&value), ostrel::kOk);
      return value != ostrel::kVariantFalse;
    };
    const struct {
      const char* field;
      const char* text;
      std::string error;
      bool left_active;
    } failures[] = {
        {"txtSourcePort", "5x14", "Type mismatch: '5x14' is not a port number", false},
        {"txtSyslogPort", "0", "RemotePort can't be zero. Please specify a valid service port number.", true},
    };
    for (const auto& failure : failures) {
      SCOPED_TRACE(failure.text);
      messages_.clear();
      const std::string before = Find<QLineEdit>(failure.field)->text().toStdString();
      Type(failure.field, failure.text);
      Child<QPushButton>(dialog, "cmdSendSyslog")->click();
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].text, failure.error + "\r\n\r\nCheck Source IP/Port on the General Tab");
      EXPECT_EQ(messages_[0].icon, MessageIcon::kStop);
      EXPECT_EQ(messages_[0].title, "Corvane");
      EXPECT_EQ(active(), failure.left_active);
      Type(failure.field, before);
    }

    // The component the failed send left active still sends: it is closed
    // first, as its ports cannot change while it is open.
    messages_.clear();
    Child<QPlainTextEdit>(dialog, "txtMessage")->setPlainText("third");
    Child<QPushButton>(dialog, "cmdSendSyslog")->click();
    EXPECT_THAT(messages_, IsEmpty());
    EXPECT_FALSE(active());
  });

  std::vector<std::string> received;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        received = platform::SplitTextLines(listener.Output());
        return received.size() >= 3;
      },
      std::chrono::seconds(5)))
      << listener.Output() << listener.Errors();
  std::vector<std::string> packets;
  for (const std::string& line : received) {
    const QJsonObject packet = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    packets.push_back(std::to_string(packet["FacilityCode"].toInt()) + " " +
                      std::to_string(packet["SeverityCode"].toInt()) + " " +
                      packet["Message"].toString().toStdString());
  }
  EXPECT_THAT(packets, ElementsAre("23 4 " + std::string(32, 'S') + ": " + std::string(950, 'm'),
                                   "23 6 Disk: second", "23 6 Disk: third"));
  // The receiver was typed, never saved.
  Connection db = Connection::Open(DbConnectString(app_));
  EXPECT_EQ(AsInt32(Recordset::Open(db, "Settings_General"), "SyslogPort"), 514);
}

}  // namespace
}  // namespace corvane::console
