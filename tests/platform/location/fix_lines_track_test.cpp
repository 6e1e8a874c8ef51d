// The navigation's own track files ("lon, lat, accuracy, course, speed, time" lines) replay too.
#include <gtest/gtest.h>

#include "platform/location/track.hpp"

namespace platform {
namespace {

// Two lines go in with different endings, a plain newline and then a carriage return with a blank
// line after it, and exactly two fixes must come out, so neither the stray return nor the empty
// line counts as a fix or an error.
TEST(FixLinesTrack, ReadsTheLinesTheNavigationWrites) {
  auto track = parseTrack(
      "117.270000, 31.860000, 10.000000, -1.000000, 0.000000, 1399968000.000000\n"
      "117.270200, 31.860100, 8.000000, 60.500000, 2.500000, 1399968001.500000\r\n\n");
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 2u);
  // The line gives longitude first and LocationCoordinate takes latitude first, so 117.2702 and
  // 31.8601 change places here.
  EXPECT_EQ((*track)[1].coordinate, (LocationCoordinate{31.8601, 117.2702}));
  EXPECT_EQ((*track)[1].horizontalAccuracyMeters, 8);
  EXPECT_EQ((*track)[1].courseDegrees, 60.5);
  EXPECT_EQ((*track)[1].speedMetersPerSecond, 2.5);
  EXPECT_DOUBLE_EQ((*track)[1].timeSeconds - (*track)[0].timeSeconds, 1.5);
  EXPECT_EQ((*track)[0].courseDegrees, -1) << "a fix that did not move keeps no course";
}

TEST(FixLinesTrack, RefusesEachBadLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{"117.27, 31.86, 10, 0, 0", "a fix is six numbers"}, Case{"117.27, 31.86, 10, 0, 0, 1, 2", "a fix is six numbers"},
                        Case{"nan, 31.86, 10, 0, 0, 1", "the position"}, Case{"117.27, 95, 10, 0, 0, 1", "the position"},
                        Case{"117.27, 31.86, 10, 400, 0, 1", "accuracy, course or speed is out of range"}, Case{"117.27, 31.86, 10, 0, 1e9, 1", "accuracy, course or speed is out of range"},
                        Case{"117.27, 31.86, 10, 0, 0, -5", "the time"}, Case{"117.27, 31.86, 10, 0, 0, 1", "the time goes back"}}) {
    SCOPED_TRACE(c.line);
    auto track = parseTrack("117.27, 31.86, 10, 0, 0, 2\n" + std::string(c.line) + "\n");
    ASSERT_FALSE(track.ok());
    // Only a part of the description has to match, so the wording after the named cause may change
    // without breaking this.
    EXPECT_NE(track.error().description.find(std::string("line 2: ") + c.message), std::string::npos) << track.error().description;
  }
}

}  // namespace
}  // namespace platform
