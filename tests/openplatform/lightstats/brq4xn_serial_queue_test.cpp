// The kit's serial queue: order, sync from inside, and an owner let go by one of its own blocks
// (an upload's answer holding the last reference to the store or the dispatcher).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "openplatform/lightstats/brq4xn_serial_queue.hpp"

namespace {

TEST(BRQ4XNSerialQueueTest, BlocksRunInOrderAndSyncInsideDoesNotWaitForItself) {
  BRQ4XNSerialQueue queue("test.order");
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) queue.async([&order, i] { order.push_back(i); });
  queue.sync([&] { queue.sync([&] { order.push_back(5); }); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(BRQ4XNSerialQueueTest, AQueueDestroyedByItsOwnBlockDropsTheRestAndItsThreadEnds) {
  auto queue = std::make_shared<BRQ4XNSerialQueue>("test.self");
  std::promise<void> gate;
  auto open = gate.get_future().share();
  std::promise<void> destroyed;
  auto destroyedFuture = destroyed.get_future();
  std::atomic<bool> laterRan = false;
  // The first block waits until the test has let go, then holds the last reference.
  queue->async([held = queue, open, &destroyed]() mutable {
    open.wait();
    held.reset();
    destroyed.set_value();
  });
  queue->async([&laterRan] { laterRan = true; });
  queue.reset();
  gate.set_value();
  ASSERT_EQ(destroyedFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(laterRan);
}

}  // namespace
