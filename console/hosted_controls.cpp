/*
 * Creates the syslog control from the library in the program's folder and gives it the console's
 * clock when the control accepts one. CheckSysLogCall turns a failed status into an exception,
 * preferring the description the library recorded. Both build the library path through
 * SysLogLibrary, so they always address the same library.
 */
#include "console/hosted_controls.h"

#include <stdexcept>

#include "platform/text/utf.h"
#include "syslog/com/client.h"

namespace corvane::console {

namespace {

std::filesystem::path SysLogLibrary(const std::filesystem::path& app_folder) {
  return app_folder / "libostrel.so";
}

}  // namespace

ostrel::ComPtr<ostrel::ISysLog> HostSysLogControl(const std::filesystem::path& app_folder,
                                                  platform::Clock& clock, std::string& error) {
  ostrel::ComPtr<ostrel::ISysLog> control;
  const ostrel::Status status =
      ostrel::CreateRegisteredObject(SysLogLibrary(app_folder), ostrel::kProgIdVersionIndependent,
                                     ostrel::kIidISysLog, control.ReceiveVoid(), &error);
  // A failed status and a null object both count as failure; a reason left by the creator is kept,
  // else a generic one is supplied.
  if (ostrel::Failed(status) || !control) {
    if (error.empty()) error = "The syslog component could not be created";
    return {};
  }
  ostrel::ComPtr<ostrel::IClockInjection> injection;
  // Clock injection is optional: a control without that interface is still returned, only without
  // the console's clock.
  if (control->QueryInterface(ostrel::kIidIClockInjection, injection.ReceiveVoid()) == ostrel::kOk) {
    injection->SetClock(&clock);
  }
  // Cleared on success so a reason from an earlier failed call does not linger.
  error.clear();
  return control;
}

void CheckSysLogCall(const std::filesystem::path& app_folder, ostrel::Status status,
                     std::string_view member) {
  if (!ostrel::Failed(status)) return;
  ostrel::ErrorInfo info;
  // The library's last error is used only when it has a non-empty description; otherwise the
  // message names the member and the status text.
  if (ostrel::LastErrorInfo(SysLogLibrary(app_folder), &info) == ostrel::kOk && !info.description.empty()) {
    throw std::runtime_error(platform::Utf16ToUtf8(info.description));
  }
  throw std::runtime_error("The syslog component's " + std::string(member) + " failed with status " +
                           ostrel::StatusText(status));
}

}  // namespace corvane::console
