/*
 * Runs data through deflate and inflate in the raw, zlib and gzip formats and checks the running
 * CRC-32. Generated inputs are packed first, and the packed bytes are then unpacked whole,
 * damaged, or in tiny pieces. The whole-buffer calls return an optional that is empty on failure,
 * while the stream reports More, End or Error and moves the caller's spans forward as it works.
 */
#include "core/base/zlib_stream.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Repeats a 17-character pattern, so it packs well. Each 4096-byte stretch shifts the characters
// by 0 to 4: byte 4096 falls on index 16, a comma, and is stored as a comma plus 1, a hyphen.
std::vector<uint8_t> text(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t("block;road;label,"[i % 17] + (i / 4096) % 5);
  return bytes;
}

std::vector<uint8_t> noise(size_t size) {
  // A fixed seed gives the same poorly compressible bytes on each run.
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = uint8_t(random());
  return bytes;
}

constexpr ZlibFormat kFormats[] = {ZlibFormat::Raw, ZlibFormat::Zlib, ZlibFormat::Gzip};

TEST(ZlibStream, EveryFormatRoundTrips) {
  const std::vector<std::vector<uint8_t>> inputs = {{}, {42}, text(300'000), noise(70'000)};
  for (ZlibFormat format : kFormats) {
    for (const auto& input : inputs) {
      const auto packed = deflateAll(input, format);
      ASSERT_TRUE(packed) << int(format) << " " << input.size();
      // The cap is exactly the input size, so for the empty input the inflater has to finish with
      // a cap of 0.
      EXPECT_EQ(inflateAll(*packed, format, input.size()), input) << int(format) << " " << input.size();
    }
  }
}

TEST(ZlibStream, BadOrShortDataGivesNothing) {
  const std::vector<uint8_t> original = text(20'000);
  for (ZlibFormat format : kFormats) {
    const std::vector<uint8_t> packed = *deflateAll(original, format);
    std::vector<uint8_t> corrupt = packed;
    // Raw deflate has no checksum, unlike zlib and gzip. In that format the damage shows only when
    // decoding breaks, overruns the cap or finds no end, so the chosen byte and mask matter.
    corrupt[corrupt.size() / 2] ^= 0x5A;
    std::vector<uint8_t> trailing = packed;
    trailing.insert(trailing.end(), {1, 2, 3});
    struct Case {
      const char* what;
      std::vector<uint8_t> input;
      size_t cap;
      bool whole;
    };
    // Losing three bytes cuts into the four-byte checksum of zlib and the eight-byte trailer of
    // gzip, but into the compressed data itself for raw.
    const Case cases[] = {
        {"cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 3), original.size(), false},
        {"a byte flipped", corrupt, original.size(), false},
        {"one byte under the cap", packed, original.size() - 1, false},
        {"bytes after the end are left alone", trailing, original.size(), true},
    };
    for (const Case& c : cases) {
      const auto inflated = inflateAll(c.input, format, c.cap);
      EXPECT_EQ(inflated.has_value(), c.whole) << int(format) << ": " << c.what;
      if (inflated) {
        EXPECT_EQ(*inflated, original) << c.what;
      }
    }
  }
  EXPECT_EQ(inflateAll(*deflateAll(original, ZlibFormat::Zlib), ZlibFormat::Gzip, original.size()), std::nullopt)
      << "the formats are told apart";
}

TEST(ZlibStream, StreamsThroughTinyBuffersAndStaysFailedAfterAnError) {
  const std::vector<uint8_t> original = text(5'000);
  const std::vector<uint8_t> packed = *deflateAll(original, ZlibFormat::Raw);
  ZlibStream stream = ZlibStream::inflater(ZlibFormat::Raw);
  std::vector<uint8_t> out;
  std::span<const uint8_t> input(packed);
  ZlibResult result = ZlibResult::More;
  // Input one byte at a time, output seven bytes at a time.
  size_t fed = 0;
  for (size_t rounds = 0; result == ZlibResult::More; ++rounds) {
    // A round that makes progress takes input or gives output, so the sum of both sizes times four
    // is ample; a stalled stream fails here rather than looping forever.
    ASSERT_LT(rounds, 4 * (packed.size() + original.size())) << "the stream stopped moving";
    // Once all input is fed the piece is empty, and the loop goes on only to drain pending output.
    std::span<const uint8_t> piece = input.subspan(fed, std::min<size_t>(1, input.size() - fed));
    const size_t offered = piece.size();
    uint8_t room[7];
    std::span<uint8_t> space(room);
    result = stream.process(piece, space);
    // The stream shrinks both spans by what it used: an input byte it did not take is offered
    // again, and 7 minus the space left is what it wrote.
    fed += offered - piece.size();
    out.insert(out.end(), room, room + (7 - space.size()));
    ASSERT_NE(result, ZlibResult::Error);
  }
  EXPECT_EQ(out, original);

  ZlibStream broken = ZlibStream::inflater(ZlibFormat::Zlib);
  // The low four bits of a zlib stream's first byte must be 8 for deflate; 0x12 has 2 there.
  const std::vector<uint8_t> garbage = {0x12, 0x34, 0x56};
  std::span<const uint8_t> in(garbage);
  uint8_t room[16];
  std::span<uint8_t> space(room);
  EXPECT_EQ(broken.process(in, space), ZlibResult::Error);
  EXPECT_FALSE(broken.ok());
  std::span<const uint8_t> good(packed);
  EXPECT_EQ(broken.process(good, space), ZlibResult::Error);
}

TEST(ZlibStream, AnInflaterAskedToFinishNeedsRoomForTheWholeStream) {
  const std::vector<uint8_t> original = text(10'000);
  const std::vector<uint8_t> packed = *deflateAll(original, ZlibFormat::Raw, 9, 9);
  std::vector<uint8_t> small(original.size() - 1), exact(original.size());
  std::span<const uint8_t> in1(packed), in2(packed);
  std::span<uint8_t> out1(small), out2(exact);
  // Too little room when finishing gives More rather than Error: 9,999 bytes fall one short,
  // 10,000 reach End.
  EXPECT_EQ(ZlibStream::inflater(ZlibFormat::Raw).process(in1, out1, true), ZlibResult::More);
  EXPECT_EQ(ZlibStream::inflater(ZlibFormat::Raw).process(in2, out2, true), ZlibResult::End);
  EXPECT_TRUE(out2.empty());
  EXPECT_EQ(exact, original);
}

TEST(Crc32, MatchesTheCheckValueAndContinuesAcrossPieces) {
  const std::string check = "123456789";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()), check.size());
  EXPECT_EQ(crc32Update(0, bytes), 0xCBF43926u);
  // The result for "1234" is the starting value for "56789", so no separate finishing step is
  // needed between pieces.
  EXPECT_EQ(crc32Update(crc32Update(0, bytes.first(4)), bytes.subspan(4)), 0xCBF43926u);
  EXPECT_EQ(crc32Update(0, {}), 0u);
}

}  // namespace
