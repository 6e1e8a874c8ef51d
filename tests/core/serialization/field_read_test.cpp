// Reading single fields: widening, defaults of absent fields, skipping, and every error text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/serialization/test_support.hpp"

namespace {

using namespace vsxtest;

// An empty fixture: the type parameter alone selects the reader and writer, and each test below
// runs once for each type in Copies.
template <class Copy>
class FieldRead : public ::testing::Test {};
TYPED_TEST_SUITE(FieldRead, Copies);

// Moves past a one-byte head, as a read does before it decodes the value.
template <class Copy>
void skipHeadByte(In<Copy>& in) {
  // Skipping a Char moves the cursor by one byte whatever that byte holds, so this fits heads of a
  // single byte.
  in.skipField(vsx::VsxTypeChar);
}

template <class Copy>
long long readInt64(const std::vector<char>& bytes, uint8_t tag) {
  In<Copy> in(bytes.data(), bytes.size());
  long long value = 0;
  // The read is required, so an absent field raises and fails the test instead of returning the
  // initial 0.
  in.read(value, tag, true);
  return value;
}

TYPED_TEST(FieldRead, NarrowerTypesWidenWithTheirSign) {
  struct Case {
    const char* bytes;
    long long expected;
  };
  // A head byte holds the tag in its high four bits and the wire type in its low four. Values
  // follow with the highest byte first: 01 is a Short at tag 0, and FF 7F is -129. Likewise 00 01
  // 11 70 is 70000. 0C is a zero, which needs no value bytes.
  const Case cases[] = {
      {"00 FF", -1},          {"0C", 0},
      {"01 FF 7F", -129},     {"02 FF FF FF FF", -1},
      {"02 00 01 11 70", 70000}, {"03 00 00 00 01 00 00 00 00", 4294967296LL},
  };
  for (const Case& c : cases) EXPECT_EQ(readInt64<TypeParam>(hex(c.bytes), 0), c.expected) << c.bytes;

  const std::vector<char> charFF = hex("00 FF");
  In<TypeParam> in(charFF.data(), charFF.size());
  // The same Char read into an int must give -1 as well, not 255.
  int value = 7;
  in.read(value, 0, true);
  EXPECT_EQ(value, -1);
}

TYPED_TEST(FieldRead, ReadsEveryKindBack) {
  // Tags are written in ascending order, as the reader expects. The 300-character string is too
  // long for a one-byte length, and tag 200 does not fit in the four tag bits of a plain head, so
  // both need the longer forms. 0xFFFFFFFE would be -2 as a signed 32-bit number and must come
  // back unsigned.
  Out<TypeParam> out;
  out.write(char('q'), 0);
  out.write(short(-2000), 1);
  out.write(123456, 2);
  out.write(-5000000000LL, 3);
  out.write(1.5f, 4);
  out.write(std::string(300, 'z'), 5);
  out.write(std::vector<char>{9, 8, 7}, 6);
  out.writeUInt32(0xFFFFFFFEu, 7);
  out.write(0.0f, 8);
  // The explicit length of 3 keeps the leading zero byte, at which a plain C string would end.
  out.write(std::string("\0x\xff", 3), 200);
  const std::vector<char> bytes = out.bytes();

  In<TypeParam> in(bytes.data(), bytes.size());
  char c = 0;
  short s = 0;
  int i = 0;
  long long l = 0;
  // `zero` starts at 9, so reading 0.0 back shows that the field was really found.
  float f = 0, zero = 9;
  std::string text, binary;
  std::vector<char> blob;
  uint32_t u = 0;
  in.read(c, 0, true);
  in.read(s, 1, true);
  in.read(i, 2, true);
  in.read(l, 3, true);
  in.read(f, 4, true);
  in.read(text, 5, true);
  in.read(blob, 6, true);
  in.readUInt32(u, 7, true);
  in.read(zero, 8, true);
  in.read(binary, 200, true);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(s, -2000);
  EXPECT_EQ(i, 123456);
  EXPECT_EQ(l, -5000000000LL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(text, std::string(300, 'z'));
  EXPECT_EQ(blob, (std::vector<char>{9, 8, 7}));
  EXPECT_EQ(u, 0xFFFFFFFEu);
  EXPECT_EQ(zero, 0.0f);
  EXPECT_EQ(binary, std::string("\0x\xff", 3));
  // Nothing may be left over, which would mean that a field was written longer than it was read.
  EXPECT_EQ(in.cursor(), in.length());
}

TYPED_TEST(FieldRead, ByteVectorAsAListOfCharsReadsLikeASimpleList) {
  // Both inputs hold 1, 2, 3 at tag 7. The simple list has one inner head 00, the count field 00
  // 03 and then three raw bytes. The list form has the count field and then a head 00 before each
  // element.
  const std::vector<char> simple = hex("7D 00 00 03 01 02 03");
  const std::vector<char> charList = hex("79 00 03 00 01 00 02 00 03");
  for (const auto& bytes : {simple, charList}) {
    In<TypeParam> in(bytes.data(), bytes.size());
    // The 42 must be replaced, not appended to.
    std::vector<char> value{42};
    in.read(value, 7, true);
    EXPECT_EQ(value, (std::vector<char>{1, 2, 3})) << hexOf(bytes);
  }
}

TYPED_TEST(FieldRead, UnsignedReadKeepsTheLowBitsAndAnAbsentFieldKeepsTheValue) {
  // Head 23 is an Int64 at tag 2 with the value 0x0000000100000005; its low 32 bits are 5. Tag 1
  // is looked for first, meets the higher tag 2 and leaves both the 77 and the field in place.
  const std::vector<char> bytes = hex("23 00 00 00 01 00 00 00 05");
  In<TypeParam> in(bytes.data(), bytes.size());
  uint32_t value = 77;
  in.readUInt32(value, 1, false);
  EXPECT_EQ(value, 77u);
  in.readUInt32(value, 2, false);
  EXPECT_EQ(value, 5u);
}

// Optional fields that are not there: the destination keeps its value, in both copies.
TYPED_TEST(FieldRead, AbsentOptionalFieldsKeepTheirValue) {
  struct Case {
    const char* what;
    const char* bytes;
    uint8_t tag;
  };
  // In the struct end row, tag 1 does follow, but behind the 0B that closes the current record, so
  // it belongs to something else. In the truncated row the search itself runs out of bytes, and
  // that too reads as absent.
  const Case cases[] = {
      {"empty input", "", 0},
      {"after the last field", "00 05", 1},
      {"a higher tag comes first", "20 05", 1},
      {"struct end reached", "0B 10 05", 1},
      {"truncated field before it", "02 00 01", 1},
  };
  for (const Case& c : cases) {
    const std::vector<char> bytes = hex(c.bytes);
    In<TypeParam> in(bytes.data(), bytes.size());
    int value = 1234;
    std::string text = "kept";
    const Outcome outcome = outcomeOf<TypeParam>([&] {
      in.read(value, c.tag, false);
      // Uses the same reader again, so a search that found nothing must leave it fit for another
      // one.
      in.read(text, c.tag, false);
    });
    EXPECT_EQ(outcome.raised, Raised::Nothing) << c.what << ": " << outcome.message;
    EXPECT_EQ(value, 1234) << c.what;
    EXPECT_EQ(text, "kept") << c.what;
  }
}

TYPED_TEST(FieldRead, AnEmptyRecordHasNoTagZero) {
  const std::vector<char> bytes = hex("0A 0B");
  In<TypeParam> in(bytes.data(), bytes.size());
  skipHeadByte(in);
  // The 0B of the struct end has tag bits 0 as well, so comparing tags alone would take it for
  // field 0; the wire type has to be checked too.
  EXPECT_FALSE(in.skipToTag(0));
  EXPECT_EQ(in.cursor(), 1u);  // still on the struct end
  in.skipToStructEnd();
  EXPECT_EQ(in.cursor(), 2u);
}

TYPED_TEST(FieldRead, FieldsAreFoundOnlyInAscendingTagOrder) {
  const std::vector<char> inOrder = hex("30 03 50 05");
  In<TypeParam> skipped(inOrder.data(), inOrder.size());
  int five = 0, three = -1;
  // The search moves forward and does not come back: reaching tag 5 passes tag 3 for good. Fields
  // therefore have to be read in ascending tag order.
  skipped.read(five, 5, true);
  skipped.read(three, 3, false);  // passed over while looking for tag 5
  EXPECT_EQ(five, 5);
  EXPECT_EQ(three, -1);

  const std::vector<char> outOfOrder = hex("50 05 30 03");
  In<TypeParam> hidden(outOfOrder.data(), outOfOrder.size());
  // The search stops at the first higher tag without consuming it, so tag 5 can still be read
  // afterwards. Tag 3 behind it stays out of reach.
  hidden.read(three, 3, false);  // behind tag 5, which stops the search
  hidden.read(five, 5, true);
  EXPECT_EQ(three, -1);
  EXPECT_EQ(five, 5);
}

TYPED_TEST(FieldRead, SkipsEveryWireTypeToReachALaterTag) {
  // Each unknown field before tag 9: Char, Short, Int32, Int64, Float, Double, both strings,
  // a map, a list, a nested record, a zero and a simple list.
  const std::vector<char> bytes = hex(
      "00 01  01 00 02  02 00 00 00 03  03 00 00 00 00 00 00 00 04  04 3F C0 00 00"
      "05 00 00 00 00 00 00 00 00  06 02 61 62  07 00 00 00 01 63"
      "18 00 01 06 01 6B 16 01 76  19 00 02 0C 1C  1A 00 01 1A 0C 0B 0B  1C  1D 00 00 02 AA BB"
      "90 2A");
  In<TypeParam> in(bytes.data(), bytes.size());
  int value = 0;
  // The target is the Char 42 under head 90. One byte too many or too few in any of the skips
  // would put the cursor off a head and miss it. The nested record holds another record, so the
  // first 0B must not be taken for the end of the outer one.
  in.read(value, 9, true);
  EXPECT_EQ(value, 42);
}


// Builds the table of failing reads: a label, the input, the read to run, the expected class of
// error and its exact text.
template <class Copy>
std::vector<DecodeErrorCase<Copy>> readErrorCases() {
  // The readers run after this function has returned, so they capture tag and required by value.
  auto readInt = [](uint8_t tag, bool required) {
    return [=](In<Copy>& in) {
      int v = 0;
      in.read(v, tag, required);
    };
  };
  auto readString = [](uint8_t tag) {
    return [=](In<Copy>& in) {
      std::string v;
      in.read(v, tag, true);
    };
  };
  auto readBytes = [](uint8_t tag) {
    return [=](In<Copy>& in) {
      std::vector<char> v;
      in.read(v, tag, true);
    };
  };
  // The type of the sample selects the overload of read: 0LL asks for an Int64, 0.0f for a Float.
  auto readAs = [](auto sample, uint8_t tag) {
    return [=](In<Copy>& in) {
      auto v = sample;
      in.read(v, tag, true);
    };
  };
  // Texts are compared exactly, down to the full stop that the Char row has and the Int32 row
  // lacks. The number after "over" is the length of the whole input, 3 for 02 00 01, not the
  // offset of the failure. The string limit is 0x06400000, or 104857600 bytes, so 06 40 00 01 is
  // one too many, and a length of FFFFFFFF is reported as -1. A lone F2 lacks the second byte that
  // holds its tag, and a head cut that way reads as an absent field.
  return {
      {"required Int32 absent", "10 01", readInt(3, true), Raised::RequireNotExist,
       "require field not exist, tag: 3"},
      {"required Char absent has a full stop", "", readAs(char(0), 4), Raised::RequireNotExist,
       "require field not exist, tag: 4."},
      {"required field at the end of input", "", readInt(0, true), Raised::RequireNotExist,
       "require field not exist, tag: 0"},
      {"Int32 from an Int64 head", "13 00 00 00 00 00 00 00 01", readInt(1, true), Raised::Mismatch,
       "read 'Int32' type mismatch, tag: 1, get type: 3."},
      {"Char from a Short head", "21 01 00", readAs(char(0), 2), Raised::Mismatch,
       "read 'Char' type mismatch, tag: 2, get type: 1."},
      {"Short from an Int32 head", "02 00 01 00 00", readAs(short(0), 0), Raised::Mismatch,
       "read 'Short' type mismatch, tag: 0, get type: 2."},
      {"Int64 from a Float head", "04 3F C0 00 00", readAs(0LL, 0), Raised::Mismatch,
       "read 'Int64' type mismatch, tag: 0, get type: 4."},
      {"Float from an Int32 head", "02 00 01 00 00", readAs(0.0f, 0), Raised::Mismatch,
       "read 'Float' type mismatch, tag: 0, get type: 2."},
      {"Int32 from a Double head", "05 00 00 00 00 00 00 00 00", readInt(0, true), Raised::Mismatch,
       "read 'Int32' type mismatch, tag: 0, get type: 5."},
      {"string from an Int32 head", "02 00 01 00 00", readString(0), Raised::Mismatch,
       "read 'string' type mismatch, tag: 0, get type: 2."},
      {"byte vector from a string head", "76 00", readBytes(7), Raised::Mismatch, "type mismatch, tag: 7, type: 6"},
      {"simple list with a Short inner head", "7D 01 00 00", readBytes(7), Raised::Mismatch,
       "type mismatch, tag: 7, type: 13, 1"},
      {"simple list with a negative count", "7D 00 00 FF", readBytes(7), Raised::InvalidValue,
       "invalid size, tag: 7, type: 13, 0, size: -1"},
      {"list of chars with a negative count", "79 00 FE", readBytes(7), Raised::InvalidValue,
       "invalid size, tag: 7, type: 9, size: -2"},
      {"type-7 string one byte over the limit", "07 06 40 00 01", readString(0), Raised::InvalidValue,
       "invalid string size, tag: 0, size: 104857601"},
      {"type-7 string length FFFFFFFF", "27 FF FF FF FF", readString(2), Raised::InvalidValue,
       "invalid string size, tag: 2, size: -1"},
      {"input ends inside an Int32", "02 00 01", readInt(0, true), Raised::Decode,
       "buffer overflow when peekBuf, over 3."},
      {"input ends inside a type-6 string", "06 05 61 62", readString(0), Raised::Decode,
       "buffer overflow when peekBuf, over 4."},
      {"type-7 string at the limit without its bytes", "07 06 40 00 00 61", readString(0), Raised::Decode,
       "buffer overflow when peekBuf, over 6."},
      {"simple list count beyond the input", "0D 00 02 7F FF FF FF 01 02", readBytes(0), Raised::Decode,
       "buffer overflow when peekBuf, over 9."},
      {"list of chars count beyond the input", "09 02 7F FF FF FF 00 01", readBytes(0), Raised::Decode,
       "buffer overflow when peekBuf, over 8."},
      {"escape head cut after its first byte", "F2", readInt(20, true), Raised::RequireNotExist,
       "require field not exist, tag: 20"},
  };
}

TYPED_TEST(FieldRead, ErrorsCarryTheirClassAndText) { expectDecodeErrors(readErrorCases<TypeParam>()); }

TYPED_TEST(FieldRead, StringAtTheLimitIsAccepted) {
  std::vector<char> bytes = hex("07 06 40 00 00");
  // The five bytes already there are the head and the length; the payload follows them. Input and
  // result take about 100 MiB each, so this test needs more memory than the others.
  bytes.resize(bytes.size() + vsx::kVsxMaxStringSize, 's');
  In<TypeParam> in(bytes.data(), bytes.size());
  std::string value;
  in.read(value, 0, true);
  EXPECT_EQ(value.size(), vsx::kVsxMaxStringSize);
}

TYPED_TEST(FieldRead, ATruncatedValueLeavesTheDestinationAsItWas) {
  // The length says 5 but two bytes follow, so the reader must check the length before it touches
  // the destination.
  const std::vector<char> bytes = hex("06 05 61 62");
  In<TypeParam> in(bytes.data(), bytes.size());
  std::string value = "before";
  EXPECT_ANY_THROW(in.read(value, 0, true));
  EXPECT_EQ(value, "before");
}

template <class Copy>
struct SkipErrorCase {
  const char* what;
  // The value alone, without its head, because the wire type is handed to skipField directly.
  const char* bytes;
  uint8_t type;
  Raised raised;
  std::string message;
};

TYPED_TEST(FieldRead, SkippingErrors) {
  // The list claims 0x10000000 elements in a six-byte input. The map claims two pairs, which need
  // four fields, and has three. Both must fail on the missing bytes.
  const SkipErrorCase<TypeParam> cases[] = {
      {"wire type 14", "", 14, Raised::Mismatch, "skipField with invalid type, type value:14."},
      {"wire type 15", "", 15, Raised::Mismatch, "skipField with invalid type, type value:15."},
      {"simple list with a string inner head", "06", 13, Raised::Mismatch,
       "skipField with invalid type, type value: 13, 6."},
      {"Int64 cut short", "00 00 00", 3, Raised::Decode, "buffer overflow when peekBuf, over 3."},
      {"type-7 string length past the end", "FF FF FF FF 00", 7, Raised::Decode,
       "buffer overflow when peekBuf, over 5."},
      {"list count larger than the input", "02 10 00 00 00 0C", 9, Raised::Decode,
       "buffer overflow when peekBuf, over 6."},
      {"map count whose fields cannot fit", "00 02 0C 0C 0C", 8, Raised::Decode,
       "buffer overflow when peekBuf, over 5."},
      {"record without its end", "00 01 10 02", 10, Raised::Decode, "buffer overflow when peekBuf, over 4."},
  };
  for (const auto& c : cases) {
    const std::vector<char> bytes = hex(c.bytes);
    In<TypeParam> in(bytes.data(), bytes.size());
    const Outcome outcome = outcomeOf<TypeParam>([&] { in.skipField(c.type); });
    // expectedIn translates the error class for the type under test, while the text has to be the
    // same for all of them.
    EXPECT_EQ(nameOf(outcome.raised), nameOf(expectedIn<TypeParam>(c.raised))) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
  }
}

TYPED_TEST(FieldRead, SkippingNegativeCountsSkipsNothingMore) {
  struct Case {
    uint8_t type;
    const char* bytes;  // the value to skip (its head already consumed), then tag 1 = 5
  };
  // The count field 00 FF is -1; the simple list has its inner head 00 in front of it. Reading
  // such a count raises InvalidValue, but skipping it takes just the count's own bytes, so the
  // field 10 05 is still found.
  const Case cases[] = {{vsx::VsxTypeList, "00 FF 10 05"},
                        {vsx::VsxTypeMap, "00 FF 10 05"},
                        {vsx::VsxTypeSimpleList, "00 00 FF 10 05"}};
  for (const Case& c : cases) {
    const std::vector<char> bytes = hex(c.bytes);
    In<TypeParam> in(bytes.data(), bytes.size());
    int value = 0;
    in.skipField(c.type);
    in.read(value, 1, true);
    EXPECT_EQ(value, 5) << c.bytes;
  }
}

// skipToTag never raises: damage in the fields it passes reads as "absent".
TYPED_TEST(FieldRead, DamageWhileSearchingReadsAsAbsent) {
  // Each input ends in 10 05, a readable tag 1, but has damage in front: wire type 14, a string
  // length past the end, a list count under a head of type 15, and a simple list with a string
  // inner head. The search must give up there and not guess its way to tag 1.
  for (const char* text : {"0E 10 05", "07 FF FF FF FF 10 05", "09 7F 00 00 00 10 05", "0D 06 10 05"}) {
    const std::vector<char> bytes = hex(text);
    In<TypeParam> optional(bytes.data(), bytes.size());
    int value = -7;
    optional.read(value, 1, false);
    EXPECT_EQ(value, -7) << text;

    // A new reader, because the first search may have moved the cursor. A required read reports
    // the field as absent, not the damage that hid it.
    In<TypeParam> required(bytes.data(), bytes.size());
    const Outcome outcome = outcomeOf<TypeParam>([&] { required.read(value, 1, true); });
    EXPECT_EQ(outcome.raised, expectedIn<TypeParam>(Raised::RequireNotExist)) << text;
    EXPECT_EQ(outcome.message, "require field not exist, tag: 1") << text;
  }
}

// Records nested deeper than any real one are refused instead of exhausting the stack.
TYPED_TEST(FieldRead, HostileNestingIsRefused) {
  // One round nests 200000 records, each opened by 0A. The other nests lists of one element, each
  // 09 followed by the count field 00 01.
  for (const char head : {'\x0A', '\x09'}) {
    std::vector<char> bytes;
    for (int i = 0; i < 200000; ++i) {
      bytes.push_back(head);
      // The comma joins both pushes into one statement, so the if governs the two of them.
      if (head == '\x09') bytes.push_back('\x00'), bytes.push_back('\x01');
    }
    bytes.push_back('\x10');
    bytes.push_back('\x05');
    In<TypeParam> in(bytes.data(), bytes.size());
    int value = -7;
    // Through the search, the refusal reads as an absent field, like other damage.
    in.read(value, 1, false);
    EXPECT_EQ(value, -7);

    In<TypeParam> direct(bytes.data(), bytes.size());
    skipHeadByte(direct);
    // Skipping directly lets the error through. Both heads have tag 0, so the head byte equals its
    // wire type and can be passed as it is. The text shows that the limit of 100 levels stops the
    // descent.
    const Outcome outcome = outcomeOf<TypeParam>([&] { direct.skipField(static_cast<uint8_t>(head)); });
    EXPECT_EQ(outcome.raised, Raised::Decode);
    EXPECT_EQ(outcome.message, "nesting too deep, depth: 100.");
  }
}

}  // namespace
