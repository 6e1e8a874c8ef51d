#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "map/render/bounded_string.hpp"
#include "core/base/open_hash_table.hpp"
#include "map/render/ptr_list.hpp"
#include "map/render/utf16_text.hpp"

namespace {

TEST(BoundedStringTest, Copy) {
  struct Case {
    const char* source;
    size_t size;
    const char* expected;
  };
  for (const Case c : {Case{"abc", 1, ""}, Case{"abc", 3, "ab"}, Case{"abc", 4, "abc"}, Case{"", 4, ""}}) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(bounded_copy(buffer, c.source, c.size), std::strlen(c.source));
    EXPECT_STREQ(buffer, c.expected);
  }
  char untouched[2] = {'x', 'y'};
  EXPECT_EQ(bounded_copy(untouched, "abc", 0), 3u);
  EXPECT_EQ(untouched[0], 'x');
}

TEST(BoundedStringTest, Append) {
  struct Case {
    const char* start;
    const char* source;
    size_t size;
    size_t result;
    const char* expected;
  };
  for (const Case c : {Case{"ab", "cd", 8, 4, "abcd"}, Case{"ab", "cdef", 5, 6, "abcd"}, Case{"abc", "d", 4, 4, "abc"},
                       Case{"", "xyz", 2, 3, "x"}}) {
    char buffer[8];
    std::strcpy(buffer, c.start);
    EXPECT_EQ(bounded_append(buffer, c.source, c.size), c.result) << c.start << "+" << c.source;
    EXPECT_STREQ(buffer, c.expected);
  }
  // No terminator within size: nothing is written.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(bounded_append(full, "xy", 4), 6u);
  EXPECT_EQ(std::string(full, 4), "abcd");
}

TEST(Utf16TextTest, ConvertsToGbkWithReplacementsAndCuts) {
  const uint16_t hefei[] = {0x5408, 0x80A5, 0};
  const uint16_t withThai[] = {0x5408, 0x0E01, 'A', 0};
  const uint16_t withEmoji[] = {'a', 0xD83D, 0xDE00, 'b', 0};
  const uint16_t empty[] = {0};
  struct Case {
    const uint16_t* text;
    size_t size;
    const char* expectedUtf8;
  };
  for (const Case c : {Case{hefei, 16, "合肥"}, Case{withThai, 16, "合?A"}, Case{withEmoji, 16, "a?b"},
                       Case{hefei, 4, "合"}, Case{hefei, 2, ""}, Case{empty, 4, ""}}) {
    char buffer[16];
    EXPECT_GE(utf16_to_gbk(buffer, c.text, c.size), 0);
    EXPECT_EQ(gbk_to_utf8(buffer), c.expectedUtf8);
  }
  char buffer[4];
  EXPECT_EQ(utf16_to_gbk(nullptr, hefei, 4), -1);
  EXPECT_EQ(utf16_to_gbk(buffer, nullptr, 4), -1);
  EXPECT_EQ(utf16_to_gbk(buffer, hefei, 0), -1);
  EXPECT_EQ(utf16_length(hefei), 2u);
  EXPECT_EQ(utf16_length(empty), 0u);
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk("庐阳区")), "庐阳区");
}

struct Entry {
  uint32_t hash;
  int id;
};

OpenHashTable<Entry, int> makeTable() {
  return OpenHashTable<Entry, int>([](const Entry& e) { return e.hash; },
                                   [](const Entry& stored, const Entry& probe) { return stored.id == probe.id ? 0 : 1; });
}

TEST(OpenHashTableTest, TombstonesDoNotEndTheProbe) {
  auto table = makeTable();
  Entry first{5, 1}, second{5, 2}, third{6, 3};
  int a = 10, b = 20, c = 30;
  EXPECT_EQ(table.insert(&first, &a), 1u);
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
  EXPECT_EQ(table.insert(&entries[3], &value), 3u);
  EXPECT_EQ(table.find(Entry{0, 4}), nullptr);
  EXPECT_EQ(table.find(Entry{9, 9}), nullptr);  // visits every slot and stops
  EXPECT_FALSE(table.allocate(10));
  table.clear();
  EXPECT_TRUE(table.allocate(10));
  EXPECT_EQ(table.find(Entry{0, 1}), nullptr);
}

TEST(PtrListTest, GrowsToTwiceTheCountAtLeast256) {
  PtrList<int*> list;
  int values[3] = {1, 2, 3};
  list.append(&values[0]);
  EXPECT_EQ(list.capacity(), 256u);
  list.reserve(300);
  EXPECT_EQ(list.capacity(), 600u);
  list.insert(0, &values[1]);
  list.insert(99, &values[2]);
  EXPECT_EQ(list[0], &values[1]);
  EXPECT_EQ(list[2], &values[2]);
  EXPECT_EQ(list.indexOf(&values[0]), 1u);
  EXPECT_EQ(list.indexOf(static_cast<int*>(nullptr)), 3u);
  list.clear();
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.capacity(), 600u);
}

}  // namespace
