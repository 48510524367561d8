/*
 * Checks DuplicateKey: which slice of the message each mode keeps, counted in characters, and
 * which event fields feed the key. Event builds one fixed event, and its seven key fields joined
 * give the prefix that every expected key starts with.
 */
#include "common/filter/duplicate_key.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Only Message varies between calls, so the expected keys differ only in their message part.
EventRecord Event(std::string message) {
  EventRecord e;
  e.LogName = "Application";
  e.RecordId = "17";
  e.TimeCreated = "2026-12-11 10:00:00";
  e.Level = "2 - Warning";
  e.Source = "Disk";
  e.Category = "n/a";
  e.EventID = "51";
  e.UserName = "S-1-5-18";
  e.MachineName = "host01";
  e.Message = std::move(message);
  return e;
}

TEST(DuplicateKeyTest, MessagePartByMode) {
  // The seven key fields of Event, each followed by "_", in the order DuplicateKey joins them.
  const std::string prefix = "Application_2 - Warning_Disk_n/a_51_S-1-5-18_host01_";
  // Worked numbers: "abcdefghij " has 11 characters, so a quarter is 2 ("ab") and a half is 5. "x"
  // halves to 0, which gives an empty part. "äöüß" is 8 bytes but 4 characters, so its first half
  // is "äö".
  struct Case {
    const char* mode;
    const char* message;
    const char* part;
  } cases[] = {
      {"Whole String Equal", "abcdefghij ", "abcdefghij "},
      {"First 25% Equal", "abcdefghij ", "ab"},
      {"First Half Equal", "abcdefghij ", "abcde"},
      {"Last Half Equal", "abcdefghij ", "ghij "},  // keeps the reader's trailing space
      {"Last 25% Equal", "abcdefghij ", "j "},
      {"First Half Equal", "x", ""},
      {"Last 25% Equal", "abc", ""},
      {"First Half Equal", "äöüß", "äö"},  // characters, not bytes
      {"Last Half Equal", "日本語のログ", "のログ"},
      {"Last 25% Equal", "Ошибка диска", "ска"},
      {"Sometimes Equal", "abcdefghij ", "abcdefghij "},  // unknown mode
      {"", "abc", "abc"},
  };
  for (const auto& c : cases) {
    // Each failure then names the mode and message of the case that failed.
    SCOPED_TRACE(std::string(c.mode) + " / " + c.message);
    EXPECT_EQ(DuplicateKey(Event(c.message), c.mode), prefix + c.part);
  }
}

// Changing RecordId and TimeCreated leaves the key alone. Appending "x" to any of the other eight
// fields changes it.
TEST(DuplicateKeyTest, RecordIdAndTimeTakeNoPartButEveryOtherFieldDoes) {
  const EventRecord base = Event("Disk full ");
  EventRecord later = base;
  later.RecordId = "18";
  later.TimeCreated = "2026-12-11 11:00:00";
  EXPECT_EQ(DuplicateKey(base, "Whole String Equal"), DuplicateKey(later, "Whole String Equal"));

  // A pointer to member lets one loop edit each field in turn on a fresh copy of base.
  for (std::string EventRecord::*field :
       {&EventRecord::LogName, &EventRecord::Level, &EventRecord::Source, &EventRecord::Category,
        &EventRecord::EventID, &EventRecord::UserName, &EventRecord::MachineName, &EventRecord::Message}) {
    EventRecord other = base;
    other.*field += "x";
    EXPECT_NE(DuplicateKey(base, "Whole String Equal"), DuplicateKey(other, "Whole String Equal"));
  }
}

}  // namespace
}  // namespace corvane
