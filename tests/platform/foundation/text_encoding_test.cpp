/*
 * Checks encodeText and decodeText, which convert between UTF-8 strings and bytes in a named
 * encoding and return a result holding either the value or an error. Round trips show that nothing
 * is lost, and fixed bytes and sizes pin the encoded form.
 */
#include "platform/foundation/text_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(TextEncoding, ChinesePlaceNamesRoundTripThroughGBKAndGB18030) {
  const std::string names[] = {"北京市", "海淀区中关村大街27号", "乌鲁木齐", "Café 长安街", "鄂尔多斯·伊金霍洛旗", "123 ABC"};
  for (const std::string& name : names) {
    for (TextEncoding encoding : {TextEncoding::GBK, TextEncoding::GB18030}) {
      auto bytes = encodeText(name, encoding);
      ASSERT_TRUE(bytes.ok()) << name;
      auto back = decodeText(*bytes, encoding);
      ASSERT_TRUE(back.ok()) << name;
      EXPECT_EQ(*back, name);
    }
  }
  // Known bytes: 北京 is B1 B1 BE A9 in both.
  auto beijing = encodeText("北京", TextEncoding::GBK);
  ASSERT_TRUE(beijing.ok());
  // A round trip alone would also pass if both directions shared the same wrong table, so the
  // bytes themselves are compared.
  EXPECT_EQ(*beijing, (Data{0xB1, 0xB1, 0xBE, 0xA9}));
}

TEST(TextEncoding, CharactersOutsideTheBasicPlaneNeedGB18030) {
  const std::string text = "𠀀地图😀";  // U+20000 (a CJK extension B character) and an emoji
  auto gb18030 = encodeText(text, TextEncoding::GB18030);
  ASSERT_TRUE(gb18030.ok());
  EXPECT_EQ(gb18030->size(), 4u + 2u + 2u + 4u);  // four-byte sequences outside the basic plane
  auto back = decodeText(*gb18030, TextEncoding::GB18030);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, text);

  auto gbk = encodeText(text, TextEncoding::GBK);
  // GBK has no four-byte form, so strict encoding fails as a whole instead of dropping characters.
  ASSERT_FALSE(gbk.ok());
  EXPECT_EQ(gbk.error().domain, kTextEncodingErrorDomain);
  // The last argument allows loss: each character GBK lacks becomes one "?", and the rest is kept.
  auto lossy = encodeText(text, TextEncoding::GBK, true);
  ASSERT_TRUE(lossy.ok());
  EXPECT_EQ(decodeText(*lossy, TextEncoding::GBK).valueOr(""), "?地图?");
}

TEST(TextEncoding, BrokenInputIsAnError) {
  EXPECT_FALSE(decodeText(Data{0xB1}, TextEncoding::GBK).ok());            // truncated pair
  // B1 B1 is a complete pair; FF cannot start another.
  EXPECT_FALSE(decodeText(Data{0xB1, 0xB1, 0xFF}, TextEncoding::GB18030).ok());
  // C3 opens a two-byte sequence, but 28 is no continuation byte.
  EXPECT_FALSE(decodeText(Data{0xC3, 0x28}, TextEncoding::UTF8).ok());
  // The source text must itself be valid UTF-8.
  EXPECT_FALSE(encodeText("\xFF", TextEncoding::GB18030).ok());
  EXPECT_TRUE(decodeText(Data{}, TextEncoding::GBK).ok());
}

}  // namespace
