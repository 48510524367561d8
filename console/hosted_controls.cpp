#include "console/hosted_controls.h"

#include "syslog/com/client.h"
#include "syslog/com/registry.h"

namespace corvane::console {

ostrel::ComPtr<ostrel::ISysLog> HostSysLogControl(const std::filesystem::path& app_folder,
                                                  platform::Clock& clock, std::string& error) {
  const std::filesystem::path registry = app_folder / ostrel::kRegistryFileName;
  const std::filesystem::path library = app_folder / "libostrel.so";
  ostrel::ComPtr<ostrel::ISysLog> control;
  ostrel::Status status = ostrel::CreateObject(registry, ostrel::kProgIdVersionIndependent,
                                               ostrel::kIidISysLog, control.ReceiveVoid(), &error);
  std::error_code missing;
  if (status == ostrel::kClassNotRegistered && std::filesystem::is_regular_file(library, missing)) {
    status = ostrel::RegisterServer(library, &error);
    if (!ostrel::Failed(status)) {
      status = ostrel::CreateObject(registry, ostrel::kProgIdVersionIndependent, ostrel::kIidISysLog,
                                    control.ReceiveVoid(), &error);
    }
  }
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
