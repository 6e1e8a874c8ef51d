// The kib envelope: frames, the named attributes of versions 2 and 3, and the analytics copy.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/serialization/analyticskib.hpp"
#include "core/serialization/kib.hpp"
#include "tests/core/serialization/test_support.hpp"

namespace {

using namespace vsxtest;

using TypedMap = std::map<std::string, std::map<std::string, std::vector<char>>>;

// Checks the kib envelope by encoding packets and decoding them again, or by decoding frames built
// by hand where put could not produce the content. Values go in by name with put, encode wraps
// them in a length-prefixed frame, and decode followed by get brings them back. Error cases run
// through this helper, which turns a std::runtime_error into its message and a normal return into
// "no error", so one string comparison covers both; other exception types escape and fail the
// test. The last tests repeat the main points for the analytics copy, whose attributes offer fewer
// operations.
std::string runtimeErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// A frame whose attribute buffer holds the given typed map, written by hand.
std::string frameWithTypedMap(const TypedMap& attributes) {
  // The stream is used twice: first for the attribute map, which becomes the packet's buffer, then
  // for the packet around it. The buffer must be taken before clear, or the map would be lost.
  rul::VsxOutputStream<rul::BufferWriter> out;
  out.write(attributes, 0);
  rul::RequestPacket packet;
  packet.version = 2;
  packet.servantName = "MicroBlogServer";
  packet.funcName = "login";
  packet.buffer = out.bytes();
  out.clear();
  packet.writeTo(out);
  // The prefix counts its own four bytes, so a 296-byte body gives 300, written big-endian as 00
  // 00 01 2C.
  const uint32_t length = out.length() + 4;
  std::string frame{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
  frame.append(out.data(), out.length());
  return frame;
}

// Encodes a value as the attribute map stores it, as a field at tag 0; 5 becomes 00 05.
std::vector<char> valueBytes(int value) {
  rul::VsxOutputStream<rul::BufferWriter> out;
  out.write(value, 0);
  return out.bytes();
}

TEST(KibPacket, FrameStartsWithItsWholeLengthAndDecodesBack) {
  kib::UniPacket packet;
  packet.servantName = "MicroBlogServer";
  packet.funcName = "login";
  packet.requestId = 1;
  packet.put("uin", 123456789LL);
  packet.put("nick", std::string("walker"));
  // Old content shows that encode replaces the string; if it appended, the first four bytes would
  // not be the length.
  std::string frame = "stale";
  packet.encode(frame);

  ASSERT_GE(frame.size(), 4u);
  // Each char goes through uint8_t first, since a signed char of 80 or above would otherwise
  // extend its sign into the higher bytes.
  const uint32_t length = uint32_t(uint8_t(frame[0])) << 24 | uint32_t(uint8_t(frame[1])) << 16 |
                          uint32_t(uint8_t(frame[2])) << 8 | uint8_t(frame[3]);
  EXPECT_EQ(length, frame.size());
  // Version 2, packet type 0, message type 0, request id 1, then the two names.
  EXPECT_EQ(hexOf(frame.substr(4, 9)), "10 02 2C 3C 40 01 56 0F 4D");

  kib::UniPacket reply;
  reply.decode(frame.data(), frame.size());
  EXPECT_EQ(reply.version, 2);
  EXPECT_EQ(reply.requestId, 1);
  EXPECT_EQ(reply.servantName, "MicroBlogServer");
  EXPECT_EQ(reply.funcName, "login");
  long long uin = 0;
  std::string nick;
  reply.get("uin", uin);
  reply.get("nick", nick);
  EXPECT_EQ(uin, 123456789LL);
  EXPECT_EQ(nick, "walker");
  // Comparing the whole maps also covers the stored type names and the raw value bytes, which get
  // does not expose.
  EXPECT_EQ(reply.typedAttributes(), packet.typedAttributes());
}

TEST(KibPacket, EveryValueTypeRoundTrips) {
  kib::UniPacket packet;
  packet.servantName = "s";
  packet.funcName = "f";
  // The values force wide encodings: -70000 does not fit 16 bits, -5000000000 does not fit 32, and
  // 300 characters exceed a one-byte length. The byte vector starts with a zero, which would cut
  // it short if it were handled as C text.
  packet.put("i", -70000);
  packet.put("l", -5000000000LL);
  packet.put("c", 'z');
  packet.put("s", std::string(300, 'q'));
  packet.put("b", std::vector<char>{0, 1, 2});
  packet.context = {{"trace", "1"}};
  packet.status = {{"ok", "yes"}};
  std::string frame;
  packet.encode(frame);

  kib::UniPacket reply;
  reply.decode(frame.data(), frame.size());
  int i = 0;
  long long l = 0;
  char c = 0;
  std::string s;
  std::vector<char> b;
  reply.get("i", i);
  reply.get("l", l);
  reply.get("c", c);
  reply.get("s", s);
  reply.get("b", b);
  EXPECT_EQ(i, -70000);
  EXPECT_EQ(l, -5000000000LL);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(s, std::string(300, 'q'));
  EXPECT_EQ(b, (std::vector<char>{0, 1, 2}));
  EXPECT_EQ(reply.context, packet.context);
  EXPECT_EQ(reply.status, packet.status);
  // A byte vector is filed under "list<char>", the name a reader must ask for to find it.
  EXPECT_EQ(reply.typedAttributes().at("b").begin()->first, "list<char>");
}

TEST(KibPacket, EncodeAndDecodeErrors) {
  struct Case {
    const char* what;
    std::function<void()> operation;
    std::string message;
  };
  const Case cases[] = {
      {"no servant name",
       [] {
         kib::UniPacket p;
         p.funcName = "login";
         std::string out;
         p.encode(out);
       },
       "ServantName must not be empty"},
      {"no function name",
       [] {
         kib::UniPacket p;
         p.servantName = "MicroBlogServer";
         std::string out;
         p.encode(out);
       },
       "FuncName must not be empty"},
      {"frame of 3 bytes",
       [] {
         kib::UniPacket p;
         // The length is passed explicitly because the literal consists of zero bytes, and a C
         // string length would be 0.
         p.decode("\0\0\0", 3);
       },
       "packet length too short"},
      {"frame of exactly 4 bytes: the first required field is missing",
       [] {
         kib::UniPacket p;
         // Four bytes pass the length check but leave an empty body, so the failure comes from the
         // field reader instead.
         p.decode("\0\0\0\4", 4);
       },
       "require field not exist, tag: 1"},
      {"attribute buffer that is not a map",
       [] {
         rul::RequestPacket bad;
         // 0C is a zero head at tag 0. The outer packet decodes normally, and the error arises
         // only when its buffer is read as a map.
         bad.buffer = {0x0C};
         rul::VsxOutputStream<rul::BufferWriter> out;
         bad.writeTo(out);
         std::string frame(4, '\0');
         frame.append(out.data(), out.length());
         kib::UniPacket p;
         p.decode(frame.data(), frame.size());
       },
       "read 'map' type mismatch, tag: 0, get type: 12."},
  };
  for (const Case& c : cases) EXPECT_EQ(runtimeErrorOf(c.operation), c.message) << c.what;
}

TEST(KibPacket, TheLengthPrefixIsNotCompared) {
  kib::UniPacket packet;
  packet.servantName = "s";
  packet.funcName = "f";
  std::string frame;
  packet.encode(frame);
  // Raises the announced length to over two billion while the frame stays a few bytes long;
  // decoding relies on the size passed in.
  frame[0] = '\x7F';
  kib::UniPacket reply;
  reply.decode(frame.data(), frame.size());
  EXPECT_EQ(reply.funcName, "f");
}

TEST(KibAttributes, GetErrorsNameTheKeyAndType) {
  kib::UniAttribute attributes;
  attributes.put("uin", std::string("10001"));
  int uin = 0;
  // The key exists under another type, so the message ends with the stored type name as a hint.
  EXPECT_EQ(runtimeErrorOf([&] { attributes.get("uin", uin); }),
            "UniAttribute type match fail,key:uin,type:int32,may be:string");
  EXPECT_EQ(runtimeErrorOf([&] { attributes.get("nick", uin); }), "UniAttribute not found key:nick,type:int32");

  // The name is present but has no typed value at all, so the message stops after the comma with
  // nothing to suggest. Put always adds a type, hence the handmade frame.
  kib::UniPacket empty;
  empty.decode(frameWithTypedMap({{"uin", {}}}));
  EXPECT_EQ(runtimeErrorOf([&] { empty.get("uin", uin); }), "UniAttribute type match fail,key:uin,type:int32,");
}

TEST(KibAttributes, AWildcardTypeNameMatchesAnyRequestedType) {
  kib::UniPacket packet;
  // The inner maps are sorted by type name, which decides what counts as first: "?any" comes
  // before "string" because '?' sorts below the letters, and "int64" comes before "x?", so the
  // question mark in "x?" is not considered.
  packet.decode(frameWithTypedMap({{"uin", {{"?", valueBytes(5)}}},
                                   {"seq", {{"?any", valueBytes(6)}, {"string", {}}}},
                                   {"age", {{"int64", valueBytes(7)}, {"x?", valueBytes(8)}}}}));
  int asInt = 0;
  long long asLong = 0;
  // The bytes 00 05 are a packed integer, so the same stored value can be read as either width
  // once the type name is no obstacle.
  packet.get("uin", asInt);
  packet.get("uin", asLong);
  EXPECT_EQ(asInt, 5);
  EXPECT_EQ(asLong, 5);
  packet.get("seq", asInt);  // the first type name, "?any", holds the wildcard
  EXPECT_EQ(asInt, 6);
  // The first type name of "age" is "int64", which is no wildcard.
  EXPECT_EQ(runtimeErrorOf([&] { packet.get("age", asInt); }),
            "UniAttribute type match fail,key:age,type:int32,may be:int64");
}

// Values are keyed by name and then by type. The second int overwrites the first, while the string
// becomes a second entry beside it, which makes the final size 2.
TEST(KibAttributes, PutReplacesTheValueOfTheSameNameAndType) {
  kib::UniAttribute attributes;
  attributes.put("uin", 1);
  attributes.put("uin", 2);
  attributes.put("uin", std::string("three"));
  int number = 0;
  std::string text;
  attributes.get("uin", number);
  attributes.get("uin", text);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(text, "three");
  EXPECT_EQ(attributes.typedAttributes().at("uin").size(), 2u);
}

TEST(KibAttributes, VersionThreeKeepsOneValuePerName) {
  kib::UniPacket packet;
  // The packet's version field and the version of its attributes are set separately, and both are
  // set before the first put so that the values go into the untyped map.
  packet.version = 3;
  packet.setAttributeVersion(3);
  packet.servantName = "MicroBlogServer";
  packet.funcName = "post";
  packet.put("uin", 1);
  // Replaces the int despite the different type, because version 3 has no type level to keep the
  // two apart.
  packet.put("uin", std::string("two"));
  packet.put("text", std::string("hello"));
  EXPECT_TRUE(packet.typedAttributes().empty());
  std::string frame;
  packet.encode(frame);

  kib::UniPacket reply;
  reply.decode(frame.data(), frame.size());
  // The reply was never told a version; decode takes it over from the frame.
  EXPECT_EQ(reply.attributeVersion(), 3);
  std::string uin, text;
  reply.get("uin", uin);
  reply.get("text", text);
  EXPECT_EQ(uin, "two");
  EXPECT_EQ(text, "hello");
  int number = 0;
  // Without stored types, the message names the key alone, unlike the version 2 text.
  EXPECT_EQ(runtimeErrorOf([&] { reply.get("nick", number); }), "UniAttribute not found key:nick");
  // The value bytes hold a string; reading them as a number is the format's own error.
  EXPECT_EQ(runtimeErrorOf([&] { reply.get("uin", number); }), "read 'Int32' type mismatch, tag: 0, get type: 6.");
}

TEST(KibAttributes, ASetEncodesAloneForNestingInsideAnother) {
  kib::UniAttribute inner;
  inner.put("lat", 39915);
  std::vector<char> innerBytes;
  inner.encode(innerBytes);
  // A set encoded alone has no length prefix. 08 00 01 opens a map of one entry, 06 03 6C 61 74 is
  // "lat", 18 00 01 opens the inner map, 06 05 begins "int32", and 1D 00 00 05 announces five
  // value bytes. 39915 is 9B EB, above the signed 16-bit range, so it is stored as 02 00 00 9B EB.
  EXPECT_EQ(hexOf(innerBytes), "08 00 01 06 03 6C 61 74 18 00 01 06 05 69 6E 74 33 32 1D 00 00 05 02 00 00 9B EB");

  kib::UniAttribute outer;
  outer.put("pos", innerBytes);
  std::vector<char> nested;
  outer.get("pos", nested);
  kib::UniAttribute decoded;
  decoded.decode(nested.data(), nested.size());
  int lat = 0;
  decoded.get("lat", lat);
  EXPECT_EQ(lat, 39915);
}

// Holds only if encode accepts a byte vector, so a missing overload can be asserted as false
// instead of breaking the build.
template <class Attributes>
concept EncodesAlone = requires(Attributes a, std::vector<char>& bytes) { a.encode(bytes); };
template <class Attributes>
concept HasVersion = requires(Attributes a) { a.setAttributeVersion(3); };

// The analytics SDK's records, stored whole under their type names.
struct AnalyticsRequest : analyticsrul::VsxStructBase {
  // Supplies the type name under which put files the record and get looks it up.
  static std::string_view className() { return "common.RequestPackage"; }
  int sequence = 0;
  std::string payload;
  void readFrom(analyticsrul::VsxInputStream<analyticsrul::BufferReader>& in) {
    in.read(sequence, 0, true);
    in.read(payload, 1, false);
  }
  // Tags and their order must match readFrom, since the reader looks for fields by tag.
  void writeTo(analyticsrul::VsxOutputStream<analyticsrul::BufferWriter>& out) const {
    out.write(sequence, 0);
    out.write(payload, 1);
  }
};

// Inherits the fields and their encoding, so its bytes are identical to a request's and just the
// type name differs.
struct AnalyticsResponse : AnalyticsRequest {
  static std::string_view className() { return "common.ResponsePackage"; }
};

TEST(AnalyticsKib, AlwaysUsesTypedAttributesAndHasNoSeparateSetEncoding) {
  // Checked at compile time: adding or removing one of these operations in either copy stops the
  // test from building.
  static_assert(EncodesAlone<kib::UniAttribute> && HasVersion<kib::UniAttribute>);
  static_assert(!EncodesAlone<analyticskib::UniAttribute> && !HasVersion<analyticskib::UniAttribute>);

  analyticskib::UniPacket packet;
  packet.version = 3;  // ignored by this copy's attributes
  packet.servantName = "statServer";
  packet.funcName = "upload";
  AnalyticsRequest request;
  request.sequence = 9;
  request.payload = "events";
  packet.put("req", request);
  std::string frame;
  packet.encode(frame);

  analyticskib::UniPacket reply;
  reply.decode(frame.data(), frame.size());
  EXPECT_EQ(reply.version, 3);
  ASSERT_EQ(reply.typedAttributes().count("req"), 1u);
  EXPECT_EQ(reply.typedAttributes().at("req").begin()->first, "common.RequestPackage");
  AnalyticsRequest back;
  reply.get("req", back);
  EXPECT_EQ(back.sequence, 9);
  EXPECT_EQ(back.payload, "events");
  // The stored bytes would decode into this record without trouble; the lookup fails purely on the
  // type name.
  AnalyticsResponse response;
  EXPECT_EQ(runtimeErrorOf([&] { reply.get("req", response); }),
            "UniAttribute type match fail,key:req,type:common.ResponsePackage,may be:common.RequestPackage");
}

TEST(AnalyticsKib, FrameErrorsAreTheSame) {
  analyticskib::UniPacket packet;
  EXPECT_EQ(runtimeErrorOf([&] { packet.decode("\0\0", 2); }), "packet length too short");
  // Catches the analytics copy's own exception class, which the message helper would hide behind
  // std::runtime_error. The explicit failure is needed because a decode that throws nothing would
  // otherwise pass.
  try {
    packet.decode("\0\0\0\4", 4);
    ADD_FAILURE() << "decoded an empty packet";
  } catch (const analyticsrul::VsxDecodeException& e) {
    EXPECT_STREQ(e.what(), "require field not exist, tag: 1");
  }
}

}  // namespace
