/*
 * Draws random digit codes and renders them as grey PNG pictures, built by hand with zlib
 * supplying the compression and checksums. The renderer walks the picture pixel by pixel, finds
 * the digit cell and font dot under each, and looks the dot up through verifyGlyph. The finished
 * rows are compressed and wrapped in the three chunks a PNG needs. Nothing is shared but constant
 * tables.
 */
#include "service/login/verify_picture.hpp"

#include <zlib.h>

#include <array>

#include "loginsdk/quvok_crypto.hpp"

namespace loginservice {
namespace {

// Glyph sizes are in font dots; margin, gap and height are in pixels. With 4 pixels per dot a cell
// is 20 wide, so four digits take 2 + 4 × 20 + 3 = 85 pixels.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kMargin = 1;
constexpr int kGap = 1;
constexpr int kHeight = 35;
constexpr uint8_t kInk = 40;
constexpr uint8_t kPaper = 220;

constexpr std::array<std::array<uint8_t, kGlyphHeight>, 10> kDigits{{
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e},  // 0
    {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},  // 1
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f},  // 2
    {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},  // 3
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02},  // 4
    {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},  // 5
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e},  // 6
    {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e},  // 8
    {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},  // 9
}};
constexpr std::array<uint8_t, kGlyphHeight> kBlank{};

// Most significant byte first, as PNG stores its integers.
void putU32(loginsdk::Data& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the body alone while the checksum covers type and body, so those two are
// joined first. The type must have four characters.
void putChunk(loginsdk::Data& out, const char* type, const loginsdk::Data& body) {
  putU32(out, static_cast<uint32_t>(body.size()));
  loginsdk::Data typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putU32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

// Each round draws four bytes and the next makes up for those skipped; after 16 rounds it gives up
// rather than return a short code.
std::optional<std::string> randomVerifyCode() {
  std::array<uint8_t, kVerifyCodeDigits> bytes{};
  std::string code;
  // Bytes of 250 and above would favour the low digits; draw again for them.
  for (int round = 0; round < 16 && code.size() < kVerifyCodeDigits; ++round) {
    if (!loginsdk::random_key_bytes(bytes)) return std::nullopt;
    for (uint8_t byte : bytes) {
      // The 250 values left hold each digit 25 times: 137 gives '7', 253 is skipped.
      if (byte < 250 && code.size() < kVerifyCodeDigits) code.push_back(static_cast<char>('0' + byte % 10));
    }
  }
  if (code.size() < kVerifyCodeDigits) return std::nullopt;
  return code;
}

const uint8_t* verifyGlyph(char digit) {
  return digit >= '0' && digit <= '9' ? kDigits[digit - '0'].data() : kBlank.data();
}

loginsdk::Data verifyPicturePng(const std::string& code) {
  // An empty code still counts as one cell, which gives a blank picture 22 pixels wide instead of
  // a negative gap.
  const int count = std::max<int>(static_cast<int>(code.size()), 1);
  const int cell = kGlyphWidth * kVerifyGlyphScale;
  const int width = 2 * kMargin + count * cell + (count - 1) * kGap;
  const int top = (kHeight - kGlyphHeight * kVerifyGlyphScale) / 2;
  loginsdk::Data raw;
  raw.reserve(static_cast<size_t>((width + 1) * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      uint8_t value = kPaper;
      const int gx = x - kMargin;
      const int gy = y - top;
      // The sign checks come first because the margin makes gx negative, and the remainder test
      // leaves out the gap: gx 20 is the gap after the first digit, gx 21 starts the second.
      if (gx >= 0 && gy >= 0 && gy < kGlyphHeight * kVerifyGlyphScale && gx % (cell + kGap) < cell &&
          gx / (cell + kGap) < static_cast<int>(code.size())) {
        const uint8_t* glyph = verifyGlyph(code[static_cast<size_t>(gx / (cell + kGap))]);
        const int dotX = (gx % (cell + kGap)) / kVerifyGlyphScale;
        const int dotY = gy / kVerifyGlyphScale;
        // Bit 4 is the leftmost dot. At x 30, y 3, gx is 29: second digit, dotX 2, dotY 0, so the
        // row is shifted by 2; for a '1' that is 0x04 >> 2, which is ink.
        if ((glyph[dotY] >> (kGlyphWidth - 1 - dotX)) & 1) value = kInk;
      }
      raw.push_back(value);
    }
  }
  // Room for the worst case; compress then sets packedSize to the bytes really written, and the
  // buffer is cut to that. A failure returns empty data.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  loginsdk::Data packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return {};
  packed.resize(packedSize);

  loginsdk::Data png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  loginsdk::Data header;
  putU32(header, static_cast<uint32_t>(width));
  putU32(header, static_cast<uint32_t>(kHeight));
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace loginservice
