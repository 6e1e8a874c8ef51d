#include "platform/foundation/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

// "地图😀a": two BMP characters, one emoji (a surrogate pair), one ASCII letter.
const std::string kMixed = "地图😀a";

TEST(Text, CountsUTF16UnitsAsThePhoneDoes) {
  EXPECT_EQ(utf16Length(""), 0u);
  EXPECT_EQ(utf16Length("abc"), 3u);
  EXPECT_EQ(utf16Length("北京市"), 3u);
  EXPECT_EQ(utf16Length(kMixed), 5u);
  EXPECT_EQ(utf16Length("👨‍👩‍👧"), 8u);  // three pairs joined by two zero-width joiners
  EXPECT_EQ(utf16Length("\xFF" "a"), 2u);   // a bad byte counts as one replacement character
}

TEST(Text, CutsByUTF16UnitsWithoutSplittingASurrogatePair) {
  struct Case {
    size_t location;
    size_t length;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, "地图"},  {0, 3, "地图"},  // the cut would split the emoji: it is left out
      {0, 4, "地图😀"}, {2, 2, "😀"},    {3, 2, "a"},  // starting inside the pair skips it
      {4, 1, "a"},     {0, 100, "地图😀a"}, {5, 3, ""}, {100, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.location) + "+" + std::to_string(c.length));
    EXPECT_EQ(utf16Substring(kMixed, c.location, c.length), c.expected);
  }
  EXPECT_EQ(utf16SubstringToIndex(kMixed, 3), "地图");
  EXPECT_EQ(utf16SubstringFromIndex(kMixed, 1), "图😀a");
  EXPECT_EQ(utf16SubstringFromIndex(kMixed, 3), "a");
  // Whatever the cut, the result is valid UTF-8 and no longer than asked.
  for (size_t i = 0; i <= 6; ++i) {
    std::string head = utf16SubstringToIndex(kMixed, i);
    EXPECT_TRUE(isValidUTF8(head));
    EXPECT_LE(utf16Length(head), i);
  }
}

TEST(Text, ConvertsBetweenUTF8AndUTF16) {
  std::u16string wide = toUTF16(kMixed);
  EXPECT_EQ(wide.size(), 5u);
  EXPECT_EQ(wide[2], 0xD83D);
  EXPECT_EQ(wide[3], 0xDE00);
  EXPECT_EQ(fromUTF16(wide), kMixed);
  EXPECT_EQ(fromUTF16(u"a\xD83D"), "a\xEF\xBF\xBD");  // an unpaired surrogate becomes U+FFFD
}

TEST(Text, RepairsIllFormedUTF8) {
  struct Case {
    std::string input;
    std::string repaired;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // an encoded surrogate
      {"\xE5\x9C", r + r},                  // truncated
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidUTF8(c.input), c.input == c.repaired);
    EXPECT_EQ(repairUTF8(c.input), c.repaired);
  }
}

TEST(Text, TrimsWhitespaceAndNewlinesIncludingTheIdeographicSpace) {
  EXPECT_EQ(trimWhitespaceAndNewlines(" \t\n 北京 站\r\n"), "北京 站");
  EXPECT_EQ(trimWhitespaceAndNewlines("\u3000搜索\u3000\u00A0"), "搜索");
  EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
  EXPECT_EQ(trimWhitespace("\n a \n"), "\n a \n");
  EXPECT_EQ(trimWhitespace("  a b  "), "a b");
}

}  // namespace
