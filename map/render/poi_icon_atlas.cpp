/*
 * Decodes a 32-bit BMP image into a bitmap in the renderer's colour order, checking the header and
 * the pixel size before any pixel is read; each failure yields null.
 */
#include "map/render/poi_icon_atlas.hpp"

#include "core/base/byte_reader.hpp"
#include "map/render/whole_file.hpp"

namespace {
constexpr size_t kHeaderBytes = 54;
}

std::unique_ptr<ZGBitmap> decodePoiIconAtlas(std::span<const uint8_t> bytes) {
  ByteReader header(bytes);
  // The length is tested first, so the two signature bytes are known to exist.
  if (bytes.size() < kHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  header.seek(18);
  const int32_t width = header.i32();
  const int32_t height = header.i32();
  header.u16();  // planes
  const uint16_t bitsPerPixel = header.u16();
  header.u32();  // compression
  const uint32_t imageBytes = header.u32();
  if (!header.ok() || bitsPerPixel != 32 || width <= 0 || height <= 0) return nullptr;
  // Widened to 64 bits: even the largest positive width and height, times 4, still fit.
  const uint64_t needed = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  // The pixels must all be there, both by the header's count and by the file's length.
  if (imageBytes < needed || bytes.size() - kHeaderBytes < needed) return nullptr;
  auto atlas = ZGBitmap::create(nullptr, ZGPixelType32, width, height);
  if (!atlas) return nullptr;
  const uint8_t* in = bytes.data() + kHeaderBytes;
  for (int32_t row = 0; row < height; ++row) {
    // A BMP with positive height stores its bottom row first, so the first row read goes to height
    // - 1.
    uint32_t* out = atlas->row32(height - 1 - row);
    for (int32_t x = 0; x < width; ++x, in += 4) {
      // Stored order is blue, green, red, alpha: bytes 10 20 30 FF (hex) become 0xFF102030, with
      // red lowest.
      out[x] = uint32_t{in[2]} | uint32_t{in[1]} << 8 | uint32_t{in[0]} << 16 | uint32_t{in[3]} << 24;
    }
  }
  return atlas;
}

std::unique_ptr<ZGBitmap> loadPoiIconAtlas(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return nullptr;
  return decodePoiIconAtlas(bytes);
}
