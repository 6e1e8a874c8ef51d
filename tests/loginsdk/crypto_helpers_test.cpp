/*
 * Checks the helpers on which the login packets are built. Base64 and MD5 are compared with fixed
 * answers, and the big-endian readers are followed byte by byte through a cursor and a count of
 * bytes left. Sealing draws on the secure random source, so its tests look at success, failure and
 * the round trip through unsealing instead of at fixed bytes.
 */
#include "loginsdk/quvok_crypto.hpp"

#include <gtest/gtest.h>

#include "platform/security/secure_random.hpp"
#include "tests/loginsdk/wire_test_support.hpp"

namespace {

using logintest::bytesOf;
using logintest::hex;

TEST(QuvokCryptoTest, Base64FollowsTheStandardAlphabetAndPadding) {
  struct Case {
    // The inputs leave remainders of one, two and no bytes, giving two, one and no padding signs.
    // The last one reaches the end of the alphabet: ff fe splits into 63, 63 and 56, which are
    // "/", "/" and "4".
    std::string in, out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) EXPECT_EQ(loginsdk::base64_encode(bytesOf(c.in)), c.out) << c.in;
}

TEST(QuvokCryptoTest, Md5MatchesTheKnownDigest) {
  EXPECT_EQ(loginsdk::hex_string(loginsdk::md5_digest(bytesOf("abc"))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(QuvokCryptoTest, ReadersCheckTheCounterAndLeaveStateAloneOnFailure) {
  const auto bytes = hex("01 0203 04050607");
  const uint8_t* cursor = bytes.data();
  int32_t counter = 7;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  // Each read moves the cursor on and lowers the counter by the same amount: 7 - 1 - 2 leaves 4,
  // just enough for the last read.
  EXPECT_EQ(loginsdk::read_u8(cursor, counter, u8), 0);
  EXPECT_EQ(loginsdk::read_u16_be(cursor, counter, u16), 0);
  EXPECT_EQ(u8, 1);
  EXPECT_EQ(u16, 0x0203);
  // The buffer still holds four bytes, but the reader must go by the counter it is given, and
  // three are too few for a 32-bit value.
  int32_t three = 3;
  const uint8_t* before = cursor;
  EXPECT_EQ(loginsdk::read_u32_be(cursor, three, u32), -1);
  EXPECT_EQ(cursor, before);
  EXPECT_EQ(three, 3);
  EXPECT_EQ(loginsdk::read_u32_be(cursor, counter, u32), 0);
  EXPECT_EQ(u32, 0x04050607u);
  EXPECT_EQ(counter, 0);
}

TEST(QuvokCryptoTest, SealingFailsInsteadOfUsingAWeakSource) {
  platform::setSecureRandomFailsForTesting(true);
  std::array<uint8_t, 16> key{};
  loginsdk::Data out;
  EXPECT_FALSE(loginsdk::random_key_bytes(key));
  EXPECT_FALSE(loginsdk::quvok_seal(bytesOf("data"), key, out));
  EXPECT_TRUE(out.empty());
  // The switch is global, so it must be turned back before other tests run. The checks above are
  // EXPECTs, which do not leave the test early and skip this line.
  platform::setSecureRandomFailsForTesting(false);
  EXPECT_TRUE(loginsdk::quvok_seal(bytesOf("data"), key, out));
  EXPECT_EQ(loginsdk::quvok_unseal(out, key), bytesOf("data"));
}

TEST(QuvokCryptoTest, UnsealingRefusesPlainTextsBeyondTheBuffer) {
  std::array<uint8_t, 16> key{};
  loginsdk::Data sealed;
  ASSERT_TRUE(loginsdk::quvok_seal(loginsdk::Data(100, 7), key, sealed));
  // The limit counts plain bytes and is inclusive: 100 bytes fail at 99 and open at 100.
  EXPECT_FALSE(loginsdk::quvok_unseal(sealed, key, 99));
  EXPECT_TRUE(loginsdk::quvok_unseal(sealed, key, 100));
  loginsdk::Data tooLong;
  EXPECT_FALSE(loginsdk::quvok_seal(loginsdk::Data(loginsdk::kQuvokSealBufferLength, 1), key, tooLong));
}

}  // namespace
