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
