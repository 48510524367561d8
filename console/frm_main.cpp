/*
 * Implements the console's main window: three tab pages, where each page change saves the page
 * being left and loads the page being entered. Form_Load checks admin rights, reads the ini file,
 * restores the database from its backup when it is missing, upgrades it, sets the title and then
 * enters the first page. The first activation after the window is shown fills the monitored log
 * list, which SaveMonitoredLogs needs before it may rewrite the Event_Log table.
 * state_.CurrentPage holds the page last entered, and UpdateBeforeFormChange uses it on each tab
 * change and on close to choose what to save. Handlers catch std::exception and report it as a
 * module error message.
 */
#include "console/frm_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "common/database/backup.h"
#include "common/events/event_command.h"
#include "common/events/ini_rules.h"
#include "console/database_upgrade.h"
#include "console/hosted_controls.h"
#include "console/transaction.h"

namespace corvane::console {
namespace fs = std::filesystem;
namespace {

using platform::MessageIcon;

constexpr std::string_view kAdminWarning =
    "The Corvane Console must be started with Admin Rights.\r\n"
    "\r\n"
    "Restart the Corvane Console (right-click and choose 'Run as administrator').\r\n"
    "\r\n"
    "To always start the Corvane Console as admin you can right-click, choose\r\n"
    "Properties, and on the Compability Tab check 'Run this program as an administrator'.\r\n"
    "\r\n"
    "If you are running on Win 2012 you must first choose 'Open file location' before\r\n"
    "you can right-click and choose Properties.";

// Shown for any exception while a page is saved, whatever its cause.
constexpr std::string_view kUpdateError =
    "Error when updating the record.\n"
    "\n"
    "The record was locked by\r\n"
    "another user. Try again.\r\n"
    "\r\n"
    "\r\n"
    "Module: modCorvane_UpdateBeforeFormChange";

constexpr std::string_view kWindowTitle = "Corvane, Version ";

}  // namespace

// clock_ is bound from *env_.clock, which must not be null. The progress callback dereferences
// pgbInfo_, so it must not run before the pages are built in the body.
FrmMain::FrmMain(FrmMainEnvironment environment)
    : env_(std::move(environment)),
      clock_(*env_.clock),
      modServiceControl_(
          clock_, [this](int16_t milliseconds) { PauseWithEvents(milliseconds); },
          [this](int value) { pgbInfo_->setValue(value); }),
      modCorvane_({.clock = &clock_,
                   .pause = [this](int16_t milliseconds) { PauseWithEvents(milliseconds); },
                   .message_box = env_.message_box},
                  state_),
      snmpAgent_(platform::CreateSnmpAgent(clock_)) {
  setObjectName("frmMain");
  setWindowTitle("Corvane");
  adcGeneral_.SetClock(&clock_);

  tab1_ = new QTabWidget(this);
  tab1_->setObjectName("tab1");
  tab1_->addTab(BuildGeneralPage(), "General");
  tab1_->addTab(BuildFilterPage(), "Filter / Action");
  tab1_->addTab(BuildServicePage(), "Service Control / Help");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tab1_);
  // Connected only after the tabs are added, because adding the first tab emits currentChanged,
  // which would otherwise run tab1_Click during construction.
  connect(tab1_, &QTabWidget::currentChanged, this, [this] { tab1_Click(); });
}

FrmMain::~FrmMain() = default;

void FrmMain::ShowMessage(std::string text, MessageIcon icon) { Message({std::move(text), "Corvane", icon}); }

platform::MessageAnswer FrmMain::Message(platform::MessageBoxRequest request) {
  return env_.message_box(request);
}

// The text reads module_procedure after the fixed prefix, then a blank line, then the description.
void FrmMain::ReportModuleError(std::string_view module, std::string_view procedure,
                                std::string_view description) {
  std::string text = "An Error Occured in Module: ";
  text += module;
  text += '_';
  text += procedure;
  text += "\r\n\r\n";
  text += description;
  ShowMessage(std::move(text), MessageIcon::kStop);
}

// Only std::exception is caught; anything else leaves the handler.
void FrmMain::Guarded(std::string_view procedure, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ReportModuleError("frmMain", procedure, failure.what());
  }
}

void FrmMain::PauseWithEvents(int16_t milliseconds) {
  platform::PauseWithEvents(clock_, platform::Duration(milliseconds), platform::Duration(20));
}

Connection FrmMain::OpenDatabase() const { return Connection::Open(state_.DbConnectString, &clock_); }

// Returns 1 to stop the program, or nothing to go on.
std::optional<int> FrmMain::Form_Load() {
  // Nothing is read or written before this answer.
  if (!env_.is_user_an_admin || !env_.is_user_an_admin()) {
    ShowMessage(std::string(kAdminWarning), MessageIcon::kWarning);
    return 1;
  }
  try {
    state_.FirstActivation = true;
    state_.AppFolder = env_.app_folder;
    Read_ini();
    if (env_.host_syslog) sysLog_ = HostSysLogControl(state_.AppFolder, clock_, syslog_error_);

    std::error_code error;
    // With the error_code overload, a failure to check counts as a missing database, and the
    // backup is restored.
    if (!fs::exists(state_.AppFolder / "Corvane.mdb", error)) {
      RestoreDatabase();
      PauseWithEvents(100);
    }
    // Computed after any restore, so the connection string always points at the database in
    // AppFolder.
    state_.DbConnectString = DbConnectString(state_.AppFolder);

    Connection connection = OpenDatabase();
    std::string version;
    {
      // The inner block closes the recordset before the connection is handed to UpgradeDatabase.
      Recordset settings = Recordset::Open(connection, "Settings_General");
      version = AsText(settings, "ProgVersion");
    }
    // version becomes the version after the upgrade, and that is what the title shows.
    version = UpgradeDatabase(connection, std::move(version),
                              [this](int16_t milliseconds) { PauseWithEvents(milliseconds); });
    connection.Close();
    setWindowTitle(QString::fromStdString(std::string(kWindowTitle) + version));

    // The first page is selected already; its entry binds the settings.
    tab1_->setCurrentIndex(0);
    // setCurrentIndex on the page already current emits no currentChanged, so the page is entered
    // here directly.
    ChangePage();
  } catch (const std::exception& failure) {
    ReportModuleError("frmMain", "Form_Load", failure.what());
    return 1;
  }
  return std::nullopt;
}

void FrmMain::Read_ini() {
  // Set first, so a failing ini read leaves the default in place.
  state_.PolicyCommand = std::string(events::kDefaultPolicyCommand);
  try {
    state_.PolicyCommand = events::ReadPolicyCommand(state_.AppFolder / "Corvane.ini");
  } catch (const std::exception&) {
    ShowMessage("Error Reading Corvane.ini", MessageIcon::kWarning);
  }
}

void FrmMain::RestoreDatabase() {
  // The copy is made beside the database and renamed into place, so a copy
  // that fails half-way never passes for the database at the next start.
  const fs::path database = state_.AppFolder / "Corvane.mdb";
  const fs::path partial = state_.AppFolder / "Corvane.mdb.restore";
  try {
    CopyDatabaseFile(state_.AppFolder / "Backup" / "Corvane.mdb", partial, clock_,
                     [this](int milliseconds) { PauseWithEvents(static_cast<int16_t>(milliseconds)); });
    fs::rename(partial, database);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
}

void FrmMain::tab1_Click() {
  Guarded("tab1_Click", [this] { ChangePage(); });
}

void FrmMain::ChangePage() {
  // The result is ignored: the new page is entered even when saving the old one failed.
  UpdateBeforeFormChange();
  std::string_view page;
  switch (tab1_->currentIndex()) {
    case 0:
      adcGeneral_.SetConnectionString(state_.DbConnectString);
      adcGeneral_.SetRecordSource("Settings_General");
      adcGeneral_.Refresh();
      page = kPageGeneral;
      break;
    case 1:
      EnterFilterPage();
      page = kPageEventFilter;
      break;
    case 2:
      pgbInfo_->setValue(0);
      ShowServiceStatus();
      page = kPageServiceControl;
      break;
    default:
      // An index outside the three pages leaves CurrentPage as it was.
      return;
  }
  state_.CurrentPage = std::string(page);
}

bool FrmMain::UpdateBeforeFormChange() {
  try {
    if (state_.CurrentPage == kPageGeneral) {
      SaveMonitoredLogs();
      CommitSettingsRecord();
    } else if (state_.CurrentPage == kPageEventFilter) {
      SaveFilterPage();
    } else if (state_.CurrentPage == kPageServiceControl) {
      CommitSettingsRecord();
    }
  } catch (const std::exception&) {
    ShowMessage(std::string(kUpdateError), MessageIcon::kStop);
    return false;
  }
  return true;
}

// Rewrites Event_Log as exactly the checked rows, inside one transaction. An unchecked log is
// dropped from the table and is therefore missing from the list after the next FormStartUp_Log.
void FrmMain::SaveMonitoredLogs() {
  // A list that never held the whole table (its fill failed part-way, or the
  // window was never activated) would drop the logs it missed.
  if (!log_list_loaded_) return;
  Connection connection = OpenDatabase();
  Transaction transaction(connection);
  Recordset logs = Recordset::Open(connection, "Event_Log");
  while (!logs.Eof()) logs.Delete();
  for (int i = 0; i < lvwLog_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = lvwLog_->topLevelItem(i);
    if (row->checkState(0) != Qt::Checked) continue;
    logs.AddNew();
    logs.SetField("Log", row->text(0).toStdString());
    logs.Update();
  }
  logs.Close();
  transaction.Commit();
}

void FrmMain::CommitSettingsRecord() { adcGeneral_.Commit(); }

void FrmMain::FormStartUp_Log() {
  // Cleared first, so an exception part-way through leaves saving switched off.
  log_list_loaded_ = false;
  try {
    Connection connection = OpenDatabase();
    Recordset logs = Recordset::Open(connection, "Event_Log");
    lvwLog_->clear();
    for (; !logs.Eof(); logs.MoveNext()) {
      const QString name = QString::fromStdString(AsText(logs, "Log"));
      auto* row = new QTreeWidgetItem(lvwLog_, QStringList{name});
      row->setToolTip(0, name);
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // Every log read from the table is one being monitored, so each row starts checked.
      row->setCheckState(0, Qt::Checked);
    }
    log_list_loaded_ = true;
  } catch (const std::exception&) {
    ReportModuleError("modCorvane", "FormStartUp_Log", "");
  }
}

void FrmMain::Form_Activate() {
  // Only the first activation runs the rest; every later call returns here.
  if (!state_.FirstActivation) return;
  state_.FirstActivation = false;
  FormStartUp_Log();
  if (chkFirstTimeStartup_->isChecked()) chkFirstTimeStartup_->setChecked(false);
  Guarded("Form_Activate", [this] { CreatePrivateTempFolder(); });
  if (txtSourceIpAddr_->text() == "0.0.0.0" && env_.local_host_address) {
    txtSourceIpAddr_->setText(QString::fromStdString(env_.local_host_address()));
  }
  // The day and duplicate combos are enabled only while their check boxes are checked.
  cboNoEventDays_->setEnabled(chkTrapNoEvent_->isChecked());
  cboDropDupMess_->setEnabled(chkDropDuplicate_->isChecked());
}

void FrmMain::CreatePrivateTempFolder() {
  // The console's PowerShell runs write their files here; the folder is
  // the owner's alone, so no other user can put a link in their place.
  const fs::path temp = state_.AppFolder / "temp";
  std::error_code error;
  // symlink_status does not follow a link, so any existing entry, link or not, is left alone. On
  // an error the type is none, and nothing is created.
  if (fs::symlink_status(temp, error).type() != fs::file_type::not_found) return;
  // These calls throw on failure, and Guarded in Form_Activate reports it.
  fs::create_directory(temp);
  fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
  PauseWithEvents(100);
}

// The save result is ignored, and closing goes ahead.
void FrmMain::Form_Unload() { UpdateBeforeFormChange(); }

// Only the tab bar is disabled, so the current page stays usable.
void FrmMain::SetTabsEnabled(bool enabled) { tab1_->tabBar()->setEnabled(enabled); }

void FrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing activates the window, whatever the window system
  // does about focus, so the log list is always filled before it is saved.
  if (!shown_once_) {
    shown_once_ = true;
    // A zero-delay timer runs Form_Activate after showEvent returns, once the window is on screen.
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
  }
}

void FrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Runs on every activation, but Form_Activate does its work only the first time.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void FrmMain::closeEvent(QCloseEvent* event) {
  Form_Unload();
  // The close is always accepted, even if saving failed.
  event->accept();
}

}  // namespace corvane::console
