// Corvane: the configuration console.

#include <QApplication>

#include "common/version/standard_options.h"
#include "console/file_dialog.h"
#include "console/frm_main.h"
#include "console/message_box_qt.h"
#include "platform/eventloop/qt_clock.h"
#include "platform/system/app_folder.h"
#include "platform/system/host_address.h"
#include "platform/system/user.h"

namespace {

// Text handed to AnswerStandardOption; the console takes no arguments of its own.
constexpr char kUsage[] =
    "usage: Corvane\n"
    "  The configuration console: edits the settings, the monitored logs and the\n"
    "  filter rules in the Corvane.mdb beside it, and installs, starts, stops and\n"
    "  removes the service. It needs a display (or QT_QPA_PLATFORM=offscreen) and\n"
    "  administrator rights, and takes no argument of its own.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object, which needs a display.
  if (const auto status = corvane::AnswerStandardOption(argc, argv, "Corvane", kUsage)) return *status;
  // The application object must exist before the clock, the window or any message box built on Qt.
  QApplication app(argc, argv);
  corvane::platform::QtClock clock;
  // The window gets its outside services injected: the Qt clock, a modal message box, the program
  // folder, and functions for the admin check and the local host address, plus the file dialog.
  corvane::console::FrmMain frmMain({.clock = &clock,
                                     .message_box = corvane::console::QtMessageBox(),
                                     .app_folder = corvane::platform::ProgramFolder(),
                                     .is_user_an_admin = corvane::platform::IsUserAnAdmin,
                                     .local_host_address = corvane::platform::LocalHostAddress,
                                     .file_dialog = corvane::console::QtFileDialog()});
  // A value from Form_Load ends the program with that status before the window is shown; an empty
  // result carries on.
  if (const auto exit_status = frmMain.Form_Load()) return *exit_status;
  frmMain.show();
  // Closing the window ends the console; its unload saves the page shown.
  return app.exec();
}
