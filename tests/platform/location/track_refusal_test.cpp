// The refusal test every track format's cases run through.
#include "tests/platform/location/track_refusal.hpp"

#include "platform/location/track.hpp"

namespace testsupport {

TEST_P(TrackRefusal, NamesTheLineAndWhy) {
  const RefusedTrack& c = GetParam();
  auto track = platform::parseTrack(c.text);
  ASSERT_FALSE(track.ok());
  EXPECT_EQ(track.error().domain, platform::kTrackFileErrorDomain);
  if (c.line > 0) {
    EXPECT_NE(track.error().description.find("line " + std::to_string(c.line) + ": "), std::string::npos)
        << track.error().description;
  }
  EXPECT_NE(track.error().description.find(c.message), std::string::npos) << track.error().description;
}

}  // namespace testsupport
