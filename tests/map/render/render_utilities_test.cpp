/*
 * Checks the renderer's bounded C string copy and append, its UTF-16 to GBK conversion and its
 * pointer list. The string helpers are held to two results at once: the bytes that fit, and a
 * returned length that tells the caller what the uncut result would have needed. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "map/render/bounded_string.hpp"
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
    // The buffer starts without a zero byte, so the comparison below finds the right end only if
    // the copy wrote the terminator itself.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(bounded_copy(buffer, c.source, c.size), std::strlen(c.source));
    EXPECT_STREQ(buffer, c.expected);
  }
  // Size 0 leaves no room even for a terminator: the buffer stays as it was, yet the full source
  // length comes back.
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
  // The result is the size 4 plus the 2 source characters, as with strlcat.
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
  // The size counts bytes, and a Chinese character takes two in GBK. With size 4, 合 and the
  // terminator use three bytes; the one left cannot hold 肥, which is dropped whole. The surrogate
  // pair of the emoji yields one question mark, not two.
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

TEST(PtrListTest, GrowsToTwiceTheCountAtLeast256) {
  PtrList<int*> list;
  int values[3] = {1, 2, 3};
  list.append(&values[0]);
  EXPECT_EQ(list.capacity(), 256u);
  list.reserve(300);
  // Twice the requested 300, not twice the old capacity of 256.
  EXPECT_EQ(list.capacity(), 600u);
  list.insert(0, &values[1]);
  // An index past the end appends: the list holds two entries, so this one lands at index 2.
  list.insert(99, &values[2]);
  EXPECT_EQ(list[0], &values[1]);
  EXPECT_EQ(list[2], &values[2]);
  EXPECT_EQ(list.indexOf(&values[0]), 1u);
  // A value that is not in the list gives the count, here 3, as its index.
  EXPECT_EQ(list.indexOf(static_cast<int*>(nullptr)), 3u);
  list.clear();
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.capacity(), 600u);
}

}  // namespace
