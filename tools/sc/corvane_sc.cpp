// corvane-sc: drives the service-manager stand-in from a shell, as an
// administrator would drive services with Windows' sc.
//   corvane-sc query|start|stop|delete NAME
// Exit status 0 on success; otherwise the Windows error code is printed and
// the exit status is 1.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/version/standard_options.h"
#include "platform/eventloop/qt_clock.h"
#include "platform/scm/service_manager.h"

namespace {

constexpr char kUsage[] =
    "usage: corvane-sc query|start|stop|delete NAME\n"
    "  Drives the service manager stand-in, whose registry is $CORVANE_SCM_DIR\n"
    "  (else /var/lib/corvane/scm): query prints the state and process id, start\n"
    "  waits until the service runs (at most 30 seconds), stop asks it to stop,\n"
    "  delete removes its registration. Exit status 0 on success; otherwise the\n"
    "  Windows error code is printed and the status is 1.\n";

using corvane::platform::ServiceManager;
using corvane::platform::ServiceState;

// Maps the four states to sc's names; any other value prints UNKNOWN.
const char* StateName(ServiceState state) {
  switch (state) {
    case ServiceState::kStopped:
      return "STOPPED";
    case ServiceState::kStartPending:
      return "START_PENDING";
    case ServiceState::kStopPending:
      return "STOP_PENDING";
    case ServiceState::kRunning:
      return "RUNNING";
  }
  return "UNKNOWN";
}

// Prints sc's failure block, the code and its text, on standard output rather than standard error,
// and yields exit status 1.
int Fail(std::string_view operation, int code) {
  std::printf("[SC] %s FAILED %d:\n\n%s\n", std::string(operation).c_str(), code,
              corvane::platform::ScmErrorText(code).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = corvane::AnswerStandardOption(argc, argv, "corvane-sc", kUsage)) return *status;
  // A wrong argument count is a usage error with status 2, kept apart from status 1 for a failed
  // operation.
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  const std::string_view name = argv[2];
  std::optional<ServiceManager> manager;
  // manager is used below only after Open returned 0; a nonzero code ends the run as an
  // OpenSCManager failure.
  if (const int code = ServiceManager::Open(ServiceManager::DefaultRegistry(), manager); code != 0) {
    return Fail("OpenSCManager", code);
  }
  int code = 0;
  if (command == "query") {
    corvane::platform::ServiceStatus status;
    code = manager->QueryStatus(name, status);
    if (code == 0) {
      // STATE prints the enum's integer beside its name, and PID prints 0 for a stopped service
      // whatever pid the status holds.
      std::printf("SERVICE_NAME: %s\n        STATE              : %d  %s\n        PID                : %d\n",
                  std::string(name).c_str(), static_cast<int>(status.state), StateName(status.state),
                  status.state == ServiceState::kStopped ? 0 : status.pid);
      return 0;
    }
    return Fail("EnumQueryServicesStatus:OpenService", code);
  }
  if (command == "start") {
    // Start is handed a clock for its wait until the service runs.
    corvane::platform::QtClock clock;
    code = manager->Start(name, clock);
    if (code != 0) return Fail("StartService", code);
  } else if (command == "stop") {
    code = manager->Stop(name);
    if (code != 0) return Fail("ControlService", code);
  } else if (command == "delete") {
    code = manager->Delete(name);
    if (code != 0) return Fail("DeleteService", code);
  } else {
    // An unknown command is found only after the registry opened, and is a usage error with status
    // 2.
    std::fprintf(stderr, "corvane-sc: unknown command '%s'\n", argv[1]);
    return 2;
  }
  std::printf("[SC] %s %s SUCCESS\n", std::string(command).c_str(), std::string(name).c_str());
  return 0;
}
