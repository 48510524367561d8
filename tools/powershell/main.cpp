// powershell: the stand-in for Windows PowerShell. The whole command text is
// its argument (several arguments are joined by spaces, as powershell.exe
// joins them); it reads the event-log store of $CORVANE_EVENTLOG_DIR, else
// <AppFolder>/EventLogs.

#include <iostream>
#include <string>

#include "common/version/standard_options.h"
#include "platform/eventlog/event_log_store.h"
#include "platform/system/app_folder.h"
#include "tools/powershell/stand_in.h"

namespace {

constexpr char kUsage[] =
    "usage: powershell COMMAND-TEXT\n"
    "  The stand-in for Windows PowerShell that the programs start: it runs the\n"
    "  statements they send (Set-ExecutionPolicy; get-winevent -logname ... |\n"
    "  sort-object -property recordid | format-list ... > FILE; get-winevent\n"
    "  -listlog * | format-list logname, recordcount > FILE) against the event-log\n"
    "  store in $CORVANE_EVENTLOG_DIR, else EventLogs/ beside it, and writes the\n"
    "  list format as Windows PowerShell 5.1 does ($CORVANE_PSH_WIDTH sets the line\n"
    "  width). Failures go to standard error with exit status 1.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  if (const auto status = AnswerStandardOption(argc, argv, "powershell", kUsage)) return *status;
  if (argc < 2) {
    std::cerr << kUsage;
    return 1;
  }
  std::string text = argv[1];
  for (int i = 2; i < argc; ++i) {
    text += ' ';
    text += argv[i];
  }
  const platform::EventLogStore store(platform::EventLogStore::DefaultFolder(platform::ProgramFolder()));
  return powershell::RunScript(text, {store, powershell::ListWidthFromEnvironment(), std::cout, std::cerr});
}
