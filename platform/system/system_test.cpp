#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/host_address.h"
#include "platform/system/single_instance.h"
#include "platform/system/text_file.h"
#include "tests/support/temp_folder.h"

namespace corvane::platform {
namespace {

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

TEST_F(SystemTest, MissingFolderIsAClearFailure) {
  EXPECT_THROW(AppendTextLine(dir_ / "no" / "a.txt", "x"), std::runtime_error);
  EXPECT_THROW(ReadTextLines(dir_ / "none.txt"), std::runtime_error);
}

TEST_F(SystemTest, SecondInstanceLockFailsUntilTheFirstIsReleased) {
  auto first = SingleInstanceLock::TryAcquire(dir_ / "x.lock");
  ASSERT_TRUE(first);
  EXPECT_FALSE(SingleInstanceLock::TryAcquire(dir_ / "x.lock"));
  first.reset();
  EXPECT_TRUE(SingleInstanceLock::TryAcquire(dir_ / "x.lock"));
}

TEST(HostAddressTest, IsADottedAddressOffTheLoopback) {
  const std::string address = LocalHostAddress();
  in_addr parsed{};
  ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  EXPECT_NE(ntohl(parsed.s_addr) >> 24, 127u) << address;
}

}  // namespace
}  // namespace corvane::platform
