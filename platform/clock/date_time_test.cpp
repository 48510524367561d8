/*
 * Tests that the text form round-trips through MakeLocalTime, FormatDateTime and ParseDateTime,
 * that malformed text is refused, that CalendarDaysBetween counts local date boundaries, and that
 * MakeLocalTime agrees with mktime across clock changes in several zones. The tests that change TZ
 * set it back to UTC and call tzset, so later tests run in UTC.
 */
#include "platform/clock/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace corvane::platform {
namespace {

TEST(DateTimeTest, TextFormRoundTrips) {
  const auto t = MakeLocalTime(2024, 3, 14, 9, 5, 7);
  ASSERT_TRUE(t);
  EXPECT_EQ(FormatDateTime(*t), "2024-03-14 09:05:07");
  EXPECT_EQ(ParseDateTime("2024-03-14 09:05:07"), t);
  EXPECT_EQ(FormatDateTime(*ParseDateTime("2024-03-14")), "2024-03-14 00:00:00");
  EXPECT_EQ(LocalHour(*t), 9);
}

// Wrong lengths and wrong separators fail in ParseDateTime itself, hour 24 fails MakeLocalTime's
// range check, and 30 February fails because mktime moves it into March.
TEST(DateTimeTest, RejectsWhatIsNotTheTextForm) {
  for (const char* text : {"", "2024-3-14", "2024-02-30", "2024-03-14 24:00:00", "2024-03-14T09:05:07",
                           "2024-03-14 09:05", "abcd-ef-gh", "2024-03-14 09:05:07 "}) {
    EXPECT_FALSE(ParseDateTime(text)) << text;
  }
}

TEST(DateTimeTest, CalendarDaysCountDateBoundaries) {
  const auto late = *ParseDateTime("2024-02-28 23:59:59");
  EXPECT_EQ(CalendarDaysBetween(late, *ParseDateTime("2024-02-29 00:00:00")), 1);
  EXPECT_EQ(CalendarDaysBetween(late, *ParseDateTime("2024-03-01 00:00:00")), 2);
  // Both times lie on 28 February, so no boundary is crossed even though nearly a whole day
  // passes.
  EXPECT_EQ(CalendarDaysBetween(*ParseDateTime("2024-02-28"), late), 0);
  EXPECT_EQ(CalendarDaysBetween(*ParseDateTime("2024-03-01"), late), -2);
}

TEST(DateTimeTest, LocalDatesFollowTheTimeZone) {
  // Across a daylight-saving change a day is 23 hours long but one boundary.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // The two noons are 23 hours apart because the clock change falls between them.
  const auto before = *ParseDateTime("2024-03-30 12:00:00");
  const auto after = *ParseDateTime("2024-03-31 12:00:00");
  EXPECT_EQ(after - before, std::chrono::hours(23));
  EXPECT_EQ(CalendarDaysBetween(before, after), 1);
  EXPECT_EQ(FormatDateTime(after), "2024-03-31 12:00:00");
  setenv("TZ", "UTC", 1);
  tzset();
}

// The conversion skips mktime where local time reads back as the fields; it
// must give what mktime gives, around clock changes as well. An hour that
// comes twice may be read either way, as mktime may.
TEST(DateTimeTest, LocalTimesAgreeWithTheCLibraryAcrossClockChanges) {
  for (const char* zone : {"Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe", "Asia/Kolkata"}) {
    setenv("TZ", zone, 1);
    tzset();
    for (int day : {1, 26, 27, 30, 31}) {
      for (int month : {3, 4, 9, 10}) {
        for (int minute = 0; minute < 24 * 60; minute += 15) {
          std::tm f{};
          f.tm_year = 2024 - 1900;
          f.tm_mon = month - 1;
          f.tm_mday = day;
          f.tm_hour = minute / 60;
          f.tm_min = minute % 60;
          f.tm_isdst = -1;
          const std::time_t expected = std::mktime(&f);
          // A date that does not exist, such as 31 April, comes back from mktime as another day or
          // month; a skipped hour only shifts the hour, so it still counts as existing.
          const bool exists = f.tm_mday == day && f.tm_mon == month - 1;
          const auto ours = MakeLocalTime(2024, month, day, minute / 60, minute % 60);
          SCOPED_TRACE(std::string(zone) + " " + std::to_string(month) + "-" + std::to_string(day) + " " +
                       std::to_string(minute));
          ASSERT_EQ(ours.has_value(), exists);
          if (!ours) continue;
          const std::time_t t = std::chrono::system_clock::to_time_t(*ours);
          std::tm back{};
          localtime_r(&t, &back);
          // An hour that comes twice reads back as the same clock time under either offset, so a
          // result within an hour of mktime's is accepted.
          const bool repeated = back.tm_hour == f.tm_hour && back.tm_min == f.tm_min && t != expected;
          EXPECT_TRUE(t == expected || (repeated && std::abs(t - expected) <= 3600)) << t << " " << expected;
        }
      }
    }
  }
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace
}  // namespace corvane::platform
