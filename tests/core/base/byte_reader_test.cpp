/*
 * Checks a bounds-checked byte cursor and the helpers that load and store integers in a fixed byte
 * order. The first test drives one reader through mixed widths until a read fails, then shows that
 * the failure sticks. The second gives each step a fresh reader, so one row's failure cannot reach
 * the next.
 */
#include "core/base/byte_reader.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(ByteReader, ReadsLittleEndianUntilAReadPassesTheEnd) {
  const std::vector<uint8_t> bytes = {0x01, 0x34, 0x12, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xAA};
  ByteReader in(bytes);
  // The bytes split as 01 | 34 12 | 56 34 12 | FE FF FF FF | AA; the fourth group is 0xFFFFFFFE,
  // which is -2 as a signed value.
  EXPECT_EQ(in.u8(), 0x01);
  EXPECT_EQ(in.u16(), 0x1234);
  EXPECT_EQ(in.u24(), 0x123456u);
  EXPECT_EQ(in.i32(), -2);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.remaining(), 1u);
  EXPECT_EQ(in.u16(), 0) << "one byte left is not a 16-bit value";
  EXPECT_FALSE(in.ok());
  // AA was never delivered, yet a failed read leaves nothing remaining.
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(in.u8(), 0) << "a bad reader stays bad";
}

TEST(ByteReader, SeeksSkipsAndViewsOnlyWithinTheBytes) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4};
  struct Case {
    const char* what;
    size_t start;
    bool (*step)(ByteReader&);
    bool ok;
  };
  const Case cases[] = {
      {"seek to the end", 0, [](ByteReader& r) { return r.seek(4); }, true},
      {"seek past the end", 0, [](ByteReader& r) { return r.seek(5); }, false},
      {"skip what is left", 1, [](ByteReader& r) { return r.skip(3); }, true},
      {"skip past the end", 1, [](ByteReader& r) { return r.skip(4); }, false},
      {"view what is left", 2, [](ByteReader& r) { return r.bytes(2).size() == 2; }, true},
      {"view past the end", 2, [](ByteReader& r) { return !r.bytes(3).empty(); }, false},
      {"start past the end", 5, [](ByteReader& r) { return r.ok(); }, false},
  };
  for (const Case& c : cases) {
    ByteReader in(bytes, c.start);
    EXPECT_EQ(c.step(in), c.ok) << c.what;
    EXPECT_EQ(in.ok(), c.ok) << c.what;
  }
}

TEST(Endian, StoresAndLoadsInTheStatedOrder) {
  std::array<uint8_t, 4> little{}, big{};
  storeLittleEndian<uint32_t>(little.data(), 0x01020304);
  storeBigEndian<uint32_t>(big.data(), 0x01020304);
  EXPECT_EQ(little, (std::array<uint8_t, 4>{4, 3, 2, 1}));
  EXPECT_EQ(big, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(loadLittleEndian<uint32_t>(little.data()), 0x01020304u);
  EXPECT_EQ(loadBigEndian<uint32_t>(big.data()), 0x01020304u);
  // Both bytes have the top bit set, so sign extension while widening would spoil the result.
  const uint8_t high[] = {0xFF, 0x80};
  EXPECT_EQ(loadLittleEndian<uint16_t>(high), 0x80FF);
  EXPECT_EQ(loadBigEndian<uint16_t>(high), 0xFF80);
}

}  // namespace
