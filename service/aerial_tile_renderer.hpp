#pragma once
// Draws satellite-like tiles from the city data, since there is no imagery here. The map's own
// tile renderer draws each tile twice: with the standard styles, whose area colours tell water,
// parks, forest, built-up land and open ground apart, and with the satellite overlay styles
// (transparent areas, translucent roads), which mark where roads and lines lie. Every area
// colour becomes an aerial one with a texture that depends only on the world pixel, so tiles
// meet without seams; roads become asphalt. Tiles are indexed like the map's own: the row
// counts from the north.
//
// Any thread: the two renderers are used under one mutex.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct MapRenderer;

class AerialTileRenderer {
 public:
  static constexpr int kTilePixels = 256;

  explicit AerialTileRenderer(const std::string& dataRoot);
  ~AerialTileRenderer();
  AerialTileRenderer(const AerialTileRenderer&) = delete;
  AerialTileRenderer& operator=(const AerialTileRenderer&) = delete;

  // False when "mapconfig.dat" could not be read: nothing can be drawn then.
  bool ready() const { return ground_ != nullptr; }

  // Rows of R, G, B, A bytes (opaque).
  std::vector<uint8_t> tileRgba(int level, int64_t column, int64_t row);
  // The tile as a JPEG image; nothing when it cannot be drawn or encoded.
  std::optional<std::vector<uint8_t>> tileJpeg(int level, int64_t column, int64_t row);

 private:
  struct Anchor {
    uint32_t styleColor = 0;  // 0xAABBGGRR of the standard styles
    uint8_t r = 0, g = 0, b = 0;
    int texture = 0;          // 0 calm (water), 1 fields, 2 roofs
  };
  void readAnchors();

  std::mutex mutex_;
  MapRenderer* ground_ = nullptr;
  MapRenderer* overlay_ = nullptr;  // null when the data have no overlay style table
  std::vector<Anchor> anchors_;
};
