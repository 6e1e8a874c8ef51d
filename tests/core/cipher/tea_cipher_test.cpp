/*
 * Checks a 16-round TEA block cipher and the sealed format built on it, which adds padding to data
 * of any length. Single blocks and whole sealed strings are compared with known answers. Other
 * tests take sealed data back to plain, then damage it or change the key and expect a refusal. Key
 * and padding are constants, so sealing the same data gives the same bytes each time.
 */
#include "core/cipher/tea_cipher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cipher::TeaPadding;

std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Takes two digits at a time and drops an odd last digit; std::stoi throws if a pair does not
  // start with a hex digit.
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

const std::array<uint8_t, 16> kKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const TeaPadding kPadding = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9};

std::vector<uint8_t> seal(const std::vector<uint8_t>& data, const std::array<uint8_t, 16>& key = kKey) {
  // The buffer is sized by one function and filled by another, so the check below also shows that
  // the two agree on the length.
  std::vector<uint8_t> out(cipher::tea_sealed_length(data.size()));
  EXPECT_EQ(cipher::tea_seal(data, key, kPadding, out.data()), out.size());
  return out;
}

// Known answers worked out by hand from the 16-round definition (a separate script, not this code).
TEST(TeaCipherTest, BlocksMatchKnownAnswersAndInvert) {
  struct Case {
    std::string plain, key, cipher;
  } cases[] = {
      {"0123456789abcdef", "000102030405060708090a0b0c0d0e0f", "9b38757c61d7741b"},
      {"0000000000000000", "00000000000000000000000000000000", "a889f798182d8083"},
  };
  for (const auto& c : cases) {
    const auto plain = hex(c.plain);
    const auto keyBytes = hex(c.key);
    std::array<uint8_t, 16> key{};
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    uint8_t out[8], back[8];
    cipher::tea_encrypt_block(plain.data(), key, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), hex(c.cipher)) << c.plain;
    cipher::tea_decrypt_block(out, key, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 8), plain);
  }
}

TEST(TeaCipherTest, SealedStringsMatchFixturesWithGivenPadding) {
  EXPECT_EQ(seal({'v', 'u', 'r', 'n', 'm', 'a', 'p'}), hex("ab8edbf39f8d6abbf3fe765e406cd0973513d8e83f5124c9"));
  EXPECT_EQ(seal({}), hex("6e3e693c92374833e08ca9be926765b5"));
}

TEST(TeaCipherTest, SealedLengthsFollowThePadRule) {
  struct Case {
    size_t data, sealed;
  } cases[] = {{0, 16}, {6, 16}, {7, 24}, {8, 24}, {14, 24}, {15, 32}, {100, 112}};
  for (const auto& c : cases) EXPECT_EQ(cipher::tea_sealed_length(c.data), c.sealed) << c.data;
}

TEST(TeaCipherTest, UnsealingGivesBackTheDataForEveryLength) {
  // Forty lengths in a row pass through each remainder modulo 8, and so each amount of padding,
  // five times.
  for (size_t length = 0; length < 40; ++length) {
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    const auto sealed = seal(data);
    std::vector<uint8_t> out(length + 8);
    // In and out parameter: the room available before the call, the plain length after it.
    size_t outLength = out.size();
    ASSERT_TRUE(cipher::tea_unseal(sealed, kKey, out.data(), outLength)) << length;
    out.resize(outLength);
    EXPECT_EQ(out, data);
  }
}

TEST(TeaCipherTest, MalformedOrForeignStringsAreRefused) {
  const auto sealed = seal({'v', 'u', 'r', 'n', 'm', 'a', 'p'});
  std::array<uint8_t, 16> otherKey = kKey;
  otherKey[0] ^= 1;
  std::vector<uint8_t> out(64);
  // The sealed string has 24 bytes. 8 is under the 16-byte minimum, 17 is no multiple of 8, and a
  // capacity of 6 cannot hold the seven data bytes.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 16> key;
    size_t capacity;
  } cases[] = {
      {"another key", sealed, otherKey, 64},
      {"8 bytes", std::vector<uint8_t>(sealed.begin(), sealed.begin() + 8), kKey, 64},
      {"17 bytes", [&] { auto b = sealed; b.resize(17); return b; }(), kKey, 64},
      {"a capacity one byte short", sealed, kKey, 6},
      {"a flipped last byte", [&] { auto b = sealed; b.back() ^= 0x40; return b; }(), kKey, 64},
  };
  for (const auto& c : cases) {
    // Set again for each row, since the call takes it by reference.
    size_t length = c.capacity;
    EXPECT_FALSE(cipher::tea_unseal(c.bytes, c.key, out.data(), length)) << c.what;
  }
  // A first block whose pad count leaves a negative plain length.
  const uint8_t head[8] = {0x07, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> negative(16);
  // Sealing adds 10 bytes besides the pad, so pad 7 in 16 bytes leaves 16 - 10 - 7 = -1, which
  // would wrap to a huge value in an unsigned length.
  cipher::tea_encrypt_block(head, kKey, negative.data());
  size_t length = 64;
  EXPECT_FALSE(cipher::tea_unseal(negative, kKey, out.data(), length)) << "pad 7 in 16 bytes";

  // Exactly enough room is accepted, the other side of the 6-byte row above.
  size_t exact = 7;
  EXPECT_TRUE(cipher::tea_unseal(sealed, kKey, out.data(), exact));
}

}  // namespace
