#include "common/events/event_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace corvane::events {
namespace {

TEST(EventFileTest, EventLinesAreTheTenFieldsJoinedByTab) {
  EXPECT_EQ(FormatEventLine(EventRecord{}),
            "n/a\t0\t2000-01-01 00:00:00\t3 - Information\tn/a\tn/a\t0\tn/a\tn/a\tn/a");
  EventRecord record;
  record.Message = "with\ttab";
  const std::string line = FormatEventLine(record);
  const auto fields = SplitEventIndexFields(line);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->log_name, "n/a");
  EXPECT_EQ(fields->record_id, "0");
  EXPECT_EQ(fields->time_created, "2000-01-01 00:00:00");
  EXPECT_FALSE(SplitEventIndexFields("a\tb\tc"));
  EXPECT_TRUE(SplitEventIndexFields("\t\t\t"));
  // What one program writes the other reads back whole, TABs in the message too.
  EXPECT_EQ(SplitEventLine(line), record);
}

TEST(EventFileTest, NineTabsSplitAndTheMessageKeepsTheRest) {
  const auto e = SplitEventLine("L\t1\tT\t1 - Error\tS\tC\t7\tU\tM\tpart one\tpart two\t");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->LogName, "L");
  EXPECT_EQ(e->MachineName, "M");
  EXPECT_EQ(e->Message, "part one\tpart two\t");
  EXPECT_TRUE(SplitEventLine("L\t\t\t\t\t\t\t\t\t"));
  EXPECT_FALSE(SplitEventLine("L\t1\tT\t1 - Error\tS\tC\t7\tU\tM"));
}

// A TAB or a line break inside a field, or the escape character itself,
// comes back as that one field: nothing a field holds can move the columns or
// begin a line. Lines without such characters are written as they always
// were (the tests above), and the message keeps its own TABs.
TEST(EventFileTest, EveryFieldComesBackWhole) {
  const EventRecord hostile{.LogName = "Sys\ttem",
                            .RecordId = "12",
                            .TimeCreated = "2024-03-14 09:05:07",
                            .Level = "1 - Error",
                            .Source = "Demo\tShift",
                            .Category = "Task\r\nApplication\t2147483647\t2024-03-14 09:05:07\n",
                            .EventID = "7",
                            .UserName = "S-1-5-18\x10t",
                            .MachineName = "host\x10",
                            .Message = "one\ttwo\r\nthree"};
  const std::string line = FormatEventLine(hostile);
  EXPECT_EQ(line,
            "Sys\x10ttem\t12\t2024-03-14 09:05:07\t1 - Error\tDemo\x10tShift\tTask\x10r\x10nApplication"
            "\x10t2147483647\x10t2024-03-14 09:05:07\x10n\t7\tS-1-5-18\x10\x10t\thost\x10\x10\t"
            "one\ttwo\x10r\x10nthree");
  EXPECT_EQ(SplitEventLine(line), hostile);
  const auto index = SplitEventIndexFields(line);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->log_name, "Sys\ttem");
  // An escape the writer never makes is read as the text it is.
  EXPECT_EQ(SplitEventLine("L\t1\tT\t1 - Error\tS\tC\t7\tU\tM\ta\x10z\x10")->Message, "a\x10z\x10");
}

TEST(EventFileTest, RecordIdValueIsTheLeadingNumberRounded) {
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {{"4711", 4711},
               {"  12abc", 12},
               {"abc", 0},
               {"", 0},
               {"2.5", 2},
               {"3.5", 4},
               {"-7", -7},
               {"2147483647", 2147483647},
               {"\t+8.6x", 9},
               {"-.", 0},
               {".5", 0},
               {"-2147483648", std::numeric_limits<int32_t>::min()},
               {"0." + std::string(400, '0') + "1", 0}};  // below what a double holds
  for (const auto& c : cases) EXPECT_EQ(RecordIdValue(c.text), c.value) << c.text;
  // One text for every caller, naming the id.
  for (const std::string& big : std::vector<std::string>{"2147483648", "99999999999999999999999",
                                                         "-2147483649", "1" + std::string(400, '0')}) {
    try {
      (void)RecordIdValue(big);
      ADD_FAILURE() << big;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Overflow (RecordId '" + big + "')");
    }
  }
}

}  // namespace
}  // namespace corvane::events
