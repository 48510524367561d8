#include "common/wildcard/wildcard.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>
#include <vector>

#include "platform/text/case_fold.h"
#include "platform/text/malformed_utf8_cases.h"
#include "platform/text/utf.h"

namespace corvane {
namespace {

struct MatchCase {
  const char* value;
  const char* pattern;
  bool binary;  // expected with CaseMode::kBinary
  bool text;    // expected with CaseMode::kText
};

TEST(WildcardMatchTest, Elements) {
  const MatchCase cases[] = {
      // Star and empty.
      {"", "*", true, true},
      {"n/a", "", false, false},
      {"", "", true, true},
      {"anything at all", "*", true, true},
      {"abc", "a*c", true, true},
      {"ac", "a*c", true, true},
      {"abcbc", "a*bc", true, true},
      {"abcb", "a*bc", false, false},
      {"abc", "**c", true, true},
      // Event ids.
      {"6", "6*", true, true},
      {"61", "6*", true, true},
      {"611", "6*", true, true},
      {"61", "6?", true, true},
      {"6", "6?", false, false},
      {"611", "6?", false, false},
      {"61", "6#", true, true},
      {"6A", "6#", false, false},
      {"4624", "####", true, true},
      {"462", "####", false, false},
      // Lists, ranges and negation.
      {"b", "[abc]", true, true},
      {"d", "[abc]", false, false},
      {"m", "[a-z]", true, true},
      {"M", "[a-z]", false, true},
      {"5", "[!0-9]", false, false},
      {"x", "[!0-9]", true, true},
      {"X", "[!x]", true, false},
      {"-", "[a-]", true, true},
      {"-", "[-a]", true, true},
      {"!", "[a!]", true, true},
      {"a", "[]", false, false},
      {"", "[]", false, false},
      {"a", "[!]", true, true},
      {"ab", "[!]", false, false},
      {"Event 7036", "Event [0-9][0-9]*", true, true},
      // Specials stand for themselves inside brackets; "]" does outside.
      {"*", "[*]", true, true},
      {"a", "[*]", false, false},
      {"?", "[?]", true, true},
      {"#", "[#]", true, true},
      {"[", "[[]", true, true},
      {"a[1]", "a[[]1]", true, true},
      {"]", "]", true, true},
      {"100% done?", "100% done[?]", true, true},
      // Case.
      {"Service Control Manager", "service control*", false, true},
      {"Service Control Manager", "Service Control*", true, true},
      {"ERROR", "error", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "' pattern '" + c.pattern + "'");
    EXPECT_EQ(WildcardMatch(c.value, c.pattern, CaseMode::kBinary), c.binary);
    EXPECT_EQ(WildcardMatch(c.value, c.pattern, CaseMode::kText), c.text);
  }
}

TEST(WildcardMatchTest, NonAsciiCountsCharactersNotBytes) {
  const MatchCase cases[] = {
      {"Größe", "Gr??e", true, true},  // ö is two bytes, one character
      {"Größe", "Gr???e", false, false},
      {"Ошибка", "??????", true, true},  // six Cyrillic letters, twelve bytes
      {"ОШИБКА", "ошибка", false, true},
      {"Ärger", "ä*", false, true},
      {"Ärger", "[ÄÖÜ]rger", true, true},
      {"ärger", "[ÄÖÜ]rger", false, true},
      {"Ωmega", "[Α-Ω]mega", true, true},  // Greek range by code
      {"ωmega", "[Α-Ω]mega", false, true},
      {"日本語のログ", "日本*ログ", true, true},
      {"日本語のログ", "日本?ログ", false, false},
      {"€", "?", true, true},               // three bytes
      {"😀", "?", true, true},               // four bytes
      {"STRASSE", "straße", false, false},  // folding is per character
      {"ẞ", "ß", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("value '") + c.value + "' pattern '" + c.pattern + "'");
    EXPECT_EQ(WildcardMatch(c.value, c.pattern, CaseMode::kBinary), c.binary);
    EXPECT_EQ(WildcardMatch(c.value, c.pattern, CaseMode::kText), c.text);
  }
}

TEST(WildcardMatchTest, InvalidUtf8CountsAsTheDecoderCountsIt) {
  const std::string broken = "a\xC3z";  // a lead byte without its continuation
  EXPECT_TRUE(WildcardMatch(broken, "a?z", CaseMode::kBinary));
  EXPECT_TRUE(WildcardMatch(broken, broken, CaseMode::kText));
  EXPECT_FALSE(WildcardMatch(broken, "a??z", CaseMode::kBinary));
  EXPECT_TRUE(WildcardMatch("\xFF\xFE", "??", CaseMode::kText));
  // As many "?" as the decoder gives characters, and every run reads as
  // U+FFFD: a cut-short sequence is one character, and equals another.
  for (const auto& c : platform::kMalformedUtf8Cases) {
    SCOPED_TRACE(c.what);
    const std::string questions(c.decoded.size(), '?');
    EXPECT_TRUE(WildcardMatch(c.bytes, questions, CaseMode::kBinary));
    EXPECT_FALSE(WildcardMatch(c.bytes, questions + "?", CaseMode::kBinary));
    EXPECT_TRUE(WildcardMatch(c.bytes, platform::EncodeUtf8(c.decoded), CaseMode::kText));
  }
}

TEST(WildcardMatchTest, UnreadablePatternsThrow) {
  for (const char* pattern : {"[abc", "a*[", "[!", "x[a-", "[z-a]", "[]]["}) {
    SCOPED_TRACE(pattern);
    EXPECT_THROW(WildcardMatch("abc", pattern, CaseMode::kBinary), WildcardPatternError);
    EXPECT_THROW(ValidatePattern(pattern), WildcardPatternError);
  }
  // Checked as a whole, even where the value fails before the bad part.
  EXPECT_THROW(WildcardMatch("zzz", "a[", CaseMode::kText), WildcardPatternError);
  EXPECT_NO_THROW(
      ValidatePattern("[a-a]]["
                      "]"));
}

TEST(StringCompareTest, SecondPairOnlyAfterFirstMatched) {
  bool result = false;
  StringCompareBin("Disk", "D*", "Storage", "S*", result);
  EXPECT_TRUE(result);
  StringCompareBin("Disk", "d*", "Storage", "S*", result);
  EXPECT_FALSE(result);
  StringCompareText("Disk", "d*", "Storage", "s*", result);
  EXPECT_TRUE(result);

  // A first pair that fails hides an unreadable second pattern.
  result = true;
  StringCompareBin("Disk", "X*", "Storage", "[", result);
  EXPECT_FALSE(result);

  // An unreadable pattern leaves the flag as it came in.
  for (bool before : {true, false}) {
    result = before;
    EXPECT_THROW(StringCompareText("Disk", "*", "Storage", "[S", result), WildcardPatternError);
    EXPECT_EQ(result, before);
    EXPECT_THROW(StringCompareBin("Disk", "[D", "Storage", "*", result), WildcardPatternError);
    EXPECT_EQ(result, before);
  }
}

TEST(EscapeWildcardTextTest, EscapedTextMatchesItselfOnly) {
  const std::string text = "a*b?c#d[e]f";
  const std::string pattern = EscapeWildcardText(text);
  EXPECT_TRUE(WildcardMatch(text, pattern, CaseMode::kBinary));
  EXPECT_FALSE(WildcardMatch("aXb?c#d[e]f", pattern, CaseMode::kBinary));
  EXPECT_FALSE(WildcardMatch("a*b?c1d[e]f", pattern, CaseMode::kBinary));
}

// The same pattern in the C library's syntax: "#" becomes a digit list and
// backslashes are plain characters there too (FNM_NOESCAPE).
std::string ToFnmatch(const std::string& pattern) {
  std::string out;
  bool in_list = false;
  for (char c : pattern) {
    if (in_list) {
      in_list = c != ']';
      out += c;
    } else if (c == '#') {
      out += "[0-9]";
    } else {
      in_list = c == '[';
      out += c;
    }
  }
  return out;
}

// Random ASCII pairs against the C library's matcher as an oracle, a
// million in each mode. Lists are never empty (covered above) and hold none
// of the characters that have a meaning of their own in the C library's
// lists ("^" first negates there, "[:", "[.", "[=" open classes). Ignoring
// case, both ends of a range are digits, or both letters of one case: the C
// library folds a range's ends, ours folds the character, so a range across
// the letters ("[Z-a]") means different things in the two, on purpose.
struct RandomAsciiPairs {
  explicit RandomAsciiPairs(CaseMode mode) : mode(mode) {}

  char Pick(std::string_view from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  }
  int Count(int max) { return std::uniform_int_distribution<int>(0, max)(random); }

  std::string List() {
    std::string list = Count(2) == 0 ? "[!" : "[";
    for (int items = 1 + Count(2); items > 0; --items) {
      if (Count(2) != 0) {
        // Ignoring case, a single "-" could join its neighbours into a range.
        const char c = Pick(mode == CaseMode::kText ? "aAbBzZ019!*?#[/\\" : "aAbBzZ019-!*?#[/\\");
        list += c == '!' && list == "[" ? 'a' : c;  // "[!" would negate
        continue;
      }
      std::string_view ends = "-/0189AMZamz";
      if (mode == CaseMode::kText) ends = std::array<std::string_view, 3>{"0189", "AMZ", "amz"}[Count(2)];
      char first = Pick(ends), last = Pick(ends);
      if (last < first) std::swap(first, last);
      list += {first, '-', last};
    }
    return list + ']';
  }

  void Next() {
    pattern.clear();
    for (int k = Count(8); k > 0; --k) {
      if (Count(5) == 0) {
        pattern += List();
      } else {
        pattern += Pick("aAbBzZ019-!*?#*]/.\\^ ");
      }
    }
    value.clear();
    for (int k = Count(8); k > 0; --k) value += Pick("aAbBzZ0129-!*?#[]/.\\^ ");
  }

  bool Theirs() const {
    const int flags = FNM_NOESCAPE | (mode == CaseMode::kText ? FNM_CASEFOLD : 0);
    return fnmatch(ToFnmatch(pattern).c_str(), value.c_str(), flags) == 0;
  }

  CaseMode mode;
  std::mt19937 random{20261211};
  std::string pattern;
  std::string value;
};

TEST(WildcardMatchTest, AgreesWithFnmatchOnAscii) {
  for (CaseMode mode : {CaseMode::kBinary, CaseMode::kText}) {
    RandomAsciiPairs pairs(mode);
    int compared = 0;
    for (int round = 0; round < 1'000'000; ++round) {
      pairs.Next();
      bool ours = false;
      try {
        ours = WildcardMatch(pairs.value, pairs.pattern, mode);
      } catch (const WildcardPatternError&) {
        continue;  // a descending range, made by chance from single items
      }
      ASSERT_EQ(ours, pairs.Theirs()) << "value '" << pairs.value << "' pattern '" << pairs.pattern
                                      << "' mode " << static_cast<int>(mode);
      ++compared;
    }
    EXPECT_GT(compared, 900'000);
  }
}

// Without lists (whose case rules differ between the two), the case-blind
// compare agrees with FNM_CASEFOLD.
TEST(WildcardMatchTest, TextModeAgreesWithFnmatchCaseFoldOnAscii) {
  std::mt19937 random(1211);
  const std::string alphabet = "aAbB1*?#";
  const auto pick = [&](const std::string& from, int max) {
    std::string out;
    const int length = std::uniform_int_distribution<int>(0, max)(random);
    for (int k = 0; k < length; ++k) {
      out += from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    }
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string pattern = pick(alphabet, 7);
    const std::string value = pick("aAbB12", 6);
    const bool theirs = fnmatch(ToFnmatch(pattern).c_str(), value.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
    ASSERT_EQ(WildcardMatch(value, pattern, CaseMode::kText), theirs)
        << "value '" << value << "' pattern '" << pattern << "'";
  }
}

// The rules spelled out as plainly as possible: the pattern as a list of
// elements, tried against the decoded value in every way. The matcher
// searches in its own way (byte searches, the case partners outside ASCII);
// this holds it to the plain reading on UTF-8 values, broken ones included.
class PlainReading {
 public:
  PlainReading(std::string_view pattern, CaseMode mode) : mode_(mode) {
    const std::u32string p = platform::DecodeUtf8(pattern);
    for (size_t i = 0; i < p.size(); ++i) {
      Element e{p[i], false, {}};
      if (p[i] == '[') {
        ++i;
        if (p[i] == '!') {
          e.negate = true;
          ++i;
        }
        for (; p[i] != ']'; ++i) {
          const char32_t first = p[i];
          if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') i += 2;
          e.ranges.push_back({first, p[i]});
        }
      }
      elements_.push_back(std::move(e));
    }
  }

  bool Matches(std::string_view value) {
    value_ = platform::DecodeUtf8(value);
    memo_.assign((value_.size() + 1) * (elements_.size() + 1), -1);
    return From(0, 0);
  }

 private:
  struct Element {
    char32_t kind;  // '*', '?', '#', '[' or the character itself
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };

  bool Same(char32_t a, char32_t b) const {
    return a == b || (mode_ == CaseMode::kText && platform::FoldCase(a) == platform::FoldCase(b));
  }
  bool Holds(const Element& e, char32_t c) const {
    bool found = false;
    for (auto [first, last] : e.ranges) {
      if (first == last) {
        found |= Same(c, first);
        continue;
      }
      for (char32_t x : {c, platform::ToLowerChar(c), platform::ToUpperChar(c)}) {
        found |= x >= first && x <= last && (x == c || mode_ == CaseMode::kText);
      }
    }
    return found != e.negate;
  }
  bool One(const Element& e, char32_t c) const {
    switch (e.kind) {
      case '?':
        return true;
      case '#':
        return c >= '0' && c <= '9';
      case '[':
        return Holds(e, c);
      default:
        return Same(c, e.kind);
    }
  }
  bool From(size_t v, size_t p) {
    int& known = memo_[v * (elements_.size() + 1) + p];
    if (known < 0) {
      if (p == elements_.size()) {
        known = v == value_.size();
      } else if (elements_[p].kind == '*') {
        known = From(v, p + 1) || (v < value_.size() && From(v + 1, p));
      } else {
        known = v < value_.size() && One(elements_[p], value_[v]) && From(v + 1, p + 1);
      }
    }
    return known == 1;
  }

  CaseMode mode_;
  std::vector<Element> elements_;
  std::u32string value_;
  std::vector<int> memo_;
};

TEST(WildcardMatchTest, AgreesWithThePlainReadingOnUtf8) {
  // Characters with case partners outside ASCII (the Kelvin sign, the long s,
  // the dotted and dotless i), other letters, and broken sequences.
  const std::vector<std::string> characters = {"a", "e", "i", "I",    "k",    "K",        "s",   "S", "1",
                                               "-", "!", " ", "ſ",    "K",    "ı",        "İ",   "ö", "Ö",
                                               "ß", "€", "😀", "\xC3", "\xFF", "\xE2\x82", "\x80"};
  const std::vector<std::string> elements = {"*",    "*",     "?",       "#",     "[a-z]", "[!k]",
                                             "[ſK]", "[Ö-ö]", "[!0-9ı]", "[I-K]", "[-a]"};
  std::mt19937 random(1212);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  const auto count = [&](int max) { return std::uniform_int_distribution<int>(0, max)(random); };
  for (int round = 0; round < 50'000; ++round) {
    std::string pattern, value;
    for (int k = count(7); k > 0; --k) pattern += count(2) == 0 ? pick(elements) : pick(characters);
    for (int k = count(10); k > 0; --k) value += pick(characters);
    // Long values take the matcher's byte searches.
    if (count(4) == 0) value = std::string(40, 'x') + value + std::string(40, 'y');
    for (CaseMode mode : {CaseMode::kBinary, CaseMode::kText}) {
      bool readable = true;
      try {
        ValidatePattern(pattern);
      } catch (const WildcardPatternError&) {
        readable = false;
      }
      if (!readable) continue;
      ASSERT_EQ(WildcardMatch(value, pattern, mode), PlainReading(pattern, mode).Matches(value))
          << "value '" << value << "' pattern '" << pattern << "' mode " << static_cast<int>(mode);
    }
  }
}

}  // namespace
}  // namespace corvane
