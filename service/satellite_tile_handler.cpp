/*
 * Turns requests for aerial map tiles into JPEG answers, one tile by path or four by query. Both
 * handlers put each tile's text through parseSatelliteTile before they call the renderer, so it
 * receives only levels and positions within range, with the row flipped to count from the north.
 * Malformed text ends as a 400 answer, a tile that can't be drawn as a 500. Nothing is kept
 * between requests.
 */
#include "service/satellite_tile_handler.hpp"

#include <array>
#include <vector>

namespace {

constexpr std::string_view kSingleTilePrefix = "sateTiles/";
constexpr std::string_view kSingleTileSuffix = ".jpg";
constexpr size_t kTilesPerSet = 4;

// Splits at every separator; the pieces must number exactly `count`.
template <size_t count>
std::optional<std::array<std::string_view, count>> split(std::string_view text, char separator) {
  std::array<std::string_view, count> parts;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = text.find(separator);
    // The separator must be missing at the last piece and at no earlier one: for four pieces,
    // "5/1/0" fails at the third and "5/1/0/17_9/2" at the fourth. Empty pieces pass here. The
    // pieces are views into the text, so its characters must outlive them.
    if ((at == std::string_view::npos) != (i + 1 == count)) return std::nullopt;
    parts[i] = text.substr(0, at);
    if (at != std::string_view::npos) text.remove_prefix(at + 1);
  }
  return parts;
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
  // Lowest byte first, whatever the host's byte order: 4 becomes 04 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<SatelliteTile> parseSatelliteTile(std::string_view text) {
  const auto parts = split<4>(text, '/');
  if (!parts) return std::nullopt;
  const auto position = split<2>((*parts)[3], '_');
  const auto level = parseDecimal((*parts)[0], kSatelliteMinLevel, kSatelliteMaxLevel);
  if (!position || !level) return std::nullopt;
  // A level is 2^level tiles wide and high, so the level must be known before the other numbers
  // can be checked. Level 5 allows 0 to 31, and "5/1/0/17_9" passes: 17 / 16 is 1 and 9 / 16 is 0.
  const int64_t last = (int64_t{1} << *level) - 1;
  const auto x = parseDecimal((*position)[0], 0, last);
  const auto y = parseDecimal((*position)[1], 0, last);
  const auto folderX = parseDecimal((*parts)[1], 0, last);
  const auto folderY = parseDecimal((*parts)[2], 0, last);
  if (!x || !y || !folderX || !folderY || *folderX != *x / 16 || *folderY != *y / 16) return std::nullopt;
  return SatelliteTile{static_cast<int>(*level), *x, *y};
}

ServiceAnswer answerSatelliteTile(AerialTileRenderer& renderer, const ServiceRequest& request) {
  std::string_view path = request.path;
  if (!path.starts_with(kSingleTilePrefix) || !path.ends_with(kSingleTileSuffix)) {
    return ServiceAnswer::badRequest("not a satellite tile path");
  }
  path.remove_prefix(kSingleTilePrefix.size());
  path.remove_suffix(kSingleTileSuffix.size());
  const auto tile = parseSatelliteTile(path);
  if (!tile) return ServiceAnswer::badRequest("the tile must be level/x÷16/y÷16/x_y with numbers in range");
  auto jpeg = renderer.tileJpeg(tile->level, tile->x, tile->row());
  if (!jpeg) return ServiceAnswer::dataError("the tile could not be drawn");
  return ServiceAnswer::ok("image/jpeg", std::move(*jpeg));
}

ServiceAnswer answerSatelliteTileSet(AerialTileRenderer& renderer, const ServiceRequest& request) {
  const std::string* kind = request.value("dt");
  if (!kind || *kind != "tile") return ServiceAnswer::badRequest("dt must be tile");
  if (const std::string* size = request.value("rt"); size && *size != "m256") {
    return ServiceAnswer::badRequest("rt must be m256");
  }
  const std::string* list = request.value("c");
  if (!list) return ServiceAnswer::badRequest("c must list four tiles");
  const auto names = split<kTilesPerSet>(*list, ',');
  if (!names) return ServiceAnswer::badRequest("c must list four tiles");
  std::array<SatelliteTile, kTilesPerSet> tiles;
  // All four names are checked before the first tile is drawn, so a bad fourth name costs no
  // drawing.
  for (size_t i = 0; i < kTilesPerSet; ++i) {
    const auto tile = parseSatelliteTile((*names)[i]);
    if (!tile) return ServiceAnswer::badRequest("each tile must be level/x÷16/y÷16/x_y with numbers in range");
    tiles[i] = *tile;
  }
  std::array<std::vector<uint8_t>, kTilesPerSet> images;
  std::vector<uint8_t> body;
  putU32(body, kTilesPerSet);
  // The lengths precede all the images, so each image waits in its slot until the last one is
  // drawn. The head takes 4 + 4 × 4 = 20 bytes: with lengths 100, 200, 300 and 400, the third
  // image starts at byte 320. One failed tile drops the whole answer.
  for (size_t i = 0; i < kTilesPerSet; ++i) {
    auto jpeg = renderer.tileJpeg(tiles[i].level, tiles[i].x, tiles[i].row());
    if (!jpeg) return ServiceAnswer::dataError("a tile could not be drawn");
    images[i] = std::move(*jpeg);
    putU32(body, static_cast<uint32_t>(images[i].size()));
  }
  for (const auto& image : images) body.insert(body.end(), image.begin(), image.end());
  return ServiceAnswer::ok("application/octet-stream", std::move(body));
}
