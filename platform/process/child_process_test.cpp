#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock/paced_clock.h"
#include "platform/system/text_file.h"
#include "tests/support/process_state.h"
#include "tests/support/temp_folder.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

using test::IsRunning;

class ChildProcessTest : public ::testing::Test {
 protected:
  // Lets real time pass until `done` holds, for at most 5 real seconds.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) clock_.Sleep(Duration(200));
    return done();
  }

  test::TempFolder dir_;
  PacedClock clock_{TimePoint{}, 20};
};

TEST_F(ChildProcessTest, RunsInItsWorkingFolderWithRedirectedOutput) {
  std::string error;
  auto child = ChildProcess::Start({.program = "/bin/sh",
                                    .arguments = {"-c", "pwd; echo oops >&2; exit 3"},
                                    .working_folder = dir_.path(),
                                    .stdout_file = dir_ / "out.txt",
                                    .stderr_file = dir_ / "err.txt"},
                                   error);
  ASSERT_NE(child, nullptr) << error;
  EXPECT_FALSE(child->ExitStatus());
  ASSERT_TRUE(WaitFor([&] { return child->HasEnded(); }));
  EXPECT_EQ(child->ExitStatus(), 3);
  EXPECT_EQ(ReadWholeFile(dir_ / "out.txt"), fs::canonical(dir_.path()).string() + "\n");
  EXPECT_EQ(ReadWholeFile(dir_ / "err.txt"), "oops\n");
}

TEST_F(ChildProcessTest, MissingProgramIsReportedNotStarted) {
  std::string error;
  EXPECT_EQ(ChildProcess::Start({.program = dir_ / "no-such-program"}, error), nullptr);
  EXPECT_NE(error.find("no-such-program"), std::string::npos) << error;
}

// Nothing the caller has open reaches the program, close-on-exec or not
// (the service's event file, its database, its sockets).
TEST_F(ChildProcessTest, InheritsOnlyItsStandardStreams) {
  const int leaked = ::open((dir_ / "held.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(leaked, 3);
  std::string error;
  auto child = ChildProcess::Start(
      {.program = "/bin/sh", .arguments = {"-c", "ls /proc/$$/fd"}, .stdout_file = dir_ / "fds.txt"}, error);
  ::close(leaked);
  ASSERT_NE(child, nullptr) << error;
  ASSERT_TRUE(WaitFor([&] { return child->HasEnded(); }));
  // The shell's own descriptors only, and the one `ls` lists its folder with.
  const auto fds = ReadTextLines(dir_ / "fds.txt");
  for (const auto& fd : fds) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || std::stoi(fd) > leaked) << fd;
}

// A late program and whatever it started are killed, and the child is reaped
// before control returns, whether the caller kills it or drops it.
TEST_F(ChildProcessTest, KillLeavesNoProcessBehind) {
  for (const bool by_destructor : {false, true}) {
    SCOPED_TRACE(by_destructor ? "destructor" : "Kill");
    const fs::path pids = dir_ / "pids.txt";
    fs::remove(pids);
    std::string error;
    auto child = ChildProcess::Start(
        {.program = "/bin/sh",
         .arguments = {"-c", "trap '' TERM; sleep 300 & echo $! > pids.tmp; mv pids.tmp pids.txt; wait"},
         .working_folder = dir_.path()},
        error);
    ASSERT_NE(child, nullptr) << error;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(pids); }));
    const int shell = child->pid();
    const int sleeper = std::stoi(ReadWholeFile(pids));
    EXPECT_TRUE(IsRunning(shell));
    EXPECT_TRUE(IsRunning(sleeper));
    if (by_destructor) {
      child.reset();
    } else {
      child->Kill();
      EXPECT_EQ(child->ExitStatus(), 128 + SIGKILL);
      EXPECT_TRUE(child->HasEnded());
    }
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(shell))) << "the child was not reaped";
    EXPECT_TRUE(WaitFor([&] { return !IsRunning(sleeper); }));
  }
}

// A detached program runs on in its own session, in its folder, after the
// start has returned; a program that cannot be executed is a failure.
TEST_F(ChildProcessTest, DetachedProgramOutlivesItsStart) {
  std::string error;
  ASSERT_TRUE(StartDetached({.program = "/bin/sh",
                             .arguments = {"-c",
                                           "sleep 0.2; echo \"$$ $(ps -o sid= -p $$) $PPID\" > done.tmp; "
                                           "pwd >> done.tmp; mv done.tmp done.txt"},
                             .working_folder = dir_.path()},
                            error))
      << error;
  EXPECT_FALSE(fs::exists(dir_ / "done.txt"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "done.txt"); }));
  std::istringstream report(ReadWholeFile(dir_ / "done.txt"));
  int pid = 0, session = 0, parent = 0;
  std::string folder;
  report >> pid >> session >> parent >> folder;
  EXPECT_GT(pid, 0);
  EXPECT_NE(session, ::getsid(0)) << "not a session of its own";
  EXPECT_NE(parent, ::getpid());
  EXPECT_EQ(folder, fs::canonical(dir_.path()).string());

  EXPECT_FALSE(StartDetached({.program = dir_ / "no-such-program"}, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_FALSE(StartDetached({.program = "/bin/sh", .working_folder = dir_ / "no-such-folder"}, error));
}

}  // namespace
}  // namespace corvane::platform
