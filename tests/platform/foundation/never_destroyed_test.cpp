#include "platform/foundation/never_destroyed.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Counted {
  static inline int destroyed = 0;
  ~Counted() { ++destroyed; }
};

TEST(NeverDestroyed, KeepsTheObjectAliveAndNeverRunsItsDestructor) {
  {
    platform::NeverDestroyed<std::shared_ptr<Counted>> holder(std::make_shared<Counted>());
    EXPECT_EQ(holder->use_count(), 1);
  }
  EXPECT_EQ(Counted::destroyed, 0);
}

}  // namespace
