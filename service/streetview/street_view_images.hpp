#pragma once
// The JPEG answers of the street-view tile and image servers for the sample panoramas: the
// thumbnail (the six faces side by side), the tiles of the two cube levels, batches of tiles in
// one body, and the exhibit picture of a park photo. Faces are drawn on first use and the JPEGs
// kept, so each is drawn and encoded once.
//
// Any thread: the cache has its own mutex.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "service/streetview/panorama_sites.hpp"

struct CubeTileKey {
  int level = 0;
  int column = 0;  // face x columns per face + column within the face
  int row = 0;
};

// "level_column_row,…" as the engine writes its batch text; nothing when malformed, out of the
// grid or longer than the engine's 32 tiles per reply.
std::optional<std::vector<CubeTileKey>> parseTileKeys(std::string_view text);

// int32 count, count int32 sizes (little-endian), then the images in order.
std::vector<uint8_t> tileBatchBody(const std::vector<std::vector<uint8_t>>& images);

class StreetViewImages {
 public:
  static constexpr double kJpegQuality = 0.85;

  std::optional<std::vector<uint8_t>> thumbnail(const PanoramaSite& site);
  std::optional<std::vector<uint8_t>> tile(const PanoramaSite& site, const CubeTileKey& key);
  std::optional<std::vector<uint8_t>> exhibit(const PanoramaSite& site);
  // A picture of the place for lists and cards: the view ahead (the front face), cut to the
  // asked proportions about its centre and drawn at width × height pixels.
  std::optional<std::vector<uint8_t>> picture(const PanoramaSite& site, int width, int height);

 private:
  using Key = std::tuple<std::string, int, int, int>;
  std::optional<std::vector<uint8_t>> cached(const Key& key, const std::function<std::optional<std::vector<uint8_t>>()>& make);
  const std::vector<uint8_t>& face(const PanoramaSite& site, int level, int face);

  std::mutex lock_;
  std::map<Key, std::vector<uint8_t>> jpegs_;
  std::map<Key, std::vector<uint8_t>> faces_;
};

std::optional<std::vector<uint8_t>> encodeJpeg(const std::vector<uint8_t>& rgba, int width, int height, double quality);
