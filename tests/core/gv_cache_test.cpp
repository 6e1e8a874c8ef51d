/*
 * Checks a store that keeps values of mixed types under string keys and drops the least recently
 * used one when it is full. The helper fill stores 1 to count under k1, k2 and so on, so the
 * lowest number is the oldest entry until a test reads it. Each test builds its own cache, and
 * keyList shows the order from oldest to newest.
 */
#include "core/gv_cache.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/notification_center.hpp"

namespace {

std::string key(int i) { return "k" + std::to_string(i); }

void fill(GVCache& cache, int count) {
  for (int i = 1; i <= count; ++i) cache.setCacheObject(i, key(i));
}

TEST(GVCache, TheThirtyFirstKeyEvictsTheLeastRecentlyUsed) {
  GVCache cache;
  fill(cache, 30);
  cache.setCacheObject(31, key(31));
  EXPECT_FALSE(cache.cacheObjectForKey(key(1)).has_value());
  EXPECT_EQ(std::any_cast<int>(cache.cacheObjectForKey(key(2))), 2);
  EXPECT_EQ(cache.keyList().size(), 30u);

  GVCache touched;
  fill(touched, 30);
  // Reading k1 moves it behind k30, so k2 becomes the oldest and is the one that the thirty-first
  // key pushes out.
  EXPECT_EQ(std::any_cast<int>(touched.cacheObjectForKey(key(1))), 1);
  touched.setCacheObject(31, key(31));
  EXPECT_TRUE(touched.cacheObjectForKey(key(1)).has_value()) << "reading made the first key recent";
  EXPECT_FALSE(touched.cacheObjectForKey(key(2)).has_value());
}

TEST(GVCache, StoringUnderAnExistingKeyReplacesWithoutEvicting) {
  GVCache cache;
  fill(cache, 30);
  // The cache is full here, so a replacement counted as a new entry would push another one out.
  // The value also changes type, from int to string.
  cache.setCacheObject(std::string("new"), key(1));
  EXPECT_EQ(cache.keyList().size(), 30u);
  for (int i = 1; i <= 30; ++i) EXPECT_TRUE(cache.cacheObjectForKey(key(i)).has_value()) << i;
  EXPECT_EQ(std::any_cast<std::string>(cache.cacheObjectForKey(key(1))), "new");
}

TEST(GVCache, EmptyObjectsAndKeysAreNotStoredAndMissingKeysChangeNothing) {
  GVCache cache;
  cache.setCacheObject(std::any(), "k");
  cache.setCacheObject(1, "");
  EXPECT_TRUE(cache.keyList().empty());
  cache.setCacheObject(1, "a");
  cache.setCacheObject(2, "b");
  EXPECT_FALSE(cache.cacheObjectForKey("zz").has_value());
  cache.removeObjectForKey("zz");
  cache.removeObjectForKey("");
  EXPECT_EQ(cache.keyList(), (std::deque<std::string>{"a", "b"}));
  cache.removeObjectForKey("a");
  EXPECT_EQ(cache.keyList(), (std::deque<std::string>{"b"}));
  EXPECT_FALSE(cache.cacheObjectForKey("a").has_value());
}

TEST(GVCache, ALowerLimitDropsTheOldestAndZeroMeansThirty) {
  GVCache cache;
  fill(cache, 10);
  // Lowering the limit trims at once, without waiting for the next store: ten entries cut to three
  // leave k8, k9 and k10.
  cache.setCacheNum(3);
  EXPECT_EQ(cache.keyList(), (std::deque<std::string>{key(8), key(9), key(10)}));
  EXPECT_FALSE(cache.cacheObjectForKey(key(7)).has_value());
  cache.setCacheNum(0);
  EXPECT_EQ(cache.cacheMaxNum(), 30);
  cache.setCacheNum(-5);
  EXPECT_EQ(cache.cacheMaxNum(), 30);
}

TEST(GVCache, AMemoryWarningEmptiesIt) {
  GVCache cache;
  fill(cache, 5);
  // The cache has to be empty by the time post returns, because nothing runs between this call and
  // the checks.
  platform::NotificationCenter::defaultCenter().post(platform::ApplicationDidReceiveMemoryWarningNotification);
  EXPECT_TRUE(cache.keyList().empty());
  EXPECT_FALSE(cache.cacheObjectForKey(key(1)).has_value());
  EXPECT_EQ(GVCache::sharedCache(), GVCache::sharedCache());
}

}  // namespace
