// Replayed tracks on the hand-driven clock: each fix at its time, at a chosen rate, with headings,
// and a recorded track that replays to the fixes it recorded.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/location/gpx_track_recorder.hpp"
#include "platform/location/track.hpp"
#include "tests/platform/location/location_test_fixture.hpp"

namespace platform {
namespace {

const std::string kDrive = std::string(VURN_SOURCE_DIR) + "/tests/fixtures/location/drive.nmea";

// Gives the shared fixture a suite name of its own; the clock, delegate, manager and folder are
// inherited.
class TrackReplay : public testsupport::LocationTest {};

TEST_F(TrackReplay, DeliversEveryFixAtItsTimeWithTheHeadingOfTheFileOrTheCourse) {
  auto track = readTrackFile(kDrive);
  ASSERT_TRUE(track.ok());
  makeManager(kDrive);
  manager->startUpdatingLocation();
  manager->startUpdatingHeading();
  EXPECT_TRUE(delegate->locations.empty()) << "never from inside start";
  // The hand-driven clock has not moved since the start calls, so this is the moment the replay
  // began. The fixes are stamped from here on, not with the 2014 times in the file.
  const double start = clock->wallTime();
  RunLoop::main().runUntilIdle();
  for (size_t i = 0; i < track->size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      // The fixes are one second apart. Stopping a millisecond short catches a fix that comes
      // early, and the last millisecond brings the one that is due.
      advance(0.999);
      EXPECT_EQ(delegate->locations.size(), i) << "not before its time";
      advance(0.001);
    }
    ASSERT_EQ(delegate->locations.size(), i + 1);
    const Location& fix = delegate->locations[i];
    EXPECT_EQ(fix.coordinate(), (*track)[i].coordinate);
    EXPECT_DOUBLE_EQ(fix.course(), (*track)[i].courseDegrees);
    EXPECT_DOUBLE_EQ(fix.speed(), (*track)[i].speedMetersPerSecond);
    EXPECT_DOUBLE_EQ(fix.horizontalAccuracy(), 4.5);
    EXPECT_NEAR(fix.timestamp().timeIntervalSince1970(), start + static_cast<double>(i), 1e-6);
    ASSERT_EQ(delegate->headings.size(), i + 1);
    // The third fix has an HDT sentence; the others turn the course into the heading.
    EXPECT_DOUBLE_EQ(delegate->headings[i].magneticHeading, i == 2 ? 61.0 : (*track)[i].courseDegrees);
    EXPECT_GE(delegate->headings[i].headingAccuracy, 0);
  }
  // A minute past the end shows that the track neither loops nor reports an error when it runs
  // out.
  advance(60);
  EXPECT_EQ(delegate->locations.size(), track->size()) << "a track ends with its last fix";
  EXPECT_TRUE(delegate->errors.empty());
}

TEST_F(TrackReplay, PlaysAtTheRateOfTheSetting) {
  // At rate 4 the one-second gaps shrink to 0.25 seconds. After 0.5 seconds fixes 0, 1 and 2 have
  // come, and after a full second all five. The fixture clears the override in TearDown.
  Settings::shared().setOverrideForTesting(kLocationReplayRateSetting, 4);
  makeManager(kDrive);
  manager->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  advance(0.5);
  EXPECT_EQ(delegate->locations.size(), 3u);
  advance(0.5);
  EXPECT_EQ(delegate->locations.size(), 5u);
}

TEST_F(TrackReplay, ARecordedTrackReplaysToTheSameFixes) {
  const auto recorded = folder / "recorded.gpx";
  {
    GPXTrackRecorder recorder(recorded, "drive");
    // The hook holds references to the recorder and to the fixture, so it must be removed before
    // this block ends and the recorder is destroyed. The block also ends the recorder before its
    // file is read back.
    delegate->onLocation = [&](const Location& fix) { ASSERT_TRUE(recorder.addLocation(fix, manager->heading()).ok()); };
    makeManager(kDrive);
    manager->startUpdatingLocation();
    RunLoop::main().runUntilIdle();
    advance(4);
    manager->stopUpdatingLocation();
    delegate->onLocation = nullptr;
  }
  // A copy, because the delegate is replaced below for the second replay.
  const auto original = delegate->locations;
  ASSERT_EQ(original.size(), 5u);

  // A fresh delegate must be in place before makeManager, which hands the current one to the new
  // manager.
  delegate = std::make_shared<testsupport::RecordingLocationDelegate>();
  makeManager(recorded.string());
  manager->startUpdatingLocation();
  const double start = clock->wallTime();
  RunLoop::main().runUntilIdle();
  advance(4);
  ASSERT_EQ(delegate->locations.size(), original.size()) << (delegate->errors.empty() ? "" : delegate->errors[0].description);
  for (size_t i = 0; i < original.size(); ++i) {
    SCOPED_TRACE(i);
    const Location& a = original[i];
    const Location& b = delegate->locations[i];
    // Compared exactly, without a tolerance: the GPX file has to keep each number with enough
    // digits to read back the same value.
    EXPECT_EQ(b.coordinate(), a.coordinate());
    EXPECT_EQ(b.horizontalAccuracy(), a.horizontalAccuracy());
    EXPECT_EQ(b.course(), a.course());
    EXPECT_EQ(b.speed(), a.speed());
    EXPECT_EQ(b.altitude(), a.altitude());
    // The second replay starts at a later clock time, so offsets from each replay's start are
    // compared, to within a millisecond.
    EXPECT_NEAR(b.timestamp().timeIntervalSince1970() - start,
                a.timestamp().timeIntervalSince1970() - original[0].timestamp().timeIntervalSince1970(), 1e-3);
  }
}

}  // namespace
}  // namespace platform
