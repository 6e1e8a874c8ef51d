#pragma once
// Golden-image comparison for drawing tests: an image is compared with an expected PNG under
// tests/fixtures/graphics/ within a tolerance. A failing comparison writes the actual image
// next to the build (golden-actual/<name>.png) for a person to look at. With
// VURN_UPDATE_GOLDEN=1 a missing or differing expected image is (re)written instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/image.hpp"

namespace golden {

struct Tolerance {
  int maxChannelDifference = 8;       // per channel, 0–255, for a pixel to count as equal
  double maxDifferingFraction = 0.002;  // share of pixels allowed to differ beyond that
};

inline std::filesystem::path fixturePath(const std::string& name) {
  const char* root = std::getenv("VURN_SOURCE_DIR");
  std::filesystem::path base = root ? root : VURN_SOURCE_DIR;
  return base / "tests/fixtures/graphics" / (name + ".png");
}

inline std::filesystem::path actualPath(const std::string& name) {
  return std::filesystem::current_path() / "golden-actual" / (name + ".png");
}

inline void writeFile(const std::filesystem::path& path, const platform::Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline ::testing::AssertionResult matches(const platform::Image& actual, const std::string& name,
                                          Tolerance tolerance = {}) {
  auto expectedFile = fixturePath(name);
  bool update = std::getenv("VURN_UPDATE_GOLDEN") && std::string(std::getenv("VURN_UPDATE_GOLDEN")) == "1";
  auto expected = platform::Image::fromFile(expectedFile);
  auto fail = [&](const std::string& why) {
    if (update) {
      writeFile(expectedFile, *actual.pngData());
      return ::testing::AssertionSuccess() << "golden " << name << " written";
    }
    writeFile(actualPath(name), *actual.pngData());
    return ::testing::AssertionFailure() << why << "; actual image written to " << actualPath(name);
  };
  if (!expected) return fail("no expected image " + expectedFile.string());
  if (expected->pixelWidth() != actual.pixelWidth() || expected->pixelHeight() != actual.pixelHeight()) {
    return fail("size differs from " + expectedFile.string());
  }
  platform::Data a = actual.rgbaPixels(true), e = expected->rgbaPixels(true);
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
    worst = std::max(worst, d);
    if (d > tolerance.maxChannelDifference) ++differing;
  }
  double fraction = static_cast<double>(differing) / (a.size() / 4);
  if (fraction > tolerance.maxDifferingFraction) {
    return fail(std::to_string(differing) + " pixels differ (largest difference " + std::to_string(worst) +
                ") from " + expectedFile.string());
  }
  return ::testing::AssertionSuccess();
}

}  // namespace golden
