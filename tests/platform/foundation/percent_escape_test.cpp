/*
 * Checks percent escaping and unescaping by comparing results with literal strings. The tests go
 * from whole URLs to single arguments with chosen character sets, then to Chinese encodings, and
 * last to decoding and a round trip. Escaping works on encoded bytes, so one character can give
 * several escapes.
 */
#include "platform/foundation/percent_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(PercentEscape, EscapesWhatMayNotStandInAURLAndKeepsItsPunctuation) {
  EXPECT_EQ(escapeURL("http://h/p?qt=s&wd=北京 站&b=1,2$$3;x:y/z@w+v=!*'()~-_."),
            "http://h/p?qt=s&wd=%E5%8C%97%E4%BA%AC%20%E7%AB%99&b=1,2$$3;x:y/z@w+v=!*'()~-_.");
  // The percent sign is escaped too, so escaping text that already holds escapes doubles them: %41
  // would become %2541.
  EXPECT_EQ(escapeURL("\"<>#%[]\\^`{|}\n\t"), "%22%3C%3E%23%25%5B%5D%5C%5E%60%7B%7C%7D%0A%09");
  EXPECT_EQ(escapeURL(""), "");
}

TEST(PercentEscape, ArgumentSets) {
  struct Case {
    const char* text;
    std::string_view leave;
    std::string_view escape;
    const char* expected;
  };
  // The fourth case has a leave set and no escape set: its % stays, so %41 passes through
  // unchanged.
  const Case cases[] = {
      {"a b&c=d/e é", {}, kURLArgumentCharactersToEscape, "a%20b%26c%3Dd%2Fe%20%C3%A9"},
      {"!*'();:@&=+$,/?%#[]", {}, kURLArgumentCharactersToEscape,
       "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"it's a@b’c", {}, kURLArgumentCharactersToEscapeKeepingAtAndApostrophe, "it's%20a@b%E2%80%99c"},
      {"a b&c=%41", kURLArgumentCharactersToLeaveUnescaped, {}, "a%20b&c=%41"},
      {"~-_.", {}, kURLArgumentCharactersToEscape, "~-_."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(addingPercentEscapes(c.text, TextEncoding::UTF8, c.leave, c.escape), c.expected);
  }
  EXPECT_EQ(escapeURLArgument("q=1&r=北"), "q%3D1%26r%3D%E5%8C%97");
}

TEST(PercentEscape, ChineseTextInGB18030) {
  // GB18030 gives each of these characters two bytes, where UTF-8 gives three.
  EXPECT_EQ(addingPercentEscapes("北京 a&b", TextEncoding::GB18030, {}, kURLArgumentCharactersToEscape),
            "%B1%B1%BE%A9%20a%26b");
  EXPECT_EQ(replacingPercentEscapes("%B1%B1%BE%A9", TextEncoding::GB18030), "北京");
  EXPECT_FALSE(addingPercentEscapes("😀", TextEncoding::GBK).has_value());
}

TEST(PercentEscape, Unescaping) {
  // A plus stays a plus; it is not read as a space.
  EXPECT_EQ(replacingPercentEscapes("a%20b%2Bc+d%e5%8c%97"), "a b+c+d北");
  EXPECT_EQ(replacingPercentEscapes(""), "");
  EXPECT_FALSE(replacingPercentEscapes("100%").has_value());
  EXPECT_FALSE(replacingPercentEscapes("%4").has_value());
  EXPECT_FALSE(replacingPercentEscapes("%zz").has_value());
  // C3 opens a two-byte sequence, but 28 cannot continue it.
  EXPECT_FALSE(replacingPercentEscapes("%C3%28").has_value());  // not UTF-8
  // Escaping then unescaping gives the text back.
  const std::string text = "地图 😀 !*'();:@&=+$,/?%#[]\"<>";
  EXPECT_EQ(replacingPercentEscapes(escapeURLArgument(text)), text);
}

}  // namespace
