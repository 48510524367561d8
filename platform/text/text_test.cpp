#include <gtest/gtest.h>

#include "platform/text/ascii.h"
#include "platform/text/malformed_utf8_cases.h"
#include "platform/text/utf.h"

namespace corvane::platform {
namespace {

TEST(Utf8Test, MalformedInputGivesOneReplacementPerMaximalInvalidSubsequence) {
  for (const auto& c : kMalformedUtf8Cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
    EXPECT_EQ(Utf8Length(c.bytes), c.decoded.size());
    EXPECT_EQ(Utf8ToUtf16(c.bytes), Utf8ToUtf16(EncodeUtf8(c.decoded)));
    EXPECT_EQ(Utf8Prefix(c.bytes, c.decoded.size()), c.bytes);
  }
}

TEST(Utf8Test, ValidTextRoundTripsThroughUtf32AndKeepsZeros) {
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\t\x7F";
  EXPECT_EQ(DecodeUtf8(text), U"\u65e5\u672c \U0001F600\t\x7F");
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
  EXPECT_EQ(Utf8Length(text), 6u);
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(u"z\0z", 3)), std::string("z\0z", 3));
  EXPECT_EQ(Utf8ToUtf16(std::string_view("z\0z", 3)), std::u16string(u"z\0z", 3));
  // Long text of every width, through UTF-16 and back.
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += text;
  const std::u16string wide = Utf8ToUtf16(long_text);
  EXPECT_EQ(wide.size(), 2000u * 7);
  EXPECT_EQ(Utf16ToUtf8(wide), long_text);
}

TEST(Utf8Test, LoneSurrogatesAndValuesOutsideUnicodeBecomeReplacements) {
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"a\xD800") + u"b"),
            "a\xEF\xBF\xBD"
            "b");
  std::string out;
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, PrefixesCountCharactersAndNeverCutOne) {
  EXPECT_EQ(Utf8Prefix(std::string(300, 'x'), 240), std::string(240, 'x'));
  EXPECT_EQ(Utf8Prefix("short", 240), "short");
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(Utf8Prefix(accented, 240), accented.substr(0, 480));
  EXPECT_EQ(Utf8Prefix("\xE6\x97\xA5\xE6\x9C\xAC", 1), "\xE6\x97\xA5");
  EXPECT_EQ(Utf8Prefix("\xE2\x82"
                       "A",
                       1),
            "\xE2\x82");  // the invalid run is one character
  EXPECT_EQ(Utf8Prefix("abc", 0), "");
}

TEST(AsciiTest, FoldsOnlyAsciiLettersWhateverTheLocale) {
  EXPECT_EQ(ToLowerAscii("Get-WinEvent \xC3\x84\xC3\xA4"), "get-winevent \xC3\x84\xC3\xA4");
  EXPECT_TRUE(EqualsIgnoreAsciiCase("Data Source", "data SOURCE"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xC3\x84", "\xC3\xA4"));  // not ASCII: compared exactly
  EXPECT_FALSE(EqualsIgnoreAsciiCase("abc", "abcd"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"LocalPort", u"localport"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00c4", u"\u00e4"));
  EXPECT_TRUE(StartsWithIgnoreAsciiCase("MaxEvents", "maxe"));
  EXPECT_FALSE(StartsWithIgnoreAsciiCase("Max", "maxe"));
  EXPECT_EQ(ToLowerAscii('@'), '@');
  EXPECT_EQ(ToLowerAscii('['), '[');
}

}  // namespace
}  // namespace corvane::platform
