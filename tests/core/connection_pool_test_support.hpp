/*
 * Lets a test drive a pool on the main run loop and then look at what the delegate was told.
 * Callbacks fill the delegate's lists while the test pumps the loop with settle(), runUntil() or
 * runFor(). The user defaults and the shared URL cache are process-wide, so the fixture sets them
 * up before the pool exists and puts them back after it is gone.
 */
#pragma once
// Pieces of the connection pool tests: a delegate that records what it hears, and a fixture with
// its own sandbox (user defaults, response cache), a loopback server and a pool of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gv_connection_pool.hpp"
#include "core/net_state.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_cache.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/core/recording_traffic_meter.hpp"
#include "tests/support/temporary_folder.hpp"

namespace pooltest {

class RecordingItemDelegate : public GVConnectionItemDelegate {
 public:
  std::vector<std::shared_ptr<GVConnectionItem>> finished;
  std::vector<std::shared_ptr<GVConnectionItem>> failed;
  // Filled together with failed, so errors[i] belongs to failed[i].
  std::vector<platform::Error> errors;
  std::function<void(const std::shared_ptr<GVConnectionItem>&)> onFinish;

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override {
    EXPECT_TRUE(platform::RunLoop::isMainThread());
    finished.push_back(item);
    // Runs after the item is recorded, so the hook already sees it in finished; it may be left
    // empty.
    if (onFinish) onFinish(item);
  }
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override {
    EXPECT_TRUE(platform::RunLoop::isMainThread());
    failed.push_back(item);
    errors.push_back(error);
  }
  size_t heard() const { return finished.size() + failed.size(); }
};

class ConnectionPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    platform::URLCache::setSharedURLCache(
        std::make_shared<platform::URLCache>(platform::Sandbox::cachesDirectory() / "URLCache"));
    pool = std::make_unique<GVConnectionPool>();
  }
  void TearDown() override {
    // The pool goes first, then the loop runs what is still queued while the cache is in place.
    // Pending writes must end before the cache is dropped and the sandbox folder goes away.
    pool.reset();
    settle();
    platform::URLCache::sharedURLCache()->waitForPendingWrites();
    platform::URLCache::setSharedURLCache(nullptr);
    platform::UserDefaults::resetStandardForTesting();
  }

  void settle() { platform::RunLoop::main().runUntilIdle(); }
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }
  // Lets real time pass on the main loop.
  void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

  // Declared first, so it is built before the other members and destroyed after them.
  testsupport::TemporarySandbox sandbox;
  testsupport::HTTPTestServer server;
  core_test::PluggedTrafficMeter traffic;
  std::unique_ptr<GVConnectionPool> pool;
};

}  // namespace pooltest
