#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/render_tiles/png_file.hpp"

// Golden tiles: tests/fixtures/map/render/<name>.png. With VURN_UPDATE_GOLDENS=1 the actual tile
// replaces the golden. A tile matches when no more than maxDifferentPixels pixels differ by more
// than channelTolerance in any channel (one RGB565 step is 8); a mismatch writes the actual tile
// to render_failures/ in the test's working folder (the build folder).
inline std::string sourceDirectory() {
  const char* root = std::getenv("VURN_SOURCE_DIR");
  return root ? root : VURN_SOURCE_DIR;
}

inline std::string goldenPath(const std::string& name) {
  return sourceDirectory() + "/tests/fixtures/map/render/" + name + ".png";
}

inline void expectMatchesGolden(const RgbaImage& actual, const std::string& name, int channelTolerance = 8,
                                double maxDifferentShare = 0.005) {
  const std::string path = goldenPath(name);
  if (const char* update = std::getenv("VURN_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(writePng(path, actual)) << path;
    return;
  }
  RgbaImage golden;
  ASSERT_TRUE(readPng(path, golden)) << "missing golden " << path << " (run with VURN_UPDATE_GOLDENS=1)";
  bool same = golden.width == actual.width && golden.height == actual.height;
  size_t different = 0;
  if (same) {
    for (size_t i = 0; i < actual.pixels.size(); i += 4) {
      for (size_t c = 0; c < 4; ++c) {
        if (std::abs(int(actual.pixels[i + c]) - int(golden.pixels[i + c])) > channelTolerance) {
          ++different;
          break;
        }
      }
    }
    same = different <= static_cast<size_t>(maxDifferentShare * actual.width * actual.height);
  }
  if (!same) {
    std::filesystem::create_directories("render_failures");
    const std::string written = "render_failures/" + name + ".png";
    writePng(written, actual);
    ADD_FAILURE() << name << ": " << different << " pixels differ from " << path << "; actual tile written to "
                  << std::filesystem::absolute(written).string();
  }
}
