// Every program answers --help and --version before its own command-line
// rules; CorvaneSrv still refuses every other text with exactly "Invalid
// command option.".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/app_folder.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using corvane::test::CommandResult;
using corvane::test::Q;
using corvane::test::RunCommand;
using ::testing::StartsWith;

TEST(StandardOptionsTest, EveryProgramAnswersHelpAndVersion) {
  const fs::path bin = corvane::test::BuildAppFolder();
  ASSERT_FALSE(bin.empty());
  // The service in a folder of its own: its refusals take the folder's lock.
  const corvane::test::TempFolder folder("corvane-options");
  fs::copy_file(bin / "CorvaneSrv", folder / "CorvaneSrv");
  for (const fs::path& program :
       {folder / "CorvaneSrv", bin / "corvane-db", bin / "corvane-sc", bin / "corvane-eventlog",
        bin / "powershell", bin / "corvane-syslog-listen", bin / "Corvane"}) {
    const std::string name = program.filename().string();
    SCOPED_TRACE(name);
    const CommandResult version = RunCommand(Q(program) + " --version");
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.output, name + " 2.22\n");
    const CommandResult help = RunCommand(Q(program) + " --help");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_THAT(help.output, StartsWith("usage: " + name));
  }
  for (const char* other : {"-help", "--HELP", "--help --version", "--version=1", "-v"}) {
    SCOPED_TRACE(other);
    const CommandResult refused = RunCommand(Q(folder / "CorvaneSrv") + " " + other);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.output, "Corvane: Invalid command option.\n");
  }
}

}  // namespace
