#pragma once
// The sample city as one picture: a square of map tiles around the first city's centre, drawn
// by the tile renderer with its labels. Any thread (one call at a time: the text engine locks).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct DemoMapPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // straight RGBA, rows top-down
};

// `dataRoot` holds "data/v2/mapconfig.dat" and the city files. Nothing (and the reason in
// *error) when the data cannot be read.
std::optional<DemoMapPicture> renderDemoMapPicture(const std::filesystem::path& dataRoot, int level, int tilesAcross,
                                                   std::string* error = nullptr);
