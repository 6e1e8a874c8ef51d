/*
 * Records URL connection callbacks and looks after the process-wide state that network tests
 * share. A test starts a load with a RecordingDelegate, spins the main run loop through the
 * fixture until that delegate has finished or failed, then checks the recorded events, body and
 * error. The fixture installs a cache in a temporary folder as the shared one and takes it away
 * again at the end. Leftover threads and sockets are found by reading /proc, so these helpers need
 * Linux.
 */
#pragma once
// Shared pieces of the networking tests: a delegate that records what it hears, and a fixture
// that gives each test its own cache folder and checks that nothing is left running.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_cache.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/temporary_folder.hpp"

namespace nettest {

// Writes each callback down as a short text such as "redirect 302" or "fail " plus the code, so a
// whole load can be compared as one list. It is not locked: read it on the thread that receives
// the callbacks.
class RecordingDelegate : public platform::URLConnectionDelegate {
 public:
  std::vector<std::string> events;
  // Runs parallel to events: entry i is the thread on which event i was heard.
  std::vector<std::thread::id> threads;
  platform::URLResponse response;
  std::string body;
  std::optional<platform::Error> error;
  bool finished = false;
  // Consulted for redirects only; when left empty, the base class decides. Returning nullopt hands
  // the connection no request to follow.
  std::function<std::optional<platform::URLRequest>(const platform::URLRequest&, const platform::URLResponse*)> onRedirect;
  bool refuseCaching = false;

  bool done() const { return finished || error.has_value(); }

  std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection& c, const platform::URLRequest& request,
                                                                const platform::URLResponse* redirect) override {
    // A null redirect means the call is for the original request, not for a hop to another URL.
    note(redirect ? "redirect " + std::to_string(redirect->statusCode()) : "send");
    if (redirect && onRedirect) return onRedirect(request, redirect);
    return URLConnectionDelegate::connectionWillSendRequest(c, request, redirect);
  }
  void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& r) override {
    note("response " + std::to_string(r.statusCode()));
    response = r;
  }
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override {
    note("data");
    body.append(platform::stringView(data));
  }
  std::optional<platform::CachedURLResponse> connectionWillCacheResponse(platform::URLConnection&,
                                                                         const platform::CachedURLResponse& proposed) override {
    note("cache");
    if (refuseCaching) return std::nullopt;
    return proposed;
  }
  void connectionDidFinishLoading(platform::URLConnection&) override {
    note("finish");
    finished = true;
  }
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error& e) override {
    note("fail " + std::to_string(e.code));
    error = e;
  }

 private:
  // The one place that appends to both lists, which keeps their indexes matched.
  void note(std::string event) {
    events.push_back(std::move(event));
    threads.push_back(std::this_thread::get_id());
  }
};

// Events with runs of "data" collapsed to one, for order checks.
inline std::vector<std::string> collapsed(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    // Only "data" is merged, because the number of pieces a body arrives in varies from run to
    // run; any other repeated event stays visible.
    if (!out.empty() && out.back() == event && event == "data") continue;
    out.push_back(event);
  }
  return out;
}

// Looks for the thread by its kernel name in /proc/self/task. A thread that exits between the
// listing and the open leaves the name empty, which simply doesn't match.
inline bool loadingThreadExists() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  bool found = false;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "url-loading") found = true;
  }
  closedir(tasks);
  return found;
}

// Counts descriptors whose /proc link reads "socket:[...]". The descriptor opened for the listing
// itself is a directory and so is not counted.
inline int openSocketCount() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return 0;
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    char target[256] = {0};
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)).rfind("socket:", 0) == 0) ++count;
  }
  closedir(fds);
  return count;
}

// Whether the loading thread is gone within `seconds`.
inline bool threadLeaves(double seconds = 5.0) {
  // The steady clock keeps the time limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (loadingThreadExists()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socketsBefore = openSocketCount();
    cache = std::make_shared<platform::URLCache>(folder / "URLCache");
    platform::URLCache::setSharedURLCache(cache);
  }
  // Order matters: cache writes finish while the folder still exists, queued main-thread work runs
  // next, and only then are connections closed. Closing is retried for up to 5 seconds because it
  // reports false while a load is running.
  void TearDown() override {
    cache->waitForPendingWrites();
    platform::URLCache::setSharedURLCache(nullptr);
    loop.runUntilIdle();
    EXPECT_TRUE(loop.runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5.0))
        << "a load was still running at the end of the test";
    // The loading thread has finished its work once the engine is shut down, but leaving the
    // thread list is the kernel's last step and may lag behind under load: wait for it, bounded.
    EXPECT_TRUE(threadLeaves()) << "the loading thread was still running after its shutdown";
  }
  // Call after the servers of a test are gone.
  void expectNoSocketsLeft() { EXPECT_EQ(openSocketCount(), socketsBefore); }

  bool runUntilDone(const RecordingDelegate& delegate, double seconds = 15.0) {
    return loop.runUntil([&] { return delegate.done(); }, seconds);
  }

  platform::RunLoop& loop = platform::RunLoop::main();
  // Declared before the cache, so it is destroyed after the fixture's hold on the cache is
  // released.
  testsupport::TemporaryFolder folder;
  std::shared_ptr<platform::URLCache> cache;
  int socketsBefore = 0;
};

}  // namespace nettest
