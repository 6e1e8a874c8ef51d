/*
 * Exercises a hash table that probes past occupied and freed slots. Entries carry their own hash,
 * so each test picks its collisions by hand. One test removes an entry in front of a colliding
 * one, the other fills a tiny table completely.
 */
#include "core/base/open_hash_table.hpp"

#include <gtest/gtest.h>

namespace {

struct Entry {
  uint32_t hash;
  int id;
};

OpenHashTable<Entry, int> makeTable() {
  // The comparer returns 0 for a match, and only the id counts, so entries with equal hashes stay
  // distinct.
  return OpenHashTable<Entry, int>([](const Entry& e) { return e.hash; },
                                   [](const Entry& stored, const Entry& probe) { return stored.id == probe.id ? 0 : 1; });
}

TEST(OpenHashTableTest, TombstonesDoNotEndTheProbe) {
  auto table = makeTable();
  Entry first{5, 1}, second{5, 2}, third{6, 3};
  int a = 10, b = 20, c = 30;
  EXPECT_EQ(table.insert(&first, &a), 1u);
  // With no allocate() before it, the first insert creates the 769 slots itself.
  EXPECT_EQ(table.slotCount(), 769u);
  table.insert(&second, &b);
  table.insert(&third, &c);
  EXPECT_TRUE(table.remove(Entry{5, 1}));
  EXPECT_EQ(table.usedCount(), 2u);
  EXPECT_EQ(table.find(Entry{5, 1}), nullptr);
  ASSERT_NE(table.find(Entry{5, 2}), nullptr);
  EXPECT_EQ(*table.find(Entry{5, 2}), 20);
  EXPECT_EQ(*table.find(Entry{6, 3}), 30);
  // A freed slot is reused.
  Entry fourth{5, 4};
  table.insert(&fourth, &a);
  EXPECT_EQ(*table.find(Entry{5, 4}), 10);
}

TEST(OpenHashTableTest, FullTableStoresNothingAndResizesOnlyWhenEmpty) {
  auto table = makeTable();
  ASSERT_TRUE(table.allocate(3));
  Entry entries[4] = {{0, 1}, {1, 2}, {2, 3}, {0, 4}};
  int value = 1;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.insert(&entries[i], &value), static_cast<uint32_t>(i + 1));
  // Insert returns the used count, so an unchanged 3 is how a refused entry shows.
  EXPECT_EQ(table.insert(&entries[3], &value), 3u);
  EXPECT_EQ(table.find(Entry{0, 4}), nullptr);
  EXPECT_EQ(table.find(Entry{9, 9}), nullptr);  // visits every slot and stops
  EXPECT_FALSE(table.allocate(10));
  table.clear();
  EXPECT_TRUE(table.allocate(10));
  EXPECT_EQ(table.find(Entry{0, 1}), nullptr);
}

}  // namespace
