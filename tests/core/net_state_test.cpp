#include "core/net_state.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/run_loop.hpp"

namespace {

// Records what the status bar was told, on the main thread.
class NetStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(NetStateActivityCount(), 0);
    NetStateSetActivityIndicatorHandler([this](bool visible) {
      EXPECT_TRUE(platform::RunLoop::isMainThread());
      shown.push_back(visible);
    });
  }
  void TearDown() override { NetStateSetActivityIndicatorHandler({}); }
  void settle() { platform::RunLoop::main().runUntilIdle(); }
  std::vector<bool> shown;
};

}  // namespace

TEST_F(NetStateTest, BeginBeginEndKeepsTheIndicatorThenTheLastEndHidesIt) {
  NetStateBeginActivity();
  NetStateBeginActivity();
  settle();
  EXPECT_TRUE(NetStateIsActivityIndicatorVisible());
  NetStateEndActivity();
  settle();
  EXPECT_TRUE(NetStateIsActivityIndicatorVisible());
  EXPECT_EQ(NetStateActivityCount(), 1);
  NetStateEndActivity();
  settle();
  EXPECT_FALSE(NetStateIsActivityIndicatorVisible());
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(NetStateTest, EndAtZeroDoesNothing) {
  NetStateEndActivity();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_TRUE(shown.empty());
  NetStateBeginActivity();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 1);
  EXPECT_EQ(shown, (std::vector<bool>{true}));
  NetStateEndActivity();
  settle();
}

TEST_F(NetStateTest, ConcurrentBeginsAndEndsBalance) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) {
        NetStateBeginActivity();
        NetStateEndActivity();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_FALSE(NetStateIsActivityIndicatorVisible());
  if (!shown.empty()) {
    EXPECT_FALSE(shown.back());
  }
}

TEST(NetStateFlags, StoreAndRead) {
  struct Case {
    void (*set)(bool);
    bool (*get)();
  };
  const Case cases[] = {
      {NetStateSetCellular, NetStateIsCellular},
      {NetStateSetStreetViewCellularPermitted, NetStateIsStreetViewCellularPermitted},
      {NetStateSetNotReachable, NetStateIsNotReachable},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.get());
    c.set(true);
    EXPECT_TRUE(c.get());
    c.set(false);
    EXPECT_FALSE(c.get());
  }
  NetStateSetCellularPermitted(true);  // recorded only
  NetStateSetCellularPermitted(false);
}
