/*
 * Checks that platform::NeverDestroyed gives access to what it holds without ever running its
 * destructor, which Counted would record in a static counter.
 */
#include "platform/foundation/never_destroyed.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Counted {
  static inline int destroyed = 0;
  int value = 7;
  ~Counted() { ++destroyed; }
};

std::shared_ptr<Counted> sharedCounted() {
  // Built once, on the first call; later calls copy the same shared pointer.
  static platform::NeverDestroyed<std::shared_ptr<Counted>> instance(std::make_shared<Counted>());
  return *instance;
}

TEST(NeverDestroyed, NeverRunsTheDestructorOfWhatItHolds) {
  {
    platform::NeverDestroyed<Counted> holder;
    EXPECT_EQ(holder->value, 7);
  }
  EXPECT_EQ(Counted::destroyed, 0);
}

TEST(NeverDestroyed, GivesEveryCallerTheSameSharedInstance) {
  const auto first = sharedCounted();
  EXPECT_EQ(first.get(), sharedCounted().get());
  EXPECT_EQ(first.use_count(), 2);  // the caller's copy and the one that is never released
}

}  // namespace
