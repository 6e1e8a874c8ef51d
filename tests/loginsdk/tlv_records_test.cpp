/*
 * Checks the byte layout of the login protocol's tagged records in both directions. A record is
 * written as a two-byte tag, a two-byte length and the value, with numbers high byte first. For
 * reading, QuvokTlvFactory picks the class from the tag, and decode then takes over at the length.
 * Tables of cases drive the encode and decode tests, and a round trip joins both directions.
 */
#include "loginsdk/quvok_tlv.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/loginsdk/wire_test_support.hpp"

namespace {

using namespace loginsdk;
using logintest::bytesOf;
using logintest::hex;

// One row of the encode table. The record is built by a function so that a row can set its fields
// one by one; the spaces in the hex text only group the fields.
struct EncodeCase {
  const char* what;
  std::function<std::shared_ptr<QuvokTlv>()> make;
  std::string bytes;
};

TEST(TlvRecordsTest, RecordsEncodeToTheirWireLayout) {
  const EncodeCase cases[] = {
      {"0x18 of a ping from client version 8001",
       [] {
         // The length counts the value alone, without tag and length: 2 + 4 + 4 + 4 + 4 + 2 + 2 =
         // 22 bytes, written 0016. Version 8001 appears as 00001f41, and fields left unset go out
         // as zeros.
         auto r = std::make_shared<QuvokTlv_0x18>();
         r->dwAppClientVer = 8001;
         return r;
       },
       "0018 0016 0000 00000000 00000000 00001f41 00000000 0000 0000"},
      {"0x141 with the carrier unknown",
       [] {
         // The text carries its own two-byte length, 0007, inside the record, so the record's
         // length is 2 + 2 + 7 + 2 + 2 = 15, or 000f.
         auto r = std::make_shared<QuvokTlv_0x141>();
         r->sOperator = "Unknown";
         r->wNetType = 2;
         return r;
       },
       "0141 000f 0000 0007 556e6b6e6f776e 0002 0000"},
      {"0x116 with three appids",
       [] {
         // The appid count takes one byte and the three appids four each: 1 + 4 + 4 + 1 + 12 = 22,
         // or 0016.
         auto r = std::make_shared<QuvokTlv_0x116>();
         r->dwMiscBitmap = 12;
         r->dwGetAppSig = 1024;
         r->cAppidNum = 3;
         r->adwAppidList = {17, 18, 19};
         return r;
       },
       "0116 0016 00 0000000c 00000400 03 00000011 00000012 00000013"},
      {"0x100 of the facade",
       [] {
         auto r = std::make_shared<QuvokTlv_0x100>();
         r->dwSSOVer = 1;
         r->dwAppID = 17;
         r->dwSubAppID = 1;
         r->dwAppClientVer = 0x04000000;
         r->dwGetSig = 0xC0;
         return r;
       },
       "0100 0016 0000 00000001 00000011 00000001 04000000 000000c0"},
      {"0x107 picture preferences",
       [] {
         auto r = std::make_shared<QuvokTlv_0x107>();
         r->wPicType = 1;
         r->cCapType = 1;
         r->cPicRetType = 1;
         return r;
       },
       "0107 0006 0001 01 0000 01"},
      {"0x2 verify answer",
       [] {
         // Code and key each have a length in front: 2 + 2 + 4 + 2 + 2 = 12, or 000c.
         auto r = std::make_shared<QuvokTlv_0x2>();
         r->wPicSigVer = 2;
         r->sCode = "ab12";
         r->acEncryptKey = {0xEE, 0xFF};
         return r;
       },
       "0002 000c 0002 0004 61623132 0002 eeff"},
      {"0x112 account name", [] { return std::make_shared<QuvokTlv_String>(0x112, "alice"); }, "0112 0005 616c696365"},
      {"0x106 ticket bytes", [] { return std::make_shared<QuvokTlv_Buff>(0x106, Data{1, 2, 3}); }, "0106 0003 010203"},
      {"a record of an unknown tag writes its tag only", [] { return std::make_shared<QuvokTlv>(0x11b); }, "011b"},
  };
  for (const auto& c : cases) {
    Data out;
    // The record with the unknown tag also has to report 0, although it writes neither length nor
    // value.
    EXPECT_EQ(c.make()->encode(out), 0) << c.what;
    EXPECT_EQ(out, hex(c.bytes)) << c.what;
  }
}

TEST(TlvRecordsTest, OverLongFieldsAreRefusedNotCut) {
  auto name = std::make_shared<QuvokTlv_0x118>();
  name->sName = std::string(256, 'n');  // its length is one byte
  Data out;
  EXPECT_EQ(name->encode(out), -1);
  // The refusal leaves not even the tag behind, so a caller's buffer does not end in half a
  // record.
  EXPECT_TRUE(out.empty());
  // 70000 is more than 65535, the largest number a two-byte length can hold.
  auto buffer = std::make_shared<QuvokTlv_Buff>(0x106, Data(70000, 1));
  EXPECT_EQ(buffer->encode(out), -1);
  auto appids = std::make_shared<QuvokTlv_0x116>();
  EXPECT_FALSE(appids->setAdwAppidList(5, 10));
}

// One row of the decode table. The tag stands apart from the bytes because the factory needs it to
// choose the class, while decode begins at the length. A null check means that only the result
// and, on success, the consumed bytes are tested.
struct DecodeCase {
  const char* what;
  uint16_t tag;
  std::string bytes;  // length and value, after the tag
  bool ok;
  std::function<void(const std::shared_ptr<QuvokTlv>&)> check;
};

TEST(TlvRecordsTest, RecordsDecodeWithinTheirDeclaredLength) {
  const DecodeCase cases[] = {
      {"0x17 skips 4 reserved bytes", 0x17, "0012 0001 5f5e1000 7f000001 1f90 0004 aabbccdd", true,
       [](const auto& r) {
         // The value has 0x12 = 18 bytes: 2 + 4 + 4 + 2 for the leading fields, then the count
         // 0004 and the four bytes it announces. Those must be passed over, or bytes would be left
         // at the end. Port 1f90 is 8080.
         auto t = tlv_cast<QuvokTlv_0x17>(r);
         ASSERT_TRUE(t);
         EXPECT_EQ(t->dwTime, 0x5f5e1000u);
         EXPECT_EQ(t->dwClientIP, 0x7f000001u);
         EXPECT_EQ(t->wClientPort, 8080);
       }},
      {"0x17 with more reserved bytes than there are", 0x17, "000e 0001 5f5e1000 7f000001 1f90 0004", false, nullptr},
      {"0xa with its text", 0xa, "000a 0000 0001 0004 e5af86e7", true,
       [](const auto& r) { EXPECT_EQ(tlv_cast<QuvokTlv_0xa>(r)->sErrorInfo, "\xe5\xaf\x86\xe7"); }},
      {"0xa whose text is longer than the record", 0xa, "0008 0000 0001 0004 e5af", false, nullptr},
      {"0x140 names the next server", 0x140, "0011 0000 0009 3132372e302e302e31 01bb 0000", true,
       [](const auto& r) {
         auto t = tlv_cast<QuvokTlv_0x140>(r);
         EXPECT_EQ(t->sLoginHost, "127.0.0.1");
         EXPECT_EQ(t->wLoginPort, 443);
       }},
      {"0x11d with its key and ticket", 0x11d, "0018 00000012 000102030405060708090a0b0c0d0e0f 0002 abcd", true,
       [](const auto& r) {
         // The 16 key bytes have no length in front, whereas the ticket has one: 4 + 16 + 2 + 2 =
         // 24, or 0018.
         auto t = tlv_cast<QuvokTlv_0x11d>(r);
         EXPECT_EQ(t->dwAppid, 18u);
         EXPECT_EQ(t->acSigKey[15], 15);
         EXPECT_EQ(t->acSig, hex("abcd"));
       }},
      {"0x11d cut inside its key", 0x11d, "0008 00000012 00010203", false, nullptr},
      {"0x113 uin of a name", 0x113, "000d 00002711 0000 0005 616c696365", true,
       [](const auto& r) { EXPECT_EQ(tlv_cast<QuvokTlv_0x113>(r)->dwUin, 10001u); }},
      {"0x118 main account name", 0x118, "000a 00000000 05 616c696365", true,
       [](const auto& r) { EXPECT_EQ(tlv_cast<QuvokTlv_0x118>(r)->sName, "alice"); }},
      {"0x11a profile", 0x11a, "0007 0003 1e 01 02 4869", true,
       [](const auto& r) {
         // Here the name has a one-byte length, 02, followed by 4869 for "Hi"; the age 1e is 30.
         auto t = tlv_cast<QuvokTlv_0x11a>(r);
         EXPECT_EQ(t->wFaceId, 3);
         EXPECT_EQ(t->cAge, 30);
         EXPECT_EQ(t->sNickName, "Hi");
       }},
      {"0x11f priority and exchange time", 0x11f, "000a 00000005 00015180 0000", true,
       [](const auto& r) { EXPECT_EQ(tlv_cast<QuvokTlv_0x11f>(r)->dwExchangeTime, 86400u); }},
      {"0x105 picture", 0x105, "0008 0002 aabb 0002 ccdd", true,
       [](const auto& r) { EXPECT_EQ(tlv_cast<QuvokTlv_0x105>(r)->acPicData, hex("ccdd")); }},
      {"0x116 claiming eleven appids", 0x116, "000a 00 0000000c 00000400 0b", false, nullptr},
      {"a length beyond the bytes left", 0x114, "0010 0102", false, nullptr},
      {"an unknown tag is skipped by its length", 0x11b, "0003 010203", true, nullptr},
  };
  for (const auto& c : cases) {
    const Data bytes = hex(c.bytes);
    auto record = QuvokTlvFactory::initTlvWithTag(c.tag);
    // decode moves the cursor and lowers the count of bytes left, so both must be variables, and
    // the bytes must outlive the call because the cursor points into them.
    const uint8_t* cursor = bytes.data();
    int32_t left = countOf(bytes);
    EXPECT_EQ(record->decode(cursor, left) == 0, c.ok) << c.what;
    if (c.ok) {
      // Records follow one another in a message, so one that stopped early or late would make the
      // next be read from the wrong place.
      EXPECT_EQ(left, 0) << c.what << ": the whole record is consumed";
      EXPECT_EQ(record->wTlvT, c.tag);
      if (c.check) c.check(record);
    }
  }
}

TEST(TlvRecordsTest, FactoryMapsTagsToTheirClasses) {
  EXPECT_TRUE(tlv_cast<QuvokTlv_0x130>(QuvokTlvFactory::initTlvWithTag(0x130)));
  EXPECT_TRUE(tlv_cast<QuvokTlv_String>(QuvokTlvFactory::initTlvWithTag(0x109)));
  for (uint16_t tag : {0x101, 0x104, 0x106, 0x108, 0x10a, 0x114, 0x119, 0x120, 0x121}) {
    EXPECT_TRUE(tlv_cast<QuvokTlv_Buff>(QuvokTlvFactory::initTlvWithTag(tag))) << tlvTagString(tag);
  }
  // An unknown tag gives a plain record rather than null. It keeps its tag and can still be passed
  // over by its length.
  auto unknown = QuvokTlvFactory::initTlvWithTag(0x11e);
  EXPECT_FALSE(tlv_cast<QuvokTlv_Buff>(unknown));
  EXPECT_EQ(unknown->wTlvT, 0x11e);
  EXPECT_EQ(QuvokTlvFactory::initTlvWithTag(0x17)->getTlvTagString(), "0x17");
  // The tag is printed as hex without leading zeros, so its text has one to three digits here.
  EXPECT_EQ(QuvokTlvFactory::initTlvWithTag(0x10a)->getTlvTagString(), "0x10a");
  EXPECT_EQ(QuvokTlvFactory::initTlvWithTag(0x2)->getTlvTagString(), "0x2");
}

TEST(TlvRecordsTest, EveryRecordRoundTripsThroughItsOwnDecoder) {
  auto picture = std::make_shared<QuvokTlv_0x105>();
  picture->acSig = {1, 2};
  picture->acPicData = bytesOf("P5 picture");
  auto next = std::make_shared<QuvokTlv_0x140>();
  next->sLoginHost = "login.example";
  next->wLoginPort = 8000;
  for (const std::shared_ptr<QuvokTlv>& record : std::vector<std::shared_ptr<QuvokTlv>>{picture, next}) {
    Data bytes;
    ASSERT_EQ(record->encode(bytes), 0);
    // encode wrote the two-byte tag, but decode starts at the length, so the cursor skips two
    // bytes and the count drops by the same two.
    const uint8_t* cursor = bytes.data() + 2;
    int32_t left = countOf(bytes) - 2;
    auto decoded = QuvokTlvFactory::initTlvWithTag(record->wTlvT);
    ASSERT_EQ(decoded->decode(cursor, left), 0);
    Data again;
    ASSERT_EQ(decoded->encode(again), 0);
    // Comparing the second encoding with the first covers the fields without naming them: a value
    // lost while decoding would change the bytes.
    EXPECT_EQ(again, bytes);
  }
}

}  // namespace
