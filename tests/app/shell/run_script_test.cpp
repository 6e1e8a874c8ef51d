// scripts/run, as the README has a new user start the program: it says where the service
// listens, lists its own option with the program's, and a stop signal to it reaches the program,
// which saves the map as on a quit, before the service stops; nothing is left running. It waits for
// the service's start however long it takes, reports a service that ends instead, and a stop
// signal while the service starts ends the run and the service at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/startup_archive.hpp"
#include "platform/graphics/image.hpp"
#include "platform/shell/session_script.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildOptions;
using testsupport::ChildProcess;

const std::string kRunScript = std::string(VURN_SOURCE_DIR) + "/scripts/run";
// The build the tests run from, so scripts/run finds both programs built.
const fs::path kBuild = fs::path(VURNMAP_PROGRAM).parent_path().parent_path().parent_path();

// The processes `pid` started, still running or not yet waited for.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

// A scripted run ends by itself, at the latest once each wait of its script has run out, so the
// cases wait for its last line ("vurnmap ran headless") without a bound of their own: a busy
// machine stretches a run far beyond any fixed one, and a wait that runs out fails the run itself.
class RunScript : public ::testing::Test {
 protected:
  RunScript() {
    fs::create_directories(folder_.path() / "home" / "run");
    fs::permissions(folder_.path() / "home" / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  std::unique_ptr<ChildProcess> run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), kRunScript);
    // The build made the programs before the cases run; cases side by side must not build at once.
    const ChildOptions options{{"BUILD_DIR=" + kBuild.string(), "VURN_RUN_BUILT=1", "HOME=" + (folder_.path() / "home").string(),
                                "XDG_RUNTIME_DIR=" + (folder_.path() / "home" / "run").string(), "DISPLAY=",
                                "WAYLAND_DISPLAY=", "VURN_LOG_LEVEL=1",
                                // Its own service log: cases run side by side in one build.
                                "VURN_SERVICE_LOG=" + (folder_.path() / "service.log").string(),
                                "VURN_PARTNER_LOG=" + (folder_.path() / "partner.log").string(),
                                // In the sanitizer build the program's leak check at exit skips the
                                // tables fontconfig and the GL driver keep for the process's life.
                                "LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) +
                                    "/tests/platform/shell/lsan.supp"},
                               true};
    return std::make_unique<ChildProcess>(arguments, options);
  }
  fs::path sandbox() const { return folder_.path() / "sandbox"; }
  fs::path snapshot() const { return folder_.path() / "shot.png"; }
  fs::path shots() const { return folder_.path(); }

 private:
  testsupport::TemporaryFolder folder_;
};

TEST_F(RunScript, HelpNamesItsOwnOption) {
  auto help = run({"--help"});
  std::string said;
  EXPECT_TRUE(help->waitForLine("--no-service", &said)) << said;
  EXPECT_EQ(help->waitForExit(20), 0);
}

TEST_F(RunScript, AStopSignalReachesTheProgramAndThenStopsTheService) {
  auto script = run({"--headless", "--real-clock", "--duration", "600", "--sandbox", sandbox().string(), "--snapshot",
                     snapshot().string()});
  std::string said;
  ASSERT_TRUE(script->waitForLine("vurnmap-service: listening on 127.0.0.1:", &said)) << said;
  ASSERT_TRUE(script->waitForLine("listening for launch URLs", &said)) << said;
  const std::vector<pid_t> started = childrenOf(script->pid());
  ASSERT_EQ(started.size(), 2u) << "the service and the program";

  ::kill(script->pid(), SIGTERM);
  EXPECT_EQ(script->waitForExit(30), 128 + SIGTERM) << "it ends as the program did";
  for (pid_t child : started) EXPECT_NE(::kill(child, 0), 0) << "process " << child << " still runs";
  EXPECT_TRUE(readStartupArchive(sandbox() / "Documents" / "user" / "startup2.dat").has_value())
      << "the program saved the map";
}

bool redAt(const platform::Image& image, int x, int y) {
  const platform::Data pixels = image.rgbaPixels(false);
  const size_t at = (size_t(y) * image.pixelWidth() + x) * 4;
  return at + 2 < pixels.size() && pixels[at] > 200 && pixels[at + 1] < 80 && pixels[at + 2] < 80;
}

// The session of docs/sessions/app-wiring.txt, as a new user runs it: headless, against the
// service, every step pictured; on a first launch the marks of badge id 0 (more button, me tab)
// show until the me tab is tapped; the street-view entry carries its mark (badge id 6), and the
// entries open their screens.
TEST_F(RunScript, TheAppWiringSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/app-wiring.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-launch", "2-me-tab", "3-tool-bar", "4-traffic", "5-map", "6-street-view", "7-offline"}) {
    EXPECT_TRUE(fs::exists(shots() / ("app-wiring-" + std::string(step) + ".png"))) << step;
  }
  auto launch = platform::Image::fromFile(shots() / "app-wiring-1-launch.png");
  auto meTab = platform::Image::fromFile(shots() / "app-wiring-2-me-tab.png");
  ASSERT_TRUE(launch && meTab);
  // The marks in pixels (2 a point): the more button's at its top right, the me tab's above its title.
  EXPECT_TRUE(redAt(*launch, 632, 60));
  EXPECT_TRUE(redAt(*launch, 608, 1060));
  EXPECT_FALSE(redAt(*meTab, 632, 60));
  EXPECT_FALSE(redAt(*meTab, 608, 1060));
  auto map = platform::Image::fromFile(shots() / "app-wiring-5-map.png");
  ASSERT_TRUE(map);
  EXPECT_TRUE(redAt(*map, 616, 256)) << "the street-view entry's mark";
}

// docs/sessions/settings-offline.txt, with the options of its "#!" lines (the service paces the
// packages and the program runs on the real clock): it runs through and shows each step.
TEST_F(RunScript, TheSettingsOfflineSessionRunsWithItsOwnOptions) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/settings-offline.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"01-settings", "02-city-list", "03-downloading", "04-paused", "05-installed",
                           "06-clear-cache", "07-confirm", "08-cleared", "09-feedback", "10-thanks", "11-back"}) {
    EXPECT_TRUE(fs::exists(shots() / ("settings-offline-" + std::string(step) + ".png"))) << step;
  }
  // How far the download got at each picture depends on the machine's load on the real clock;
  // SettingsOfflineSession checks the progress, the pause and the install by state instead.
}

// docs/sessions/favourites.txt on the real clock: signed in, a favourite, its star, a sync and
// signing out each leave their picture (tests/app/account checks the same flow by state).
TEST_F(RunScript, TheFavouritesSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/favourites.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-me", "2-sheet", "3-form", "4-signed-in", "5-card", "6-add", "7-star", "8-list",
                           "9-synced", "10-signed-out"}) {
    EXPECT_TRUE(fs::exists(shots() / ("favourites-" + std::string(step) + ".png"))) << step;
  }
}

// docs/sessions/pelory-signin.txt: the stand-in partner registered as the messaging app for the
// run signs the sample account in; each step leaves its picture (tests/app/account checks the
// same flow by state).
TEST_F(RunScript, TheMessagingAppSignInSessionRunsWithThePartner) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/pelory-signin.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-me", "2-sheet", "3-signed-in", "4-synced", "5-signed-out"}) {
    EXPECT_TRUE(fs::exists(shots() / ("pelory-signin-" + std::string(step) + ".png"))) << step;
  }
  std::ifstream log(shots() / "partner.log");
  const std::string noted((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(noted.find("messaging app: answered the sign-in"), std::string::npos) << noted;
}

// docs/sessions/taxi.txt from a fresh sandbox: the voice order, the verification its first submit
// opens, the order sent by the second; the script waits for the driver. The service's log says
// what became of the order: sent as a voice order, taken by a driver, closed by the cancel.
TEST_F(RunScript, TheTaxiSessionOrdersByVoiceAndTheServicesDriverTakesIt) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/taxi.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"01-discover", "02-entrance", "03-confirm", "04-verify", "05-verified", "06-waiting",
                           "07-accepted", "08-approaching", "09-cancel-page", "10-cancelled"}) {
    EXPECT_TRUE(fs::exists(shots() / ("taxi-" + std::string(step) + ".png"))) << step;
  }
  std::ifstream log(shots() / "service.log");
  std::vector<std::string> orderLines;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("taxi: order ", 0) == 0) orderLines.push_back(line);
  }
  ASSERT_EQ(orderLines.size(), 3u) << said;
  const std::string id = orderLines[0].substr(12, orderLines[0].find(' ', 12) - 12);
  const struct {
    const char* step;
    std::string starts;
    std::string has;
  } steps[] = {{"sent", "taxi: order " + id + " (voice) waits for a driver", ""},
               {"taken", "taxi: order " + id + " taken by ", "("},
               {"cancelled", "taxi: order " + id + " closed (a driver had taken it)", ""}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(orderLines[i].rfind(steps[i].starts, 0), 0u) << steps[i].step << ": " << orderLines[i];
    EXPECT_NE(orderLines[i].find(steps[i].has), std::string::npos) << steps[i].step << ": " << orderLines[i];
  }
}

// docs/sessions/taxi-forms.txt: from the taxi screen, the order form, the verification with the
// service's repeatable codes, the order, the ride's end and the settings page each leave their
// picture (tests/app/taxi_forms checks
// the same flow by state).
TEST_F(RunScript, TheTaxiFormsSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/taxi-forms.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"01-order-form", "02-tip", "03-verify", "04-terms", "05-code-sent", "06-wrong-code",
                           "07-verified", "08-ordered", "09-accepted", "10-thanks", "11-settings"}) {
    EXPECT_TRUE(fs::exists(shots() / ("taxi-forms-" + std::string(step) + ".png"))) << step;
  }
}

// The checkout's state as git tells it (changed and new files; the build folder is ignored).
std::string checkoutStatus() {
  const std::string command = "git -C '" + std::string(VURN_SOURCE_DIR) + "' status --porcelain --untracked-files=all 2>&1";
  std::string said;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, got);
    ::pclose(pipe);
  }
  return said;
}

// A run as a new user makes one, satellite on: what it downloads lands in the sandbox, and the
// checkout stays as it was.
TEST_F(RunScript, ARunLeavesTheCheckoutAsItFoundIt) {
  const fs::path script = shots() / "satellite.txt";
  std::ofstream(script) << "1.0 tap 100 400\n1.6 tap 100 400\n2.2 tap 100 400\n2.7 tap 100 400\n"  // the introduction
                        << "3.5 tap 300 46\n4.0 tap 215 110\n"  // the tool bar's satellite switch
                        << "7.0 snapshot satellite.png\n";
  const std::string before = checkoutStatus();
  auto session = run({"--script", script.string(), "--sandbox", sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(session->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(session->waitForExit(30), 0) << said;
  EXPECT_EQ(checkoutStatus(), before);
  size_t tiles = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(sandbox(), error), end; !error && it != end; it.increment(error)) {
    tiles += it->path().extension() == ".jpg" && it->path().parent_path().filename() == "sat";
  }
  EXPECT_GT(tiles, 0u) << "the satellite tiles are kept in the sandbox";
}

// docs/sessions/saved-position.txt twice: the first run, zoomed in and ended by SIGTERM, saved
// its level, which the second run opens at.
TEST_F(RunScript, TheSavedPositionSessionKeepsTheLevelOverASigterm) {
  const fs::path archive = sandbox() / "Documents" / "user" / "startup2.dat";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    auto script = this->run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/saved-position.txt",
                             "--sandbox", sandbox().string(), "--snapshot", snapshot().string()});
    std::string said;
    EXPECT_TRUE(script->waitForLine("stopped by signal 15", &said)) << said;
    EXPECT_EQ(script->waitForExit(60), 128 + SIGTERM) << said;
    const auto saved = readStartupArchive(archive);
    ASSERT_TRUE(saved.has_value());
    EXPECT_GT((*saved)["MAP1"]["scale"].asInt(), BaseViewController::kDefaultLevel) << "zoomed in";
  }
}

// docs/sessions/update-alert.txt, then docs/sessions/splash-advert.txt in the same sandbox: the
// statistics server's newer version brings the upgrade alert and its marks; the splash picture it
// announced at the first launch shows at the second for two seconds and then makes way.
TEST_F(RunScript, TheAnnouncedSplashShowsAtTheNextLaunchAndGoes) {
  for (const char* flow : {"update-alert", "splash-advert"}) {
    SCOPED_TRACE(flow);
    auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/" + flow + ".txt", "--sandbox",
                       sandbox().string(), "--snapshot", snapshot().string()});
    std::string said;
    script->waitForLine("vurnmap ran headless", &said);
    ASSERT_EQ(script->waitForExit(60), 0) << said;
    EXPECT_EQ(said.find("error shell: line "), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::exists(shots() / "splash-advert-1-shown.png"));
}

// Every flow of docs/sessions/ as a user runs it (headless, the default clock unless its "#!"
// lines say otherwise, against the service): its expectations hold, so it ends as its script
// does (0, or the death of the signal it sends itself), and each picture it names is written.
// The flows with a case of their own above and below, which checks more, are left to it.
class RunScriptFlows : public RunScript, public ::testing::WithParamInterface<std::string> {};

std::vector<std::string> flowsWithoutOwnCase() {
  const std::vector<std::string> ownCase{"app-wiring", "settings-offline", "favourites", "pelory-signin",
                                         "taxi", "taxi-forms", "saved-position", "place-card",
                                         "search-results", "route-on-map", "route-link",
                                         "update-alert", "splash-advert"};
  std::vector<std::string> flows;
  for (const auto& entry : fs::directory_iterator(fs::path(VURN_SOURCE_DIR) / "docs" / "sessions")) {
    const std::string name = entry.path().stem().string();
    if (entry.path().extension() == ".txt" && std::find(ownCase.begin(), ownCase.end(), name) == ownCase.end()) {
      flows.push_back(name);
    }
  }
  std::sort(flows.begin(), flows.end());
  return flows;
}

TEST_P(RunScriptFlows, HoldsEveryExpectationAndWritesEveryPicture) {
  const fs::path file = fs::path(VURN_SOURCE_DIR) / "docs" / "sessions" / (GetParam() + ".txt");
  auto actions = platform::readSessionScript(file.string());
  ASSERT_TRUE(actions.ok()) << actions.error().description;
  int status = 0;
  for (const auto& action : *actions) {
    if (action.kind == platform::ScriptAction::Kind::Signal) {
      status = 128 + (action.text == "TERM" ? SIGTERM : action.text == "HUP" ? SIGHUP : SIGINT);
    }
  }
  auto script = run({"--script", file.string(), "--sandbox", sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  // A flow that ends by a signal says nothing at the end: the wait reads on until the output closes.
  script->waitForLine("vurnmap ran headless", &said);
  ASSERT_EQ(script->waitForExit(60), status) << said;
  EXPECT_EQ(said.find("error shell: line "), std::string::npos) << said;
  for (const auto& action : *actions) {
    if (action.kind == platform::ScriptAction::Kind::Snapshot) {
      EXPECT_TRUE(fs::exists(shots() / action.text)) << action.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DocsSessions, RunScriptFlows, ::testing::ValuesIn(flowsWithoutOwnCase()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

// The session of docs/sessions/place-card.txt, headless against the service: every step pictured;
// the mini card's strip covers the bottom of the map, the full card the whole screen.
TEST_F(RunScript, ThePlaceCardSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/place-card.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-mini", "2-half", "3-full", "4-comments", "5-back", "6-mini-again", "7-long-press"}) {
    EXPECT_TRUE(fs::exists(shots() / ("place-card-" + std::string(step) + ".png"))) << step;
  }
  auto mini = platform::Image::fromFile(shots() / "place-card-1-mini.png");
  auto full = platform::Image::fromFile(shots() / "place-card-3-full.png");
  ASSERT_TRUE(mini && full);
  auto whiteAt = [](const platform::Image& image, int x, int y) {
    const platform::Data pixels = image.rgbaPixels(false);
    const size_t at = (size_t(y) * image.pixelWidth() + x) * 4;
    return at + 2 < pixels.size() && pixels[at] == 255 && pixels[at + 1] == 255 && pixels[at + 2] == 255;
  };
  // In pixels (2 a point): the card's head below the map's bottom, where the tab bar was.
  EXPECT_TRUE(whiteAt(*mini, 400, 1130));
  EXPECT_FALSE(whiteAt(*mini, 400, 600)) << "the map above the mini card";
  EXPECT_TRUE(whiteAt(*full, 400, 600)) << "the full card covers the map";
}

// docs/sessions/search-results.txt, headless against the service: every step pictured; the lists
// show their numbered rows, the choice screens their candidates.
TEST_F(RunScript, TheSearchResultsSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/search-results.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-hotels", "2-list", "3-page-controls", "4-page-2", "5-sort-list", "6-by-distance",
                           "7-on-the-map", "8-list-again", "9-other-cities", "10-in-wuhu", "11-correction",
                           "12-corrected"}) {
    EXPECT_TRUE(fs::exists(shots() / ("search-results-" + std::string(step) + ".png"))) << step;
  }
  // In pixels (2 a point): row 1's red number mark on the lists, not on the choice screen.
  auto redAt = [](const fs::path& file, int x, int y) {
    auto image = platform::Image::fromFile(file);
    if (!image) return false;
    const platform::Data pixels = image->rgbaPixels(false);
    const size_t at = (size_t(y) * image->pixelWidth() + x) * 4;
    return at + 2 < pixels.size() && pixels[at] > 200 && pixels[at + 1] < 120 && pixels[at + 2] < 110;
  };
  EXPECT_TRUE(redAt(shots() / "search-results-2-list.png", 28, 249));
  EXPECT_TRUE(redAt(shots() / "search-results-8-list-again.png", 28, 249));
  EXPECT_FALSE(redAt(shots() / "search-results-9-other-cities.png", 28, 249));
}

// The session of docs/sessions/route-on-map.txt, as a user runs it: headless against the service,
// exit 0, every step pictured; the full card covers the map, the preview shows the map again.
TEST_F(RunScript, TheRouteOnMapSessionRunsAndShowsEachStep) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/route-on-map.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-route", "2-steps", "3-unfolded", "4-preview", "5-next", "6-level13", "7-level17", "8-back"}) {
    EXPECT_TRUE(fs::exists(shots() / ("route-on-map-" + std::string(step) + ".png"))) << step;
  }
  auto steps = platform::Image::fromFile(shots() / "route-on-map-2-steps.png");
  auto preview = platform::Image::fromFile(shots() / "route-on-map-4-preview.png");
  ASSERT_TRUE(steps && preview);
  auto whiteAt = [](const platform::Image& image, int x, int y) {
    const platform::Data pixels = image.rgbaPixels(false);
    const size_t at = (size_t(y) * image.pixelWidth() + x) * 4;
    return at + 2 < pixels.size() && pixels[at] == 255 && pixels[at + 1] == 255 && pixels[at + 2] == 255;
  };
  // In pixels (2 a point): the step list's rows are white where the map was.
  EXPECT_TRUE(whiteAt(*steps, 400, 600)) << "the full card covers the map";
  EXPECT_FALSE(whiteAt(*preview, 400, 600)) << "the map under the pager";
}

// docs/sessions/route-link.txt: the program started with a bus route link (its "#! program" line)
// shows the route search with the link's ends and the bus plans, then car and walking on the map.
TEST_F(RunScript, TheRouteLinkSessionOpensTheRouteSearchFromItsLink) {
  auto script = run({"--script", std::string(VURN_SOURCE_DIR) + "/docs/sessions/route-link.txt", "--sandbox",
                     sandbox().string(), "--snapshot", snapshot().string()});
  std::string said;
  EXPECT_TRUE(script->waitForLine("vurnmap ran headless", &said)) << said;
  ASSERT_EQ(script->waitForExit(30), 0) << said;
  for (const char* step : {"1-bus", "2-car", "3-back", "4-walk"}) {
    EXPECT_TRUE(fs::exists(shots() / ("route-link-" + std::string(step) + ".png"))) << step;
  }
  auto bus = platform::Image::fromFile(shots() / "route-link-1-bus.png");
  auto car = platform::Image::fromFile(shots() / "route-link-2-car.png");
  ASSERT_TRUE(bus && car);
  auto whiteAt = [](const platform::Image& image, int x, int y) {
    const platform::Data pixels = image.rgbaPixels(false);
    const size_t at = (size_t(y) * image.pixelWidth() + x) * 4;
    return at + 2 < pixels.size() && pixels[at] == 255 && pixels[at + 1] == 255 && pixels[at + 2] == 255;
  };
  // In pixels (2 a point): the first plan's row is white where the car route's map shows.
  EXPECT_TRUE(whiteAt(*bus, 600, 540)) << "the bus plans listed";
  EXPECT_FALSE(whiteAt(*car, 600, 540)) << "the map with the car route";
}

namespace {

// scripts/run's start of the service, with stand-ins for both programs in a build folder of the
// test's own.
class RunScriptStart : public ::testing::Test {
 protected:
  // A build folder whose service runs `serviceBody` (a shell script's body) and whose program
  // says it ran and ends.
  void build(const std::string& serviceBody, const std::string& programBody = "echo \"program ran\"\n") {
    write(folder_.path() / "build" / "service" / "vurnmap-service", serviceBody);
    write(folder_.path() / "build" / "app" / "launcher" / "vurnmap", programBody);
  }
  fs::path serviceLog() const { return folder_.path() / "service.log"; }
  // What a stand-in service that says it runs leaves ("touch \"$0.running\"").
  fs::path serviceRunning() const { return folder_.path() / "build" / "service" / "vurnmap-service.running"; }
  // `ownLog` false: the run picks its log itself, as a developer's run does.
  std::unique_ptr<ChildProcess> run(bool ownLog = true) const {
    ChildOptions options{{"BUILD_DIR=" + (folder_.path() / "build").string(), "VURN_RUN_BUILT=1", "DISPLAY=",
                          "WAYLAND_DISPLAY=", "VURN_SERVICE_LOG=" + (ownLog ? serviceLog().string() : "")},
                         true};
    return std::make_unique<ChildProcess>(std::vector<std::string>{kRunScript}, options);
  }
  fs::path buildFolder() const { return folder_.path() / "build"; }

 private:
  static void write(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  testsupport::TemporaryFolder folder_;
};

}  // namespace

TEST_F(RunScriptStart, ASlowStartIsWaitedForAndSaidToBeUnderWay) {
  // Longer than the ten seconds the script once allowed a start, after which it says it waits.
  build("sleep 13\necho \"listening on 127.0.0.1:1\"\nexec sleep 600\n");
  auto script = run();
  std::string said;
  // The run ends by itself once the stand-in program has said it ran.
  EXPECT_TRUE(script->waitForLine("vurnmap-service: listening on 127.0.0.1:1", &said)) << said;
  EXPECT_NE(said.find("vurnmap-service: still starting"), std::string::npos) << said;
  EXPECT_TRUE(script->waitForLine("program ran", &said)) << said;
  EXPECT_EQ(script->waitForExit(60), 0) << said;
}

// A log left by the last run (each run has the same one) is not taken for this start.
TEST_F(RunScriptStart, TheLastRunsLogIsNotTakenForThisStart) {
  build("sleep 1\necho \"listening on 127.0.0.1:2\"\nexec sleep 600\n");
  std::ofstream(serviceLog()) << "listening on 127.0.0.1:1\n";
  auto script = run();
  std::string said;
  EXPECT_TRUE(script->waitForLine("program ran", &said)) << said;
  EXPECT_NE(said.find("vurnmap-service: listening on 127.0.0.1:2"), std::string::npos) << said;
  EXPECT_EQ(said.find("127.0.0.1:1"), std::string::npos) << said;
  EXPECT_EQ(script->waitForExit(60), 0) << said;
}

// Its own exit, or a signal: the run says which, last (the shell may say a signal before it, in
// its own words).
TEST_F(RunScriptStart, AServiceThatEndsInsteadIsReportedWithHowAndItsLog) {
  const struct {
    const char* body;
    const char* said;
  } cases[] = {{"echo \"no city data\"\nexit 3\n", "vurnmap-service did not start (exit status 3):\nno city data\n"},
               {"kill -KILL $$\n", "vurnmap-service did not start (ended by SIGKILL):\n"}};
  for (const auto& ending : cases) {
    SCOPED_TRACE(ending.body);
    build(ending.body);
    auto script = run();
    std::string said;
    // The wait ends with the output, well before its bound.
    EXPECT_FALSE(script->waitForLine("vurnmap-service: listening", 600, &said));
    ASSERT_LT(said.size(), 1000u) << "the wait read on past the end of the output";
    EXPECT_TRUE(said.ends_with(ending.said)) << said;
    EXPECT_EQ(script->waitForExit(60), 1);
  }
}

TEST_F(RunScriptStart, AStopSignalWhileTheServiceStartsEndsTheRunAndTheService) {
  // The stand-in says it runs by leaving a file beside itself, then starts for ten minutes.
  build("touch \"$0.running\"\nexec sleep 600\n");
  const fs::path running = serviceRunning();
  auto script = run();
  for (int i = 0; i < 6000 && !fs::exists(running); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(running)) << "the service did not start";
  const std::vector<pid_t> started = childrenOf(script->pid());
  ::kill(script->pid(), SIGTERM);
  EXPECT_EQ(script->waitForExit(60), 128 + SIGTERM);
  for (pid_t child : started) EXPECT_NE(::kill(child, 0), 0) << "process " << child << " still runs";
}

// The picture is named only when the run wrote it: a program that handed its link to a running
// instance ends at once, with nothing drawn.
TEST_F(RunScriptStart, TheSnapshotIsNamedOnlyWhenTheRunWroteIt) {
  const struct {
    const char* program;
    bool named;
  } cases[] = {
      {"echo \"program ran\"\n", false},
      {"while [ $# -gt 0 ]; do [ \"$1\" = --snapshot ] && echo picture >\"$2\"; shift; done\necho \"program ran\"\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    build("echo \"listening on 127.0.0.1:1\"\nexec sleep 600\n", c.program);
    auto script = run();
    std::string said;
    EXPECT_TRUE(script->waitForLine("program ran", &said)) << said;
    EXPECT_EQ(script->waitForExit(60), 0) << said;
    script->waitForLine("the screen is in", 1, &said);
    EXPECT_EQ(said.find("the screen is in") != std::string::npos, c.named) << said;
  }
}

// Two runs side by side, each without a log named: each program talks to its own service. With one
// log for both, the later run emptied it while the first service was starting, took that service's
// "listening on" for its own and started its program before its own service had written the
// addresses (the program then reached no server).
TEST_F(RunScriptStart, RunsSideBySideEachTalkToTheirOwnService) {
  // The first service starts in one second, the second in three; each writes its address (its
  // process id) where the run reads the settings from, then says it listens.
  build("settings=\n"
        "while [ $# -gt 0 ]; do [ \"$1\" = --settings-env ] && settings=$2; shift; done\n"
        "if [ -e \"$0.first\" ]; then sleep 3; else touch \"$0.first\"; sleep 1; fi\n"
        "echo \"VURN_SETTING_server=127.0.0.1:$$\" >\"$settings\"\n"
        "echo \"listening on 127.0.0.1:$$\"\nexec sleep 600\n",
        "echo \"program talks to ${VURN_SETTING_server:-nothing}\"\necho \"program ran\"\n");
  auto first = run(false);
  const fs::path firstStarted = buildFolder() / "service" / "vurnmap-service.first";
  for (int i = 0; i < 6000 && !fs::exists(firstStarted); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(firstStarted)) << "the first service did not start";
  auto second = run(false);
  for (auto* script : {first.get(), second.get()}) {
    std::string said;
    ASSERT_TRUE(script->waitForLine("program ran", &said)) << said;
    const size_t at = said.find("vurnmap-service: listening on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << said;
    const std::string port = said.substr(at + 40, said.find(' ', at + 40) - at - 40);
    EXPECT_NE(said.find("program talks to 127.0.0.1:" + port + "\n"), std::string::npos) << said;
    EXPECT_EQ(script->waitForExit(60), 0) << said;
  }
  // The usual log is the first run's, the next log the second's.
  EXPECT_TRUE(fs::exists(buildFolder() / "vurnmap-service.log"));
  EXPECT_TRUE(fs::exists(buildFolder() / "vurnmap-service-2.log"));
}
