// The Service Control / Help page: installs, removes, starts and stops the
// trap service, and shows its state in the buttons' captions.

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "console/frm_main.h"
#include "platform/process/child_process.h"

namespace corvane::console {
namespace {

// These captions also carry state. cmdInstall_Click and cmdStart_Click compare the button text
// with these same constants to choose between install and uninstall, and between start and stop.
constexpr const char* kInstallService = "Install Service";
constexpr const char* kUninstallService = "Uninstall Service";
constexpr const char* kStartService = "Start Service";
constexpr const char* kStopService = "Stop Service";
// The program name is joined to state_.AppFolder to start the service program for installation.
constexpr const char* kServiceProgram = "CorvaneSrv";

// BuildServicePage turns each CR LF into a line feed before showing this text.
constexpr const char* kServiceHelp =
    "1. Add one or more Event Logs to monitor (General Tab).\r\n"
    "\r\n"
    "2. Enter Trap Receiver and Syslog Receiver (if you would like to log\r\n"
    "to Syslog as well). Enter Source Ip Address and Port (if using Syslog).\r\n"
    "\r\n"
    "3. Add Filter rules that must be passed. At least one Filter/Event Log\r\n"
    "must be setup. The Filter List is processed for each new Event. If there\r\n"
    "is a matching filter the action is performed and the remaining Filters\r\n"
    "are not processed.\r\n"
    "\r\n"
    "NB! It' recommended that you Stop the Service when working with the\r\n"
    "Filters, so you first can verify the result before they are processed\r\n"
    "by the Service component.\r\n"
    "\r\n"
    "The Network Management System must have the MIB file CORVANE-MIB\r\n"
    "(in the installation folder) compiled. The trap is named \"WinEvent\"\r\n"
    "(winEvent), beneath the notifications tree corvaneEventTraps of the MIB.\r\n";

// For example, code 5 and "stop" give "Error [5]  when stop the service.", with the two spaces
// kept. Install failures pass 0, since the start of the process returns no code.
QString ErrorText(int32_t code, const char* operation) {
  return QString("Error [%1]  when %2 the service.").arg(code).arg(operation);
}

}  // namespace

// Builds the help text, the install and start buttons, and the info label with its progress bar,
// then connects the two buttons. ShowServiceStatus later sets the captions and enabled states that
// the click handlers rely on.
QWidget* FrmMain::BuildServicePage() {
  auto* page = new QWidget;
  page->setObjectName("pageServiceControl");
  txtHelp_ = new QPlainTextEdit;
  txtHelp_->setObjectName("txtHelp");
  txtHelp_->setReadOnly(true);
  txtHelp_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Unlike HelpBox, the final line feed is kept. The split below therefore also counts one empty
  // last line toward the height.
  QString help = QString::fromLatin1(kServiceHelp);
  help.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  txtHelp_->setPlainText(help);
  // Tall and wide enough for the whole text at any font size.
  const QFontMetrics metrics = txtHelp_->fontMetrics();
  int widest = 0;
  const QStringList lines = help.split('\n');
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  // This is only a minimum, so the text grows with the page. The fixed 40 and 24 pixels add room
  // around the measured text.
  txtHelp_->setMinimumSize(widest + 40, static_cast<int>(lines.size()) * metrics.lineSpacing() + 24);

  lblInfo_ = new QLabel("Info");
  lblInfo_->setObjectName("lblInfo");
  pgbInfo_ = new QProgressBar;
  pgbInfo_->setObjectName("pgbInfo");
  // The bar runs from 0 to 6, but the code sets only 0 at an operation's start, 1 while checking
  // status, and 6 when done.
  pgbInfo_->setRange(0, 6);
  pgbInfo_->setValue(0);
  pgbInfo_->setTextVisible(false);
  cmdInstall_ = new QPushButton(kInstallService);
  cmdInstall_->setObjectName("cmdInstall");
  cmdStart_ = new QPushButton(kStartService);
  cmdStart_->setObjectName("cmdStart");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdInstall_);
  buttons->addWidget(cmdStart_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(txtHelp_, 1);
  layout->addLayout(buttons);
  layout->addWidget(lblInfo_);
  layout->addWidget(pgbInfo_);

  connect(cmdInstall_, &QPushButton::clicked, this, [this] { cmdInstall_Click(); });
  connect(cmdStart_, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
  return page;
}

// Disables the tabs, then asks modServiceControl_ whether the service is installed and, if it is,
// its state. It sets captions and enabled buttons to match. A state of 1 shows as stopped and 4 as
// started; anything else leaves both buttons disabled.
void FrmMain::ShowServiceStatus() {
  SetTabsEnabled(false);
  PauseWithEvents(200);
  pgbInfo_->setValue(1);
  lblInfo_->setText("Checking service status...");
  // A non-zero result from the check means not installed. The start button is disabled, since
  // there is nothing to start.
  if (modServiceControl_.SvcCheckInstalled() != 0) {
    PauseWithEvents(200);
    pgbInfo_->setValue(6);
    lblInfo_->setText("The service is not installed.");
    cmdInstall_->setText(kInstallService);
    cmdInstall_->setEnabled(true);
    cmdStart_->setEnabled(false);
  } else {
    cmdInstall_->setText(kUninstallService);
    // The state is read only after the install check succeeded. The install button's caption is
    // already Uninstall at this point.
    const int32_t state = modServiceControl_.SvcGetState();
    PauseWithEvents(200);
    pgbInfo_->setValue(6);
    // Stopped: uninstall and start are both offered.
    if (state == 1) {
      lblInfo_->setText("The service is stopped.");
      cmdInstall_->setEnabled(true);
      cmdStart_->setText(kStartService);
      cmdStart_->setEnabled(true);
    } else if (state == 4) {
      lblInfo_->setText("The service is started.");
      cmdInstall_->setEnabled(false);
      cmdStart_->setText(kStopService);
      cmdStart_->setEnabled(true);
    } else {
      lblInfo_->setText("The service is installed. Status unknown.");
      cmdInstall_->setEnabled(false);
      cmdStart_->setEnabled(false);
    }
  }
  SetTabsEnabled(true);
}

// No second operation and no page change can start while one runs.
void FrmMain::BeginServiceOperation() {
  // The progress bar restarts at 0. Every caller must call SetTabsEnabled(true) itself when the
  // operation ends.
  PauseWithEvents(200);
  pgbInfo_->setValue(0);
  cmdInstall_->setEnabled(false);
  cmdStart_->setEnabled(false);
  SetTabsEnabled(false);
}

// Calls one ModServiceControl member through a pointer to member function, after showing
// `attempting`. It then fills the bar. It returns that member's code, where 0 means success, and
// leaves the outcome text to the caller.
int32_t FrmMain::RunServiceProcedure(const char* attempting, int32_t (ModServiceControl::*procedure)()) {
  lblInfo_->setText(attempting);
  // `.*` binds the member pointer to modServiceControl_. The parentheses are needed because a call
  // binds tighter than `.*`.
  const int32_t result = (modServiceControl_.*procedure)();
  PauseWithEvents(200);
  pgbInfo_->setValue(6);
  return result;
}

// The install button's caption chooses the action: Uninstall runs SvcUninstall, and Install starts
// the service program detached. Each ends by re-enabling the tabs that BeginServiceOperation
// disabled.
void FrmMain::cmdInstall_Click() {
  BeginServiceOperation();
  // QString compared with a const char* here, so the caption must match the constant exactly.
  if (cmdInstall_->text() == kUninstallService) {
    const int32_t result =
        RunServiceProcedure("Attempting to uninstall the service...", &ModServiceControl::SvcUninstall);
    // A failed uninstall leaves the captions unchanged and both buttons enabled, so the user can
    // try again.
    if (result != 0) {
      lblInfo_->setText(ErrorText(result, "uninstall"));
      cmdInstall_->setEnabled(true);
      cmdStart_->setEnabled(true);
    } else {
      lblInfo_->setText("The service is uninstalled.");
      cmdInstall_->setText(kInstallService);
      cmdInstall_->setEnabled(true);
      cmdStart_->setEnabled(false);
    }
  } else if (cmdInstall_->text() == kInstallService) {
    lblInfo_->setText("Attempting to install the service...");
    // The service program registers itself; the console does not wait for
    // it, and only whether it could be started counts.
    std::string error;
    // The service program runs from AppFolder with "-install_noMsg". `started` reports only
    // whether the process could be launched.
    const bool started = platform::StartDetached({.program = state_.AppFolder / kServiceProgram,
                                                  .arguments = {"-install_noMsg"},
                                                  .working_folder = state_.AppFolder},
                                                 error);
    if (started) {
      lblInfo_->setText("Service installed successfully.");
      cmdInstall_->setText(kUninstallService);
      cmdStart_->setText(kStartService);
    } else {
      // No code comes back from a detached start, so the message shows 0.
      lblInfo_->setText(ErrorText(0, "install"));
    }
    cmdInstall_->setEnabled(true);
    cmdStart_->setEnabled(true);
    PauseWithEvents(200);
    pgbInfo_->setValue(6);
  }
  SetTabsEnabled(true);
}

// The start button's caption chooses stop or start. After a successful start, the uninstall button
// stays disabled, as in ShowServiceStatus's started state.
void FrmMain::cmdStart_Click() {
  BeginServiceOperation();
  // Stopping keeps both buttons enabled whatever the result. On success, the captions become
  // Uninstall and Start.
  if (cmdStart_->text() == kStopService) {
    const int32_t result =
        RunServiceProcedure("Attempting to stop the service...", &ModServiceControl::SvcStop);
    if (result != 0) {
      lblInfo_->setText(ErrorText(result, "stop"));
    } else {
      lblInfo_->setText("The service is stopped.");
      cmdInstall_->setText(kUninstallService);
      cmdStart_->setText(kStartService);
    }
    cmdInstall_->setEnabled(true);
    cmdStart_->setEnabled(true);
  } else if (cmdStart_->text() == kStartService) {
    const int32_t result =
        RunServiceProcedure("Attempting to start the service...", &ModServiceControl::SvcStart);
    // The service exists whether or not the start works, so the install button reads Uninstall
    // either way.
    cmdInstall_->setText(kUninstallService);
    // On failure, the service is taken as still stopped: Start stays and uninstall is offered. On
    // success, uninstall is disabled while the service runs.
    if (result != 0) {
      lblInfo_->setText(ErrorText(result, "start"));
      cmdStart_->setText(kStartService);
      cmdInstall_->setEnabled(true);
    } else {
      lblInfo_->setText("Service started successfully.");
      cmdStart_->setText(kStopService);
      cmdInstall_->setEnabled(false);
    }
    cmdStart_->setEnabled(true);
  }
  SetTabsEnabled(true);
}

}  // namespace corvane::console
