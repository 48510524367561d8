#include "console/mod_service_control.h"

#include <optional>

#include "platform/scm/service_manager.h"

namespace corvane::console {
namespace {

using platform::ServiceManager;

int OpenManager(std::optional<ServiceManager>& manager) {
  return ServiceManager::Open(ServiceManager::DefaultRegistry(), manager);
}

}  // namespace

void ModServiceControl::Step(int value, int16_t pause_ms) {
  pause_(pause_ms);
  progress_(value);
}

int32_t ModServiceControl::SvcCheckInstalled() {
  std::optional<ServiceManager> manager;
  int32_t result = OpenManager(manager);
  Step(2);
  if (result == platform::kScmOk) {
    platform::ServiceConfig config;
    result = manager->QueryConfig(kServiceName, config);
  }
  Step(3);
  return result;
}

int32_t ModServiceControl::SvcGetState() {
  std::optional<ServiceManager> manager;
  const int opened = OpenManager(manager);
  Step(4);
  int32_t state = 0;
  if (opened == platform::kScmOk) {
    platform::ServiceStatus status;
    if (manager->QueryStatus(kServiceName, status) == platform::kScmOk)
      state = static_cast<int32_t>(status.state);
  }
  Step(5);
  return state;
}

// The steps every changing procedure shares: 1 once the manager is open,
// 2 once the service is, 3 after the work (even when the service could not
// be opened), 4 at the end. Only the first and the last are shown when the
// manager cannot be opened.
template <typename Work>
int32_t ModServiceControl::WithService(int16_t last_pause_ms, Work work) {
  std::optional<ServiceManager> manager;
  int32_t result = OpenManager(manager);
  Step(1);
  if (result == platform::kScmOk) {
    result = manager->OpenService(kServiceName);
    Step(2);
    if (result == platform::kScmOk) result = work(*manager);
    Step(3);
  }
  Step(4, last_pause_ms);
  return result;
}

int32_t ModServiceControl::SvcUninstall() {
  return WithService(200, [](ServiceManager& manager) {
    (void)manager.Stop(kServiceName);
    return manager.Delete(kServiceName);
  });
}

int32_t ModServiceControl::SvcStart() {
  return WithService(200, [this](ServiceManager& manager) { return manager.Start(kServiceName, clock_); });
}

int32_t ModServiceControl::SvcStop() {
  return WithService(3000, [](ServiceManager& manager) { return manager.Stop(kServiceName); });
}

}  // namespace corvane::console
