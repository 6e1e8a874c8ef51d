// The front ends' choice of location source: the --location option, the session script's
// location action, and the launcher refusing a track that will not play.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/location/location_manager.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/shell/shell_options.hpp"
#include "tests/support/temporary_folder.hpp"

namespace platform {
namespace {

// The value is kept in the options as the very text that was given, so whoever uses it later has
// to parse it again.
TEST(LocationOptionTest, TakesATrackAPositionOrGpsdAndRefusesAPositionOutOfRange) {
  for (const char* value : {"gpsd", "31.86,117.27", "tracks/drive.gpx"}) {
    auto options = parseShellOptions({"--headless", "--location", value}, false);
    ASSERT_TRUE(options.ok()) << value;
    EXPECT_EQ(options->location, value);
  }
  // Refused are a missing value, an empty one and a latitude of 95, past the pole at 90. The first
  // element spells out its type because the range's element type is deduced from it; bare braces
  // alone would not compile.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--location"}, {"--location", ""}, {"--location", "95,10"}}) {
    auto options = parseShellOptions(bad, false);
    ASSERT_FALSE(options.ok());
    EXPECT_NE(options.error().description.find("--location"), std::string::npos) << options.error().description;
  }
}

TEST(LocationOptionTest, SessionScriptsChangeTheSourceAtTheirTime) {
  auto script = parseSessionScript("1.0 location -33.5,151.25\n0.5 location gpsd\n");
  ASSERT_TRUE(script.ok()) << script.error().description;
  ASSERT_EQ(script->size(), 2u);
  // The parsed script is sorted by time, so the line written first, at 1.0, comes second after the
  // one at 0.5.
  EXPECT_EQ((*script)[1].kind, ScriptAction::Kind::Location);
  EXPECT_EQ((*script)[1].text, "-33.5,151.25");
  // Longitude 200 lies past 180. The bad line stands second, so the error must count lines and not
  // just name the first.
  auto bad = parseSessionScript("0.1 tap 1 1\n2 location 10,200\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().description.find("line 2: "), std::string::npos) << bad.error().description;
  EXPECT_FALSE(parseSessionScript("1 location\n").ok());

  // Played: a running manager moves to the new position at the action's time.
  auto clock = std::make_shared<ManualClock>();
  // The manual clock goes in before the manager and the player are made, so that the waits below
  // are counted on it.
  Clock::setCurrent(clock);
  // The starting source is set before updates begin, which makes 10,20 the first position the
  // delegate sees.
  LocationManager::setSourceOverride(*parseLocationSourceChoice("10,20"));
  struct Delegate : LocationManagerDelegate {
    void locationManagerDidUpdateToLocation(LocationManager&, const Location& l, const std::optional<Location>&) override {
      seen.push_back(l.coordinate());
    }
    std::vector<LocationCoordinate> seen;
  };
  auto delegate = std::make_shared<Delegate>();
  auto manager = LocationManager::create();
  manager->setDelegate(delegate);
  manager->startUpdatingLocation();
  {
    // The action is due at 1.0. After 0.9 only the starting position has come; the further 0.2
    // reaches 1.1 and brings the second. The block ends the player's life before the manager and
    // clock are taken down.
    ScriptPlayer player(*parseSessionScript("1.0 location -33.5,151.25\n"), ".", {});
    player.start();
    RunLoop::main().runFor(0.9);
    EXPECT_EQ(delegate->seen.size(), 1u);
    RunLoop::main().runFor(0.2);
  }
  ASSERT_EQ(delegate->seen.size(), 2u);
  EXPECT_EQ(delegate->seen[1], (LocationCoordinate{-33.5, 151.25}));
  // The manager goes first, so clearing the override has no running manager of this test to move.
  // Work still queued then runs before null puts the real clock back.
  manager.reset();
  LocationManager::setSourceOverride(std::nullopt);
  RunLoop::main().runUntilIdle();
  Clock::setCurrent(nullptr);
}

TEST(LocationOptionTest, TheLauncherRefusesATrackThatWillNotPlayNamingItsLines) {
  testsupport::TemporaryFolder folder;
  const auto track = folder / "bad.nmea";
  // The temporary stream closes at the end of this statement, so the track is fully on disk before
  // the program reads it.
  std::ofstream(track) << "$GPRMC,080000,A,3151.6,N,11716.2,E,1.0,10.0,130514,,*00\n";
  const std::string command = std::string(VURNMAP_PROGRAM) + " --headless --duration 0.1 --sandbox '" +
                              (folder / "sandbox").string() + "' --location '" + track.string() + "' 2>&1";
  // The pointer closes the pipe if an assertion leaves the test early. The command sends stderr
  // into stdout, so refusals written to either are read here.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  // The pipe is released first, or the pointer would close it a second time. pclose gives a wait
  // status, not an exit code, hence the macros below.
  const int status = ::pclose(pipe.release());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << output;
  EXPECT_NE(output.find("line 1: bad checksum"), std::string::npos) << output;
}

}  // namespace
}  // namespace platform
