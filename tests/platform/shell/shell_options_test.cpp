/*
 * Hands argument lists to parseShellOptions and checks the fields it fills in, or that it refuses
 * the list. The flag passed beside the arguments says whether there is a display, and it matters
 * only for the mode when none is asked for. The last test reads the text of shellUsage instead and
 * looks for the options at the start of its lines.
 */
#include <gtest/gtest.h>

#include "platform/shell/shell_options.hpp"

namespace platform {
namespace {

TEST(ShellOptionsTest, ModeFollowsTheDisplayUnlessChosen) {
  EXPECT_EQ(parseShellOptions({}, true)->mode, ShellMode::Window);
  EXPECT_EQ(parseShellOptions({}, false)->mode, ShellMode::Headless);
  auto chosen = parseShellOptions({"--headless"}, true);
  EXPECT_EQ(chosen->mode, ShellMode::Headless);
  // The mode alone cannot tell a headless run that was asked for from one that came of having no
  // display, so the choice is kept apart.
  EXPECT_TRUE(chosen->modeChosen);
  EXPECT_EQ(parseShellOptions({"--window"}, false)->mode, ShellMode::Window);
}

TEST(ShellOptionsTest, ReadsEveryOption) {
  // The URL stands between options on purpose: it is known by not being an option or an option's
  // value, not by its place.
  auto o = parseShellOptions({"--sandbox", "/tmp/s", "--settings", "servers.json", "--screen", "320x480", "--script",
                              "a.txt", "--snapshot", "out/s.png", "--snapshot-at", "1.5", "--duration", "3",
                              "--real-clock", "vurnpoi://coord=117.28,31.86&n=a", "--window-zoom", "0.5", "--start-times",
                              "start.txt"},
                             false);
  ASSERT_TRUE(o.ok()) << o.error().description;
  EXPECT_EQ(o->sandboxRoot, "/tmp/s");
  EXPECT_EQ(o->settingsFile, "servers.json");
  EXPECT_EQ(o->screenSize.height, 480);
  EXPECT_EQ(o->scriptFile, "a.txt");
  EXPECT_EQ(o->snapshotFile, "out/s.png");
  EXPECT_EQ(o->snapshotAtSeconds, 1.5);
  EXPECT_EQ(o->durationSeconds, 3);
  EXPECT_FALSE(o->manualClock);
  EXPECT_EQ(o->windowZoom, 0.5);
  EXPECT_EQ(o->startTimesFile, "start.txt");
  EXPECT_EQ(o->launchURL, "vurnpoi://coord=117.28,31.86&n=a") << "the one argument that is no option";
  // The zoom is an optional value, so this checks that none is set, not that it is zero.
  EXPECT_FALSE(parseShellOptions({}, true)->windowZoom);  // fit the display
  EXPECT_EQ(parseShellOptions({}, true)->launchURL, "");
}

TEST(ShellOptionsTest, BadOptionsAreErrors) {
  // Besides missing values, these try a screen size that is not offered, numbers that are
  // negative, infinite, huge or no number at all, and a zoom on either side of its range.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},          {"--sandbox"},          {"--screen", "640x960"}, {"--duration", "-1"},
      {"--duration", "x"},  {"--snapshot-at", "inf"}, {"--snapshot", ""},    {"--duration", "1e12"},
      {"--window-zoom"},    {"--window-zoom", "0"},  {"--window-zoom", "5"},  {"--window-zoom", "half"},
      {"--start-times"},    {"vurnpoi://a", "vurnsv://b"},  // one URL at most
  };
  for (const auto& c : cases) EXPECT_FALSE(parseShellOptions(c, false).ok()) << c[0];
}

// Every option the parser takes is explained on a line of its own.
TEST(ShellOptionsTest, UsageGivesEachOptionALine) {
  const std::string usage = shellUsage("vurnmap");
  // Searching backwards from position 0 can match only at the very start of the text.
  EXPECT_EQ(usage.rfind("usage: vurnmap ", 0), 0u);
  for (const char* option : {"--window", "--headless", "--window-zoom", "--sandbox", "--settings", "--screen",
                             "--script", "--snapshot", "--snapshot-at", "--duration", "--real-clock",
                             "--manual-clock", "--location", "--help", "URL"}) {
    // The line break and two spaces before, and the space after, make this the head of a line.
    // Without the last space, --window would be found in the line for --window-zoom.
    EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace platform
