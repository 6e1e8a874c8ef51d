/*
 * Turns panorama sites into JPEG bytes and packs tiles into one reply body. A request for tiles
 * passes parseTileKeys() first, whose limits tile() relies on, then goes through tile() key by key
 * and ends in tileBatchBody(). The image methods all run inside cached(), which holds the mutex
 * while it looks up or makes a JPEG. Most of them cut or scale the raw pixels that face() keeps in
 * a second map under the same lock.
 */
#include "service/streetview/street_view_images.hpp"

#include <algorithm>
#include <cstring>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"
#include "service/streetview/panorama_renderer.hpp"
#include "service/streetview/street_view_documents.hpp"

namespace {

constexpr size_t kMaximumTilesPerBatch = 32;

// At most four digits, so the value stays below 10000 and cannot overflow. Signs and spaces are
// refused; leading zeros are accepted.
std::optional<int> smallNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Shifting the bytes out lowest first gives the same order on any processor: 32 becomes 32, 0, 0,
// 0.
void putInt32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<std::vector<CubeTileKey>> parseTileKeys(std::string_view text) {
  std::vector<CubeTileKey> keys;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    // Without this test the loop would simply end here and accept the text. An empty item
    // elsewhere, as in "0_1_1,,0_2_1", fails below for lack of underscores.
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;  // a trailing comma
    const size_t first = item.find('_');
    // A missing first underscore is carried over as npos, so the one test below covers both. A
    // third underscore ends up in the row text, where smallNumber() refuses it.
    const size_t second = first == std::string_view::npos ? first : item.find('_', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto level = smallNumber(item.substr(0, first));
    const auto column = smallNumber(item.substr(first + 1, second - first - 1));
    const auto row = smallNumber(item.substr(second + 1));
    if (!level || !column || !row || *level > 1) return std::nullopt;
    const CubeGrid& grid = kCubeGrids[*level];
    // Level 0 allows columns 0 to 11 and rows 0 to 1, level 1 columns 0 to 23 and rows 0 to 3.
    // This keeps the pixel offsets in tile() inside the face.
    if (*column >= grid.columnsPerFace * 6 || *row >= grid.rows) return std::nullopt;
    keys.push_back({*level, *column, *row});
    if (keys.size() > kMaximumTilesPerBatch) return std::nullopt;
  }
  if (keys.empty()) return std::nullopt;
  return keys;
}

// Two images of 10 and 20 bytes give a 12-byte header and 42 bytes in all; the second image starts
// at byte 22, found by adding up the sizes before it.
std::vector<uint8_t> tileBatchBody(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> body;
  putInt32(body, static_cast<uint32_t>(images.size()));
  for (const auto& image : images) putInt32(body, static_cast<uint32_t>(image.size()));
  for (const auto& image : images) body.insert(body.end(), image.begin(), image.end());
  return body;
}

std::optional<std::vector<uint8_t>> encodeJpeg(const std::vector<uint8_t>& rgba, int width, int height,
                                               double quality) {
  const auto image = platform::Image::fromRgba(width, height, platform::ByteView(rgba.data(), rgba.size()), true);
  if (!image) return std::nullopt;
  auto jpeg = image->jpegData(quality);
  if (!jpeg) return std::nullopt;
  return std::vector<uint8_t>(jpeg->begin(), jpeg->end());
}

std::optional<std::vector<uint8_t>> StreetViewImages::cached(
    const Key& key, const std::function<std::optional<std::vector<uint8_t>>()>& make) {
  // The lock is held while `make` runs, so two threads asking for the same picture don't both draw
  // it. `make` may call face(), but not another public method, since the mutex is not recursive.
  std::lock_guard lock(lock_);
  if (const auto found = jpegs_.find(key); found != jpegs_.end()) return found->second;
  auto made = make();
  // A failure is not stored, so the next request tries again.
  if (made) jpegs_[key] = *made;
  return made;
}

// Called with lock_ held.
const std::vector<uint8_t>& StreetViewImages::face(const PanoramaSite& site, int level, int faceIndex) {
  const Key key{site.svid, level, faceIndex, -1};
  auto found = faces_.find(key);
  if (found == faces_.end()) {
    found = faces_.emplace(key, renderCubeFace(site, static_cast<CubeFace>(faceIndex), kCubeGrids[level].faceSize)).first;
  }
  // The reference stays good after later insertions, because map nodes don't move and nothing is
  // erased.
  return found->second;
}

std::optional<std::vector<uint8_t>> StreetViewImages::thumbnail(const PanoramaSite& site) {
  // The number after the svid tells the kinds of picture apart: -1, -2 and -3 cannot meet the tile
  // levels 0 and 1.
  return cached({site.svid, -1, 0, 0}, [&] {
    return encodeJpeg(renderCubeStrip(site, kThumbnailFaceSize), kThumbnailFaceSize * 6, kThumbnailFaceSize,
                      kJpegQuality);
  });
}

std::optional<std::vector<uint8_t>> StreetViewImages::tile(const PanoramaSite& site, const CubeTileKey& key) {
  return cached({site.svid, key.level, key.column, key.row}, [&]() -> std::optional<std::vector<uint8_t>> {
    const CubeGrid& grid = kCubeGrids[key.level];
    // Level 1, column 9, row 2 is face 9 / 4 = 2, with its corner at x 256 (9 % 4 = 1) and y 512.
    const int faceIndex = key.column / grid.columnsPerFace;
    const int x0 = (key.column % grid.columnsPerFace) * kTileSize;
    const int y0 = key.row * kTileSize;
    const std::vector<uint8_t>& pixels = face(site, key.level, faceIndex);
    std::vector<uint8_t> tile(static_cast<size_t>(kTileSize) * kTileSize * 4);
    // The rows of a tile lie a whole face width apart in the source but follow each other in the
    // tile, so each is copied on its own.
    for (int row = 0; row < kTileSize; ++row) {
      std::memcpy(&tile[static_cast<size_t>(row) * kTileSize * 4],
                  &pixels[(static_cast<size_t>(y0 + row) * static_cast<size_t>(grid.faceSize) + static_cast<size_t>(x0)) * 4],
                  static_cast<size_t>(kTileSize) * 4);
    }
    return encodeJpeg(tile, kTileSize, kTileSize, kJpegQuality);
  });
}

std::optional<std::vector<uint8_t>> StreetViewImages::picture(const PanoramaSite& site, int width, int height) {
  return cached({site.svid, -3, width, height}, [&]() -> std::optional<std::vector<uint8_t>> {
    const int side = kCubeGrids[0].faceSize;
    const std::vector<uint8_t>& pixels = face(site, 0, 0);
    const auto front = platform::Image::fromRgba(side, side, platform::ByteView(pixels.data(), pixels.size()), true);
    auto context = platform::BitmapContext::create({double(width), double(height)});
    if (!front || !context) return std::nullopt;
    // Fill the picture with the face's middle: the face scaled so that it covers both sides.
    const double scale = std::max(double(width) / side, double(height) / side);
    // For 200 by 140 the scale is 200 / 512, the larger ratio, so the face is drawn 200 wide and
    // high from y -30, and 30 pixels fall away at top and bottom.
    const double drawn = side * scale;
    context->drawImage(*front, platform::Rect((width - drawn) / 2, (height - drawn) / 2, drawn, drawn));
    const auto image = context->makeImage();
    auto jpeg = image ? image->jpegData(kJpegQuality) : std::nullopt;
    if (!jpeg) return std::nullopt;
    return std::vector<uint8_t>(jpeg->begin(), jpeg->end());
  });
}

std::optional<std::vector<uint8_t>> StreetViewImages::exhibit(const PanoramaSite& site) {
  return cached({site.svid, -2, 0, 0}, [&] {
    return encodeJpeg(face(site, 0, 0), kCubeGrids[0].faceSize, kCubeGrids[0].faceSize, kJpegQuality);
  });
}
