#include "common/events/log_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/events/text_encoding.h"
#include "platform/text/utf.h"

namespace corvane::events {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The file as PowerShell writes it: two empty lines, the blocks, three empty
// lines; CR LF after each line, UTF-16LE with its mark.
std::string Output(const std::vector<std::string>& lines) {
  std::string text = "\r\n\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  text += "\r\n\r\n\r\n";
  return EncodeUtf16LeWithBom(platform::Utf8ToUtf16(text));
}

TEST(ParseLogListTest, NamesAndCountsAsPrinted) {
  const std::string indent(14, ' ');
  const auto logs = ParseLogList(Output({
      "LogName     : Application",
      "RecordCount : 1234",
      "",
      "LogName     : Empty",
      "RecordCount : 0",
      "",
      "LogName     : Unreadable",
      "RecordCount : ",
      "",
      // Broken by characters: the parts join without a blank.
      "LogName     : Some-Vendor-Very-Long-Provider-Name-That-Goes-On",
      indent + "-And-On/Operational",
      "RecordCount : 7",
      "",
      // Broken at a blank, which stays at the end of the first line.
      "LogName     : Vendor Channel With ",
      indent + "Blanks",
      "RecordCount : 3",
      "",
      // Over three lines.
      "LogName     : Part-One-",
      indent + "Part-Two-",
      indent + "Part-Three",
      "RecordCount : 12",
      "",
      "LogName     : Ünïcødé ログ",
      "RecordCount : 5",
  }));
  EXPECT_THAT(
      logs,
      ElementsAre(ListedLog{"Application", "1234"}, ListedLog{"Empty", "0"}, ListedLog{"Unreadable", ""},
                  ListedLog{"Some-Vendor-Very-Long-Provider-Name-That-Goes-On-And-On/"
                            "Operational",
                            "7"},
                  ListedLog{"Vendor Channel With Blanks", "3"},
                  ListedLog{"Part-One-Part-Two-Part-Three", "12"}, ListedLog{"Ünïcødé ログ", "5"}));
}

TEST(ParseLogListTest, OddBlocksAndNoise) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ListedLog> logs;
  } cases[] = {
      {"no count line: 0",
       Output({"LogName     : A", "", "LogName     : B", "RecordCount : 2"}),
       {{"A", "0"}, {"B", "2"}}},
      // The next block's first line is not taken for the count.
      {"next block at once",
       Output({"LogName     : A", "LogName     : B", "RecordCount : 2"}),
       {{"A", "0"}, {"B", "2"}}},
      {"last line of the file: no count",
       EncodeUtf16LeWithBom(platform::Utf8ToUtf16("LogName     : Last")),
       {{"Last", ""}}},
      {"short and foreign lines ignored",
       Output({"LogName:X", "Get-WinEvent : There is not an event log", "logname     : lower",
               "RecordCount : 9", "LogName     : A", "RecordCount : 1"}),
       {{"A", "1"}}},
      {"a label without a colon is no block", Output({"LogName     A", "RecordCount : 1"}), {}},
      {"UTF-8 without a mark, LF only", "LogName     : A\nRecordCount : 4\n", {{"A", "4"}}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseLogList(c.bytes), c.logs);
  }
}

// A machine may list more logs than any fixed table would hold; all come.
TEST(ParseLogListTest, NoLimitOnTheNumberOfLogs) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1500; ++i) {
    lines.push_back("LogName     : Log" + std::to_string(i));
    lines.push_back("RecordCount : " + std::to_string(i));
    lines.push_back("");
  }
  const auto logs = ParseLogList(Output(lines));
  ASSERT_EQ(logs.size(), 1500u);
  EXPECT_EQ(logs.back(), (ListedLog{"Log1500", "1500"}));
  EXPECT_THAT(ParseLogList(Output({})), IsEmpty());
}

}  // namespace
}  // namespace corvane::events
