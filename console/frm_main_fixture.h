#pragma once
// The console window's test fixture: a fresh AppFolder with a database, the
// window loaded and shown offscreen on a simulated clock (or one the test
// gives), message boxes, file dialogs and modal dialogs answered by the
// test, and finding controls by their names.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "console/filter_file.h"
#include "console/frm_main.h"
#include "platform/clock/simulated_clock.h"
#include "tests/support/temp_folder.h"

namespace corvane::console {

inline constexpr const char* kUpdateError =
    "Error when updating the record.\n\nThe record was locked by\r\nanother user. Try again.\r\n\r\n\r\n"
    "Module: modCorvane_UpdateBeforeFormChange";
inline constexpr const char* kHostAddress = "192.0.2.44";

// A control of a dialog the window shows, by its name.
template <class Widget>
Widget* Child(QDialog& dialog, const char* name) {
  auto* widget = dialog.findChild<Widget*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

class FrmMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetEventProcessor([] { QCoreApplication::processEvents(); });
    app_ = folder_.path();
  }
  void TearDown() override {
    // The window's close saves; a test that closed it has seen that already.
    if (form_ && form_->isVisible()) form_->close();
    form_.reset();
  }

  std::filesystem::path Database() const { return app_ / "Corvane.mdb"; }
  void MakeDatabase(std::string_view version, const std::filesystem::path& file) {
    CreateDatabase(file, version);
  }
  void MakeDatabase(std::string_view version = kCurrentSchemaVersion) { MakeDatabase(version, Database()); }

  void Execute(const std::string& sql) {
    Connection db = Connection::Open(DbConnectString(app_));
    db.Execute(sql);
  }
  FieldValue Setting(std::string_view column) {
    Connection db = Connection::Open(DbConnectString(app_));
    return Recordset::Open(db, "Settings_General").Field(column);
  }
  // Adds the rules to Event_Filter, after those there.
  void StoreRules(const std::vector<FilterRule>& rules) {
    Connection db = Connection::Open(DbConnectString(app_));
    Recordset rs = Recordset::Open(db, "Event_Filter");
    for (const FilterRule& rule : rules) {
      rs.AddNew();
      const auto texts = FilterRuleTexts(rule);
      for (size_t i = 0; i < texts.size(); ++i) rs.SetField(kFilterTextColumns[i].name, *texts[i]);
      rs.SetField("Enabled", rule.Enabled);
      rs.Update();
    }
  }
  std::vector<std::string> StoredLogs() {
    Connection db = Connection::Open(DbConnectString(app_));
    std::vector<std::string> logs;
    for (Recordset rs = Recordset::Open(db, "Event_Log"); !rs.Eof(); rs.MoveNext()) {
      logs.push_back(rs.Field("Log").IsNull() ? "<Null>" : AsText(rs, "Log"));
    }
    return logs;
  }

  // Runs the start-up; the window is not shown yet.
  std::optional<int> Load(bool admin = true) {
    form_ = std::make_unique<FrmMain>(FrmMainEnvironment{
        .clock = window_clock_ != nullptr ? window_clock_ : &clock_,
        .message_box =
            [this](const platform::MessageBoxRequest& request) {
              messages_.push_back(request);
              return answer_message_ ? answer_message_(request) : platform::ClosedAnswer(request.buttons);
            },
        .app_folder = app_,
        .is_user_an_admin = [admin] { return admin; },
        .local_host_address = [] { return std::string(kHostAddress); },
        .host_syslog = host_syslog_,
        .file_dialog = [this](const FileDialogRequest& request) { return AnswerFileDialog(request); },
        .show_modal = [this](QDialog& dialog) { AnswerDialog(dialog); }});
    return form_->Form_Load();
  }
  // Start-up, then the window shown and activated for the first time.
  void Start() {
    ASSERT_EQ(Load(), std::nullopt) << (messages_.empty() ? "" : messages_.back().text);
    form_->resize(form_->sizeHint());
    form_->show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form_->state().FirstActivation);
  }

  template <class Widget>
  Widget* Find(const char* name) {
    auto* widget = form_->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTreeWidget* LogList() { return Find<QTreeWidget>("lvwLog"); }
  std::vector<std::string> ListedLogs() {
    std::vector<std::string> rows;
    for (int i = 0; i < LogList()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = LogList()->topLevelItem(i);
      rows.push_back(row->text(0).toStdString() + (row->checkState(0) == Qt::Checked ? " [x]" : " [ ]"));
    }
    return rows;
  }
  void SelectPage(int index) { Find<QTabWidget>("tab1")->setCurrentIndex(index); }
  std::string Title() const { return form_->windowTitle().toStdString(); }

  platform::SimulatedClock clock_{platform::TimePoint{}};
  // The window's clock when not clock_ (a paced one, for real processes).
  platform::Clock* window_clock_ = nullptr;
  // Whether the window creates the syslog component (from libostrel.so in
  // the AppFolder).
  bool host_syslog_ = false;
  test::TempFolder folder_;
  std::filesystem::path app_;
  std::unique_ptr<FrmMain> form_;
  std::vector<platform::MessageBoxRequest> messages_;
  // Answers a message box; without one every box is closed.
  std::function<platform::MessageAnswer(const platform::MessageBoxRequest&)> answer_message_;
  // What the file dialog answers (empty: cancelled) and what it was asked.
  std::string chosen_file_;
  std::vector<FileDialogRequest> file_requests_;
  // Answers a dialog the window shows modally; without one it is cancelled.
  std::function<void(QDialog&)> answer_dialog_;
  int dialogs_shown_ = 0;

 private:
  std::string AnswerFileDialog(const FileDialogRequest& request) {
    file_requests_.push_back(request);
    return chosen_file_;
  }
  void AnswerDialog(QDialog& dialog) {
    ++dialogs_shown_;
    if (answer_dialog_) {
      answer_dialog_(dialog);
    } else {
      dialog.reject();
    }
  }
};

}  // namespace corvane::console
