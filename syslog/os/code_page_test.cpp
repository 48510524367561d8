/*
 * Checks the conversions against fixed byte strings in both directions, and checks how characters
 * a code page lacks and invalid bytes are replaced. It also checks the UTF-8 code pages against
 * the shared malformed-input table, and which code page numbers are reported as supported.
 */
#include "syslog/os/code_page.h"

#include <gtest/gtest.h>

#include "platform/text/malformed_utf8_cases.h"
#include "platform/text/utf.h"

namespace ostrel::os {
namespace {

TEST(CodePage, ConvertsBothWaysByNumber) {
  struct Case {
    int code_page;
    std::u16string wide;
    std::string bytes;
  };
  const Case cases[] = {
      {0, u"caf\u00e9 \u20ac", "caf\xc3\xa9 \xe2\x82\xac"},
      {65001, u"\U0001F600", "\xf0\x9f\x98\x80"},
      {1252, u"caf\u00e9 \u20ac", "caf\xe9 \x80"},
      {932, u"\u65e5\u672c", "\x93\xfa\x96\x7b"},
      {28591, u"\u00fc", "\xfc"},
      {437, u"\u00e9", "\x82"},
  };
  // Each case is checked both ways, so the pair must round-trip exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(WideToBytes(c.wide, c.code_page), c.bytes);
    EXPECT_EQ(BytesToWide(c.bytes, c.code_page), c.wide);
  }
}

TEST(CodePage, ReplacesWhatCannotBeConverted) {
  EXPECT_EQ(WideToBytes(u"a\u65e5b", 1252), "a?b");
  // A surrogate pair is one character, so it yields one "?" rather than two.
  EXPECT_EQ(WideToBytes(u"a\U0001F600b", 1252), "a?b");
  EXPECT_EQ(WideToBytes(std::u16string(u"a\xD800") + u"b", 0),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(BytesToWide("a\xff"
                        "b",
                        0),
            u"a\uFFFDb");
  // A sequence cut short is one invalid run and gives a single replacement.
  EXPECT_EQ(BytesToWide("\xe2\x82", 0), u"\uFFFD");
  EXPECT_EQ(BytesToWide("\xc0\xaf", 0), u"\uFFFD\uFFFD");  // overlong form: C0 starts nothing
  EXPECT_EQ(BytesToWide("a\x81", 932), u"a\uFFFD");        // a lead byte cut off
  // Lengths are given explicitly so the embedded NUL is part of the text and must pass through.
  EXPECT_EQ(BytesToWide(std::string("z\0z", 3), 0), std::u16string(u"z\0z", 3));
}

// The UTF-8 code pages decode received bytes by the one policy.
TEST(CodePage, Utf8CodePagesFollowTheMalformedInputTable) {
  for (const auto& c : corvane::platform::kMalformedUtf8Cases) {
    SCOPED_TRACE(c.what);
    const std::u16string expected = corvane::platform::Utf8ToUtf16(corvane::platform::EncodeUtf8(c.decoded));
    EXPECT_EQ(BytesToWide(c.bytes, 0), expected);
    EXPECT_EQ(BytesToWide(c.bytes, 65001), expected);
  }
}

TEST(CodePage, KnowsWhichCodePagesItHas) {
  EXPECT_TRUE(IsSupportedCodePage(0));
  EXPECT_TRUE(IsSupportedCodePage(1252));
  EXPECT_TRUE(IsSupportedCodePage(932));
  // 12345 falls in none of ConverterName's ranges, so no converter is opened.
  EXPECT_FALSE(IsSupportedCodePage(12345));
  EXPECT_FALSE(IsSupportedCodePage(-1));
  EXPECT_FALSE(WideToBytes(u"x", 12345).has_value());
}

}  // namespace
}  // namespace ostrel::os
