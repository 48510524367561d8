#pragma once
// The console's process-wide values: set by the start-up and read by every
// page. The main window owns the one instance.

#include <filesystem>
#include <string>

namespace corvane::console {

struct ConsoleState {
  // The folder the console runs from; Corvane.mdb, Corvane.ini, Backup/ and
  // the service program live there.
  std::filesystem::path AppFolder;
  std::string DbConnectString;
  // Set by the start-up; cleared by the window's first activation.
  bool FirstActivation = false;
  // The page shown: "General", "EventFilter" or "ServiceControl"; empty
  // until the start-up shows the first page.
  std::string CurrentPage;
  // The first line of every PowerShell command the console starts.
  std::string PolicyCommand;
};

}  // namespace corvane::console
