/*
 * Shows how GVScopedRequester ties the items a delegate has in the connection pool to its own
 * lifetime: when it is destroyed, reassigned or told to cancel, that delegate's running items are
 * cancelled and others are left alone. The tests start slow requests, end the requester in one of
 * these ways, and check the items.
 */
#include "core/gv_scoped_requester.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/core/connection_pool_test_support.hpp"

namespace {

using pooltest::ConnectionPoolTest;
using pooltest::RecordingItemDelegate;

// A delegate that holds its place in the pool the recommended way.
class RequestingDelegate : public RecordingItemDelegate {
 public:
  // As a member, the requester is destroyed together with its delegate, and that destruction is
  // what cancels the items.
  explicit RequestingDelegate(GVConnectionPool& pool) : requester(this, pool) {}
  GVScopedRequester requester;
};

class ScopedRequesterTest : public ConnectionPoolTest {
 protected:
  void SetUp() override {
    ConnectionPoolTest::SetUp();
    testsupport::HTTPTestResponse slow;
    slow.body = "late";
    // The delay keeps items in flight while the tests cancel them. Without it a response could
    // arrive first.
    slow.delayBeforeHead = 0.2;
    server.route("/slow", slow);
  }
  std::shared_ptr<GVConnectionItem> start(int32_t cmd, const std::shared_ptr<GVConnectionItemDelegate>& delegate) {
    auto item = GVConnectionItem::itemWithCmd(cmd, server.url("/slow"), delegate, {});
    pool->addConcurrentTask(item);
    return item;
  }
};

TEST_F(ScopedRequesterTest, ADelegateThatGoesAwayLeavesNoneOfItsItemsRunning) {
  auto leaving = std::make_shared<RequestingDelegate>(*pool);
  auto staying = std::make_shared<RequestingDelegate>(*pool);
  auto first = start(216, leaving);
  auto second = start(240, leaving);
  // It shares command 216 with the first item but has another delegate, so it shows that
  // cancelling goes by delegate and not by command.
  auto other = start(216, staying);

  // This must drop the last owning reference. If the pool or an item kept the delegate alive, its
  // requester would never be destroyed.
  leaving.reset();
  EXPECT_TRUE(first->isCancelled());
  EXPECT_TRUE(second->isCancelled());
  ASSERT_EQ(pool->tasks().size(), 1u);
  EXPECT_EQ(pool->tasks()[0], other);
  // Cancelled items must give back their share of the activity count at once, leaving one for the
  // item still running.
  EXPECT_EQ(NetStateActivityCount(), 1);

  ASSERT_TRUE(runUntil([&] { return staying->heard() == 1; }));
  EXPECT_EQ(staying->finished.size(), 1u);
  EXPECT_EQ(NetStateActivityCount(), 0);
}

TEST_F(ScopedRequesterTest, AMovedRequesterCancelsOnlyOnceAndAtItsNewOwner) {
  auto delegate = std::make_shared<RecordingItemDelegate>();
  std::optional<GVScopedRequester> holder;
  {
    GVScopedRequester original(delegate.get(), *pool);
    holder.emplace(std::move(original));
  }  // the moved-from requester goes away first
  auto item = start(216, delegate);
  EXPECT_TRUE(item->isRunning());

  // cancelAll keeps the requester bound to its delegate, so destroying it later still cancels the
  // item started in between.
  holder->cancelAll();
  EXPECT_TRUE(item->isCancelled());
  auto again = start(216, delegate);  // still usable after cancelling
  holder.reset();
  EXPECT_TRUE(again->isCancelled());
  EXPECT_TRUE(pool->tasks().empty());
}

TEST_F(ScopedRequesterTest, AssigningOverARequesterCancelsWhatItHeld) {
  auto first = std::make_shared<RecordingItemDelegate>();
  auto second = std::make_shared<RecordingItemDelegate>();
  GVScopedRequester requester(first.get(), *pool);
  auto firstItem = start(216, first);
  auto secondItem = start(217, second);
  // The old delegate's items are cancelled by the assignment. The moved-from temporary is
  // destroyed at the end of this statement and must not cancel anything for the second delegate.
  requester = GVScopedRequester(second.get(), *pool);
  EXPECT_TRUE(firstItem->isCancelled());
  EXPECT_TRUE(secondItem->isRunning());
  EXPECT_EQ(requester.delegate(), second.get());
}

}  // namespace
