// The filter file's lines: how one line splits into its fields, which lines
// of a file become rules, what the writer refuses, and the bytes that are
// no filter file.

#include "console/filter_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace corvane::console {
namespace {

using ::testing::HasSubstr;

// Fills fields from index 0 in order; the fields after the given values stay empty, as
// SplitTabLine leaves them.
FilterFields Fields(std::initializer_list<const char*> values) {
  FilterFields fields;
  size_t i = 0;
  for (const char* value : values) fields[i++] = value;
  return fields;
}

// Every other value is fixed and holds no TAB or line break, so rules built here can be written
// and differ only in log, source and Enabled.
FilterRule Rule(const char* log, const char* source, bool enabled) {
  return FilterRule{.Enabled = enabled,
                    .Log = log,
                    .SeverityExp = "<=",
                    .Severity = "2 - Warning",
                    .Source = source,
                    .Category = "*",
                    .EventID = "10#",
                    .UserName = "*",
                    .Computer = "HOST?",
                    .Message = "disk * full",
                    .Action = "Send Trap+Syslog"};
}

// Compares all eleven members, Enabled included.
bool SameRule(const FilterRule& a, const FilterRule& b) {
  return a.Enabled == b.Enabled && a.Log == b.Log && a.SeverityExp == b.SeverityExp &&
         a.Severity == b.Severity && a.Source == b.Source && a.Category == b.Category &&
         a.EventID == b.EventID && a.UserName == b.UserName && a.Computer == b.Computer &&
         a.Message == b.Message && a.Action == b.Action;
}

TEST(SplitTabLineTest, FieldsFollowRunsOfTabs) {
  struct Case {
    const char* line;
    std::optional<FilterFields> fields;
  };
  // In "App\t\t\tx\t\t" the run of three TABs separates only fields 0 and 1, and the trailing run
  // opens an empty field, so just "App" and "x" remain. Spaces between TABs are kept as values.
  const Case cases[] = {
      {"App\t<=\t1 - Error\t*\tcat\t7\tu\tc\tm\tSend Trap\tTrue",
       Fields({"App", "<=", "1 - Error", "*", "cat", "7", "u", "c", "m", "Send Trap", "True"})},
      // An empty second field: the later values move one to the left and
      // the eleventh stays empty.
      {"App\t\t1 - Error\t*\tcat\t7\tu\tc\tm\tSend Trap\tTrue",
       Fields({"App", "1 - Error", "*", "cat", "7", "u", "c", "m", "Send Trap", "True", ""})},
      // Beyond the eleventh field TABs are dropped and the text runs on.
      {"App\t1\t2\t3\t4\t5\t6\t7\t8\t9\tTrue\tmore\tstill",
       Fields({"App", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Truemorestill"})},
      {"App\t\t\tx\t\t", Fields({"App", "x"})},
      {"App Log\t  \t ", Fields({"App Log", "  ", " "})},
      {"App\t\xE2\x82\xAC pattern", Fields({"App", "\xE2\x82\xAC pattern"})},
      // No log name: nothing to import.
      {"\tApp\t<=", std::nullopt},
      {"no tab at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The optionals compare equal only when both are empty or both hold the same eleven strings.
    EXPECT_EQ(SplitTabLine(c.line), c.fields);
  }
}

TEST(FilterFileTest, WrittenLinesReadBackAsTheSameRules) {
  const std::vector<FilterRule> rules = {Rule("Application", "*", true), Rule("System", "Disk", false),
                                         Rule("Logistics", "Ship*", true)};
  const std::vector<std::string> lines = FilterFileLines(rules);
  // The header line plus one line per rule.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[0],
      "Log\tSeverityExp\tSeverity\tSource\tCategory\tEventID\tUserName\tComputer\tMessage\tAction\tEnabled");
  // The second rule is disabled, so its line ends in "False".
  EXPECT_EQ(lines[2],
            "System\t<=\t2 - Warning\tDisk\t*\t10#\t*\tHOST?\tdisk * full\tSend Trap+Syslog\tFalse");

  std::string file;
  // Joined with CR LF, as the file is saved, so the parser sees real line ends.
  for (const auto& line : lines) file += line + "\r\n";
  const std::vector<FilterRule> read = ParseFilterFile(file);
  ASSERT_EQ(read.size(), rules.size());
  for (size_t i = 0; i < rules.size(); ++i) EXPECT_TRUE(SameRule(read[i], rules[i])) << i;
}

TEST(FilterFileTest, OnlyRuleLinesBecomeRules) {
  const std::string file =
      "\xEF\xBB\xBF"
      "Log\tSeverityExp\tSeverity\tSource\tCategory\tEventID\tUserName\tComputer\tMessage\tAction\tEnabled\r"
      "\n"
      "A\tb\tc\r\n"                                          // 5 characters: too short
      "\r\n"                                                 // empty
      "Log\t=\t1 - Error\t*\t*\t*\t*\t*\t*\tNone\tTrue\r\n"  // laid out as the header
      "\t=\t1 - Error\t*\t*\t*\t*\t*\t*\tNone\tTrue\r\n"     // no log name
      "Application\t=\t1 - Error\t*\t*\t*\t*\t*\t*\tNone\tTrue\n"
      "LogArchive\t>=\t3 - Information\t*\t*\t*\t*\t*\t*\tSend Syslog\ttrue\r"
      "Application\t=";
  const std::vector<FilterRule> rules = ParseFilterFile(file);
  // Five of the eight lines give no rule. After the byte-order mark, the header and the line laid
  // out like it begin with the field "Log"; one line is too short, one is empty and one has no log
  // name. The LogArchive line ends with a CR alone, and the last line has no ending.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].Log, "Application");
  EXPECT_EQ(rules[0].Action, "None");
  EXPECT_TRUE(rules[0].Enabled);
  // A log whose name begins with "Log" is a log like any other.
  EXPECT_EQ(rules[1].Log, "LogArchive");
  // Only "True" enables.
  EXPECT_FALSE(rules[1].Enabled);
  // A line without its line end counts; its missing fields stay empty.
  EXPECT_EQ(rules[2].SeverityExp, "=");
  // That line has only two fields, so Action stays empty and the missing eleventh field leaves
  // Enabled false.
  EXPECT_EQ(rules[2].Action, "");
  EXPECT_FALSE(rules[2].Enabled);
}

TEST(FilterFileTest, LongValuesAreKeptWhole) {
  // ParseFilterFile sets no length limit of its own; only ReadFilterFile caps the size. The ninth
  // field, Message, must keep all 200000 characters.
  const std::string message(200000, 'x');
  const std::string file = "Application\t=\t1 - Error\t*\t*\t*\t*\t*\t" + message + "\tNone\tTrue\r\n";
  const std::vector<FilterRule> rules = ParseFilterFile(file);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].Message, message);
}

TEST(FilterFileTest, BytesThatAreNoTextFileAreRefusedWhole) {
  const std::string good = "Application\t=\t1 - Error\t*\t*\t*\t*\t*\t*\tNone\tTrue\r\n";
  struct Case {
    std::string bytes;
    const char* error;
  };
  // Each case puts its fault on a known line, so the expected text checks the 1-based line number.
  // std::string(1, '\0') puts a NUL inside the string, where converting a literal to std::string
  // would stop at the NUL.
  const Case cases[] = {
      {good + "Application\t=\t1 - Error\t*" + std::string(1, '\0') + "\t*\t*\t*\t*\t*\tNone\tTrue\r\n",
       "Line 2 of the file holds binary data"},
      {good + good +
           "System\t=\t1 - Error\t\xD6"
           "ffnen\t*\t*\t*\t*\t*\tNone\tTrue\r\n",
       "Line 3 of the file is not UTF-8 text"},
      {"\xC0\xAF\r\n" + good, "Line 1 of the file is not UTF-8 text"},
      {"\xFF\xFEL\0o\0g\0", "UTF-16"},
      {"\xFE\xFF\0L\0o\0g", "UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      ParseFilterFile(c.bytes);
      // Reached only when ParseFilterFile threw nothing.
      ADD_FAILURE() << "accepted";
    } catch (const FilterFileError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.error));
    }
  }
  // An encoded replacement character is text like any other.
  EXPECT_EQ(ParseFilterFile("Application\t=\t1 - Error\t\xEF\xBF\xBD\tNone").at(0).Severity, "1 - Error");
}

TEST(FilterFileTest, ValuesTheLayoutCannotCarryAreRefused) {
  // Each of TAB, CR LF, LF and CR goes into the second rule's Source, so every case must name rule
  // 2 and Source.
  for (const char* source : {"a\tb", "a\r\nb", "a\nb", "a\rb"}) {
    std::vector<FilterRule> rules = {Rule("Application", "*", true), Rule("System", source, true)};
    try {
      FilterFileLines(rules);
      ADD_FAILURE() << "written";
    } catch (const FilterFileError& error) {
      EXPECT_THAT(error.what(),
                  HasSubstr("Rule 2 cannot be written: its Source holds a TAB or a line break"));
    }
  }
}

TEST(FilterFileTest, ExtensionIsTxtInAnyCase) {
  for (const char* name : {"/tmp/Corvane.txt", "/tmp/Corvane.TXT", "/tmp/a.Txt"}) {
    EXPECT_TRUE(HasFilterFileExtension(name)) << name;
  }
  // The check is on the last three characters, so ".txt.bak" fails on "bak" and "xt" is too short.
  for (const char* name : {"/tmp/Corvane.csv", "/tmp/Corvane.tx", "/tmp/Corvane.txt.bak", "xt", ""}) {
    EXPECT_FALSE(HasFilterFileExtension(name)) << name;
  }
}

TEST(FilterFileTest, ReadingRefusesWhatCannotBeAFilterFile) {
  test::TempFolder folder;
  // Each temporary ofstream below is destroyed at the end of its statement, so the file is closed
  // before it is read.
  const auto large = folder.path() / "large.txt";
  { std::ofstream(large, std::ios::binary) << std::string(kMaxFilterFileBytes + 1, 'x'); }
  EXPECT_THROW(ReadFilterFile(large), FilterFileError);
  EXPECT_THROW(ReadFilterFile(folder.path() / "missing.txt"), FilterFileError);
  // A folder is not a regular file.
  EXPECT_THROW(ReadFilterFile(folder.path()), FilterFileError);

  const auto small = folder.path() / "small.txt";
  { std::ofstream(small, std::ios::binary) << std::string(kMaxFilterFileBytes, 'x'); }
  // A file of exactly the cap is still read whole.
  EXPECT_EQ(ReadFilterFile(small).size(), kMaxFilterFileBytes);
}

}  // namespace
}  // namespace corvane::console
