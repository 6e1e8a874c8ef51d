/*
 * Checks the zlib pair deflateValue and inflateValue and the gzip writer deflateValue2, first
 * against each other and then against Python's zlib and gzip -d. Refused input shows up as
 * nullopt, while an empty vector is a valid result, so the two must not be confused. Most tests
 * compress a generated buffer, cut, damage or cap it, and compare what inflates with the source
 * bytes. The last one passes data through files in a temporary folder.
 */
#include "core/nsdata_gzip.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "tests/support/required_tool.hpp"

using namespace core_test;

namespace {

// The literal has 19 characters, so i % 19 stays clear of its terminator. Each block of 1000 bytes
// is shifted by 0, 1 or 2: byte 1000 is index 12, a comma, plus 1, which gives '-'.
std::vector<uint8_t> sampleText(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t("traffic,city,block;"[i % 19] + (i / 1000) % 3);
  return bytes;
}

}  // namespace

TEST(InflateValue, EdgeCases) {
  // The truncated case drops six bytes from this stream: the four of the checksum trailer and two
  // of the deflate data.
  const auto compressed = *deflateValue(sampleText(5000));
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    std::optional<std::vector<uint8_t>> expected;
  };
  const std::vector<Case> cases = {
      {"empty input comes back empty", {}, std::vector<uint8_t>{}},
      {"one byte", {0x78}, std::nullopt},
      {"header only", {0x78, 0x9c}, std::nullopt},
      {"truncated stream", std::vector<uint8_t>(compressed.begin(), compressed.end() - 6), std::nullopt},
      {"raw deflate without the zlib header", {0x03, 0x00}, std::nullopt},
      {"garbage", bytesOf("this is not compressed at all"), std::nullopt},
      {"round trip", compressed, sampleText(5000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inflateValue(c.input), c.expected) << c.what;
  }
  // The deflate data is intact here, so the refusal comes from the checksum alone.
  auto corrupt = compressed;
  corrupt[corrupt.size() - 1] ^= 0x55;  // Adler-32 trailer
  EXPECT_EQ(inflateValue(corrupt), std::nullopt);
}

TEST(InflateValue, HighRatioPayloadComesOutWhole) {
  const std::vector<uint8_t> zeros(20 << 20, 0);
  const auto compressed = *deflateValue(zeros);
  // Guards the premise: 20971520 zeros must shrink to at most 41943 bytes, or the test would not
  // cover a high ratio.
  ASSERT_LT(compressed.size() * 500, zeros.size());
  EXPECT_EQ(inflateValue(compressed), zeros);
}

TEST(InflateValue, OutputCapRefusesBombs) {
  const std::vector<uint8_t> zeros(8 << 20, 0);
  const auto compressed = *deflateValue(zeros);
  EXPECT_EQ(inflateValue(compressed, 8 << 20), zeros);  // exactly at the cap
  EXPECT_EQ(inflateValue(compressed, (8 << 20) - 1), std::nullopt);
  EXPECT_EQ(inflateValue(compressed, 1000), std::nullopt);
}

TEST(DeflateValue, EmptyAndRoundTrip) {
  // Empty input gives no bytes at all, not even a header, which matches the empty case of
  // inflateValue.
  EXPECT_EQ(deflateValue({}), std::vector<uint8_t>{});
  EXPECT_EQ(deflateValue2({}), std::vector<uint8_t>{});
  for (size_t size : {size_t(1), size_t(16384), size_t(100000), size_t(3000000)}) {
    const auto original = sampleText(size);
    const auto compressed = deflateValue(original);
    ASSERT_TRUE(compressed);
    EXPECT_EQ((*compressed)[0], 0x78) << "zlib header";
    EXPECT_EQ(inflateValue(*compressed), original) << size;
  }
  // Incompressible input grows past the first 16 KiB buffer.
  std::vector<uint8_t> noise(100000);
  // Unsigned overflow wraps, and the fixed seed repeats the same noise on each run; the first byte
  // is 60.
  uint32_t state = 1;
  for (auto& byte : noise) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
  EXPECT_EQ(inflateValue(*deflateValue(noise)), noise);
}

TEST(Compression, OutsideToolsReadAndWriteOurFormats) {
  VURN_REQUIRE_TOOL(hasTool("python3"), "python3");
  TemporaryFolder folder;
  const auto original = sampleText(250000);
  writeFile(folder / "original", original);

  const std::string script = shellQuote((sourceDir() / "tests/core/python/zlib_check.py").string());

  // Python's zlib output inflates with ours, at every level.
  ASSERT_TRUE(runCommand("python3 " + script + " compress " + shellQuote((folder / "original").string()) + " " +
                         shellQuote((folder / "python").string())));
  for (int level : {0, 1, 6, 9}) {
    EXPECT_EQ(inflateValue(readFile(folder / ("python." + std::to_string(level)))), original) << "level " << level;
  }

  // Ours reads back with Python's zlib.
  writeFile(folder / "ours.z", *deflateValue(original));
  ASSERT_TRUE(runCommand("python3 " + script + " decompress " + shellQuote((folder / "ours.z").string()) + " " +
                         shellQuote((folder / "back").string())));
  EXPECT_EQ(readFile(folder / "back"), original);

  // The gzip form reads with gzip -d.
  VURN_REQUIRE_TOOL(hasTool("gzip"), "gzip");
  writeFile(folder / "ours.gz", *deflateValue2(original));
  // gzip -d drops the .gz suffix, so the result lands in `ours`.
  ASSERT_TRUE(runCommand("gzip -d -f " + shellQuote((folder / "ours.gz").string())));
  EXPECT_EQ(readFile(folder / "ours"), original);
}
