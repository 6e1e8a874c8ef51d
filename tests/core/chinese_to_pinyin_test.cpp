/*
 * Checks the turning of Chinese characters into pinyin and the search of names by typed characters
 * or pinyin. A reading table maps each character to its readings joined by bars, the converter
 * writes them out under three settings, and the matcher accepts a name when some choice of
 * readings fits the typed word. The tests go in that order: table rows and their shape,
 * conversion, comparison of single units, listing of combinations, then matching.
 */
#include "core/chinese_to_pinyin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/pinyin_reading_table.hpp"

namespace {

struct Place {
  std::string name;
};

std::vector<std::string> namesMatching(std::string_view word, const std::vector<Place>& places) {
  // Names keep the order of the places, which the comparisons with expected lists depend on.
  std::vector<std::string> names;
  for (const Place& p : ChineseToPinyin::pinyinMatchWord(word, places, [](const Place& p) { return p.name; })) {
    names.push_back(p.name);
  }
  return names;
}

TEST(PinyinTable, KeepsTheApplicationsOwnRows) {
  // The order inside a row matters: the first reading is the one used when polyphones are off, so
  // 重 (0x91CD) gives "zhong" and not "chong".
  const std::vector<std::pair<char32_t, std::string_view>> rows = {
      {0x4E00, "yi"},          {0x4E0A, "shang"},          {0x4E50, "le|yue"},
      {0x5973, "nv|ru"},       {0x7EFF, "lv|lu"},          {0x884C, "xing|hang|heng"},
      {0x91CD, "zhong|chong"}, {0x957F, "chang|zhang"},    {0x5459, "wa|wo|gua|guo|he|wai"},
      {0x9FA5, "yu"},
  };
  for (const auto& [point, entry] : rows) EXPECT_EQ(pinyinReadingTableEntry(point), entry) << std::hex << static_cast<uint32_t>(point);
  // These two points lie just outside the table's ends, 0x4E00 and 0x9FA5, and give an empty entry
  // rather than a neighbour's reading.
  EXPECT_EQ(pinyinReadingTableEntry(0x4DFF), "");
  EXPECT_EQ(pinyinReadingTableEntry(0x9FA6), "");
}

TEST(PinyinTable, EveryEntryIsOneToSixLowerCaseReadingsJoinedByBars) {
  for (char32_t point = kPinyinTableFirst; point <= kPinyinTableLast; ++point) {
    const std::string_view entry = pinyinReadingTableEntry(point);
    // Must be an ASSERT, because front() and back() on an empty view are undefined.
    ASSERT_FALSE(entry.empty()) << std::hex << static_cast<uint32_t>(point);
    EXPECT_NE(entry.front(), '|');
    EXPECT_NE(entry.back(), '|');
    EXPECT_EQ(entry.find("||"), std::string_view::npos);
    // Five bars separate six readings.
    EXPECT_LE(std::count(entry.begin(), entry.end(), '|'), 5) << std::hex << static_cast<uint32_t>(point) << " " << entry;
    for (char c : entry) ASSERT_TRUE((c >= 'a' && c <= 'z') || c == '|') << std::hex << static_cast<uint32_t>(point) << " " << entry;
  }
}

// Units of measure and characters made in Japan have no Mandarin reading in Unihan; they read as
// the characters sharing their Cantonese reading do (兙 "sap6" as 十).
TEST(PinyinTable, CharactersWithoutAMandarinReadingTakeOneFromTheirCantoneseReading) {
  const std::vector<std::pair<char32_t, std::string_view>> rows = {
      {0x5159, "shi"},  {0x5161, "bai"}, {0x55E7, "jia"}, {0x685B, "long"}, {0x70EA, "guan"},
      {0x74E7, "shi"},  {0x74F0, "fen"}, {0x74F1, "hao"}, {0x74FC, "li"},   {0x7505, "li"},
  };
  for (const auto& [point, entry] : rows) EXPECT_EQ(pinyinReadingTableEntry(point), entry) << std::hex << static_cast<uint32_t>(point);
}

TEST(ChineseToPinyin, ConvertsUnderEachSetting) {
  struct Case {
    const char* text;
    bool firstLetterOnly, blankSeparator, polyphone;
    const char* expected;
  };
  // With the separator on, a blank follows 北 even before a space or newline, so "北 " ends in two
  // blanks, but none is put between the newline and 京 or between plain letters. Characters outside
  // the table, such as full-width letters and 𠀀, are copied unchanged.
  const std::vector<Case> cases = {
      {"北京", false, true, false, "bei jing"},
      {"北京", false, false, false, "beijing"},
      {"北京", true, false, false, "bj"},
      {"重庆", false, true, true, "zhong|chong qing"},
      {"重庆", true, true, true, "z|c q"},
      {"重", false, false, false, "zhong"},
      {"a北", false, true, false, "a bei"},
      {"北 ", false, true, false, "bei  "},
      {"北\n京", false, true, false, "bei \njing"},
      {"ＡＢ北", false, false, false, "ＡＢbei"},
      {"𠀀北", false, false, false, "𠀀bei"},
      {"", false, true, true, ""},
      {"abc", false, true, false, "abc"},
  };
  for (const Case& c : cases) {
    ChineseToPinyin converter;
    converter.setFirstLetterOnly(c.firstLetterOnly);
    converter.setBlankSeparator(c.blankSeparator);
    converter.setPolyphone(c.polyphone);
    EXPECT_EQ(converter.pinyinForChinese(c.text), c.expected) << c.text;
  }
}

TEST(ChineseToPinyin, StopsAtBytesThatAreNotUtf8) {
  ChineseToPinyin converter;
  // 0xE4 opens a three-byte character, but only two of its bytes are present.
  EXPECT_EQ(converter.pinyinForChinese("北\xE4\xBA"), "bei") << "a character cut short ends the text";
  // The literal is split because a hex escape takes as many hex digits as follow, and c and d are
  // hex digits.
  EXPECT_EQ(converter.pinyinForChinese("ab\x80" "cd"), "ab") << "a stray continuation byte ends it";
  EXPECT_EQ(converter.pinyinForChinese("ab\xE4" "cd"), "ab") << "a lead byte without continuation ends it";
}

TEST(ChineseToPinyin, PolyphoneUnitsCompareByAnyReading) {
  EXPECT_TRUE(ChineseToPinyin::isPinyinUnitPolyphoneEqualToUnit("zhong|chong", "chong"));
  // Equality needs a whole reading; "zhon" is only the start of one.
  EXPECT_FALSE(ChineseToPinyin::isPinyinUnitPolyphoneEqualToUnit("zhong|chong", "zhon"));
  // The typed part comes first and the full unit second; swapped, no reading of the first is a
  // start of "cho".
  EXPECT_TRUE(ChineseToPinyin::isPinyinUnitPolyphonePrefixOfUnit("cho", "zhong|chong"));
  EXPECT_FALSE(ChineseToPinyin::isPinyinUnitPolyphonePrefixOfUnit("zhong|chong", "cho"));
}

TEST(ChineseToPinyin, PermutationsCombineEveryReadingUpToALimit) {
  EXPECT_EQ(ChineseToPinyin::permutationOfPolyphone("zhong|chong qing"),
            (std::vector<std::string>{"zhongqing", "chongqing"}));
  // The last unit varies fastest, and the blanks between units are dropped.
  EXPECT_EQ(ChineseToPinyin::permutationOfPolyphone("a|b c|d"), (std::vector<std::string>{"ac", "ad", "bc", "bd"}));
  std::string manyPolyphones;
  for (int i = 0; i < 20; ++i) manyPolyphones += (i ? " " : "") + std::string("wa|wo|gua|guo|he|wai");
  // Twenty units of six readings have 6^20 combinations, about 3.7 million billion, so the limit
  // has to stop the generation itself rather than trim a finished list.
  const auto limited = ChineseToPinyin::permutationOfPolyphone(manyPolyphones, 100);
  EXPECT_EQ(limited.size(), 100u);
  std::string firstReadings;
  for (int i = 0; i < 20; ++i) firstReadings += "wa";
  EXPECT_EQ(limited.front(), firstReadings);
}

TEST(ChineseToPinyin, MatchesTypedCharactersOrPinyinByAnyReading) {
  const std::vector<Place> places = {{"重庆西站"}, {"北京南站"}, {"长沙"}, {"Beijing Hotel"}};
  struct Case {
    std::string word;
    std::vector<std::string> expected;
  };
  // Matching respects case, and initials alone, as in "bj", do not match. Blanks are ignored,
  // including the narrow U+2006 inside "bei jing". A bar in the typed word offers alternatives for
  // that unit, so "zhong|x qing" finds 重庆, and an empty word matches each place.
  const std::vector<Case> cases = {
      {"chongq", {"重庆西站"}},
      {"zhongq", {"重庆西站"}},
      {"zhongqingxizhan", {"重庆西站"}},
      {"beij", {"北京南站"}},
      {"beijing", {"北京南站"}},
      {"bj", {}},
      {"BEIJING", {}},
      {"Beijing", {"Beijing Hotel"}},
      {"bei\xE2\x80\x86jing", {"北京南站"}},
      {"  beij ", {"北京南站"}},
      {"北京", {"北京南站"}},
      {"重", {"重庆西站"}},
      {"zhangsha", {"长沙"}},
      {"bei|x", {"北京南站"}},
      {"zhong|x qing", {"重庆西站"}},
      {"changs", {"长沙"}},
      {"", {"重庆西站", "北京南站", "长沙", "Beijing Hotel"}},
  };
  for (const Case& c : cases) EXPECT_EQ(namesMatching(c.word, places), c.expected) << c.word;
}

TEST(ChineseToPinyin, MatchingAManyPolyphoneNameNeedsNoListOfCombinations) {
  // Twenty six-reading characters have 6^20 combinations; matching walks them without listing.
  std::string name;
  for (int i = 0; i < 20; ++i) name += "呙";
  const std::vector<Place> places = {{name}};
  std::string word;
  // Gives ten "guo" and nine "wa" in turn, and the last character takes "wai", the sixth of its
  // readings. As "wa" also begins "wai", settling for the first reading that fits would leave an
  // "i" over.
  for (int i = 0; i < 19; ++i) word += i % 2 ? "wa" : "guo";
  word += "wai";
  EXPECT_EQ(namesMatching(word, places).size(), 1u);
  EXPECT_TRUE(namesMatching(word + "x", places).empty());
}

}  // namespace
