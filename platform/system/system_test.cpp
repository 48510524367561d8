#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/host_address.h"
#include "platform/system/own_folder.h"
#include "platform/system/single_instance.h"
#include "platform/system/text_file.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_folder.h"

namespace corvane::platform {
namespace {

using test::ModeOf;

class SystemTest : public ::testing::Test {
 protected:
  test::TempFolder dir_;
};

TEST_F(SystemTest, LinesAreWrittenWithCrLfAndReadWithEither) {
  const auto file = dir_ / "a.txt";
  AppendTextLine(file, "first");
  AppendTextLine(file, "");
  AppendTextLine(file, "third\tcolumn");
  EXPECT_EQ(ReadWholeFile(file), "first\r\n\r\nthird\tcolumn\r\n");
  EXPECT_EQ(ReadTextLines(file), (std::vector<std::string>{"first", "", "third\tcolumn"}));
  EXPECT_EQ(SplitTextLines("a\nb\r\n\nlast"), (std::vector<std::string>{"a", "b", "", "last"}));
  EXPECT_TRUE(SplitTextLines("").empty());
}

// Each line is in the file when Append returns, also while the descriptor
// stays open; a file removed in between comes back with the next line.
TEST_F(SystemTest, AppenderLinesArriveAtOnceAndSurviveRemoval) {
  const auto file = dir_ / "report.txt";
  LineAppender out(file, FilePlace::kOwnFolder);
  out.Append("one");
  EXPECT_EQ(ReadWholeFile(file), "one\r\n");
  out.Append("two");
  EXPECT_EQ(ReadWholeFile(file), "one\r\ntwo\r\n");
  std::filesystem::remove(file);
  out.Append("three");
  EXPECT_EQ(ReadWholeFile(file), "three\r\n");
  out.Close();
  out.Close();  // closing twice is harmless

  LineAppender nowhere(dir_ / "no" / "a.txt", FilePlace::kOwnFolder);
  EXPECT_THROW(nowhere.Append("x"), std::runtime_error);
}

TEST_F(SystemTest, MissingFolderIsAClearFailure) {
  EXPECT_THROW(AppendTextLine(dir_ / "no" / "a.txt", "x"), std::runtime_error);
  EXPECT_THROW(ReadTextLines(dir_ / "none.txt"), std::runtime_error);
}

// In the programs' own folders a symbolic link is never followed, what is
// not a regular file (a FIFO would hang the open) fails at once, and a file
// that others could write loses that right when it is written. New files
// never become writable by others, even under umask 000.
TEST_F(SystemTest, OwnFolderFilesAreRegularFilesOfTheirOwn) {
  const test::ScopedUmask open_to_all(0);
  const auto victim = dir_ / "victim.txt";
  WriteTextLines(victim, {"untouched"});
  EXPECT_EQ(ModeOf(victim), 0644u);
  std::filesystem::create_symlink(victim, dir_ / "link.txt");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0666), 0);
  for (const char* name : {"link.txt", "fifo.txt"}) {
    SCOPED_TRACE(name);
    const auto file = dir_ / name;
    EXPECT_THROW(AppendTextLine(file, "x", FilePlace::kOwnFolder), std::runtime_error);
    EXPECT_THROW(WriteTextLines(file, {"x"}, FilePlace::kOwnFolder), std::runtime_error);
    EXPECT_THROW(ReadWholeFile(file, FilePlace::kOwnFolder), std::runtime_error);
  }
  EXPECT_EQ(ReadWholeFile(victim), "untouched\r\n");
  // Anywhere else a link is followed, as for any file the user names.
  EXPECT_EQ(ReadWholeFile(dir_ / "link.txt"), "untouched\r\n");

  std::filesystem::permissions(victim, std::filesystem::perms::all);
  AppendTextLines(victim, {"a", "b"}, FilePlace::kOwnFolder);
  EXPECT_EQ(ModeOf(victim), 0755u);
  EXPECT_EQ(ReadWholeFile(victim, FilePlace::kOwnFolder), "untouched\r\na\r\nb\r\n");
}

TEST_F(SystemTest, OwnFoldersAreClosedToOthers) {
  const test::ScopedUmask open_to_all(0);
  struct Case {
    const char* name;
    FolderAccess access;
    mode_t before;  // 0: missing
    WhenMissing missing;
    bool usable;
    mode_t after;
    const char* problem;
  } cases[] = {
      {"missing temp", FolderAccess::kOwnerOnly, 0, WhenMissing::kCreate, true, 0700, ""},
      {"open temp", FolderAccess::kOwnerOnly, 0777, WhenMissing::kCreate, true, 0700, "had mode 0777"},
      {"fine temp", FolderAccess::kOwnerOnly, 0700, WhenMissing::kCreate, true, 0700, ""},
      {"open Debug", FolderAccess::kOthersMayRead, 0777, WhenMissing::kLeave, true, 0755,
       "now has mode 0755"},
      {"private Debug", FolderAccess::kOthersMayRead, 0750, WhenMissing::kLeave, true, 0750, ""},
      {"missing Debug", FolderAccess::kOthersMayRead, 0, WhenMissing::kLeave, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = dir_ / c.name;
    if (c.before != 0) {
      std::filesystem::create_directory(folder);
      ::chmod(folder.c_str(), c.before);
    }
    const OwnFolderCheck check = SecureOwnFolder(folder, c.access, c.missing);
    EXPECT_EQ(check.usable, c.usable);
    if (*c.problem == '\0') {
      EXPECT_EQ(check.problem, "");
    } else {
      EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
    }
    if (c.after != 0) {
      EXPECT_EQ(ModeOf(folder), c.after);
    }
  }
  // What is not a folder of its own is reported and left alone.
  std::filesystem::create_symlink(dir_ / "fine temp", dir_ / "linked");
  WriteTextLines(dir_ / "file", {});
  for (const char* name : {"linked", "file"}) {
    const OwnFolderCheck check = SecureOwnFolder(dir_ / name, FolderAccess::kOwnerOnly, WhenMissing::kCreate);
    EXPECT_FALSE(check.usable) << name;
    EXPECT_NE(check.problem, "") << name;
  }
  // Made with its parents, none of them open to others.
  ASSERT_TRUE(CreateFolders(dir_ / "a" / "b", FolderAccess::kOwnerOnly));
  EXPECT_EQ(ModeOf(dir_ / "a"), 0755u);
  EXPECT_EQ(ModeOf(dir_ / "a" / "b"), 0700u);
}

TEST_F(SystemTest, SecondInstanceLockFailsUntilTheFirstIsReleased) {
  auto first = SingleInstanceLock::TryAcquire(dir_ / "x.lock");
  ASSERT_TRUE(first);
  std::string error;
  EXPECT_FALSE(SingleInstanceLock::TryAcquire(dir_ / "x.lock", error));
  EXPECT_EQ(error, "");  // held by another: no failure
  first.reset();
  EXPECT_TRUE(SingleInstanceLock::TryAcquire(dir_ / "x.lock"));
  // A lock file that cannot be made says what and why.
  EXPECT_FALSE(SingleInstanceLock::TryAcquire(dir_ / "none" / "x.lock", error));
  EXPECT_EQ(error, "Cannot open the lock file '" + (dir_ / "none" / "x.lock").string() +
                       "': No such file or directory");
}

TEST(HostAddressTest, IsADottedAddressOffTheLoopback) {
  const std::string address = LocalHostAddress();
  in_addr parsed{};
  ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  EXPECT_NE(ntohl(parsed.s_addr) >> 24, 127u) << address;
}

}  // namespace
}  // namespace corvane::platform
