// The program's frame statistics: nearest-rank percentiles, the file it writes, and the main
// loop's busy time that the refreshes sample (work counts, waiting does not).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/run_loop.hpp"
#include "platform/shell/frame_stats.hpp"

namespace platform {
namespace {

// Nearest rank takes the sorted frame at position p/100 times the count, rounded up. With 2, 2, 2,
// 40 the 50th percentile is frame 2, and the 99th is 3.96 rounded up to frame 4, so 40.
TEST(FrameStatsTest, PercentilesAreNearestRank) {
  struct Case {
    const char* name;
    std::vector<double> frameMs;
    double p50, p99, max;
  };
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  const Case cases[] = {
      {"no frames", {}, 0, 0, 0},
      {"one frame", {4}, 4, 4, 4},
      {"one to a hundred", hundred, 50, 99, 100},
      {"a single slow frame among fast ones", {2, 2, 2, 40}, 2, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameStats stats("unused");
    // Frames go in as seconds and percentiles come out as milliseconds.
    for (double ms : c.frameMs) stats.addFrame(ms / 1000);
    EXPECT_NEAR(stats.percentile(50), c.p50, 1e-9);
    EXPECT_NEAR(stats.percentile(99), c.p99, 1e-9);
    EXPECT_NEAR(stats.percentile(100), c.max, 1e-9);
  }
}

TEST(FrameStatsTest, TheFileHoldsAFrameALineAndTheSummary) {
  // Neither folder exists yet, so write() has to create both.
  const auto file = std::filesystem::temp_directory_path() / ("vurn-frame-stats-" + std::to_string(::getpid())) /
                    "nested" / "frames.txt";
  FrameStats stats(file);
  stats.addFrame(0.0015);
  stats.addFrame(0.00325, true);
  stats.addFrame(0.002);
  ASSERT_TRUE(stats.write().ok());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Sorted, the frames are 1.5, 2 and 3.25, so the median is 2 although it was added last. The one
  // frame marked true is counted in both groups.
  EXPECT_EQ(text.str(),
            "# vurnmap frame times: milliseconds of main-loop work per screen refresh\n"
            "1.500\n3.250 gl\n2.000\n"
            "# frames 3 p50 2.000 p99 3.250 max 3.250 gl 1 p50 3.250 p99 3.250 max 3.250\n");
  std::filesystem::remove_all(file.parent_path().parent_path());
}

TEST(FrameStatsTest, TheLoopCountsItsWorkNotItsWaits) {
  RunLoop& loop = RunLoop::main();
  const double before = loop.busySeconds();
  // The callback works for 30 ms of a 200 ms run, which leaves about 170 ms of waiting that must
  // not be counted.
  loop.performAfterDelay(this, 0.05, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  loop.runFor(0.2);
  const double busy = loop.busySeconds() - before;
  EXPECT_GE(busy, 0.029) << "the 30 ms callback";
  EXPECT_LT(busy, 0.15) << "not the 170 ms the loop waited";
}

}  // namespace
}  // namespace platform
