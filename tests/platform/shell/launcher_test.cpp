// The launcher program itself: headless it writes the demonstration screen; in a window under a
// virtual X server, a screenshot of the window (taken with xwd) matches the headless snapshot;
// where no window can open, an explicit --window fails and otherwise it runs headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/version_launched_before.hpp"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::commandExists;

// How a child starts besides its arguments: more environment, a descriptor of ours it gets as
// its descriptor 3, a file that takes its output and errors.
struct SpawnOptions {
  std::vector<std::string> environment;
  int descriptor3 = -1;
  fs::path output;

  static SpawnOptions withEnvironment(std::vector<std::string> environment, fs::path output = {}) {
    SpawnOptions options;
    options.environment = std::move(environment);
    options.output = std::move(output);
    return options;
  }
};

// A child process started by the test, stopped when the holder goes away.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const SpawnOptions& options = {}) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& e : options.environment) environment.push_back(e);
    // Sanitizer builds: the program's leak check skips fontconfig's and D-Bus's tables, as the tests' own does.
    environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp");
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.descriptor3, 3);
    if (!options.output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGTERM);
      wait();
    }
  }
  bool started() const { return pid_ > 0; }
  int wait() {
    if (pid_ <= 0) return -1;
    if (!exited_) {
      waitpid(pid_, &status_, 0);
      exited_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128;
  }
  bool running() {
    if (pid_ <= 0 || exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

bool waitFor(const std::function<bool()>& condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// An X window dump (xwd) of 32-bit pixels, as RGB rows. Empty when the dump is not of that kind.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  Rgba8 at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2], 255};
  }
};

Screenshot decodeXwd(const Data& bytes) {
  Screenshot shot;
  auto field = [&](size_t index) -> uint32_t {  // header fields are big-endian
    const size_t at = index * 4;
    if (at + 4 > bytes.size()) return 0;
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
  const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
  const uint32_t masks[3] = {field(14), field(15), field(16)};
  const uint32_t colours = field(19);
  if (bitsPerPixel != 32 || width == 0 || height == 0 || width > 10000 || height > 10000) return shot;
  const size_t start = size_t{headerSize} + size_t{colours} * 12;
  if (bytesPerLine < width * 4 || start + size_t{bytesPerLine} * height > bytes.size()) return shot;
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.rgb.resize(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bytes[start + size_t{y} * bytesPerLine + x * 4];
      const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24)
                                        : (uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      for (int c = 0; c < 3; ++c) {
        const uint32_t mask = masks[c];
        const int shift = mask ? __builtin_ctz(mask) : 0;
        shot.rgb[(size_t{y} * width + x) * 3 + c] = static_cast<uint8_t>((v & mask) >> shift);
      }
    }
  }
  return shot;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vurn-launcher-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    testsupport::markVersionLaunchedBefore(folder_ / "sandbox");
  }
  void TearDown() override { fs::remove_all(folder_); }

  int runHeadless(const std::vector<std::string>& extra) { return run(concat({"--headless"}, extra)); }

  // Runs the program in the test's sandbox to its end: its exit status.
  int run(const std::vector<std::string>& extra, const SpawnOptions& options = {}) {
    Child child(concat({VURNMAP_PROGRAM, "--sandbox", (folder_ / "sandbox").string()}, extra), options);
    return child.started() ? child.wait() : -1;
  }

  Screenshot showWindow(const std::string& display, const std::string& zoom);

  static std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  fs::path folder_;
};

TEST_F(LauncherTest, HeadlessRunWritesTheMainMapScreen) {
  const fs::path script = folder_ / "session.txt";
  // The discover tab, whose new-content mark goes when it is opened, then back to the map tab;
  // the first tap of a fresh installation only puts the zoom slider's guide away.
  ASSERT_TRUE(writeFileAtomically(script, std::string_view("0.4 snapshot start.png\n0.5 tap 160 300\n0.6 tap 200 545\n"
                                                           "1.0 snapshot discover.png\n1.1 tap 40 545\n"))
                  .ok());
  ASSERT_EQ(runHeadless({"--script", script.string(), "--snapshot", (folder_ / "end.png").string(), "--duration", "1.5",
                         "--sandbox", (folder_ / "sandbox").string()}),
            0);
  auto end = Image::fromFile(folder_ / "end.png");
  auto start = Image::fromFile(folder_ / "start.png");
  auto discover = Image::fromFile(folder_ / "discover.png");
  ASSERT_TRUE(end && start && discover);
  EXPECT_EQ(end->pixelWidth(), 640);
  EXPECT_EQ(end->pixelHeight(), 1136);
  // The map view drew the sample city's streets (yellow main roads, paler at the level 16 that the
  // first fix of an installation shows) over the whole screen above the tab bar, where OpenGL ES
  // exists (in CI it must).
  if (GLContext::isAvailable() || testsupport::toolsRequired()) {
    int roadPixels = 0;
    for (int y = 2 * 20; y < 2 * 500; ++y) {
      for (int x = 0; x < 640; ++x) {
        const Rgba8 p = end->pixelAt(x, y);
        if (p.r > 230 && p.g > 190 && p.b + 15 < p.r) ++roadPixels;
      }
    }
    EXPECT_GT(roadPixels, 500);
  }
  // The discover tab's red mark showed at launch and went with the tap.
  const int markX = 2 * 224, markY = 2 * 529;  // under the 20-point status bar
  EXPECT_GT(start->pixelAt(markX, markY).r, 200);
  EXPECT_LT(start->pixelAt(markX, markY).g, 80);
  EXPECT_GT(discover->pixelAt(markX, markY).g, 200);
}

// --frame-stats: the real program, a pinch and a pan over the map, then each frame's time and the
// summary in the file, and the summary on the output.
TEST_F(LauncherTest, FrameStatsRecordEveryDrawnFrame) {
  const fs::path script = folder_ / "gestures.txt";
  ASSERT_TRUE(writeFileAtomically(script, std::string_view("0.3 tap 160 300\n0.5 pinch 160 250 60 140 0.5\n"
                                                           "1.2 drag 160 300 60 200 0.4\n"))
                  .ok());
  const fs::path stats = folder_ / "frames.txt";
  ASSERT_EQ(runHeadless({"--script", script.string(), "--frame-stats", stats.string()}), 0);
  std::ifstream in(stats);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().rfind("# vurnmap frame times", 0), 0u);
  // About 60 refreshes a second over the 2.6-s run, less the launch's first.
  const size_t frames = lines.size() - 2;
  EXPECT_GT(frames, 120u);
  EXPECT_LT(frames, 170u);
  size_t glFrames = 0;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    char* end = nullptr;
    const double ms = std::strtod(lines[i].c_str(), &end);
    ASSERT_TRUE(end && (*end == '\0' || std::string_view(end) == " gl") && ms >= 0) << lines[i];
    if (*end != '\0') ++glFrames;
  }
  // The map drew while the fingers moved it, and not at every idle refresh.
  if (GLContext::isAvailable() || testsupport::toolsRequired()) {
    EXPECT_GT(glFrames, 30u);
    EXPECT_LT(glFrames, frames);
  }
  EXPECT_NE(lines.back().find(" gl " + std::to_string(glFrames) + " p50 "), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().rfind("# frames " + std::to_string(frames) + " p50 ", 0), 0u) << lines.back();
  EXPECT_EQ(runHeadless({"--frame-stats"}), 2);
}

// Options whose value does not serve are refused before anything starts: one line that names the
// option and says why, exit status 2.
TEST_F(LauncherTest, RefusedOptionsSayWhichAndWhyOnOneLine) {
  const fs::path missing = folder_ / "missing";
  const fs::path text = folder_ / "notes.txt";
  ASSERT_TRUE(writeFileAtomically(text, std::string_view("not JSON, not a recording, not a vCard\n")).ok());
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"--microphone", missing.string()}, "vurnmap: --microphone: cannot open " + missing.string()},
      {{"--microphone", text.string()}, "vurnmap: --microphone: " + text.string() + ": not a RIFF WAVE file"},
      {{"--contacts", missing.string()}, "vurnmap: --contacts: " + missing.string() + ": no such file"},
      {{"--contacts", text.string()}, "vurnmap: --contacts: " + text.string() + ": the address book notes.txt is not vCard"},
      {{"--motion", missing.string()}, "vurnmap: --motion: cannot read " + missing.string()},
      {{"--gallery", "nothing"}, "vurnmap: --gallery: names a gallery: widgets, open-platform"},
      {{"--sandbox", "/proc/nope"}, "vurnmap: --sandbox: cannot make the folder /proc/nope"},
      {{"--sandbox", text.string()}, "vurnmap: --sandbox: cannot make the folder " + text.string()},
      {{"--settings", text.string()}, "vurnmap: --settings: " + text.string() + " is not a JSON object"},
      {{"--settings", missing.string()}, "vurnmap: --settings: cannot open " + missing.string()},
      {{"--location", missing.string()}, "vurnmap: --location: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const fs::path output = folder_ / "output.txt";
    const int status = run(concat({"--headless", "--duration", "0.2"}, c.arguments), SpawnOptions::withEnvironment({}, output));
    auto said = readFile(output);
    ASSERT_TRUE(said.ok());
    const std::string line(said->begin(), said->end());
    EXPECT_EQ(status, 2) << line;
    EXPECT_EQ(line.rfind(c.said, 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  }
}

// The libraries loaded before main are on every start's path: the web engine's and SDL's (with
// the sound servers' clients and codecs SDL brings) wait for the first web view or window.
TEST_F(LauncherTest, TheProgramStartsWithoutTheWebEngineOrSDL) {
  const fs::path output = folder_ / "libraries.txt";
  // The loader lists what it loaded and ends the process before main.
  Child child({VURNMAP_PROGRAM}, SpawnOptions::withEnvironment({"LD_TRACE_LOADED_OBJECTS=1"}, output));
  ASSERT_EQ(child.wait(), 0);
  auto listed = readFile(output);
  ASSERT_TRUE(listed.ok());
  const std::string libraries(listed->begin(), listed->end());
  ASSERT_NE(libraries.find("libcurl"), std::string::npos) << libraries;
  for (const char* deferred : {"libWPEWebKit", "libsoup", "libgstreamer", "libSDL2", "libpulse"}) {
    EXPECT_EQ(libraries.find(deferred), std::string::npos) << deferred << " loads with the program";
  }
}

TEST_F(LauncherTest, BadOptionsAndScriptsExitWithTwo) {
  EXPECT_EQ(runHeadless({"--no-such-option"}), 2);
  const fs::path script = folder_ / "bad.txt";
  ASSERT_TRUE(writeFileAtomically(script, std::string_view("0.5 fly 1 2\n")).ok());
  EXPECT_EQ(runHeadless({"--script", script.string()}), 2);
  EXPECT_EQ(runHeadless({"--settings", (folder_ / "missing.json").string()}), 2);
}

// A display number no X server uses (no lock file, no socket).
int unusedDisplayNumber() {
  for (int n = 500; n < 600; ++n) {
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      return n;
    }
  }
  return -1;
}

// Where no window can open (a display that nothing answers), an explicit --window fails with the
// reason; without it the program warns and runs headless. Either way SDL's complaints about
// display servers that were never asked for stay out of the output.
TEST_F(LauncherTest, WithoutAWorkingDisplayTheWindowFailsOrFallsBackToHeadless) {
  const int display = unusedDisplayNumber();
  ASSERT_GT(display, 0);
  const std::string name = ":" + std::to_string(display);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said;
    bool snapshot;
  };
  const std::vector<Case> cases = {
      {{"--window"}, 1, "cannot open a window: no display answers on DISPLAY=" + name, false},
      {{}, 0, "running headless", true},
  };
  for (const Case& c : cases) {
    const fs::path output = folder_ / "output.txt", snapshot = folder_ / "shown.png";
    fs::remove(snapshot);
    const int status = run(concat(c.arguments, {"--snapshot", snapshot.string(), "--duration", "0.5"}),
                           SpawnOptions::withEnvironment({"DISPLAY=" + name, "WAYLAND_DISPLAY="}, output));
    auto said = readFile(output);
    ASSERT_TRUE(said.ok());
    const std::string text(said->begin(), said->end());
    EXPECT_EQ(status, c.status) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_EQ(text.find("XDG_RUNTIME_DIR"), std::string::npos) << text;
    EXPECT_EQ(fs::exists(snapshot), c.snapshot) << text;
  }
}

// A virtual X server on a display number it picks itself. It names the number on a pipe only once
// it accepts connections, so nothing connects before it is ready, and parallel tests never pick the
// same number.
class VirtualDisplay {
 public:
  // `lifetime`: "-noreset", or "-terminate" for a server that ends when its last client leaves.
  explicit VirtualDisplay(const std::string& screen, const std::string& lifetime = "-noreset") {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    // TrueColor, so the screenshot's colours read back as drawn. No reset when the last client
    // leaves: a server that is resetting turns the next window away.
    SpawnOptions options;
    options.descriptor3 = pipe[1];
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-cc", "4", "-nolisten", "tcp",
                                 lifetime},
        options);
    ::close(pipe[1]);
    std::string number;
    pollfd ready{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 30000) == 1 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (c == '\n' && !number.empty()) name_ = ":" + number;
  }
  // Empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<Child> server_;
  std::string name_;
};

// An X window dump of the window named vurnmap; retried, since the window can be mapped and named
// after its first snapshot is written.
Screenshot dumpWindow(const std::string& display, const fs::path& file) {
  const std::string capture = "DISPLAY=" + display + " xwd -silent -name vurnmap -out '" + file.string() + "' 2>/dev/null";
  if (!waitFor([&] { return std::system(capture.c_str()) == 0; }, 30)) return {};
  auto dumped = readFile(file);
  return dumped.ok() ? decodeXwd(*dumped) : Screenshot{};
}

// Shows the demonstration in a window on the display at a zoom, until it has drawn its first
// second; a dump of the window as shown (empty on failure, with the reason reported).
Screenshot LauncherTest::showWindow(const std::string& display, const std::string& zoom) {
  const fs::path windowShot = folder_ / ("window-" + zoom + ".png");
  Child window({VURNMAP_PROGRAM, "--window", "--window-zoom", zoom, "--sandbox", (folder_ / "sandbox").string(),
                "--snapshot", windowShot.string(), "--snapshot-at", "1", "--duration", "60"},
               SpawnOptions::withEnvironment({"DISPLAY=" + display}));
  EXPECT_TRUE(window.started());
  EXPECT_TRUE(waitFor([&] { return fs::exists(windowShot) || !window.running(); }, 60));
  if (!window.running()) {
    ADD_FAILURE() << "the window program ended early";
    return {};
  }
  const Screenshot shown = dumpWindow(display, folder_ / ("window-" + zoom + ".xwd"));
  EXPECT_GT(shown.width, 0) << "no window named vurnmap appeared";
  return shown;
}

TEST_F(LauncherTest, WindowUnderXvfbMatchesTheHeadlessSnapshot) {
  VURN_REQUIRE_TOOL(commandExists("Xvfb"), "Xvfb");
  ASSERT_TRUE(commandExists("xwd")) << "the screenshot tool (x11-apps) is missing";
  const VirtualDisplay server("800x1200x24");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const std::string name = server.name();

  const Screenshot shown = showWindow(name, "1");
  ASSERT_GT(shown.width, 0);

  ASSERT_EQ(runHeadless({"--snapshot", (folder_ / "headless.png").string()}), 0);
  auto expected = Image::fromFile(folder_ / "headless.png");
  ASSERT_TRUE(expected);
  ASSERT_EQ(shown.width, expected->pixelWidth());
  ASSERT_EQ(shown.height, expected->pixelHeight());
  // The same picture up to rounding: a small mean difference and hardly any pixel far off. The
  // map's area (under the status bar, down to the tab bar) is left out: its tiles and labels come
  // in at the textures thread's own pace, on the real clock in the window and the hand-driven one
  // headless.
  const int mapTop = 2 * 20, mapBottom = 2 * (20 + 499);
  double total = 0;
  int far = 0;
  for (int y = 0; y < expected->pixelHeight(); ++y) {
    if (y >= mapTop && y < mapBottom) continue;
    for (int x = 0; x < expected->pixelWidth(); ++x) {
      const Rgba8 a = shown.at(x, y), b = expected->pixelAt(x, y);
      const int d = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      total += d;
      if (d > 48) ++far;
    }
  }
  const double pixels = double(expected->pixelWidth()) * (expected->pixelHeight() - (mapBottom - mapTop));
  EXPECT_LT(total / pixels, 2.0);
  EXPECT_LT(far / pixels, 0.005) << far << " pixels differ";

  // Zoomed to half, the window shows the same screen at half the pixels.
  const Screenshot half = showWindow(name, "0.5");
  ASSERT_EQ(half.width, expected->pixelWidth() / 2);
  ASSERT_EQ(half.height, expected->pixelHeight() / 2);
  double halfTotal = 0;
  int halfCounted = 0;
  for (int y = 0; y < half.height; ++y) {
    if (2 * y >= mapTop && 2 * y < mapBottom) continue;
    ++halfCounted;
    for (int x = 0; x < half.width; ++x) {
      const Rgba8 a = half.at(x, y), b = expected->pixelAt(2 * x, 2 * y);
      halfTotal += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  }
  EXPECT_LT(halfTotal / (double(half.width) * halfCounted), 12.0);
}

// The X server goes away under the window (the session ends, the server crashes): the program
// ends with status 1, as Xlib has it, but first saves the map as a quit does.
TEST_F(LauncherTest, ALostDisplaySavesTheMapBeforeTheProgramEnds) {
  VURN_REQUIRE_TOOL(commandExists("Xvfb"), "Xvfb");
  auto server = std::make_unique<VirtualDisplay>("800x1200x24");
  ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
  const fs::path shown = folder_ / "shown.png";
  const fs::path archive = folder_ / "sandbox" / "Documents" / "user" / "startup2.dat";
  Child window({VURNMAP_PROGRAM, "--window", "--sandbox", (folder_ / "sandbox").string(), "--snapshot", shown.string(),
                "--snapshot-at", "1", "--duration", "120"},
               SpawnOptions::withEnvironment({"DISPLAY=" + server->name()}, folder_ / "window.log"));
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(waitFor([&] { return fs::exists(shown) || !window.running(); }, 60));
  ASSERT_TRUE(window.running());
  ASSERT_FALSE(fs::exists(archive));
  server.reset();
  ASSERT_TRUE(waitFor([&] { return !window.running(); }, 30)) << "the program noticed";
  EXPECT_EQ(window.wait(), 1);
  EXPECT_TRUE(fs::exists(archive)) << "the map was saved";
  auto log = readFile(folder_ / "window.log");
  ASSERT_TRUE(log.ok());
  EXPECT_NE(std::string(log->begin(), log->end()).find("the display went away"), std::string::npos);
}

// A display that goes away once nobody is connected (as xvfb-run's resets): the program takes it
// with one connection from its first look to the window, so the window opens and the run ends
// well; a look that let go of the display before the window found no display left.
TEST_F(LauncherTest, ADisplayThatGoesAwayWhenLeftStillShowsTheWindow) {
  VURN_REQUIRE_TOOL(commandExists("Xvfb"), "Xvfb");
  const VirtualDisplay server("800x1200x24", "-terminate");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const fs::path shown = folder_ / "shown.png", output = folder_ / "window.log";
  const int status = run({"--snapshot", shown.string(), "--snapshot-at", "0.5", "--duration", "1"},
                         SpawnOptions::withEnvironment({"DISPLAY=" + server.name(), "WAYLAND_DISPLAY="}, output));
  auto log = readFile(output);
  ASSERT_TRUE(log.ok());
  const std::string said(log->begin(), log->end());
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(said.find("cannot open a window"), std::string::npos) << said;
  EXPECT_EQ(said.find("running headless"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(shown)) << said;
}

// A window run that ends before its snapshot's time (--duration first, or a loaded machine's frames
// late) still saves the last frame it showed.
TEST_F(LauncherTest, AWindowRunEndingBeforeItsSnapshotTimeSavesItsLastFrame) {
  VURN_REQUIRE_TOOL(commandExists("Xvfb"), "Xvfb");
  const VirtualDisplay server("800x1200x24");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const fs::path shown = folder_ / "shown.png", output = folder_ / "window.log";
  const int status = run({"--window", "--snapshot", shown.string(), "--snapshot-at", "600", "--duration", "1"},
                         SpawnOptions::withEnvironment({"DISPLAY=" + server.name(), "WAYLAND_DISPLAY="}, output));
  EXPECT_EQ(status, 0);
  auto picture = Image::fromFile(shown);
  ASSERT_TRUE(picture) << "no snapshot";
  EXPECT_EQ(picture->pixelWidth(), 640);
}

// A zoom the screen has no room for shrinks to the screen, with a warning.
TEST_F(LauncherTest, AWindowZoomTooLargeForTheScreenShrinksToIt) {
  VURN_REQUIRE_TOOL(commandExists("Xvfb"), "Xvfb");
  ASSERT_TRUE(commandExists("xwd")) << "the screenshot tool (x11-apps) is missing";
  const VirtualDisplay server("800x1200x24");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  const fs::path shown = folder_ / "shown.png";
  Child window({VURNMAP_PROGRAM, "--window", "--window-zoom", "4", "--sandbox", (folder_ / "sandbox").string(),
                "--snapshot", shown.string(), "--snapshot-at", "1", "--duration", "60"},
               SpawnOptions::withEnvironment({"DISPLAY=" + server.name()}, folder_ / "window.log"));
  ASSERT_TRUE(waitFor([&] { return fs::exists(shown) || !window.running(); }, 60));
  const Screenshot dumped = dumpWindow(server.name(), folder_ / "window.xwd");
  EXPECT_GT(dumped.width, 0);
  EXPECT_LE(dumped.width, 800);
  EXPECT_LE(dumped.height, 1200);
  auto log = readFile(folder_ / "window.log");
  ASSERT_TRUE(log.ok());
  EXPECT_NE(std::string(log->begin(), log->end()).find("--window-zoom 4 makes a window larger than the screen"),
            std::string::npos);
}

}  // namespace
}  // namespace platform
