#include "common/forwarding/event_trap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using ::testing::ElementsAre;

TEST(NumericValueTest, LeadingNumberOrZero) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"10233", "10233"}, {"", "0"},    {"12abc", "12"}, {"  42", "42"}, {"\t7 - x", "7"},
      {"abc", "0"},       {"-7", "-7"}, {"+3", "3"},     {"007", "7"},   {"-0", "0"},
      {"-", "0"},         {"1 2", "1"}, {"-007x", "-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

// The values as a user may have edited them before a manual send: numbers
// are taken from the start of their texts, everything else goes as it is.
TEST(EventTrapVariablesTest, NumbersFromTheStartOfEditedTexts) {
  const EventRecord event{"Application", " 42x", "when", "3 - Information", "Src", "Cat", "no digits",
                          "user",        "pc",   "text"};
  std::vector<std::string> values;
  for (const TrapVariable& variable : EventTrapVariables(event, "7th")) {
    values.push_back(std::to_string(variable.type_code) + " " + variable.value);
  }
  EXPECT_THAT(values, ElementsAre("1 42", "2 when", "2 Application", "1 3", "2 Src", "2 Cat", "1 0", "2 user",
                                  "2 pc", "2 text", "1 7"));
  EXPECT_EQ(EventTrapVariables(event, int16_t{12}).back().value, "12");
  EXPECT_EQ(EventTrapVariables(event, "").back().value, "0");
}

}  // namespace
}  // namespace corvane
