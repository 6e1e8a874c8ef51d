/*
 * Checks the byte layout of login packets from both ends. Requests are built as the client does
 * and read back as the server does, while replies go the other way and are read in two steps: a
 * prefix that tells how much is left, then the sealed rest. The remaining tests take a good frame,
 * change one thing in it and expect the reader to return nothing.
 */
#include "loginsdk/quvok_frame.hpp"

#include <gtest/gtest.h>

#include "loginsdk/quvok_protocol.hpp"
#include "tests/loginsdk/wire_test_support.hpp"

namespace {

using namespace loginsdk;
using logintest::hex;

QuvokPkgHead appHead(uint32_t pubNo) {
  QuvokPkgHead head(8001, pubNo, 1);
  head.setPkgCmd(kQuvokPingCommand);
  return head;
}

TEST(FramingTest, ClientHeadMatchesThePingExample) {
  Data out;
  appHead(0x04000000).encode(out);
  // Numbers are written high byte first: 8001 is 1f41, and the version passed in appears unchanged
  // as 04000000. The head comes to 25 bytes.
  EXPECT_EQ(out, hex("1f41 0811 0000 00000000 03 00 00 00000001 04000000 00000000"));
}

TEST(FramingTest, RequestFramesCarryTheirLengthKeyAndSealedBody) {
  struct Case {
    // A frame adds 45 bytes to the sealed body: STX 1, length 2, head 25, key 16 and ETX 1. So 64
    // + 45 = 109 and 112 + 45 = 157.
    size_t body, sealed, frame;
  } cases[] = {{49, 64, 109}, {100, 112, 157}};
  for (const auto& c : cases) {
    QuvokKey key{};
    // The key is an output: it starts as zeros, and the call fills in the one it drew for this
    // request.
    auto frame = buildRequestFrame(appHead(1), Data(c.body, 0x5a), key);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), c.frame);
    EXPECT_EQ(frame->front(), kQuvokSTX);
    EXPECT_EQ(frame->back(), kQuvokETX);
    // The length field counts the entire frame, STX and ETX included.
    EXPECT_EQ((size_t{(*frame)[1]} << 8) | (*frame)[2], c.frame);
    EXPECT_TRUE(std::equal(key.begin(), key.end(), frame->begin() + 28)) << "the body key travels in clear";
    // The sealed body lies between the key and the ETX and opens with that key.
    const ByteView sealed(frame->data() + 44, frame->size() - 45);
    EXPECT_EQ(sealed.size(), c.sealed);
    EXPECT_EQ(quvok_unseal(sealed, key), Data(c.body, 0x5a));
    auto parsed = parseRequestFrame(*frame);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->body, Data(c.body, 0x5a));
    EXPECT_EQ(parsed->head.wCommand, kQuvokPingCommand);
  }
  QuvokKey first{}, second{};
  ASSERT_TRUE(buildRequestFrame(appHead(1), Data(10), first));
  ASSERT_TRUE(buildRequestFrame(appHead(1), Data(10), second));
  EXPECT_NE(first, second) << "every request draws its own body key";
}

TEST(FramingTest, RepliesRoundTripInTheirTwoReads) {
  QuvokServerPkgHead head;
  head.wCommand = kQuvokLoginCommand;
  head.dwUin = 10001;
  QuvokKey key{};
  key[3] = 9;
  const Data body = {0, 1, 0, 0, 0};
  auto frame = buildReplyFrame(head, body, key);
  ASSERT_TRUE(frame);
  QuvokServerPkgHead read;
  auto rest = readReplyPrefix(ByteView(*frame).first(kQuvokReplyPrefixLength), read);
  ASSERT_TRUE(rest);
  // The prefix tells the caller how many bytes to read next, and that number includes the closing
  // ETX.
  EXPECT_EQ(*rest, frame->size() - kQuvokReplyPrefixLength);
  EXPECT_EQ(read.dwUin, 10001u);
  EXPECT_EQ(unsealReplyRest(ByteView(*frame).subspan(kQuvokReplyPrefixLength), key), body);
}

TEST(FramingTest, BadRepliesAreRefused) {
  QuvokServerPkgHead head;
  QuvokKey key{};
  auto good = *buildReplyFrame(head, Data{0, 0, 0, 0, 0}, key);
  // Changes a copy, so each case differs from the good frame in a single byte.
  auto withByte = [&](size_t index, uint8_t value) {
    Data bytes = good;
    bytes[index] = value;
    return bytes;
  };
  // Byte 2 is the low byte of the total length. The value 16 is one short of the 17-byte head, and
  // 17 + 8 = 25 covers the head but leaves too little for a sealed body.
  struct PrefixCase {
    const char* what;
    Data prefix;
  } prefixes[] = {
      {"no STX", withByte(0, 0x05)},
      {"a total length below the head", withByte(2, 16)},
      {"a total length that leaves no sealed body", withByte(2, 17 + 8)},
      {"a short prefix", Data(good.begin(), good.begin() + 10)},
  };
  for (const auto& c : prefixes) {
    QuvokServerPkgHead read;
    // The reader is handed at most a prefix's worth of bytes, as on a connection; the minimum
    // keeps the ten-byte case short instead of running past its end.
    const Data prefix(c.prefix.begin(), c.prefix.begin() + std::min<size_t>(c.prefix.size(), kQuvokReplyPrefixLength));
    EXPECT_FALSE(readReplyPrefix(prefix, read)) << c.what;
  }
  QuvokKey other = key;
  other[0] = 1;
  const ByteView rest = ByteView(good).subspan(kQuvokReplyPrefixLength);
  Data noEtx(rest.begin(), rest.end());
  noEtx.back() = 0x00;
  EXPECT_FALSE(unsealReplyRest(noEtx, key)) << "a last byte other than ETX";
  EXPECT_FALSE(unsealReplyRest(rest, other)) << "a body sealed under another key";
  EXPECT_FALSE(unsealReplyRest(Data{kQuvokETX}, key)) << "nothing before the ETX";
}

TEST(FramingTest, ServerSideRefusesFramesThatLieAboutTheirLength) {
  QuvokKey key{};
  auto frame = *buildRequestFrame(appHead(1), Data(20), key);
  // The first three bytes, STX and the length, are all the server needs to learn how much to read.
  EXPECT_TRUE(readRequestPrefix(ByteView(frame).first(3)));
  Data shorter = frame;
  // The stated length drops by eight while the bytes stay, so the frame is longer than it says.
  // The last check is the reverse: one byte is cut off and the length stays.
  shorter[2] -= 8;
  EXPECT_FALSE(parseRequestFrame(shorter));
  EXPECT_FALSE(readRequestPrefix(Data{kQuvokSTX, 0, 10}));
  EXPECT_FALSE(parseRequestFrame(Data(frame.begin(), frame.end() - 1)));
}

}  // namespace
