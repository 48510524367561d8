// The dialog "Add / Remove Log Files" driven offscreen: the machine's logs
// listed through the powershell stand-in's `get-winevent -listlog *`, added
// to and removed from the General page's list by their exact names, and
// PowerShell's time-out answered with Retry or Cancel.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <fstream>
#include <set>

#include "console/console_test_support.h"
#include "platform/system/text_file.h"
#include "tests/console/stand_in_fixture.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using platform::MessageButtons;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Longer than the list format's value field (104 columns at the width of
// 119), so PowerShell prints it over two lines.
const std::string kLongLog =
    "Vendor-Application-With-A-Rather-Long-Product-Name-" + std::string(60, 'X') + "/Operational";

// The paced clock, or its virtual time alone while PowerShell is to hang,
// so a time-out costs no real time.
class SwitchableClock final : public platform::Clock {
 public:
  explicit SwitchableClock(platform::PacedClock& paced) : paced_(paced) {}
  platform::TimePoint Now() const override { return paced_.Now(); }
  platform::MonotonicTime Monotonic() const override { return paced_.Monotonic(); }
  void Sleep(platform::Duration duration) override {
    if (paced) {
      paced_.Sleep(duration);
    } else {
      paced_.simulated().Sleep(duration);
    }
  }
  std::unique_ptr<platform::Timer> CreateTimer() override { return paced_.CreateTimer(); }
  void ProcessEvents() override { paced_.ProcessEvents(); }

  bool paced = true;

 private:
  platform::PacedClock& paced_;
};

class AddLogsTest : public StandInConsoleTest {
 protected:
  void SetUp() override {
    StandInConsoleTest::SetUp();
    window_clock_ = &switchable_;
  }

  // The dialog's rows as "name=count".
  static std::vector<std::string> Offered(QDialog& dialog) {
    const auto* list = Child<QTreeWidget>(dialog, "lvwLog");
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      rows.push_back((list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1)).toStdString());
    }
    return rows;
  }
  static void Check(QDialog& dialog, const std::vector<std::string>& names) {
    auto* list = Child<QTreeWidget>(dialog, "lvwLog");
    for (const std::string& name : names) {
      bool found = false;
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0).toStdString() != name) continue;
        list->topLevelItem(i)->setCheckState(0, Qt::Checked);
        found = true;
      }
      EXPECT_TRUE(found) << name;
    }
  }
  // Opens the dialog from the General page; `answer` drives it.
  void OpenDialog(const std::function<void(QDialog&)>& answer) {
    answer_dialog_ = [&](QDialog& dialog) {
      EXPECT_EQ(dialog.objectName(), "frmAddLogs");
      EXPECT_FALSE(Find<QPushButton>("cmdAddLogs")->isEnabled());
      answer(dialog);
    };
    Find<QPushButton>("cmdAddLogs")->click();
    EXPECT_TRUE(Find<QPushButton>("cmdAddLogs")->isEnabled());
  }
  // PowerShell that hangs until `wake` exists, then is the stand-in.
  void HangUntil(const fs::path& wake) {
    const fs::path script = app_ / "sometimes-hanging";
    std::ofstream(script) << "#!/bin/sh\nif [ -e '" << wake.string() << "' ]; then exec '"
                          << (bin_ / "powershell").string() << "' \"$@\"; fi\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("CORVANE_POWERSHELL", script.c_str(), 1);
  }

  SwitchableClock switchable_{paced_};
};

TEST_F(AddLogsTest, LogsAreAddedAndRemovedByTheirExactNames) {
  for (int i = 0; i < 3; ++i) Write("Application", "Information", "App", "started");
  Write("System", "Error", "Disk", "failed");
  Write(kLongLog, "Warning", "Vendor", "slow");
  store_.Create("Empty");
  // A log whose file cannot be read has no count.
  std::set<fs::path> files;
  for (const auto& entry : fs::directory_iterator(store_.folder())) files.insert(entry.path());
  store_.Create("Broken");
  for (const auto& entry : fs::directory_iterator(store_.folder())) {
    if (!files.contains(entry.path())) std::ofstream(entry.path(), std::ios::trunc) << "not a log\n";
  }
  MonitorLogs({"application", "System"});
  Start();
  EXPECT_TRUE(Find<QPushButton>("cmdAddLogs")->isEnabled());

  OpenDialog([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "  Add / Remove Log Files");
    // The wrapped name comes whole; the empty log with 0; the unreadable
    // one not at all.
    EXPECT_THAT(Offered(dialog), ElementsAre("Application=3", "Empty=0", "System=1", kLongLog + "=1"));
    dialog.show();
    QCoreApplication::processEvents();
    test::SaveScreenshot(&dialog, "add-logs");
    Check(dialog, {"Application", "Empty", "System", kLongLog});
    Child<QPushButton>(dialog, "cmdAddSel")->click();
  });
  EXPECT_THAT(messages_, IsEmpty());
  // "Application" differs from "application" in case, so it comes as a row
  // of its own; "System" is there already. New rows are not monitored yet.
  EXPECT_THAT(ListedLogs(), ElementsAre("application [x]", "System [x]", "Application [ ]", "Empty [ ]",
                                        kLongLog + " [ ]"));
  EXPECT_THAT(platform::ReadWholeFile(app_ / "Debug" / "c-psh.txt"),
              HasSubstr("get-winevent -listlog * | format-list logname, recordcount > "));

  // Removing takes the row of that exact name only; a name the list lacks
  // changes nothing.
  OpenDialog([&](QDialog& dialog) {
    Check(dialog, {"Application", "Empty"});
    LogList()->topLevelItem(3)->setText(0, "Not Empty");
    Child<QPushButton>(dialog, "cmdRemSel")->click();
  });
  EXPECT_THAT(ListedLogs(), ElementsAre("application [x]", "System [x]", "Not Empty [ ]", kLongLog + " [ ]"));

  // Cancel changes nothing, whatever was checked.
  OpenDialog([&](QDialog& dialog) {
    Check(dialog, {"Application", "System"});
    Child<QPushButton>(dialog, "cmdCancel")->click();
  });
  EXPECT_THAT(ListedLogs(), ElementsAre("application [x]", "System [x]", "Not Empty [ ]", kLongLog + " [ ]"));
  EXPECT_EQ(dialogs_shown_, 3);

  // The list is written when the page is left: only checked logs.
  SelectPage(1);
  EXPECT_THAT(StoredLogs(), ElementsAre("application", "System"));
}

TEST_F(AddLogsTest, TimeOutAnsweredWithRetryOrCancel) {
  Write("Application", "Information", "App", "started");
  Write("System", "Error", "Disk", "failed");
  const fs::path wake = app_ / "wake";
  const std::string command =
      "Set-ExecutionPolicy Unrestricted -force\r\nget-winevent -listlog * | format-list "
      "logname, recordcount > " +
      (app_ / "temp" / "c-loglist.tmp").string();
  struct Case {
    const char* name;
    MessageAnswer answer;
    bool wakes;  // PowerShell runs normally after the Retry
    bool shown;
    std::vector<std::string> messages;
    std::vector<std::string> offered;
  } cases[] = {
      {"cancel",
       MessageAnswer::kCancel,
       false,
       false,
       {"Timeout Running Powershell Script:\r\n\r\n" + command},
       {}},
      {"retry that works",
       MessageAnswer::kRetry,
       true,
       true,
       {"Timeout Running Powershell Script:\r\n\r\n" + command},
       {"Application=1", "System=1"}},
      {"retry that times out again",
       MessageAnswer::kRetry,
       false,
       true,
       {"Timeout Running Powershell Script:\r\n\r\n" + command,
        "Problem Running Powershell Script:\r\n\r\n" + command},
       {}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(wake);
    HangUntil(wake);
    switchable_.paced = false;
    messages_.clear();
    answer_message_ = [&](const platform::MessageBoxRequest& request) {
      if (request.buttons != MessageButtons::kRetryCancel) return MessageAnswer::kOk;
      if (c.wakes) {
        std::ofstream(wake).put('\n');
        switchable_.paced = true;
      }
      return c.answer;
    };
    bool shown = false;
    std::vector<std::string> offered;
    OpenDialog([&](QDialog& dialog) {
      shown = true;
      offered = Offered(dialog);
      dialog.reject();
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(offered, c.offered);
    std::vector<std::string> texts;
    for (const auto& m : messages_) texts.push_back(m.text);
    EXPECT_EQ(texts, c.messages);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_[0].buttons, MessageButtons::kRetryCancel);
    EXPECT_THAT(ListedLogs(), ElementsAre("Application [x]", "System [x]"));
  }
}

TEST_F(AddLogsTest, FewerThanTwoLogsAndAMissingOutputAreTold) {
  Write("Application", "Information", "App", "started");
  Start();
  OpenDialog([&](QDialog& dialog) {
    EXPECT_THAT(Offered(dialog), ElementsAre("Application=1"));
    dialog.reject();
  });
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "No Logs Found. The Psh Cmdlet Could Be Found at:\r\n" + (app_ / "Debug" / "c-psh.txt").string());

  // A PowerShell that ends without writing: the listing the first run left
  // is not offered again as this one's.
  const fs::path silent = app_ / "silent-powershell";
  std::ofstream(silent) << "#!/bin/sh\nexit 0\n";
  fs::permissions(silent, fs::perms::owner_all);
  ::setenv("CORVANE_POWERSHELL", silent.c_str(), 1);
  messages_.clear();
  OpenDialog([&](QDialog& dialog) {
    EXPECT_THAT(Offered(dialog), IsEmpty());
    dialog.reject();
  });
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Missing Output File: " + (app_ / "temp" / "c-loglist.tmp").string());
}

}  // namespace
}  // namespace corvane::console
