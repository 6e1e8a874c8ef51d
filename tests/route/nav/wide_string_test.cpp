/*
 * Checks the UTF-16 text helpers and the phrase tables of the route guidance against literal
 * inputs. The first three tests pin down the edges: copy and append cut the text but return its
 * uncut length, and conversion from UTF-8 cuts between whole characters. The last test looks
 * phrases up by number and respells names for speech.
 */
#include <gtest/gtest.h>

#include "route/nav/route_guidance_phrases.hpp"
#include "route/nav/wide_string.hpp"

namespace {

TEST(WideString, CopyAndAppendAlwaysTerminateWithinTheSize) {
  RGChar buffer[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(wide_copy(buffer, u"abcdefgh", 6), 8u);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(wide_copy(buffer, u"ab", 0), 2u);
  EXPECT_EQ(std::u16string(buffer), u"abcde") << "size 0 writes nothing";

  RGChar text[6] = u"ab";
  // The result is the length wanted, 2 held plus 5 offered, so 7 against a size of 6 tells a
  // caller that text was cut.
  EXPECT_EQ(wide_append(text, u"cdefg", 6), 7u);
  EXPECT_EQ(std::u16string(text), u"abcde");
  EXPECT_EQ(wide_append(text, u"z", 6), 6u);
  EXPECT_EQ(std::u16string(text), u"abcde");
  EXPECT_EQ(wide_length(u"长江路"), 3u);
  EXPECT_EQ(wide_compare(u"ab", u"ab"), 0);
  EXPECT_LT(wide_compare(u"ab", u"ac"), 0);
  EXPECT_GT(wide_compare(u"abc", u"ab"), 0);
}

TEST(WideString, Format) {
  RGChar out[128];
  EXPECT_EQ(wide_format(out, u"%d米", 80), 3);
  EXPECT_EQ(std::u16string(out), u"80米");
  // 2.25 is exact in binary, so one decimal is a tie that goes to the even digit, 2.2, then zeros
  // fill it to five units.
  wide_format(out, u"%s，%c%%%05.1f|%x|%ld", u"前方", int(u'甲'), 2.25, 255, 1234567890123L);
  EXPECT_EQ(std::u16string(out), u"前方，甲%002.2|ff|1234567890123");
  EXPECT_EQ(wide_format(out, u"a%qb"), 2) << "an unknown conversion writes nothing";
  EXPECT_EQ(std::u16string(out), u"ab");
  wide_format(out, u"ab%");
  EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(WideString, Utf8BuffersCutAt255UnitsAndNeverSplitAPair) {
  RGChar buffer[kRouteGuidanceTextUnits];
  copyStringToUTF16Buffer(std::string(300, 'a'), buffer);
  EXPECT_EQ(wide_length(buffer), 255u);
  // The emoji needs two units: 254 + 2 = 256 exceeds the 255 that fit, so both halves are dropped.
  std::string emoji = std::string(254, 'a') + "\xF0\x9F\x98\x80";
  copyStringToUTF16Buffer(emoji, buffer);
  EXPECT_EQ(wide_length(buffer), 254u);
  copyStringToUTF16Buffer("长江路\xFF", buffer);
  EXPECT_EQ(stringFromUTF16Buffer(buffer), "长江路\xEF\xBF\xBD");
  const RGChar lone[] = {0xD800, u'a', 0};
  // The literal is split because "a" would otherwise be read as another hex digit of \xBD.
  EXPECT_EQ(stringFromUTF16Buffer(lone), "\xEF\xBF\xBD" "a");
}

TEST(RouteGuidancePhrases, TablesAndPronunciation) {
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(1)), u"直行");
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(13)), u"保持左侧");
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(59)), u"请出第九出口");
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(62)), u"到达目的地附近");
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(6)), u"");
  EXPECT_EQ(std::u16string(RouteGuidanceActionText(63)), u"");
  EXPECT_EQ(std::u16string(RouteGuidancePhrase(1000)), u"");
  EXPECT_EQ(std::u16string(RouteGuidanceBridgeText(3)), u"不上桥");
  struct Case {
    std::u16string name, spoken;
  };
  const Case cases[] = {{u"莘庄立交", u"辛庄立交"}, {u"厦门路后街", u"下门路厚街"}, {u"乌鞘岭隧道", u"乌烧岭隧道"},
                        {u"地铁", u"弟铁"}, {u"马家堡东路", u"马家舖东路"}};
  for (const Case& c : cases) {
    std::u16string text = c.name;
    // Works in place on the string's own buffer, so a respelling must keep the length of the name.
    RouteGuidanceFixPronunciation(text.data());
    EXPECT_EQ(text, c.spoken);
  }
}

}  // namespace
