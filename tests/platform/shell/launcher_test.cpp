// The launcher program itself: headless it writes the demonstration screen; in a window under a
// virtual X server, a screenshot of the window (taken with xwd) matches the headless snapshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

bool haveCommand(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// A child process started by the test, stopped when the holder goes away.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {}) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const auto& e : extraEnvironment) environment.push_back(e);
    // Sanitizer builds: the program's leak check skips fontconfig's tables, as the tests' own does.
    environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp");
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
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

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vurn-launcher-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  int runHeadless(const std::vector<std::string>& extra) {
    std::vector<std::string> arguments{VURNMAP_PROGRAM, "--headless", "--sandbox", (folder_ / "sandbox").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Child child(arguments);
    return child.started() ? child.wait() : -1;
  }

  fs::path folder_;
};

TEST_F(LauncherTest, HeadlessRunWritesTheDemonstrationScreen) {
  const fs::path script = folder_ / "session.txt";
  ASSERT_TRUE(writeFileAtomically(script, std::string_view("0.5 tap 100 442\n1.0 snapshot message.png\n")).ok());
  ASSERT_EQ(runHeadless({"--script", script.string(), "--snapshot", (folder_ / "end.png").string(), "--duration", "1.5"}), 0);
  auto end = Image::fromFile(folder_ / "end.png");
  auto message = Image::fromFile(folder_ / "message.png");
  ASSERT_TRUE(end && message);
  EXPECT_EQ(end->pixelWidth(), 640);
  EXPECT_EQ(end->pixelHeight(), 1136);
  // The map view drew the sample city's streets (yellow main roads) in the map's area (250
  // points tall, under the 44-point bar), where OpenGL ES exists.
  if (GLContext::isAvailable()) {
    int roadPixels = 0;
    for (int y = 2 * 44; y < 2 * (44 + 250); ++y) {
      for (int x = 0; x < 640; ++x) {
        const Rgba8 p = end->pixelAt(x, y);
        if (p.r > 230 && p.g > 190 && p.b < 170) ++roadPixels;
      }
    }
    EXPECT_GT(roadPixels, 500);
  }
  // The tapped "Show a message" row put a dark panel over the list.
  const Rgba8 toast = message->pixelAt(180, 716);  // the panel, left of its text
  EXPECT_LT(toast.r, 90);
}

TEST_F(LauncherTest, BadOptionsAndScriptsExitWithTwo) {
  EXPECT_EQ(runHeadless({"--no-such-option"}), 2);
  const fs::path script = folder_ / "bad.txt";
  ASSERT_TRUE(writeFileAtomically(script, std::string_view("0.5 fly 1 2\n")).ok());
  EXPECT_EQ(runHeadless({"--script", script.string()}), 2);
  EXPECT_EQ(runHeadless({"--settings", (folder_ / "missing.json").string()}), 2);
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

// A display number nobody uses.
int freeDisplayNumber() {
  for (int n = 90; n < 190; ++n) {
    if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      return n;
    }
  }
  return -1;
}

TEST_F(LauncherTest, WindowUnderXvfbMatchesTheHeadlessSnapshot) {
  if (!haveCommand("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(haveCommand("xwd")) << "the screenshot tool (x11-apps) is missing";
  const int display = freeDisplayNumber();
  ASSERT_GT(display, 0);
  const std::string name = ":" + std::to_string(display);
  // TrueColor, so the screenshot's colours read back as drawn.
  Child server({"Xvfb", name, "-screen", "0", "800x1200x24", "-cc", "4", "-nolisten", "tcp"});
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); }, 10))
      << "Xvfb did not start";

  const fs::path windowShot = folder_ / "window-snapshot.png";
  Child window({VURNMAP_PROGRAM, "--window", "--sandbox", (folder_ / "sandbox").string(), "--snapshot",
                windowShot.string(), "--snapshot-at", "1", "--duration", "60"},
               {"DISPLAY=" + name});
  ASSERT_TRUE(window.started());
  ASSERT_TRUE(waitFor([&] { return fs::exists(windowShot) || !window.running(); }, 60));
  ASSERT_TRUE(window.running()) << "the window program ended early";
  const fs::path dump = folder_ / "screenshot.xwd";
  const std::string capture = "DISPLAY=" + name + " xwd -silent -name vurnmap -out '" + dump.string() + "' 2>/dev/null";
  // The snapshot file can appear before the window is mapped and named (slow builds): retry.
  ASSERT_TRUE(waitFor([&] { return std::system(capture.c_str()) == 0; }, 30))
      << "no window named vurnmap appeared";

  ASSERT_EQ(runHeadless({"--snapshot", (folder_ / "headless.png").string()}), 0);
  auto dumped = readFile(dump);
  ASSERT_TRUE(dumped.ok());
  const Screenshot shown = decodeXwd(*dumped);
  auto expected = Image::fromFile(folder_ / "headless.png");
  ASSERT_TRUE(expected);
  ASSERT_EQ(shown.width, expected->pixelWidth());
  ASSERT_EQ(shown.height, expected->pixelHeight());
  // The same picture up to rounding: a small mean difference and hardly any pixel far off. The
  // map's area is left out: its tiles and labels come in at the textures thread's own pace, on
  // the real clock in the window and the hand-driven one headless.
  double total = 0;
  int far = 0;
  const int mapTop = 2 * 44, mapBottom = 2 * (44 + 250);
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
}

}  // namespace
}  // namespace platform
