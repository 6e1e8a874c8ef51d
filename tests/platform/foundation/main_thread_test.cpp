#include "platform/foundation/main_thread.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/run_loop.hpp"

namespace {

using platform::assertMainThread;
using platform::RunLoop;

class MainThreadDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
    // Death tests in a process with threads: the child starts afresh rather than forking them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // Whatever a test did, the initial thread is the main thread again for the next one.
  void TearDown() override { RunLoop::setMainThread(); }
};

TEST_F(MainThreadDeathTest, ACallFromAWorkerAbortsWithAMessageNamingIt) {
  assertMainThread("GVTestPage::reload");  // on the main thread: nothing happens
  EXPECT_DEATH(std::thread([] { assertMainThread("GVTestPage::reload"); }).join(),
               "GVTestPage::reload must be called on the main thread, but thread [0-9]+ called it");
}

TEST_F(MainThreadDeathTest, AThreadThatClaimsTheMainRoleMayCallAndTheInitialThreadMayNot) {
  std::thread([] {
    RunLoop::setMainThread();
    assertMainThread("GVTestPage::reload");
  }).join();
  EXPECT_DEATH(assertMainThread("GVTestPage::reload"), "GVTestPage::reload must be called on the main thread");
}

}  // namespace
