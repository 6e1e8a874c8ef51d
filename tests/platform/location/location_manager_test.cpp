// The location manager: choosing its source, filters, authorisation, failures, and callbacks on
// the loop of the thread that started it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/foundation/thread.hpp"
#include "platform/location/fixed_location_source.hpp"
#include "tests/platform/location/location_test_fixture.hpp"
#include "tests/platform/location/loopback_port.hpp"
#include "tests/platform/location/track_text.hpp"

namespace platform {
namespace {

using testsupport::gpx;

// Points due north of the sample city's centre, `metres` apart, one a second.
std::string northward(std::initializer_list<double> metres) {
  // Each value is a distance from latitude 31.86, not from the point before it: 30 gives 30 /
  // 111195, about 0.00027 degrees. The seconds are written straight into the time, so a list may
  // hold at most 60 points; the next one would be stamped 08:00:60.
  std::string points;
  int second = 0;
  for (double m : metres) {
    char point[160];
    std::snprintf(point, sizeof point, R"(<trkpt lat="%.9f" lon="117.27"><time>2014-05-13T08:00:%02dZ</time></trkpt>)",
                  31.86 + m / 111195.0, second++);
    points += point;
  }
  return gpx(points);
}

class LocationManagerTest : public testsupport::LocationTest {
 protected:
  // Puts the track in the test's own folder and returns its path as text, which can serve as a
  // setting's value or as the choice of a source.
  std::string writeTrack(const std::string& name, const std::string& text) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_F(LocationManagerTest, WithoutAReceiverOrATrackStandsAtTheSampleCityCentre) {
  // Nothing listens on this port, so a gpsd that happens to run on the machine cannot be chosen in
  // place of the fixed position.
  Settings::shared().setOverrideForTesting(kLocationGpsdPortSetting, testsupport::unusedLoopbackPort());
  makeManager("");
  manager->setDesiredAccuracy(kLocationAccuracyBestForNavigation);
  manager->startUpdatingLocation();
  // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
  // the description is free to change.
  EXPECT_EQ(manager->sourceDescription().rfind("fixed", 0), 0u) << manager->sourceDescription();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(delegate->locations.size(), 1u);
  const Location& fix = delegate->locations[0];
  EXPECT_EQ(fix.coordinate(), (LocationCoordinate{31.86, 117.27}));
  EXPECT_DOUBLE_EQ(fix.horizontalAccuracy(), FixedLocationSource::kAccuracyMeters);
  // A position that stands still has no direction of travel, so the course is -1, the mark for
  // unknown, and not 0, which would mean north.
  EXPECT_EQ(fix.course(), -1);
  EXPECT_DOUBLE_EQ(fix.timestamp().timeIntervalSince1970(), clock->wallTime());
  // The first fix has no earlier one to be handed over with it.
  EXPECT_FALSE(delegate->previous[0].has_value());
  EXPECT_TRUE(delegate->headings.empty());
}

TEST_F(LocationManagerTest, AutomaticChoiceTakesTheTrackOfTheSettingsBeforeTheFixedPosition) {
  Settings::shared().setOverrideForTesting(kLocationGpsdPortSetting, testsupport::unusedLoopbackPort());
  // The port is unused here too, so the track wins only over the fixed position; its two points
  // are one second apart.
  Settings::shared().setOverrideForTesting(kLocationTrackFileSetting, writeTrack("t.gpx", northward({0, 10})));
  makeManager("auto");
  manager->startUpdatingLocation();
  EXPECT_EQ(manager->sourceDescription().rfind("track", 0), 0u) << manager->sourceDescription();
  RunLoop::main().runUntilIdle();
  // The first point arrives as soon as the loop runs, and the second only once the clock has moved
  // on by its one second.
  advance(1);
  EXPECT_EQ(delegate->locations.size(), 2u);
}

TEST_F(LocationManagerTest, ParsesTheFrontEndsForms) {
  struct Case {
    const char* text;
    bool ok;
    LocationSourceChoice::Kind kind;
  };
  using Kind = LocationSourceChoice::Kind;
  // Two numbers out of range, as in "91,10", are refused, but "nan,1" is not a pair of numbers at
  // all and is taken for the name of a track file. The kind given with a refused case is a filler
  // that is not compared.
  for (const Case& c : {Case{"gpsd", true, Kind::Gpsd}, Case{" 31.5, -0.25 ", true, Kind::Fixed},
                        Case{"", true, Kind::Automatic}, Case{"auto", true, Kind::Automatic},
                        Case{"drive.nmea", true, Kind::Track}, Case{"91,10", false, Kind::Fixed},
                        Case{"10,181", false, Kind::Fixed}, Case{"nan,1", true, Kind::Track}}) {
    SCOPED_TRACE(c.text);
    auto choice = parseLocationSourceChoice(c.text);
    ASSERT_EQ(choice.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(choice->kind, c.kind);
    }
  }
  EXPECT_EQ(parseLocationSourceChoice("31.5,-0.25")->coordinate, (LocationCoordinate{31.5, -0.25}));
}

TEST_F(LocationManagerTest, DeniedAuthorisationOnlyTellsTheDelegate) {
  // The status and the enabled flag are asked of the class, before any manager is made, so they
  // must follow from the setting alone.
  Settings::shared().setOverrideForTesting(kLocationAuthorizationSetting, "denied");
  EXPECT_EQ(LocationManager::authorizationStatus(), LocationAuthorizationStatusDenied);
  EXPECT_FALSE(LocationManager::locationServicesEnabled());
  makeManager("31,117");
  manager->startUpdatingLocation();
  EXPECT_TRUE(delegate->errors.empty()) << "never from inside start";
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0].domain, kLocationErrorDomain);
  EXPECT_EQ(delegate->errors[0].code, LocationErrorDenied);
  EXPECT_TRUE(delegate->locations.empty());
  EXPECT_FALSE(manager->isUpdatingLocation());
}

TEST_F(LocationManagerTest, AHostileTrackReachesTheDelegateAsAFailureNamingTheLine) {
  makeManager(writeTrack("bad.gpx", gpx(R"(<trkpt lat="31" lon="117"/>)"
                                        "\n"
                                        R"(<trkpt lat="NaN" lon="117"/>)")));
  manager->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0].code, LocationErrorLocationUnknown);
  EXPECT_NE(delegate->errors[0].description.find("line 5: lat \"NaN\""), std::string::npos) << delegate->errors[0].description;
  EXPECT_TRUE(delegate->locations.empty());
}

TEST_F(LocationManagerTest, DistanceFilterDropsFixesTooCloseToTheLastDelivered) {
  // With a filter of 50 m, the fix at 30 is dropped, 60 is delivered, 90 is only 30 m past that
  // and dropped, and 120 is delivered. Measured against the last fix received, each step would be
  // 30 m and nothing after the first would get through.
  makeManager(writeTrack("north.gpx", northward({0, 30, 60, 90, 120})));
  manager->setDistanceFilter(50);
  manager->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  // Five points at one a second end 4 s after the first.
  advance(4);
  ASSERT_EQ(delegate->locations.size(), 3u);  // 0, 60 and 120 m
  EXPECT_NEAR(delegate->locations[1].distanceFromLocation(delegate->locations[0]), 60, 0.5);
  ASSERT_TRUE(delegate->previous[1].has_value());
  EXPECT_EQ(*delegate->previous[1], delegate->locations[0]);
  EXPECT_EQ(manager->location()->coordinate(), delegate->locations[2].coordinate());
}

TEST_F(LocationManagerTest, HeadingFilterDropsSmallTurnsAcrossNorth) {
  // The points share one position, so no course can be derived from movement and the headings come
  // from the extensions alone. With a filter of 5 degrees, 358 to 1 is a turn of 3 and is dropped,
  // while 358 to 4 is a turn of 6 and is delivered. Plain subtraction would make the first turn
  // 357 and let it through.
  const std::string points =
      R"(<trkpt lat="1" lon="1"><extensions><heading>358</heading></extensions></trkpt>)"
      R"(<trkpt lat="1" lon="1"><extensions><heading>1</heading></extensions></trkpt>)"
      R"(<trkpt lat="1" lon="1"><extensions><heading>4</heading><headingAccuracy>2</headingAccuracy></extensions></trkpt>)";
  makeManager(writeTrack("turn.gpx", gpx(points)));
  manager->setHeadingFilter(5);
  manager->startUpdatingHeading();
  RunLoop::main().runUntilIdle();
  // The track has no times, so its three points play at 0, 1 and 2 s.
  advance(2);
  EXPECT_TRUE(delegate->locations.empty()) << "heading updates alone bring no fixes";
  ASSERT_EQ(delegate->headings.size(), 2u);
  EXPECT_EQ(delegate->headings[1].magneticHeading, 4);
  EXPECT_EQ(delegate->headings[1].headingAccuracy, 2);
}

TEST_F(LocationManagerTest, StoppingInsideACallbackEndsTheUpdates) {
  makeManager(writeTrack("north.gpx", northward({0, 30, 60})));
  // The stop comes from inside the delivery of the first fix, while the manager is still in the
  // middle of its own work. The points at 1 and 2 s must then stay away, although the clock runs
  // well past them.
  delegate->onLocation = [this](const Location&) { manager->stopUpdatingLocation(); };
  manager->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  advance(5);
  EXPECT_EQ(delegate->locations.size(), 1u);
  EXPECT_TRUE(manager->sourceDescription().empty());
}

TEST_F(LocationManagerTest, AChangedChoiceSwitchesRunningManagers) {
  makeManager("10,20");
  manager->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  // The override is set on the class and not on this manager, so a running manager has to notice
  // the change itself. It moves to the new source without another start, and the delegate gets one
  // fix from each position.
  LocationManager::setSourceOverride(*parseLocationSourceChoice("-33.5,151.25"));
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(delegate->locations.size(), 2u);
  EXPECT_EQ(delegate->locations[1].coordinate(), (LocationCoordinate{-33.5, 151.25}));
}

TEST_F(LocationManagerTest, CallsBackOnTheLoopOfTheThreadThatStarted) {
  Clock::setCurrent(nullptr);  // the worker's loop waits in real time
  makeManager("10,20");
  // Set on the worker and polled from the main thread, so it has to be atomic. `worker` can be a
  // plain value because it is written before the updates start and read only after the Thread
  // object is gone.
  std::atomic<bool> told{false};
  std::thread::id worker;
  delegate->onLocation = [&](const Location&) { told = true; };
  {
    // The body only starts the updates and returns. The loop that runs after it is what the
    // callbacks arrive on, so without it no fix would ever be delivered.
    Thread thread(
        "location-test",
        [&](Thread&) {
          worker = std::this_thread::get_id();
          manager->startUpdatingLocation();
        },
        Thread::Loop::RunAfterBody);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return told.load(); }, 10));
    // The stop is handed to the worker's loop so that it runs on the same thread as the start,
    // rather than on the main thread while a callback may be under way.
    thread.runLoop().perform([this] { manager->stopUpdatingLocation(); });
  }
  // Read after the block has closed, so the worker is no longer adding to the list.
  ASSERT_EQ(delegate->threads.size(), 1u);
  EXPECT_EQ(delegate->threads[0], worker);
  EXPECT_NE(worker, std::this_thread::get_id());
}

}  // namespace
}  // namespace platform
