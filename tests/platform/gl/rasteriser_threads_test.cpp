// The software rasteriser's thread count: one core left to the drawing thread, the user's own
// setting kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/gl/rasteriser_threads.hpp"

namespace platform {
namespace {

TEST(RasteriserThreads, OneCoreIsLeftToTheDrawingThreadUnlessTheUserChose) {
  struct Case {
    const char* userValue;
    int cores;
    std::optional<int> threads;
  };
  const Case cases[] = {
      {nullptr, 2, 1}, {nullptr, 8, 7}, {nullptr, 1, 1},
      {nullptr, 0, std::nullopt},  // the affinity could not be read: the driver chooses
      {"4", 2, std::nullopt},      {"", 8, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.userValue ? c.userValue : "unset") + ", " + std::to_string(c.cores) + " cores");
    EXPECT_EQ(rasteriserThreadsFor(c.userValue, c.cores), c.threads);
  }
}

TEST(RasteriserThreads, TheUsersSettingIsKept) {
  const char* before = std::getenv("LP_NUM_THREADS");
  const std::string saved = before ? before : "";
  ::setenv("LP_NUM_THREADS", "3", 1);
  fitRasteriserThreadsToCores();
  EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");
  ::unsetenv("LP_NUM_THREADS");
  fitRasteriserThreadsToCores();
  ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
  EXPECT_GE(std::atoi(std::getenv("LP_NUM_THREADS")), 1);
  if (before) ::setenv("LP_NUM_THREADS", saved.c_str(), 1);
  else ::unsetenv("LP_NUM_THREADS");
}

}  // namespace
}  // namespace platform
