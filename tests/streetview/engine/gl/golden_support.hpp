#pragma once
// Golden images of the street-view engine: a frame read back from the GL is compared with
// tests/fixtures/streetview/golden/<name>.png, allowing a share of pixels (0.5 % by default) to
// differ by more than a channel difference (12 by default). A mismatch writes the actual image
// to golden-actual/ in the working folder; VURN_UPDATE_GOLDEN=1 (re)writes the expected images
// for a person to review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/image.hpp"

namespace svtest {

struct Tolerance {
  int maxChannelDifference = 12;
  double maxDifferingFraction = 0.005;
};

inline ::testing::AssertionResult matchesGolden(const platform::Image& actual, const std::string& name, Tolerance tolerance = {}) {
  const std::filesystem::path expectedFile = std::filesystem::path(VURN_SOURCE_DIR) / "tests/fixtures/streetview/golden" / (name + ".png");
  const char* update = std::getenv("VURN_UPDATE_GOLDEN");
  auto write = [&](const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    const auto png = actual.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  };
  if (update && std::string(update) == "1") {
    write(expectedFile);
    return ::testing::AssertionSuccess();
  }
  const auto expected = platform::Image::fromFile(expectedFile);
  const std::filesystem::path actualFile = std::filesystem::current_path() / "golden-actual" / (name + ".png");
  if (!expected || expected->pixelWidth() != actual.pixelWidth() || expected->pixelHeight() != actual.pixelHeight()) {
    write(actualFile);
    return ::testing::AssertionFailure() << "no expected image of the size at " << expectedFile;
  }
  const platform::Data a = actual.rgbaPixels(true), e = expected->rgbaPixels(true);
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(e[i + c])));
    if (d > tolerance.maxChannelDifference) ++differing;
  }
  const double fraction = static_cast<double>(differing) / static_cast<double>(a.size() / 4);
  if (fraction > tolerance.maxDifferingFraction) {
    write(actualFile);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << expectedFile << "; actual image at "
                                         << actualFile;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace svtest
