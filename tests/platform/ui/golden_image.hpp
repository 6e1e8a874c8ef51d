#pragma once
// Compares a rendered image with an expected PNG under tests/fixtures/<folder>/ (ui unless told)
// within a tolerance.
// A failing comparison writes the actual image next to the build (golden-actual/<name>.png);
// VURN_UPDATE_GOLDEN=1 writes the expected image instead, for a person to review and commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/image.hpp"

namespace ui_golden {

struct Tolerance {
  int maxChannelDifference;     // 0–255, per channel, for a pixel to count as equal
  double maxDifferingFraction;  // share of pixels allowed to differ beyond that
};

inline std::filesystem::path expectedPath(const std::string& name, const std::string& folder = "ui") {
  const char* root = std::getenv("VURN_SOURCE_DIR");
  return std::filesystem::path(root ? root : VURN_SOURCE_DIR) / "tests/fixtures" / folder / (name + ".png");
}

inline std::filesystem::path actualPath(const std::string& name) {
  return std::filesystem::current_path() / "golden-actual" / (name + ".png");
}

inline void write(const std::filesystem::path& path, const platform::Data& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline ::testing::AssertionResult matches(const platform::Image& actual, const std::string& name, Tolerance tolerance,
                                          const std::string& folder = "ui") {
  const char* update = std::getenv("VURN_UPDATE_GOLDEN");
  auto expected = platform::Image::fromFile(expectedPath(name, folder));
  auto fail = [&](const std::string& why) {
    if (update && std::string(update) == "1") {
      write(expectedPath(name, folder), *actual.pngData());
      return ::testing::AssertionSuccess();
    }
    write(actualPath(name), *actual.pngData());
    return ::testing::AssertionFailure() << why << "; the actual image is " << actualPath(name);
  };
  if (!expected) return fail("no expected image " + expectedPath(name, folder).string());
  if (expected->pixelWidth() != actual.pixelWidth() || expected->pixelHeight() != actual.pixelHeight()) {
    return fail("the size differs from " + expectedPath(name, folder).string());
  }
  platform::Data a = actual.rgbaPixels(true), e = expected->rgbaPixels(true);
  size_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i + 3 < a.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
    worst = std::max(worst, d);
    if (d > tolerance.maxChannelDifference) ++differing;
  }
  double fraction = static_cast<double>(differing) / static_cast<double>(a.size() / 4);
  if (fraction > tolerance.maxDifferingFraction) {
    return fail(std::to_string(differing) + " pixels differ (the largest difference is " + std::to_string(worst) + ")");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ui_golden
