// What a web view shows and costs: the page's pixels in a headless snapshot, frames paced by the
// display link for an animated page, and the engine's processes ending with the view.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/foundation/display_link.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/renderer.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/platform/web/web_test_support.hpp"

using namespace platform;
using webtest::RecordingDelegate;
using webtest::waitFor;

namespace {

// The part of /proc/<pid>/stat the tests use: the parent tells whose child a process is, the state
// whether it still runs, and the ticks what it has cost.
struct ProcessStat {
  int parent = 0;
  char state = '?';
  long ticks = 0;  // user and system time
};

// Gives nullopt when the file cannot be opened or read. That is an ordinary outcome: a process
// listed in /proc a moment ago may have ended since, so callers that take pids from a list check
// the result.
std::optional<ProcessStat> statOf(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name may hold spaces: fields resume after its closing parenthesis.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  ProcessStat stat;
  std::string skip;
  rest >> stat.state >> stat.parent;
  // The state is field 3 and the parent field 4, so skipping fields 5 to 13 leaves the stream at
  // 14 and 15, the user and system ticks.
  for (int field = 5; field <= 13; ++field) rest >> skip;
  long user = 0, system = 0;
  rest >> user >> system;
  stat.ticks = user + system;
  return stat;
}

// Live (not zombie) children of this process.
std::set<int> liveChildren() {
  std::set<int> children;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    // Entries that are not processes, such as "self" or "meminfo", make atoi give 0 and are passed
    // over.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    auto stat = statOf(pid);
    // An exited child keeps its /proc entry until it is reaped. Without the state check such a
    // child would still count as running after the view is gone.
    if (stat && stat->parent == getpid() && stat->state != 'Z') children.insert(pid);
  }
  closedir(proc);
  return children;
}

// Adds this process to the given ones, so its own pid must not be in the set. A pid that has ended
// adds nothing to the sum.
long cpuTicks(const std::set<int>& pids) {
  long total = statOf(getpid())->ticks;
  for (int pid : pids) {
    if (auto stat = statOf(pid)) total += stat->ticks;
  }
  return total;
}

testsupport::HTTPTestResponse html(std::string body) {
  testsupport::HTTPTestResponse response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = std::move(body);
  return response;
}

class WebViewFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    webView_ = std::make_shared<WebView>(Rect(0, 0, 160, 120));
    webView_->setDelegate(delegate_);
  }
  // Declared first and so destroyed last: the server is still there while the view and the
  // delegate go.
  testsupport::HTTPTestServer server_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<WebView> webView_;
};

TEST_F(WebViewFramesTest, PagePixelsAppearInASnapshot) {
  server_.route("/", html("<html><body style='margin:0;background:#fff'>"
                          "<div style='height:60px;background:#d02020'></div>"
                          "<div style='margin-left:80px;width:80px;height:60px;background:#2040d0'></div>"
                          "</body></html>"));
  webView_->loadRequest(server_.url("/"));
  // Frames go up on the display link; the first ones may still be blank.
  ASSERT_TRUE(waitFor([&] {
    // There may be no frame yet, and a blank white one also has r above 200. The low green is what
    // tells the red block apart: #d02020 is 208, 32, 32.
    const auto& frame = webView_->displayedFrame();
    return frame && frame->pixelAt(0, 0).r > 200 && frame->pixelAt(0, 0).g < 50;
  }));
  auto snapshot = Renderer::snapshot(*webView_, 1);
  ASSERT_TRUE(snapshot);
  // Engines round colours and edges a little; a missing or shifted block moves far more.
  EXPECT_TRUE(ui_golden::matches(*snapshot, "web_view_blocks", {12, 0.02}, "web"));
}

TEST_F(WebViewFramesTest, AnimatedPageDrawsNoFasterThanTheDisplayLink) {
  server_.route("/", html("<html><head><style>@keyframes spin{to{transform:rotate(360deg)}}"
                          "div{width:60px;height:60px;background:#d02020;animation:spin 1s linear infinite}"
                          "</style></head><body><div></div></body></html>"));
  webView_->loadRequest(server_.url("/"));
  ASSERT_TRUE(waitFor([&] { return delegate_->finishes > 0 && webView_->displayedFrame(); }));
  webtest::runFor(0.5);

  int frames = 0;
  // Frames are told apart by the address of the image. The link's callback compares it once per
  // call, so two changes between calls count as one frame.
  const Image* last = webView_->displayedFrame().get();
  auto counter = DisplayLink::create([&](DisplayLink&) {
    if (webView_->displayedFrame().get() != last) ++frames;
    last = webView_->displayedFrame().get();
  });
  counter->addToRunLoop(RunLoop::main());
  // Taken once, so that both tick sums cover the same processes and their difference is the cost
  // of the run between them.
  const auto processes = liveChildren();
  const long ticksBefore = cpuTicks(processes);
  const double seconds = 2;
  webtest::runFor(seconds);
  const long ticks = cpuTicks(processes) - ticksBefore;
  counter->invalidate();

  // Ticks over ticks per second give CPU seconds, and these over the real seconds give the share.
  // At 100 ticks per second, 50 ticks in 2 s make 25 %. The sum covers several processes, so it
  // can pass 100 %.
  const double cpuPercent = 100.0 * ticks / sysconf(_SC_CLK_TCK) / seconds;
  std::printf("animated page: %d frames in %.0f s, %.0f %% CPU across %zu processes\n", frames, seconds, cpuPercent,
              processes.size() + 1);
  RecordProperty("frames", frames);
  RecordProperty("cpu_percent", static_cast<int>(cpuPercent));
  EXPECT_GT(frames, 0) << "the animation moves";
  // The 2 leaves room for frames at the edges of the measured time: at a refresh rate of 60 the
  // limit is 122 frames in 2 s.
  EXPECT_LE(frames, seconds * DisplayLink::kRefreshRate + 2) << "one frame per refresh at most";
}

TEST_F(WebViewFramesTest, EngineProcessesEndWithTheView) {
  // Another view's processes may still be on their way out: follow only this view's.
  const auto before = liveChildren();
  server_.route("/", html("<html><body>x</body></html>"));
  webView_->loadRequest(server_.url("/"));
  ASSERT_TRUE(waitFor([&] { return delegate_->finishes > 0; }));
  std::set<int> started;
  for (int pid : liveChildren()) {
    if (!before.count(pid)) started.insert(pid);
  }
  // With nothing in the set, anyAlive would be false at once and the wait below would pass without
  // having watched a process.
  EXPECT_FALSE(started.empty());

  webView_.reset();
  auto anyAlive = [&] {
    // Listed anew at each poll, since the processes end one by one while the loop runs.
    const auto now = liveChildren();
    return std::any_of(started.begin(), started.end(), [&](int pid) { return now.count(pid) > 0; });
  };
  EXPECT_TRUE(waitFor([&] { return !anyAlive(); }, 15)) << "the engine's processes outlive the view";
}

}  // namespace
