#include "console/hosted_controls.h"

#include "syslog/com/client.h"

namespace corvane::console {

ostrel::ComPtr<ostrel::ISysLog> HostSysLogControl(const std::filesystem::path& app_folder,
                                                  platform::Clock& clock, std::string& error) {
  ostrel::ComPtr<ostrel::ISysLog> control;
  const ostrel::Status status =
      ostrel::CreateRegisteredObject(app_folder / "libostrel.so", ostrel::kProgIdVersionIndependent,
                                     ostrel::kIidISysLog, control.ReceiveVoid(), &error);
  if (ostrel::Failed(status) || !control) {
    if (error.empty()) error = "The syslog component could not be created";
    return {};
  }
  ostrel::ComPtr<ostrel::IClockInjection> injection;
  if (control->QueryInterface(ostrel::kIidIClockInjection, injection.ReceiveVoid()) == ostrel::kOk) {
    injection->SetClock(&clock);
  }
  error.clear();
  return control;
}

}  // namespace corvane::console
