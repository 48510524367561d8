/*
 * Checks ParseEventList against fixture files laid out the way PowerShell writes its list format,
 * with one parameterised case per fixture. Output and Join put the lines together with CR LF ends
 * and encode them as UTF-16LE with its mark. Block and Record give the input lines and the
 * expected record of one event; the two share every field except the ones a case varies. Cases
 * collects each fixture with the records it must yield and whether the parse must stop with an
 * error. The single test then compares the two through FormatEventLine.
 */
#include "common/events/list_format.h"

#include <gtest/gtest.h>

#include "common/events/event_file.h"
#include "common/events/text_encoding.h"
#include "platform/text/utf.h"

namespace corvane::events {
namespace {

using platform::Utf8ToUtf16;

// Lines as PowerShell writes them: CR LF after each, UTF-16LE with its mark.
std::string Output(std::initializer_list<std::string_view> lines) {
  std::string text;
  // Every line gets CR LF, the last one included, so each trailing "" in a list becomes one more
  // empty line before the file ends.
  for (const auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return EncodeUtf16LeWithBom(Utf8ToUtf16(text));
}

// The block lines of one record, labels padded to LevelDisplayName.
std::vector<std::string> Block(std::string_view record_id, std::string_view level, std::string_view task,
                               std::string_view message) {
  // Labels are padded so that every value starts at column 19 ("LevelDisplayName : " is 19
  // characters long), the same width as the `pad` continuation lines in Cases.
  return {"LogName          : Application",
          "RecordId         : " + std::string(record_id),
          "TimeCreated      : 2024-03-14 09:05:07",
          "LevelDisplayName : " + std::string(level),
          "ProviderName     : Demo-Provider",
          "TaskDisplayName  : " + std::string(task),
          "Id               : 1000",
          "UserId           : S-1-5-18",
          "MachineName      : HOST01.example.local",
          "Message          : " + std::string(message)};
}

// Callers pass level, category and message the way the parser is expected to give them, e.g. "1 -
// Error", "n/a", or "kept " with its trailing space.
EventRecord Record(std::string record_id, std::string level, std::string category, std::string message) {
  return {.LogName = "Application",
          .RecordId = std::move(record_id),
          .TimeCreated = "2024-03-14 09:05:07",
          .Level = std::move(level),
          .Source = "Demo-Provider",
          .Category = std::move(category),
          .EventID = "1000",
          .UserName = "S-1-5-18",
          .MachineName = "HOST01.example.local",
          .Message = std::move(message)};
}

std::string Join(const std::vector<std::vector<std::string>>& blocks,
                 std::vector<std::string> extra_after_first = {}) {
  // Two empty lines come first, then an empty line after each block and two more at the end, so
  // three empty lines follow the last block. The `extra_after_first` lines go into the first block
  // just before its ending empty line, which is how cases add continuation lines to its message.
  std::string text = "\r\n\r\n";
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (const auto& line : blocks[b]) text += line + "\r\n";
    if (b == 0) {
      for (const auto& line : extra_after_first) text += line + "\r\n";
    }
    text += "\r\n";
  }
  text += "\r\n\r\n";
  return EncodeUtf16LeWithBom(Utf8ToUtf16(text));
}

struct ParseCase {
  const char* name;
  std::string file;
  std::vector<EventRecord> expected;
  // When true, the case expects `error` to be set; the records before the failing block are still
  // compared.
  bool stops_with_error = false;
};

std::vector<ParseCase> Cases() {
  std::vector<ParseCase> cases;
  // This is the width of the value column in Block, so pad + text reads as a continuation line. A
  // pad line alone adds an empty part to a message, which gives the doubled spaces in the first
  // case's expected message.
  const std::string pad(19, ' ');

  // The example of the list format: a wrapped message, an empty task, a
  // message with an empty line, a tab and a final line break.
  cases.push_back(
      {"WrappedAndMultiLineMessages",
       Output({"",
               "",
               "LogName          : Application",
               "RecordId         : 10233",
               "TimeCreated      : 2024-03-14 09:05:07",
               "LevelDisplayName : Error",
               "ProviderName     : Application Error",
               "TaskDisplayName  : Application Crashing Events",
               "Id               : 1000",
               "UserId           : ",
               "MachineName      : HOST01.example.local",
               "Message          : The service terminated unexpectedly because the configured "
               "recovery program could not be started ",
               "                   after the third consecutive failure of the worker process on "
               "this computer.",
               "",
               "LogName          : Application",
               "RecordId         : 10234",
               "TimeCreated      : 2024-03-14 09:06:41",
               "LevelDisplayName : Information",
               "ProviderName     : Demo-Provider",
               "TaskDisplayName  : ",
               "Id               : 42",
               "UserId           : S-1-5-18",
               "MachineName      : HOST01.example.local",
               "Message          : Backup finished.",
               pad,
               pad + "Details:",
               pad + "\tFiles:\t1200",
               pad,
               "",
               "",
               ""}),
       {{"Application", "10233", "2024-03-14 09:05:07", "1 - Error", "Application Error",
         "Application Crashing Events", "1000", "", "HOST01.example.local",
         "The service terminated unexpectedly because the configured recovery program could not "
         "be started after the third consecutive failure of the worker process on this computer. "},
        {"Application", "10234", "2024-03-14 09:06:41", "3 - Information", "Demo-Provider", "", "42",
         "S-1-5-18", "HOST01.example.local", "Backup finished.  Details: \tFiles:\t1200  "}}});

  // The three extra lines are joined to "Line one" with single spaces. Each loses its leading
  // spaces ("  indented three" becomes "indented three"), and the whole message ends with exactly
  // one trailing space.
  cases.push_back({"FourLineMessageGetsOneTrailingSpace",
                   Join({Block("7", "Warning", "Logon", "Line one")},
                        {pad + "Line two", pad + "  indented three", pad + "Line four"}),
                   {Record("7", "2 - Warning", "Logon", "Line one Line two indented three Line four ")}});

  // Only the exact names map to 1 or 2: "error" in lower case and "Verbose" both come out as "3 -
  // Information".
  cases.push_back(
      {"LevelNamesMapExactly",
       Join({Block("1", "Varning", "", "a"), Block("2", "Fel", "", "b"), Block("3", "Critical", "", "c"),
             Block("4", "Verbose", "", "d"), Block("5", "error", "", "e")}),
       {Record("1", "2 - Varning", "", "a "), Record("2", "1 - Fel", "", "b "),
        Record("3", "1 - Critical", "", "c "), Record("4", "3 - Information", "", "d "),
        Record("5", "3 - Information", "", "e ")}});

  {
    auto block = Block("9", "Error", "", "No task here");
    // Index 5 is the TaskDisplayName line; without that line the category is expected to be "n/a".
    block.erase(block.begin() + 5);
    cases.push_back(
        {"BlockWithoutTaskDisplayName", Join({block}), {Record("9", "1 - Error", "n/a", "No task here ")}});
  }
  {
    // A log name too long for the field is split by characters and joined
    // back without a separator.
    const std::string first(100, 'A');
    auto block = Block("3", "Information", "", "m");
    block[0] = "LogName          : " + first;
    // This line goes right after the LogName line, so it continues the log name, and the expected
    // name is the 100 A's followed directly by "Operational".
    block.insert(block.begin() + 1, pad + "Operational");
    auto expected = Record("3", "3 - Information", "", "m ");
    expected.LogName = first + "Operational";
    cases.push_back({"WrappedLogName", Join({block}), {expected}});
  }
  {
    // Every continuation line belongs to the value above it, however many
    // there are and whatever they hold: a category with line breaks that
    // reads like a block of its own, a provider name wrapping twice, a
    // computer name and a record id with a line break. One record comes out.
    auto block = Block("4", "Error", "Task", "m");
    // Each index counts the lines inserted before it. At 5 the two lines follow ProviderName, at 8
    // the four follow TaskDisplayName (now at 7), and at 15 one follows MachineName (now at 14).
    // The insert at 2 follows RecordId, so its "5" makes the id "45"; doing it last keeps the
    // earlier indices right.
    block.insert(block.begin() + 5, {pad + "Part-Two", pad + "Part-Three"});
    block.insert(block.begin() + 8, {pad + "LogName          : Application",
                                     pad + "RecordId         : 2147483647", pad, pad + "Id : 4625"});
    block.insert(block.begin() + 15, pad + "second-line");
    block.insert(block.begin() + 2, pad + "5");
    auto expected = Record("45", "1 - Error", "", "m ");
    expected.Source = "Demo-ProviderPart-TwoPart-Three";
    // Continuations are appended with no separator, and the lone pad line adds nothing, so the
    // four inserted lines collapse into one category string.
    expected.Category = "TaskLogName          : ApplicationRecordId         : 2147483647Id : 4625";
    expected.MachineName = "HOST01.example.localsecond-line";
    cases.push_back({"ContinuationLinesNeverBeginARecord", Join({block}), {expected}});
  }
  // The second block's first line has no ":", so the parse stops there with an error and only the
  // first block's record comes out; the LogName line after it starts no record.
  cases.push_back({"BlockWithoutColonStopsTheParse",
                   Join({Block("1", "Error", "", "kept"),
                         {"This line has no colon at all", "LogName          : Application"}}),
                   {Record("1", "1 - Error", "", "kept ")},
                   true});
  // Empty input, a lone UTF-16LE mark and lines holding only spaces must all give no records and
  // no error.
  cases.push_back({"EmptyFile", "", {}});
  cases.push_back({"OnlyTheMark", "\xFF\xFE", {}});
  cases.push_back({"BlankLines", Output({"", "", "   ", "          ", ""}), {}});
  {
    // The same block written as UTF-8, with and without a mark, and LF only.
    std::string text = "\n\n";
    for (const auto& line : Block("5", "Information", "T\xC3\xA4sk",
                                  "\xC3\x9C"
                                  "berwachung \xE7\x9B\xA3\xE8\xA6\x96"))
      text += line + "\n";
    text += "\n\n\n";
    const auto expected = Record("5", "3 - Information", "T\xC3\xA4sk",
                                 "\xC3\x9C"
                                 "berwachung \xE7\x9B\xA3\xE8\xA6\x96 ");
    // All three encodings of the same text must give the same record; the UTF-16LE case re-encodes
    // the LF-only text, so its lines lack CR too.
    cases.push_back({"Utf8WithoutMark", text, {expected}});
    cases.push_back({"Utf8WithMark", "\xEF\xBB\xBF" + text, {expected}});
    cases.push_back({"Utf16Le", EncodeUtf16LeWithBom(Utf8ToUtf16(text)), {expected}});
  }
  return cases;
}

// gtest prints a failing parameter through this, so a failure shows the case name rather than the
// file's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseEventListTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEventListTest, GivesTheRecordsTheReaderHasAlwaysGiven) {
  const auto& c = GetParam();
  const EventListParse result = ParseEventList(c.file);
  EXPECT_EQ(result.error.has_value(), c.stops_with_error) << result.error.value_or("");
  // ASSERT rather than EXPECT, so a count mismatch stops before the loop indexes past the parsed
  // records.
  ASSERT_EQ(result.records.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    // Records are compared as the event-file lines ReadLogInto appends, so a mismatch prints two
    // readable lines.
    EXPECT_EQ(FormatEventLine(result.records[i]), FormatEventLine(c.expected[i])) << "record " << i;
  }
}

// Each case's name becomes its test name; gtest takes only letters, digits and underscores here,
// and every name in Cases keeps to them.
INSTANTIATE_TEST_SUITE_P(Fixtures, ParseEventListTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::events
