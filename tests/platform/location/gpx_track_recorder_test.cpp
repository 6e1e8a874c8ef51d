// The GPX recorder: what it writes, when, that a crash leaves a whole file, and that a GPX tool
// reads its files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/foundation/file_io.hpp"
#include "platform/location/gpx_track_recorder.hpp"
#include "platform/location/track.hpp"
#include "tests/platform/location/location_test_fixture.hpp"

namespace platform {
namespace {

// Fixture for the recorder tests, which move the fixture's clock by hand to decide when a write is
// due. The write hook is set through a free function and so outlives a test; TearDown clears it so
// that a test that ends early cannot make later writes fail.
class GPXRecorder : public testsupport::LocationTest {
 protected:
  void TearDown() override {
    setAtomicWriteHookForTesting({});
    LocationTest::TearDown();
  }

  // `north` is in degrees added to the latitude, so 0.001 is about 111 m, and the time is whatever
  // the test clock shows at the call. The default vertical accuracy of -1 marks the altitude as
  // unknown, whatever number is passed for it.
  Location fixAt(double north, double altitude = 0, double verticalAccuracy = -1) {
    return Location({31.86 + north, 117.27}, altitude, 5, verticalAccuracy, 12.25, 3.5, clock->date());
  }

  // Counts the entries directly in the folder, temporaries included, by walking from the first
  // entry to the empty end iterator.
  size_t filesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
};

TEST_F(GPXRecorder, WritesTheFirstFixAtOnceThenOncePerIntervalAndTheRestOnFlush) {
  const auto path = folder / "track.gpx";
  // The interval is 5 s: the fix at 0 s is written, the one at 1 s is held in memory, and the one
  // at 5 s brings a write that holds all three.
  GPXTrackRecorder recorder(path, "a <b> & c", 5);
  EXPECT_FALSE(fileExists(path)) << "nothing to write before the first fix";
  ASSERT_TRUE(recorder.addLocation(fixAt(0, 31.5, 3)).ok());
  EXPECT_EQ(readTrackFile(path)->size(), 1u);
  clock->advance(1);
  ASSERT_TRUE(recorder.addLocation(fixAt(0.001)).ok());
  EXPECT_EQ(readTrackFile(path)->size(), 1u) << "within the interval";
  clock->advance(4);
  ASSERT_TRUE(recorder.addLocation(fixAt(0.002)).ok());
  auto track = readTrackFile(path);
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 3u);
  EXPECT_EQ((*track)[0].altitudeMeters, 31.5);
  EXPECT_FALSE((*track)[1].altitudeMeters.has_value()) << "no altitude when its accuracy is unknown";
  EXPECT_EQ((*track)[1].courseDegrees, 12.25);
  EXPECT_EQ((*track)[1].speedMetersPerSecond, 3.5);
  EXPECT_EQ((*track)[1].horizontalAccuracyMeters, 5);
  EXPECT_DOUBLE_EQ((*track)[2].timeSeconds - (*track)[0].timeSeconds, 5);
  // The name holds the characters that XML reserves, so an unescaped copy would leave a document
  // that no reader accepts.
  EXPECT_NE(recorder.document().find("<name>a &lt;b&gt; &amp; c</name>"), std::string::npos);
}

// One fix for each reason to refuse: a latitude beyond 90, a negative horizontal accuracy, which
// marks the position as invalid, and a latitude that is not a number. A refused fix must not be
// kept either, hence the count of zero.
TEST_F(GPXRecorder, RefusesFixesWithoutAPosition) {
  GPXTrackRecorder recorder(folder / "track.gpx");
  EXPECT_FALSE(recorder.addLocation(Location({91, 0}, 0, 5, -1, -1, -1, clock->date())).ok());
  EXPECT_FALSE(recorder.addLocation(Location({1, 1}, 0, -1, -1, -1, -1, clock->date())).ok());
  EXPECT_FALSE(recorder.addLocation(Location({std::nan(""), 1}, 0, 5, -1, -1, -1, clock->date())).ok());
  EXPECT_EQ(recorder.pointCount(), 0u);
}

TEST_F(GPXRecorder, AWriteStoppedAtAnyStepLeavesTheLastWholeTrack) {
  for (auto step : {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::TemporaryWritten, AtomicWriteStep::TemporarySynced}) {
    SCOPED_TRACE(static_cast<int>(step));
    testsupport::TemporaryFolder here;
    const auto path = here / "track.gpx";
    // An interval of 0 makes each added fix a write of its own, so the second one is sure to meet
    // the hook.
    GPXTrackRecorder recorder(path, "", 0);
    ASSERT_TRUE(recorder.addLocation(fixAt(0)).ok());
    // Returning false stops the write at that step; the other steps return true and go on.
    setAtomicWriteHookForTesting([step](AtomicWriteStep at, const std::filesystem::path&) { return at != step; });
    EXPECT_FALSE(recorder.addLocation(fixAt(0.001)).ok());
    setAtomicWriteHookForTesting({});
    auto track = readTrackFile(path);
    ASSERT_TRUE(track.ok()) << track.error().description;
    // The failed write leaves the old file with its one point, while the recorder still holds the
    // second fix in memory. That is why the flush below can write two without the fix being added
    // again.
    EXPECT_EQ(track->size(), 1u);
    EXPECT_EQ(filesIn(here.path()), 1u) << "no temporary left behind";
    ASSERT_TRUE(recorder.flush().ok());
    EXPECT_EQ(readTrackFile(path)->size(), 2u) << "the next write catches up";
  }
}

TEST_F(GPXRecorder, GpsbabelReadsTheRecordedTrack) {
  const auto path = folder / "track.gpx";
  {
    // The recorder's scope closes before gpsbabel opens the file. The test makes no flush call of
    // its own, yet all three points must be on disk by then.
    GPXTrackRecorder recorder(path);
    for (int i = 0; i < 3; ++i) {
      // The vertical accuracy of 4 matters: with the default of -1 the altitudes checked below
      // would not be written.
      ASSERT_TRUE(recorder.addLocation(fixAt(0.001 * i, 20 + i, 4), Heading{45, 44, 3, clock->date()}).ok());
      clock->advance(1);
    }
  }
  // Errors are sent into the same pipe as the output, so a failed expectation prints what gpsbabel
  // complained about.
  const std::string command = "gpsbabel -t -i gpx -f '" + path.string() + "' -o unicsv -F - 2>&1";
  // The smart pointer closes the pipe if an assertion returns early. On the normal path release()
  // gives it up first, because the exit status is needed and a second pclose on the same stream is
  // undefined.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe.release()), 0) << output;
  // A header line, then one line a point, with our positions and altitudes.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << output;
  EXPECT_NE(output.find("\n1,31.860000,117.270000,20.0,"), std::string::npos) << output;
  // The third point has i = 2, so its latitude is 31.86 + 0.002 and its altitude 20 + 2.
  EXPECT_NE(output.find("\n3,31.862000,117.270000,22.0,"), std::string::npos) << output;
}

}  // namespace
}  // namespace platform
