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

// Runs of ASCII are counted eight bytes at a time; every length and cut must
// still be what decoding one character at a time gives, wherever the runs
// end and whatever follows them.
TEST(Utf8Test, CountsAndCutsAgreeWithDecodingAcrossAsciiRuns) {
  for (const char* tail : {"\xC3\xA9", "\xE2\x82", "\xF0\x9F\x98\x80", "\xFF", ""}) {
    for (size_t run = 0; run < 20; ++run) {
      const std::string text = std::string(run, 'a') + tail + std::string(run % 9, 'b') + tail;
      const std::u32string decoded = DecodeUtf8(text);
      SCOPED_TRACE(text);
      EXPECT_EQ(Utf8Length(text), decoded.size());
      for (size_t n = 0; n <= decoded.size() + 1; ++n) {
        size_t end = 0;
        for (size_t k = 0; k < n && end < text.size(); ++k) NextUtf8(text, end);
        EXPECT_EQ(Utf8Prefix(text, n), text.substr(0, end)) << n;
      }
    }
  }
}

// Runs of ASCII units are converted several at a time; the bytes must be
// what converting one character at a time gives, wherever a run ends and
// whatever follows it, also into storage that held longer text before.
TEST(Utf8Test, Utf16RunsOfAsciiConvertAsCharacterByCharacter) {
  const auto one_by_one = [](std::u16string_view text) {
    std::u32string characters;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t unit = text[i];
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        characters += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
      } else {
        characters += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : char32_t{unit};
      }
    }
    return EncodeUtf8(characters);
  };
  std::string reused(500, 'x');
  for (const char16_t* tail : {u"\u00e9", u"\u20ac", u"\x80", u"\xD83D\xDE00", u"\xD800", u"\xDC00", u""}) {
    for (size_t run = 0; run < 20; ++run) {
      const std::u16string text =
          std::u16string(run, u'a') + tail + std::u16string(run % 9, u'b') + tail + u"\x7F";
      SCOPED_TRACE(run);
      EXPECT_EQ(Utf16ToUtf8(text), one_by_one(text));
      Utf16ToUtf8(text, reused);
      EXPECT_EQ(reused, one_by_one(text));
    }
  }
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
