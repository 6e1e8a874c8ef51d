/*
 * Pins down how CQArray grows, shrinks and treats bad arguments. Each test drives an array through
 * SetSize, SetAtGrow and RemoveAt, then compares size, capacity and contents, as the growth steps
 * are part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include "map/engine/cq_array.hpp"

namespace {

TEST(CQArrayTest, SetAtGrowPastTheEndZeroFillsTheGap) {
  CQArray<int> array;
  array.SetAtGrow(10, 7);
  EXPECT_EQ(array.size(), 11);
  EXPECT_EQ(array.capacity(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(array[i], 0) << i;
  EXPECT_EQ(array[10], 7);
}

TEST(CQArrayTest, AutomaticGrowthStep) {
  struct Case {
    int filled;
    int expectedCapacity;
  };
  // The capacities fit a step of an eighth of the size, held between 4 and 1024: 40 grows by 5 to
  // 45, 20 by the minimum of 4 to 24, and 16000 by 1024 to 17024.
  for (const Case c : {Case{20, 24}, Case{40, 45}, Case{31, 35}, Case{32, 36}, Case{16000, 17024}}) {
    CQArray<void*> array;
    array.SetSize(c.filled);
    array.SetAtGrow(c.filled, nullptr);
    EXPECT_EQ(array.capacity(), c.expectedCapacity) << c.filled;
    EXPECT_EQ(array.size(), c.filled + 1);
  }
}

TEST(CQArrayTest, SetSizeRules) {
  CQArray<int> array;
  array.SetSize(-1);
  EXPECT_EQ(array.size(), 0);
  array.SetSize(3, 10);  // first allocation takes max(size, step)
  EXPECT_EQ(array.capacity(), 10);
  // A nonzero mark, so that the zero read after shrinking and growing proves the slot was cleared.
  array[2] = 5;
  array.SetSize(1);  // shrinking keeps the storage
  EXPECT_EQ(array.capacity(), 10);
  array.SetSize(3);  // slots uncovered again are zero
  EXPECT_EQ(array[2], 0);
  array.SetSize(11);  // explicit step of 10
  EXPECT_EQ(array.capacity(), 20);
  array.SetSize(0);
  EXPECT_EQ(array.capacity(), 0);
  EXPECT_EQ(array.data(), nullptr);
}

TEST(CQArrayTest, RemoveAt) {
  struct Case {
    int size, index, count, expectedSize;
  };
  // A range reaching past the end, such as 2 + 3 > 4, removes nothing at all.
  for (const Case c : {Case{5, 2, 3, 2}, Case{4, 2, 3, 4}, Case{5, -1, 1, 5}, Case{5, 0, -1, 5}, Case{5, 1, 2, 3}}) {
    CQArray<int> array;
    for (int i = 0; i < c.size; ++i) array.SetAtGrow(i, i + 1);
    array.RemoveAt(c.index, c.count);
    EXPECT_EQ(array.size(), c.expectedSize) << c.size << "," << c.index << "," << c.count;
  }
  CQArray<int> array;
  for (int i = 0; i < 5; ++i) array.SetAtGrow(i, i + 1);
  array.RemoveAt(1, 2);
  EXPECT_EQ(array[0], 1);
  EXPECT_EQ(array[1], 4);
  EXPECT_EQ(array[2], 5);
}

TEST(CQArrayTest, NegativeIndexIsIgnored) {
  CQArray<int> array;
  array.SetAtGrow(-1, 3);
  EXPECT_EQ(array.size(), 0);
}

}  // namespace
