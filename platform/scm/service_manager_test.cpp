#include "platform/scm/service_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/clock/paced_clock.h"
#include "platform/clock/simulated_clock.h"
#include "platform/system/text_file.h"
#include "tests/support/temp_folder.h"

namespace corvane::platform {
namespace {

class ServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ServiceManager::Open(dir_ / "registry", manager_), kScmOk); }

  test::TempFolder dir_;
  std::optional<ServiceManager> manager_;
  SimulatedClock clock_{TimePoint{}};
};

TEST_F(ServiceManagerTest, RegistrationRoundTripsAndAnswersWithWindowsCodes) {
  ServiceConfig config{"Corvane", "/opt/corvane/CorvaneSrv", {}, {{"CORVANE_X", "a=b\nc\\d"}}};
  ASSERT_EQ(manager_->Create(config), kScmOk);
  EXPECT_EQ(manager_->Create(config), kErrorServiceExists);
  ServiceConfig read;
  ASSERT_EQ(manager_->QueryConfig("Corvane", read), kScmOk);
  EXPECT_EQ(read.program, config.program);
  EXPECT_TRUE(read.arguments.empty());
  EXPECT_EQ(read.environment, config.environment);

  ServiceStatus status;
  ASSERT_EQ(manager_->QueryStatus("Corvane", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kStopped);
  EXPECT_EQ(manager_->Stop("Corvane"), kErrorServiceNotActive);
  EXPECT_EQ(manager_->Start("Corvane", clock_), kErrorFileNotFound);

  EXPECT_EQ(manager_->OpenService("Other"), kErrorServiceDoesNotExist);
  EXPECT_EQ(manager_->Start("Other", clock_), kErrorServiceDoesNotExist);
  EXPECT_EQ(manager_->OpenService("../etc/passwd"), kErrorInvalidName);

  EXPECT_EQ(manager_->Delete("Corvane"), kScmOk);
  EXPECT_EQ(manager_->Delete("Corvane"), kErrorServiceDoesNotExist);
  EXPECT_EQ(manager_->QueryStatus("Corvane", status), kErrorServiceDoesNotExist);
}

TEST_F(ServiceManagerTest, StatusFollowsTheRecordedProcess) {
  ASSERT_EQ(manager_->Create({"Svc", "/bin/true", {}, {}}), kScmOk);
  ServiceStatus status;
  // A live process (this one) that reported running is running.
  ASSERT_EQ(manager_->ReportStatus("Svc", ServiceState::kRunning, ::getpid()), kScmOk);
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kRunning);
  EXPECT_EQ(manager_->Start("Svc", clock_), kErrorServiceAlreadyRunning);
  // A recorded process that is gone counts as stopped.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  ASSERT_EQ(manager_->ReportStatus("Svc", ServiceState::kRunning, gone), kScmOk);
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kStopped);
  EXPECT_EQ(manager_->Stop("Svc"), kErrorServiceNotActive);
}

TEST_F(ServiceManagerTest, ProgramThatNeverReportsRunningFailsToStart) {
  ASSERT_EQ(manager_->Create({"Svc", "/bin/true", {}, {}}), kScmOk);
  EXPECT_EQ(manager_->Start("Svc", clock_), kErrorServiceRequestTimeout);
  EXPECT_LE(clock_.slept(), std::chrono::seconds(30));
}

// The service runs in its program's folder; one whose folder cannot be
// entered (here: none, for a program registered by a bare name) is not
// started at all, rather than started somewhere else.
TEST_F(ServiceManagerTest, AFolderThatCannotBeEnteredFailsTheStart) {
  std::filesystem::copy_file("/bin/true", dir_ / "svc");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  ASSERT_EQ(manager_->Create({"Svc", "svc", {}, {}}), kScmOk);
  const int started = manager_->Start("Svc", clock_);
  std::filesystem::current_path(previous);
  EXPECT_EQ(started, kErrorFileNotFound);
  EXPECT_EQ(clock_.slept(), Duration(0));  // refused at once, not after a wait
}

// The manager records a start pending before the program runs, never after:
// a service that reports running at once would otherwise be overwritten and
// its start would time out.
TEST_F(ServiceManagerTest, AServiceFindsItsStartRecordedAndMayReportRunningAtOnce) {
  const std::filesystem::path program = dir_ / "svc";
  {
    std::ofstream(program)
        << "#!/bin/sh\n"
           "cat \"$CORVANE_SCM_DIR/Svc.status\" > seen.tmp; mv seen.tmp seen.txt\n"
           "printf '4 %s\\n' $$ > status.tmp; mv status.tmp \"$CORVANE_SCM_DIR/Svc.status\"\n"
           "exec sleep 30\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_EQ(manager_->Create({"Svc", program, {}, {}}), kScmOk);
  // Virtual time with a twentieth passing for real, so the program runs.
  PacedClock paced{TimePoint{}};
  for (int start = 0; start < 5; ++start) {
    SCOPED_TRACE(start);
    std::filesystem::remove(dir_ / "seen.txt");
    ASSERT_EQ(manager_->Start("Svc", paced), kScmOk);
    ServiceStatus status;
    ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
    EXPECT_EQ(status.state, ServiceState::kRunning);
    EXPECT_EQ(ReadWholeFile(dir_ / "seen.txt"), "2 " + std::to_string(status.pid) + "\n");
    ASSERT_EQ(manager_->Stop("Svc"), kScmOk);
    for (int i = 0; i < 100 && status.state != ServiceState::kStopped; ++i) {
      paced.Sleep(Duration(100));
      ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
    }
    ASSERT_EQ(status.state, ServiceState::kStopped);
  }
}

TEST(ServiceManagerOpenTest, UnusableRegistryIsAccessDenied) {
  std::optional<ServiceManager> manager;
  EXPECT_EQ(ServiceManager::Open("/proc/corvane-no-such", manager), kErrorAccessDenied);
  EXPECT_FALSE(manager);
}

}  // namespace
}  // namespace corvane::platform
