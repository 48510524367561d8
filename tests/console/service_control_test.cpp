// The console's Service Control page against the service-manager stand-in
// and the real CorvaneSrv: installed, started, queried, stopped and removed
// by clicking the page's buttons, with the captions and states a user sees.
// The registry and the AppFolder are the test's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "common/database/database.h"
#include "common/database/schema.h"
#include "console/console_test_support.h"
#include "console/frm_main.h"
#include "platform/clock/paced_clock.h"
#include "platform/process/child_process.h"
#include "platform/scm/service_manager.h"
#include "platform/system/single_instance.h"
#include "platform/system/text_file.h"
#include "tests/support/app_folder.h"
#include "tests/support/loopback_udp_peer.h"
#include "tests/support/process_state.h"
#include "tests/support/qt_environment.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_for.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::ServiceManager;
using platform::ServiceState;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

// What the page shows: the status line, the two buttons' captions and
// whether they can be clicked, and the progress bar.
struct PageState {
  std::string info;
  std::string install;
  bool install_enabled;
  std::string start;
  bool start_enabled;
  int progress = 6;
  bool operator==(const PageState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageState& s) {
  return out << "{\"" << s.info << "\", \"" << s.install << "\" " << (s.install_enabled ? "on" : "off")
             << ", \"" << s.start << "\" " << (s.start_enabled ? "on" : "off") << ", " << s.progress << "}";
}

class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = test::BuildAppFolder();
    ASSERT_FALSE(bin_.empty());
    app_ = folder_.path() / "app";
    registry_ = folder_.path() / "scm";
    test::MakeAppFolder(app_);
    CreateDatabase(app_ / "Corvane.mdb", kCurrentSchemaVersion);
    // The service's information traps go to a receiver of the test's own.
    trap_receiver_ = std::make_unique<test::LoopbackUdpPeer>(
        test::LoopbackUdpPeer::Options{.port = test::FreeConfigurablePort()});
    ASSERT_TRUE(trap_receiver_->ok());
    Connection db = Connection::Open(DbConnectString(app_));
    Recordset settings = Recordset::Open(db, "Settings_General");
    settings.SetField("NmsPort", static_cast<int>(trap_receiver_->port()));
    settings.Update();
    ::setenv(platform::kScmDirVariable, registry_.c_str(), 1);
    clock_.simulated().SetEventProcessor([] { QCoreApplication::processEvents(); });
  }
  void TearDown() override {
    if (form_) form_->close();
    form_.reset();
    // No service process outlives the test.
    if (auto manager = Manager()) {
      platform::ServiceStatus status;
      if (manager->QueryStatus(kServiceName, status) == 0 && status.state != ServiceState::kStopped) {
        EXPECT_EQ(manager->Stop(kServiceName), 0);
        EXPECT_TRUE(WaitFor([&] { return Stopped(); }));
      }
    }
    ::unsetenv(platform::kScmDirVariable);
  }

  void CopyServiceProgram() { fs::copy_file(bin_ / "CorvaneSrv", app_ / "CorvaneSrv"); }

  std::optional<ServiceManager> Manager() {
    std::optional<ServiceManager> manager;
    if (ServiceManager::Open(registry_, manager) != 0) return std::nullopt;
    return manager;
  }
  bool Registered() {
    platform::ServiceConfig config;
    return Manager()->QueryConfig(kServiceName, config) == 0;
  }
  bool Stopped() {
    platform::ServiceStatus status;
    return Manager()->QueryStatus(kServiceName, status) != 0 || status.state == ServiceState::kStopped;
  }
  template <typename Condition>
  static bool WaitFor(Condition condition) {
    return test::WaitFor(condition, std::chrono::seconds(15));
  }

  // The console started and shown on the General page.
  void StartConsole() {
    form_ = std::make_unique<FrmMain>(FrmMainEnvironment{
        .clock = &clock_,
        .message_box = [this](const platform::MessageBoxRequest& request) { messages_.push_back(request); },
        .app_folder = app_,
        .is_user_an_admin = [] { return true; },
        .local_host_address = [] { return std::string("192.0.2.44"); },
        .host_syslog = false});
    ASSERT_EQ(form_->Form_Load(), std::nullopt);
    form_->resize(form_->sizeHint());
    form_->show();
    QCoreApplication::processEvents();
  }
  template <class Widget>
  Widget* Find(const char* name) {
    auto* widget = form_->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void EnterServicePage() {
    auto* tabs = Find<QTabWidget>("tab1");
    if (tabs->currentIndex() == 2) tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(tabs->tabBar()->isEnabled());
  }
  PageState Page() {
    auto* install = Find<QPushButton>("cmdInstall");
    auto* start = Find<QPushButton>("cmdStart");
    return {Find<QLabel>("lblInfo")->text().toStdString(),
            install->text().toStdString(),
            install->isEnabled(),
            start->text().toStdString(),
            start->isEnabled(),
            Find<QProgressBar>("pgbInfo")->value()};
  }
  void Click(const char* button) {
    Find<QPushButton>(button)->click();
    // The page tabs come back after every operation.
    EXPECT_TRUE(Find<QTabWidget>("tab1")->tabBar()->isEnabled());
  }

  // Virtual time with a fifth of it passing for real: the manager's 30 s
  // wait for a started service to report running is six real seconds, room
  // for a busy machine, and the page's pauses stay short.
  platform::PacedClock clock_{platform::TimePoint{}, 5};
  test::TempFolder folder_;
  fs::path bin_, app_, registry_;
  std::unique_ptr<test::LoopbackUdpPeer> trap_receiver_;
  std::unique_ptr<FrmMain> form_;
  std::vector<platform::MessageBoxRequest> messages_;
};

TEST_F(ServiceControlTest, InstallStartStopUninstallTheRealService) {
  CopyServiceProgram();
  StartConsole();
  EnterServicePage();
  EXPECT_EQ(form_->state().CurrentPage, "ServiceControl");
  EXPECT_EQ(Page(),
            (PageState{"The service is not installed.", "Install Service", true, "Start Service", false}));

  // The program registers itself; the console does not wait for it.
  Click("cmdInstall");
  EXPECT_EQ(Page(),
            (PageState{"Service installed successfully.", "Uninstall Service", true, "Start Service", true}));
  ASSERT_TRUE(WaitFor([&] { return Registered(); }));
  // The installer holds the program's single-instance lock until it ends;
  // a service started before that would refuse to run.
  ASSERT_TRUE(
      WaitFor([&] { return platform::SingleInstanceLock::TryAcquire(app_ / "CorvaneSrv.lock") != nullptr; }));
  platform::ServiceConfig config;
  ASSERT_EQ(Manager()->QueryConfig(kServiceName, config), 0);
  EXPECT_EQ(config.program, app_ / "CorvaneSrv");
  EXPECT_EQ(config.environment[platform::kScmDirVariable], registry_.string());

  EnterServicePage();
  EXPECT_EQ(Page(), (PageState{"The service is stopped.", "Uninstall Service", true, "Start Service", true}));

  Click("cmdStart");
  EXPECT_EQ(Page(),
            (PageState{"Service started successfully.", "Uninstall Service", false, "Stop Service", true}));
  EnterServicePage();
  EXPECT_EQ(Page(), (PageState{"The service is started.", "Uninstall Service", false, "Stop Service", true}));
  test::SaveScreenshot(form_.get(), "service-control");

  Click("cmdStart");
  EXPECT_EQ(Page(), (PageState{"The service is stopped.", "Uninstall Service", true, "Start Service", true}));
  ASSERT_TRUE(WaitFor([&] { return Stopped(); }));
  EnterServicePage();
  EXPECT_EQ(Page(), (PageState{"The service is stopped.", "Uninstall Service", true, "Start Service", true}));

  Click("cmdInstall");
  EXPECT_EQ(Page(),
            (PageState{"The service is uninstalled.", "Install Service", true, "Start Service", false}));
  EXPECT_FALSE(Registered());
  EnterServicePage();
  EXPECT_EQ(Page(),
            (PageState{"The service is not installed.", "Install Service", true, "Start Service", false}));
  EXPECT_TRUE(messages_.empty());
}

// Uninstalling a running service stops it and removes its registration
// without waiting for it to end.
TEST_F(ServiceControlTest, UninstallOfARunningServiceStopsIt) {
  CopyServiceProgram();
  ASSERT_EQ(test::RunCommand(test::Q(app_ / "CorvaneSrv") + " -install_noMsg").exit_status, 0);
  ASSERT_EQ(Manager()->Start(kServiceName, clock_), 0);
  platform::ServiceStatus running;
  ASSERT_EQ(Manager()->QueryStatus(kServiceName, running), 0);
  StartConsole();
  EnterServicePage();
  ASSERT_EQ(Page(), (PageState{"The service is started.", "Uninstall Service", false, "Stop Service", true}));
  // The caption is the page's only memory: a running service whose
  // uninstall button is enabled is removed all the same.
  Find<QPushButton>("cmdInstall")->setEnabled(true);
  Click("cmdInstall");
  EXPECT_EQ(Page(),
            (PageState{"The service is uninstalled.", "Install Service", true, "Stop Service", false}));
  EXPECT_FALSE(Registered());
  // The process got the stop control and ends on its own.
  EXPECT_TRUE(WaitFor([&] { return !test::IsRunning(running.pid); }));
  EXPECT_THAT(platform::ReadWholeFile(app_ / "Debug" / "AppEventCorvane.txt"),
              ::testing::HasSubstr("\tService Stopped\r\n"));
}

TEST_F(ServiceControlTest, FailuresAreShownInTheStatusLine) {
  // No program file: the install start fails, and so does a service start
  // of a registration whose program has gone.
  StartConsole();
  EnterServicePage();
  Click("cmdInstall");
  EXPECT_EQ(Page(), (PageState{"Error [0]  when install the service.", "Install Service", true,
                               "Start Service", true}));
  EXPECT_FALSE(Registered());

  ASSERT_EQ(Manager()->Create({.name = std::string(kServiceName),
                               .program = app_ / "CorvaneSrv",
                               .arguments = {},
                               .environment = {}}),
            0);
  EnterServicePage();
  ASSERT_EQ(Page(), (PageState{"The service is stopped.", "Uninstall Service", true, "Start Service", true}));
  Click("cmdStart");
  EXPECT_EQ(Page(), (PageState{"Error [2]  when start the service.", "Uninstall Service", true,
                               "Start Service", true}));
  test::SaveScreenshot(form_.get(), "service-control-error");

  // A service that runs behind the page's back refuses the start; one that
  // is neither stopped nor running is of unknown state.
  std::string error;
  auto stand_in = platform::ChildProcess::Start({.program = "/bin/sleep", .arguments = {"30"}}, error);
  ASSERT_NE(stand_in, nullptr) << error;
  ASSERT_EQ(Manager()->ReportStatus(kServiceName, ServiceState::kRunning, stand_in->pid()), 0);
  Click("cmdStart");
  EXPECT_EQ(Page(), (PageState{"Error [1056]  when start the service.", "Uninstall Service", true,
                               "Start Service", true}));
  ASSERT_EQ(Manager()->ReportStatus(kServiceName, ServiceState::kStartPending, stand_in->pid()), 0);
  EnterServicePage();
  EXPECT_EQ(Page(), (PageState{"The service is installed. Status unknown.", "Uninstall Service", false,
                               "Start Service", false}));

  // A stop the manager refuses: the service has ended on its own.
  ASSERT_EQ(Manager()->ReportStatus(kServiceName, ServiceState::kRunning, stand_in->pid()), 0);
  EnterServicePage();
  ASSERT_EQ(Page(), (PageState{"The service is started.", "Uninstall Service", false, "Stop Service", true}));
  stand_in->Kill();
  Click("cmdStart");
  EXPECT_EQ(Page(), (PageState{"Error [1062]  when stop the service.", "Uninstall Service", true,
                               "Stop Service", true}));

  // A registry the manager cannot use reads as no service at all.
  ASSERT_EQ(Manager()->Delete(kServiceName), 0);
  ::setenv(platform::kScmDirVariable, (app_ / "Corvane.mdb").c_str(), 1);
  EnterServicePage();
  EXPECT_EQ(Page(),
            (PageState{"The service is not installed.", "Install Service", true, "Stop Service", false}));
  Click("cmdInstall");
  EXPECT_EQ(Page(), (PageState{"Error [0]  when install the service.", "Install Service", true,
                               "Stop Service", true}));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace corvane::console
