// The SDK's two operation queues under load from several threads: the general queue runs at most
// five operations at once, the network-information queue one, and cancelling both stops what
// waits. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "analytics/analytics_operation_center.hpp"

namespace {

// Counts the operations running at once and the most seen.
struct Overlap {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  std::atomic<int> ran{0};
  void enter() {
    const int running = ++now;
    int seen = most.load();
    while (running > seen && !most.compare_exchange_weak(seen, running)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    --now;
    ++ran;
  }
};

TEST(AnalyticsOperationCenter, BothQueuesKeepTheirLimitsWhenFedFromManyThreads) {
  auto& center = AnalyticsOperationCenter::sharedInstance();
  Overlap general, netInfo;
  std::vector<std::thread> feeders;
  for (int t = 0; t < 4; ++t) {
    feeders.emplace_back([&] {
      for (int i = 0; i < 15; ++i) {
        center.addSelector([&] { general.enter(); });
        center.addOperation(platform::BlockOperation::create([&](platform::Operation&) { general.enter(); }));
        center.addRefreshNetinfoThreadOperation(
            platform::BlockOperation::create([&](platform::Operation&) { netInfo.enter(); }));
      }
    });
  }
  for (auto& feeder : feeders) feeder.join();
  center.addOperation(nullptr);
  center.addSelector(nullptr);
  center.opQueue().waitUntilAllOperationsAreFinished();
  center.netInfoQueue().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(general.ran, 120);
  EXPECT_EQ(netInfo.ran, 60);
  EXPECT_LE(general.most, AnalyticsOperationCenter::kMaxOperations);
  EXPECT_GT(general.most, 1) << "the general queue runs operations side by side";
  EXPECT_EQ(netInfo.most, 1);
  EXPECT_EQ(center.getRefreshNetinfoOperationCount(), 0u);
}

TEST(AnalyticsOperationCenter, CancellingBothQueuesStopsWhatWaits) {
  auto& center = AnalyticsOperationCenter::sharedInstance();
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  // The network-information queue is held by one operation; everything behind it waits.
  center.addRefreshNetinfoThreadOperation(platform::BlockOperation::create([&](platform::Operation&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  for (int i = 0; i < 5; ++i) {
    center.addRefreshNetinfoThreadOperation(platform::BlockOperation::create([&](platform::Operation&) { ++ran; }));
  }
  EXPECT_EQ(center.getRefreshNetinfoOperationCount(), 6u);
  EXPECT_TRUE(center.cancelAll());
  release = true;
  center.netInfoQueue().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(center.getRefreshNetinfoOperationCount(), 0u);
}

}  // namespace
