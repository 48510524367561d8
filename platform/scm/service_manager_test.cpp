#include "platform/scm/service_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/clock/paced_clock.h"
#include "platform/clock/simulated_clock.h"
#include "platform/system/text_file.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_folder.h"

namespace corvane::platform {
namespace {

using test::ModeOf;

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

// A child of the test that takes no notice of SIGTERM, so it runs on
// through a stop until the test kills it.
class Bystander {
 public:
  Bystander() {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::signal(SIGTERM, SIG_IGN);
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);  // it ignores SIGTERM from here on
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~Bystander() { End(); }
  int pid() const { return pid_; }
  bool Runs() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string StatusRecord(const std::filesystem::path& registry) {
  std::ifstream in(registry / "Svc.status");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A process is known by its id and its start time: a recorded id that now
// belongs to another process (the service crashed, the id was reused) reads
// as stopped, and a stop never signals that process. The recorded process
// itself is stopping until it has really ended.
TEST_F(ServiceManagerTest, TheRecordedProcessIsKnownByItsStartTime) {
  ASSERT_EQ(manager_->Create({"Svc", "/bin/true", {}, {}}), kScmOk);
  Bystander other;
  ASSERT_EQ(manager_->ReportStatus("Svc", ServiceState::kRunning, other.pid()), kScmOk);
  const std::string record = StatusRecord(manager_->registry());
  // The same id with the start time of a process that ran before it.
  std::string reused = record.substr(0, record.rfind(' ')) + " 1\n";
  { std::ofstream(manager_->registry() / "Svc.status", std::ios::trunc) << reused; }
  ServiceStatus status;
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kStopped);
  EXPECT_EQ(manager_->Stop("Svc"), kErrorServiceNotActive);
  EXPECT_TRUE(other.Runs());

  std::ofstream(manager_->registry() / "Svc.status", std::ios::trunc) << record;
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kRunning);
  ASSERT_EQ(manager_->Stop("Svc"), kScmOk);
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kStopPending);
  EXPECT_EQ(manager_->Start("Svc", clock_), kErrorServiceAlreadyRunning);
  EXPECT_EQ(clock_.slept(), std::chrono::seconds(30));  // the start waited for the stop, boundedly
  other.End();
  ASSERT_EQ(manager_->QueryStatus("Svc", status), kScmOk);
  EXPECT_EQ(status.state, ServiceState::kStopped);
}

// The registry says what runs as root: under umask 000 too it is the
// user's alone, and a record that others could have written is never used.
TEST_F(ServiceManagerTest, TheRegistryIsTheUsersAlone) {
  std::optional<ServiceManager> manager;
  {
    const test::ScopedUmask open_to_all(0);
    ASSERT_EQ(ServiceManager::Open(dir_ / "lax" / "registry", manager), kScmOk);
    ASSERT_EQ(manager->Create({"Svc", "/bin/true", {}, {}}), kScmOk);
    ASSERT_EQ(manager->ReportStatus("Svc", ServiceState::kStopped, 0), kScmOk);
  }
  EXPECT_EQ(ModeOf(dir_ / "lax"), 0755u);
  EXPECT_EQ(ModeOf(manager->registry()), 0700u);
  EXPECT_EQ(ModeOf(manager->registry() / "Svc.service"), 0600u);
  EXPECT_EQ(ModeOf(manager->registry() / "Svc.status"), 0600u);

  // A registry left open by an earlier version is closed when opened.
  ::chmod(manager->registry().c_str(), 0777);
  ASSERT_EQ(ServiceManager::Open(manager->registry(), manager), kScmOk);
  EXPECT_EQ(ModeOf(manager->registry()), 0700u);

  ::chmod((manager->registry() / "Svc.service").c_str(), 0666);
  ServiceConfig config;
  EXPECT_EQ(manager->QueryConfig("Svc", config), kErrorAccessDenied);
  EXPECT_EQ(manager->Start("Svc", clock_), kErrorAccessDenied);
  std::filesystem::remove(manager->registry() / "Svc.service");
  std::filesystem::create_symlink("/etc/hostname", manager->registry() / "Svc.service");
  EXPECT_EQ(manager->QueryConfig("Svc", config), kErrorAccessDenied);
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
    // Start pending, with the process's id and its start time.
    const std::string seen = ReadWholeFile(dir_ / "seen.txt");
    EXPECT_TRUE(seen.starts_with("2 " + std::to_string(status.pid) + " ")) << seen;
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
