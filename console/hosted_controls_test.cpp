// The syslog component as the console hosts it: from the registry beside
// the program, registering the library there when it is not yet.

#include "console/hosted_controls.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock/simulated_clock.h"
#include "syslog/com/registry.h"
#include "tests/support/app_folder.h"
#include "tests/support/temp_folder.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;

TEST(HostedControlsTest, SysLogControlIsCreatedFromTheLibraryBesideTheProgram) {
  const fs::path bin = test::BuildAppFolder();
  ASSERT_FALSE(bin.empty());
  test::TempFolder app;
  platform::SimulatedClock clock{platform::TimePoint{}};
  std::string error;

  // No library: no control, and a reason.
  EXPECT_FALSE(HostSysLogControl(app.path(), clock, error));
  EXPECT_NE(error.find("libostrel.so"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(app.path() / ostrel::kRegistryFileName));

  fs::copy_file(bin / "libostrel.so", app.path() / "libostrel.so");
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "registers" : "registered");
    ostrel::ComPtr<ostrel::ISysLog> control = HostSysLogControl(app.path(), clock, error);
    ASSERT_TRUE(control) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(control->put_RemotePort(6514), ostrel::kOk);
    int32_t port = 0;
    ASSERT_EQ(control->get_RemotePort(&port), ostrel::kOk);
    EXPECT_EQ(port, 6514);
    const auto registration = ostrel::LookUpProgId(app.path() / ostrel::kRegistryFileName, "Quendor.SysLog");
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->library, app.path() / "libostrel.so");
  }
}

}  // namespace
}  // namespace corvane::console
