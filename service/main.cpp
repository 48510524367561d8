// CorvaneSrv: the trap service program.

#include <QCoreApplication>
#include <string>

#include "common/version/standard_options.h"
#include "platform/eventloop/qt_clock.h"
#include "platform/scm/service_host.h"
#include "platform/snmp/snmp_agent.h"
#include "platform/system/app_folder.h"
#include "platform/system/own_folder.h"
#include "service/frm_corvane_srv.h"

namespace {

constexpr char kUsage[] =
    "usage: CorvaneSrv [-install | -install_noMsg | -uninstall]\n"
    "  With no argument the service runs: started by the service manager\n"
    "  (corvane-sc start Corvane), or in the foreground from a shell or systemd,\n"
    "  where Ctrl-C or SIGTERM stops it and SIGHUP is ignored. -install registers\n"
    "  it as the service \"Corvane\" with the CORVANE_* variables in force and says\n"
    "  so in a message (-install_noMsg silently); -uninstall removes it. Messages\n"
    "  go to standard error; the application log is Debug/AppEventCorvane.txt.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the program's own rules, which take every other text
  // but their three options as invalid.
  if (const auto status = corvane::AnswerStandardOption(argc, argv, "CorvaneSrv", kUsage)) return *status;
  // Whatever umask whoever started the program had, nothing the service
  // makes is writable by others.
  corvane::platform::LimitNewFileModes();
  QCoreApplication app(argc, argv);
  // The whole argument text, as the command line of a Windows program is.
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  const auto folder = corvane::platform::ProgramFolder();
  corvane::platform::QtClock clock;
  auto host = corvane::platform::CreateServiceHost(folder / "CorvaneSrv");
  auto agent = corvane::platform::CreateSnmpAgent(clock);
  corvane::service::FrmCorvaneSrv form(clock, *host, *agent, corvane::platform::StderrMessageBox(), folder);
  if (const auto exit_status = form.Form_Load(arguments)) return *exit_status;
  return app.exec();
}
