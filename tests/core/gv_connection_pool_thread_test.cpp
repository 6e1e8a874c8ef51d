/*
 * Checks that the pool's calls for adding, cancelling and removing end the process when made off
 * the main thread, with a message naming the call. Each call runs in a child process, so the test
 * itself survives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/main_thread.hpp"

namespace {

TEST(ConnectionPoolDeathTest, CallsFromAWorkerThreadAbortNamingTheCall) {
  if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The threadsafe style starts the test program anew for each child instead of continuing from a
  // bare fork, which suits a statement that creates threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GVConnectionPool pool;
  // Port 9 of the loopback: nothing is ever started, the check comes first.
  auto item = GVConnectionItem::itemWithCmd(216, "http://127.0.0.1:9/", nullptr, {});
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"GVConnectionPool::addTask", [&] { pool.addTask(item); }},
      {"GVConnectionPool::addConcurrentTask", [&] { pool.addConcurrentTask(item); }},
      {"GVConnectionPool::cancelTask", [&] { pool.cancelTask(216); }},
      {"GVConnectionPool::removeTask", [&] { pool.removeTask(nullptr); }},
  };
  for (const auto& [call, run] : cases) {
    SCOPED_TRACE(call);
    EXPECT_DEATH(std::thread(run).join(), std::string(call) + " must be called on the main thread");
  }
}

}  // namespace
