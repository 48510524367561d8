#pragma once
// The console's main window: three pages on the tab control tab1 (General,
// Filter / Action, Service Control / Help). It runs the start-up (the
// administrator test, the database's restore and upgrade), saves the page
// being left on every page change and at close, binds the General page to
// the settings record, edits the filter rules on the filter page, moves
// them to and from the filter file and tests them against the newest
// entries of their logs, and drives the service manager from the service
// page. It hosts the SNMP agent and the syslog component the test's result
// windows send through.
// Control names are the Qt object names, so tests find them by name.

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/database/database.h"
#include "console/console_state.h"
#include "console/file_dialog.h"
#include "console/mod_corvane.h"
#include "console/mod_service_control.h"
#include "console/record_binder.h"
#include "platform/clock/clock.h"
#include "platform/snmp/snmp_agent.h"
#include "platform/system/message_box.h"
#include "syslog/isyslog.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace corvane::console {

// What the window is given by its program (or by a test).
struct FrmMainEnvironment {
  // Every wait and timer; required, and it must outlive the window.
  platform::Clock* clock = nullptr;
  platform::MessageBoxFunction message_box;
  std::filesystem::path app_folder;
  // The administrator test; without one the console refuses to run.
  std::function<bool()> is_user_an_admin;
  // The local host's IPv4 address in dotted form, "0.0.0.0" when none.
  std::function<std::string()> local_host_address;
  // Whether the start-up creates the syslog component's control from the
  // registry beside the program.
  bool host_syslog = true;
  // The file dialog of the filter file's export and import.
  FileDialogFunction file_dialog = nullptr;
  // Shows one of the console's dialogs modally and returns when it has
  // closed; without one the dialog's own exec() runs. Tests answer the
  // dialog here.
  std::function<void(QDialog&)> show_modal = nullptr;
};

inline constexpr std::string_view kPageGeneral = "General";
inline constexpr std::string_view kPageEventFilter = "EventFilter";
inline constexpr std::string_view kPageServiceControl = "ServiceControl";

class FrmMain : public QWidget {
 public:
  explicit FrmMain(FrmMainEnvironment environment);
  ~FrmMain() override;

  // The start-up sequence. Returns the exit status when the console is to
  // end (no administrator rights, a database that cannot be opened or
  // upgraded), nothing when the window is to be shown.
  std::optional<int> Form_Load();

  // The page mechanism.
  void tab1_Click();
  // Saves the page shown; false when the save failed (its message shown).
  bool UpdateBeforeFormChange();
  void CommitSettingsRecord();
  void Form_Activate();
  void Form_Unload();
  void FormStartUp_Log();

  // The General page.
  void cmdAddLogs_Click();
  void chkDropDuplicate_Click();
  void chkTrapNoEvent_Click();
  void lblHelpDropDup_Click();
  void lblHelpSendInfoTrap_Click();
  void lblHelpSyslogPort_Click();

  // The Filter / Action page.
  void FormStartUp_Filter();
  void cmdAdd_Click();
  void cmdEdit_Click();
  void lvwFilter_DblClick();
  void cmdRemove_Click();
  void cmdUp_Click();
  void cmdDown_Click();
  void cmdExport_Click();
  void cmdImport_Click();
  void ExportFilters();
  void ImportFilters();
  // The filter test: reads the newest entries of the rules' logs, matches
  // them against the rules as the list shows them and opens frmFilterTest.
  void cmdTest_Click();
  void FilterTest();

  // The Service Control page.
  void ShowServiceStatus();
  void cmdInstall_Click();
  void cmdStart_Click();

  // Waits `milliseconds` / 20 slices of 20 ms on the clock, processing the
  // window's events after each.
  void PauseWithEvents(int16_t milliseconds);

  // The receivers' and the sending source's fields of the General page as
  // typed, saved or not: the test's manual send goes there.
  struct SendFields {
    std::string NmsIpAddr;
    std::string NmsPort;
    std::string SyslogIpAddr;
    std::string SyslogPort;
    std::string SourceIpAddr;
    std::string SourcePort;
  };
  SendFields SettingsFields() const;

  // Shows a message box; dialogs of the window show theirs through it.
  platform::MessageAnswer Message(platform::MessageBoxRequest request);
  // Shows one of the console's dialogs modally (the environment's way).
  void ShowModal(QDialog& dialog);

  const ConsoleState& state() const { return state_; }
  ModCorvane& modCorvane() { return modCorvane_; }
  const TestResults& testResults() const { return test_results_; }
  RecordBinder& adcGeneral() { return adcGeneral_; }
  platform::SnmpAgent& snmpAgent() { return *snmpAgent_; }
  // Null when the component could not be created (syslogError says why).
  ostrel::ISysLog* sysLog() const { return sysLog_.get(); }
  const std::string& syslogError() const { return syslog_error_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildGeneralPage();
  QWidget* BuildFilterPage();
  QWidget* BuildServicePage();

  void ChangePage();
  void EnterFilterPage();
  void SaveFilterPage();
  // The "Source" column narrows when the list shows its scroll bar.
  void SetSourceColumnWidth();
  // The controls that need rules: off while the list is empty.
  void SetFilterControlsEnabled(bool enabled);
  // The checked rows of lvwLog, in list order: the logs rules may name.
  QStringList MonitoredLogNames() const;
  // The rules as lvwFilter shows them, unsaved edits included.
  std::vector<FilterRule> ListedRules() const;
  // Moves the selected rule by `step` rows, when it has a neighbour there.
  void MoveSelectedFilter(int step);
  // The file chosen for the filter file; empty when cancelled or refused.
  std::string ChooseFilterFile(FileDialogRequest::Kind kind, std::string file_name);
  void SaveMonitoredLogs();
  void RestoreDatabase();
  void Read_ini();
  void CreatePrivateTempFolder();
  void ToggleHelpBox(QPlainTextEdit* box, int top_twips, int left_twips);
  void SetTabsEnabled(bool enabled);
  void BeginServiceOperation();
  // Shows what is attempted, runs the procedure, and completes the bar.
  int32_t RunServiceProcedure(const char* attempting, int32_t (ModServiceControl::*procedure)());
  Connection OpenDatabase() const;
  void ShowMessage(std::string text, platform::MessageIcon icon);
  // Reports a failure that a handler caught at its boundary.
  void ReportModuleError(std::string_view module, std::string_view procedure, std::string_view description);
  // Runs a handler, catching its failures at the handler's boundary.
  void Guarded(std::string_view procedure, const std::function<void()>& handler);

  FrmMainEnvironment env_;
  platform::Clock& clock_;
  ConsoleState state_;
  RecordBinder adcGeneral_;
  ModServiceControl modServiceControl_;
  ModCorvane modCorvane_;
  // The last filter test's hits, kept while the console runs.
  TestResults test_results_;
  std::unique_ptr<platform::SnmpAgent> snmpAgent_;
  ostrel::ComPtr<ostrel::ISysLog> sysLog_;
  std::string syslog_error_;
  // Whether lvwLog holds the whole Event_Log table: only then does leaving
  // the General page write it back.
  bool log_list_loaded_ = false;
  // Whether lvwFilter holds every rule of Event_Filter it should: only then
  // may saving the filter page rewrite the table from it.
  bool filter_list_loaded_ = false;
  bool shown_once_ = false;

  QTabWidget* tab1_ = nullptr;
  // General
  QLineEdit* txtNmsIpAddr_ = nullptr;
  QLineEdit* txtNmsPort_ = nullptr;
  QLineEdit* txtSyslogIpAddr_ = nullptr;
  QLineEdit* txtSyslogPort_ = nullptr;
  QLineEdit* txtSourceIpAddr_ = nullptr;
  QLineEdit* txtSourcePort_ = nullptr;
  QComboBox* cboLogCheckInterval_ = nullptr;
  QComboBox* cboSendMaxTraps_ = nullptr;
  QCheckBox* chkDropDuplicate_ = nullptr;
  QComboBox* cboDropDupMess_ = nullptr;
  QCheckBox* chkTrapNoEvent_ = nullptr;
  QComboBox* cboNoEventDays_ = nullptr;
  QCheckBox* chkCaseSensitive_ = nullptr;
  QCheckBox* chkFirstTimeStartup_ = nullptr;
  QCheckBox* chkDebugMode_ = nullptr;
  QTreeWidget* lvwLog_ = nullptr;
  QPushButton* cmdAddLogs_ = nullptr;
  QLabel* lblHelpDropDup_ = nullptr;
  QLabel* lblHelpSendInfoTrap_ = nullptr;
  QLabel* lblHelpSyslogPort_ = nullptr;
  QPlainTextEdit* txtHelpDropDup_ = nullptr;
  QPlainTextEdit* txtHelpSendInfoTrap_ = nullptr;
  QPlainTextEdit* txtHelpSyslogPort_ = nullptr;
  // Filter / Action
  QTreeWidget* lvwFilter_ = nullptr;
  QPushButton* cmdAdd_ = nullptr;
  QPushButton* cmdEdit_ = nullptr;
  QPushButton* cmdRemove_ = nullptr;
  QPushButton* cmdUp_ = nullptr;
  QPushButton* cmdDown_ = nullptr;
  QPushButton* cmdImport_ = nullptr;
  QPushButton* cmdExport_ = nullptr;
  QPushButton* cmdTest_ = nullptr;
  QComboBox* cboTestEntries_ = nullptr;
  // Service Control / Help
  QLabel* lblInfo_ = nullptr;
  QProgressBar* pgbInfo_ = nullptr;
  QPushButton* cmdInstall_ = nullptr;
  QPushButton* cmdStart_ = nullptr;
  QPlainTextEdit* txtHelp_ = nullptr;
};

}  // namespace corvane::console
