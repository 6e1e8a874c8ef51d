// The bytes of single fields: heads, number packing, floats, strings and byte vectors. Both
// copies write the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/serialization/test_support.hpp"

namespace {

using namespace vsxtest;

// Pins the wire bytes of single fields by comparing what a stream wrote with hand-written hex, so
// a format change shows up as a differing byte string. The suite is typed on Copies, and TypeParam
// selects the stream for each run of a test. A table of write lambdas covers heads and number
// packing, while separate tests cover the string length switch, the size limit and buffer growth.
template <class Copy>
class FieldWrite : public ::testing::Test {};
TYPED_TEST_SUITE(FieldWrite, Copies);

template <class Copy>
struct WriteCase {
  const char* what;
  // Taking the stream as an argument lets the loop hand each case a new one, so no case sees bytes
  // left by another.
  std::function<void(Out<Copy>&)> write;
  const char* expected;
};

// A head holds the tag in its high four bits and the type in its low four; tags from 15 up put F
// there and the tag in a second byte, so tag 200 gives F0 C8. Integers shrink by value, not by
// declared type: 70000 is 00 01 11 70 behind head 32, and zero is a head alone. Unsigned FFFFFFFF
// needs Int64, since it exceeds the signed 32-bit range.
template <class Copy>
std::vector<WriteCase<Copy>> writeCases() {
  return {
      {"int 0 at tag 1", [](auto& o) { o.write(0, 1); }, "1C"},
      {"int 1 at tag 0", [](auto& o) { o.write(1, 0); }, "00 01"},
      {"int -1 at tag 0", [](auto& o) { o.write(-1, 0); }, "00 FF"},
      {"int 128 at tag 0", [](auto& o) { o.write(128, 0); }, "01 00 80"},
      {"int -129 at tag 0", [](auto& o) { o.write(-129, 0); }, "01 FF 7F"},
      {"int 300 at tag 2", [](auto& o) { o.write(300, 2); }, "21 01 2C"},
      {"int 70000 at tag 3", [](auto& o) { o.write(70000, 3); }, "32 00 01 11 70"},
      {"int -32768 stays Short", [](auto& o) { o.write(-32768, 0); }, "01 80 00"},
      {"int 32768 takes Int32", [](auto& o) { o.write(32768, 0); }, "02 00 00 80 00"},
      {"char 0 is a zero head", [](auto& o) { o.write(char(0), 5); }, "5C"},
      {"char 41 at tag 14", [](auto& o) { o.write(char(0x41), 14); }, "E0 41"},
      {"short 127 packs into Char", [](auto& o) { o.write(short(127), 0); }, "00 7F"},
      {"short -200", [](auto& o) { o.write(short(-200), 0); }, "01 FF 38"},
      {"int 5 at tag 200", [](auto& o) { o.write(5, 200); }, "F0 C8 05"},
      {"int 0 at tag 15", [](auto& o) { o.write(0, 15); }, "FC 0F"},
      {"long long 2^32 at tag 0", [](auto& o) { o.write(4294967296LL, 0); }, "03 00 00 00 01 00 00 00 00"},
      {"long long -2^31 stays Int32", [](auto& o) { o.write(-2147483648LL, 0); }, "02 80 00 00 00"},
      {"long long 2^31 takes Int64", [](auto& o) { o.write(2147483648LL, 0); }, "03 00 00 00 00 80 00 00 00"},
      {"long long 7 packs into Char", [](auto& o) { o.write(7LL, 1); }, "10 07"},
      {"unsigned FFFFFFFF at tag 2", [](auto& o) { o.writeUInt32(0xFFFFFFFFu, 2); }, "23 00 00 00 00 FF FF FF FF"},
      {"unsigned 5 packs like a signed 5", [](auto& o) { o.writeUInt32(5u, 2); }, "20 05"},
      {"float 0.0 at tag 4 is not packed", [](auto& o) { o.write(0.0f, 4); }, "44 00 00 00 00"},
      {"float 1.5 at tag 0", [](auto& o) { o.write(1.5f, 0); }, "04 3F C0 00 00"},
      {"string abc at tag 15", [](auto& o) { o.write(std::string("abc"), 15); }, "F6 0F 03 61 62 63"},
      {"empty string at tag 2", [](auto& o) { o.write(std::string(), 2); }, "26 00"},
      {"byte vector 01 02 03 at tag 7", [](auto& o) { o.write(std::vector<char>{1, 2, 3}, 7); }, "7D 00 00 03 01 02 03"},
      {"empty byte vector at tag 8", [](auto& o) { o.write(std::vector<char>{}, 8); }, "8D 00 0C"},
      {"struct end head", [](auto& o) { o.writeHead(vsx::VsxTypeStructEnd, 0); }, "0B"},
  };
}

TYPED_TEST(FieldWrite, WritesTheNarrowestEncoding) {
  for (const auto& c : writeCases<TypeParam>()) {
    Out<TypeParam> out;
    c.write(out);
    // Passing the expected text through hex and hexOf gives both sides the same spelling, and a
    // mismatch prints as readable bytes.
    EXPECT_EQ(hexOf(out.bytes()), hexOf(hex(c.expected))) << c.what;
  }
}

TYPED_TEST(FieldWrite, StringLengthTakesOneByteBelow256AndFourFrom256) {
  struct Case {
    size_t size;
    const char* head;
  };
  // 255 is the largest length one byte holds, so type 6 is followed by FF; 256 switches to type 7
  // with a four-byte big-endian length.
  for (const Case& c : {Case{255, "16 FF"}, Case{256, "17 00 00 01 00"}}) {
    Out<TypeParam> out;
    const std::string text(c.size, 'x');
    out.write(text, 1);
    const std::vector<char> bytes = out.bytes();
    const std::vector<char> head = hex(c.head);
    // Must stop the test on failure, because the slice below would run past the end of a shorter
    // buffer.
    ASSERT_EQ(bytes.size(), head.size() + c.size) << c.size;
    EXPECT_EQ(hexOf(std::vector<char>(bytes.begin(), bytes.begin() + head.size())), hexOf(head)) << c.size;
  }
}

TYPED_TEST(FieldWrite, StringOverTheLimitRaisesAndLeavesTheBufferUnchanged) {
  Out<TypeParam> out;
  // Gives the buffer known content, so a head written before the size check would be noticed.
  out.write(1, 0);
  const std::string atLimit(vsx::kVsxMaxStringSize, 'y');
  const std::string overLimit(vsx::kVsxMaxStringSize + 1, 'y');

  const Outcome over = outcomeOf<TypeParam>([&] { out.write(overLimit, 3); });
  EXPECT_EQ(over.raised, expectedIn<TypeParam>(Raised::InvalidValue));
  EXPECT_EQ(over.message, "invalid string size, tag: 3, size: 104857601");
  EXPECT_EQ(hexOf(out.bytes()), "00 01");

  // The limit itself is still accepted, and the stream remains usable after the error: 2 earlier
  // bytes, then 1 head byte and 4 length bytes before the text.
  out.write(atLimit, 3);
  EXPECT_EQ(out.length(), 2u + 5u + vsx::kVsxMaxStringSize);
}

TYPED_TEST(FieldWrite, BufferGrowsToTwiceTheSizeNeeded) {
  Out<TypeParam> out;
  EXPECT_EQ(out.capacity(), 0u);
  out.write(70000, 0);  // head (room for 1 → 2), then 5 bytes in all (room for 5 → 10)
  EXPECT_EQ(out.capacity(), 10u);
  out.reserve(100);
  EXPECT_EQ(out.capacity(), 200u);
  // 150 already fits in 200, so nothing is reallocated; doubling would have given 300.
  out.reserve(150);
  EXPECT_EQ(out.capacity(), 200u);
  EXPECT_EQ(hexOf(out.bytes()), "02 00 01 11 70");
}

}  // namespace
