#pragma once
// The console window with the PowerShell and event-log stand-ins: a fresh
// AppFolder laid out as installed, event logs of the test's own written
// straight into the store, the build's powershell, and a paced clock, so
// the window's waits for PowerShell take a fifth of their time for real.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "console/filter_rows.h"
#include "console/frm_main_fixture.h"
#include "platform/clock/paced_clock.h"
#include "platform/eventlog/event_log_store.h"
#include "tests/support/app_folder.h"

namespace corvane::console {

class StandInConsoleTest : public FrmMainTest {
 protected:
  void SetUp() override {
    FrmMainTest::SetUp();
    bin_ = test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
    test::MakeAppFolder(app_);
    MakeDatabase();
    ::setenv("CORVANE_EVENTLOG_DIR", store_.folder().c_str(), 1);
    ::setenv("CORVANE_POWERSHELL", (bin_ / "powershell").c_str(), 1);
    ::unsetenv("CORVANE_PSH_WIDTH");
    paced_.simulated().SetEventProcessor([] { QCoreApplication::processEvents(); });
    window_clock_ = &paced_;
  }
  void TearDown() override {
    FrmMainTest::TearDown();
    ::unsetenv("CORVANE_EVENTLOG_DIR");
    ::unsetenv("CORVANE_POWERSHELL");
  }

  // One record; the fields a test does not care about are fixed.
  void Write(const std::string& log, const std::string& level, const std::string& source,
             const std::string& message, int64_t id = 1000) {
    store_.Append(log, {.TimeCreated = "2026-12-11 09:00:00",
                        .LevelDisplayName = level,
                        .ProviderName = source,
                        .TaskDisplayName = "Disk Events",
                        .Id = id,
                        .UserId = "S-1-5-18",
                        .MachineName = "HOST01",
                        .Message = message});
  }
  // The monitored logs the window will show, each checked.
  void MonitorLogs(const std::vector<std::string>& logs) {
    Execute("DELETE FROM Event_Log");
    for (const std::string& log : logs) Execute("INSERT INTO Event_Log (Log) VALUES ('" + log + "')");
  }
  // A rule as the filter page's list holds it, enabled unless told.
  static FilterRule Rule(const std::string& log, const std::string& source = "*",
                         const std::string& severity_exp = "<=", bool enabled = true) {
    return {.Enabled = enabled,
            .Log = log,
            .SeverityExp = severity_exp,
            .Severity = "3 - Information",
            .Source = source,
            .Category = "*",
            .EventID = "*",
            .UserName = "*",
            .Computer = "*",
            .Message = "*",
            .Action = "Send Trap"};
  }
  // The console started on the filter page with `rules` stored.
  void StartWithRules(const std::vector<FilterRule>& rules) {
    StoreRules(rules);
    Start();
    SelectPage(1);
  }

  std::filesystem::path bin_;
  platform::EventLogStore store_{folder_.path() / "EventLogs"};
  platform::PacedClock paced_{platform::TimePoint{}, 5};
};

}  // namespace corvane::console
