// The common packet: the exact bytes of a request, and which replies each user accepts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/serialization/package_exchange.hpp"
#include "tests/core/serialization/test_support.hpp"

// Reply layouts name only the members that differ from a good reply.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace vsxtest;

// A head byte holds the tag in its high half and the type in its low half. So 10 0B is tag 1 as
// one byte, 11 for the group-buy protocol, and 26 11 starts tag 2, a string of 17 bytes. A zero
// number shrinks to a bare head of type C, as in 3C 4C.
TEST(PackageRequest, GroupBuyRequestBytes) {
  PackageHead head;
  head.lTime = packageTimeFromSeconds(1386000000.75);
  const PackageRequestFields fields{PackageProtocolGroupBuy, "CMD_GET_SORTINFOS", std::string(PackageSourceVurn), "0"};
  const std::vector<char> bytes = encodePackage(fields, head, {}, rul::VsxErrorPolicy::Catch);

  // The first five bytes are tag 0 as a four-byte integer: 0x529CAE80 is 1386000000, so the .75 is
  // gone. 1A opens a nested record and 0B closes it. The size, 28, comes back as 00 1C in the
  // length that precedes these bytes in the packet.
  const std::vector<char> headBytes =
      hex("02 52 9C AE 80 1A 0C 16 00 2C 0B 2C 36 00 46 00 56 00 66 00 76 00 86 00 96 00 A6 00");
  ASSERT_EQ(headBytes.size(), 28u);
  const std::vector<char> expected =
      concat({hex("0C 10 0B 26 11"), textBytes("CMD_GET_SORTINFOS"), hex("3C 4C 56 04"), textBytes("vurn"),
              hex("66 01 30 7D 00 00 1C"), headBytes, hex("8D 00 0C 99 0C")});
  EXPECT_EQ(hexOf(bytes), hexOf(expected));
}

TEST(PackageRequest, TaxiRequestCarriesTheClientFactsAndItsRecord) {
  PackageHead head;
  head.lTime = 1400000000;
  head.strCity = "北京";
  head.strPlatform = "iPhone5,2";
  head.strDeviceId = "D3A1";
  head.strAppVersion = "4.2";
  sample::Inner<rul::CopyTraits> request{{}, 77, "order"};
  const std::vector<char> bytes =
      encodePackageRequest({PackageProtocolTaxi, "CMD_SUBMIT_REQ", std::string(PackageSourceVurn), "0"}, head, request,
                           rul::VsxErrorPolicy::Catch);

  Package package;
  // The request was encoded under Catch, where a part that fails is dropped without an exception.
  // Decoding under Raise and comparing head and body with their originals makes such a loss
  // visible. Head and body are encoded records carried as bytes, hence three separate decodes.
  rul::bytesToStruct(package, bytes, rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(package.iProtocol, 10);
  EXPECT_EQ(package.strCmd, "CMD_SUBMIT_REQ");
  EXPECT_EQ(package.strSource, "vurn");
  EXPECT_EQ(package.strUserId, "0");
  EXPECT_TRUE(package.vTags.empty());
  PackageHead decodedHead;
  rul::bytesToStruct(decodedHead, package.vHead, rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(decodedHead, head);
  sample::Inner<rul::CopyTraits> decodedRequest;
  rul::bytesToStruct(decodedRequest, package.vBody, rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(decodedRequest, request);
}

TEST(PackageRequest, EncodingErrorsFollowTheUsersPolicy) {
  PackageHead head;
  // One character over the limit is enough to be refused. The other fields are valid, so the head
  // is the one part that can fail here.
  head.strCity.assign(vsx::kVsxMaxStringSize + 1, 'c');
  const PackageRequestFields fields{PackageProtocolUserAction, "CMD_USER_ACTION", "", "0"};
  EXPECT_THROW(encodePackage(fields, head, {}, rul::VsxErrorPolicy::Raise), rul::VsxDecodeInvalidValue);
  // Caught, the head is left out and the packet still goes.
  const std::vector<char> bytes = encodePackage(fields, head, {}, rul::VsxErrorPolicy::Catch);
  Package package;
  rul::bytesToStruct(package, bytes);
  EXPECT_EQ(package.strCmd, "CMD_USER_ACTION");
  EXPECT_TRUE(package.vHead.empty());
}

// 1386000000.999 tells truncation from rounding, which would give 1386000001. Converting a NaN to
// an integer is undefined in C++, so the function has to answer it with a value of its own, 0.
TEST(PackageRequest, RequestTimeDropsTheFraction) {
  EXPECT_EQ(packageTimeFromSeconds(1386000000.999), 1386000000LL);
  EXPECT_EQ(packageTimeFromSeconds(0.0), 0LL);
  EXPECT_EQ(packageTimeFromSeconds(std::numeric_limits<double>::quiet_NaN()), 0LL);
}

// A reply Package written field by field, leaving out the tags listed.
struct ReplyLayout {
  int protocol = PackageProtocolGroupBuy;
  std::string command = "CMD_GET_SORTINFOS";
  // False still writes tag 7, as an empty list; to leave the tag out altogether, put 7 in
  // omittedTags.
  bool withHead = true;
  int resultCode = 0;
  std::set<int> omittedTags;
  std::vector<vurnmap::Tag> tags;
};

std::vector<char> replyBytes(const ReplyLayout& layout) {
  PackageHead head;
  head.lTime = 1386000000;
  head.stResult.iCode = layout.resultCode;
  head.stResult.strMessage = layout.resultCode == 0 ? "" : "refused";
  std::vector<char> headBytes;
  if (layout.withHead) rul::structToBytes(head, headBytes);
  const std::vector<char> body = hex("00 2A");  // a reply record: field 0 = 42

  // Tags 3 to 6 are not written in any layout, so a reply accepted here also shows that the reader
  // does not require them. The writes go in ascending tag order because the reader searches
  // forward and takes a higher tag as proof that the wanted one is absent.
  rul::VsxOutputStream<rul::BufferWriter> out;
  auto keep = [&](int tag) { return !layout.omittedTags.contains(tag); };
  if (keep(0)) out.write(short(0), 0);
  if (keep(1)) out.write(layout.protocol, 1);
  if (keep(2)) out.write(layout.command, 2);
  if (keep(7)) out.write(headBytes, 7);
  if (keep(8)) out.write(body, 8);
  if (keep(9)) out.write(layout.tags, 9);
  return out.bytes();
}

TEST(PackageReply, WhichRepliesEachUserAccepts) {
  struct Case {
    const char* what;
    ReplyLayout reply;
    int groupBuy;     // iErrNo of the group-buy user
    int taxi;         // iErrNo of the taxi user, which sent CMD_GET_SORTINFOS here
    // This is the protocol number as far as decoding got: still 10 when tag 2 is missing, but 1
    // when decoding stops before tag 1.
    int statistics;   // what the statistics user's decoding answers
  };
  // The taxi user answers -1 for a wrong protocol or a non-zero result code and -2 for a wrong
  // command, and the protocol comes first: without tag 0 neither is read, and the answer is -1.
  // Without tag 2 the protocol 10 has been read, so the unread command gives -2.
  const Case cases[] = {
      {"good group-buy reply", {}, 0, -1, 11},
      {"good taxi reply", {.protocol = 10}, -1, 0, 10},
      {"result code 5", {.resultCode = 5}, -1, -1, 11},
      {"taxi result code 5", {.protocol = 10, .resultCode = 5}, -1, -1, 10},
      {"no head: the group-buy preset stays, taxi passes", {.withHead = false}, -1, -1, 11},
      {"taxi without head", {.protocol = 10, .withHead = false}, -1, 0, 10},
      {"taxi reply to another command", {.protocol = 10, .command = "CMD_GET_REPLY"}, -1, -2, 10},
      {"statistics reply", {.protocol = 9}, -1, -1, 9},
      {"lacks tag 0: fails before tag 1", {.protocol = 10, .omittedTags = {0}}, -1, -1, 1},
      {"lacks only tag 2: fails after tag 1", {.protocol = 10, .omittedTags = {2}}, -1, -2, 10},
      {"group-buy lacks only tag 2", {.omittedTags = {2}}, -1, -1, 11},
  };
  for (const Case& c : cases) {
    const std::vector<char> bytes = replyBytes(c.reply);
    const PackageReply groupBuy = acceptGroupBuyReply(bytes);
    const PackageReply taxi = acceptTaxiReply(bytes, "CMD_GET_SORTINFOS");
    Package package;
    EXPECT_EQ(groupBuy.iErrNo, c.groupBuy) << c.what;
    EXPECT_EQ(taxi.iErrNo, c.taxi) << c.what;
    EXPECT_EQ(decodeReplyPackage(bytes, package), c.statistics) << c.what;
  }
}

TEST(PackageReply, AnAcceptedReplyHandsOverItsRecord) {
  const PackageReply reply = acceptGroupBuyReply(replyBytes({}));
  ASSERT_EQ(reply.iErrNo, PackageReplyAccepted);
  EXPECT_EQ(reply.head.lTime, 1386000000);
  sample::Inner<rul::CopyTraits> record;
  // The body stays encoded until its user decodes it as the record type it expects. 00 2A carries
  // field 0 alone, which is enough because the text of Inner is optional.
  rul::bytesToStruct(record, reply.package.vBody);
  EXPECT_EQ(record.number, 42);
}

TEST(PackageReply, AReplyMissingTagTwoKeepsItsContainersEmpty) {
  // The bytes do contain tags 7 and 8, but decoding stops at the required tag 2 and does not reach
  // them.
  const PackageReply reply = acceptTaxiReply(replyBytes({.protocol = 10, .omittedTags = {2}}), "CMD_GET_REPLY");
  EXPECT_EQ(reply.package.iProtocol, 10);
  EXPECT_TRUE(reply.package.vHead.empty());
  EXPECT_TRUE(reply.package.vBody.empty());
}

TEST(PackageReply, ExtensionEntries) {
  // The second entry has a value that is present but empty, which is accepted, unlike the absent
  // value tested below.
  const std::vector<vurnmap::Tag> tags{{{}, "splash", {'p', 'n', 'g'}}, {{}, "empty", {}}};
  Package package;
  rul::bytesToStruct(package, replyBytes({.tags = tags}), rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(package.vTags, tags);

  // An entry without its key, or without its value, fails the whole Package.
  for (const char* entry : {"0A 1D 00 00 01 61 0B", "0A 06 01 6B 0B"}) {
    // The prefix is a group-buy packet with the command "X" and a list of one entry under tag 9.
    // 0A opens the entry and 0B closes it. The first entry holds just field 1, the value 'a'; the
    // second holds just field 0, the key "k".
    const std::vector<char> bytes =
        concat({hex("0C 10 0B 26 01 58"), hex("99 00 01"), hex(entry)});
    Package damaged;
    EXPECT_THROW(rul::bytesToStruct(damaged, bytes, rul::VsxErrorPolicy::Raise), rul::VsxDecodeRequireNotExist)
        << entry;
    EXPECT_EQ(acceptGroupBuyReply(bytes).iErrNo, PackageReplyRefused) << entry;
  }
}

TEST(PackageReply, AnEmptyBodyGivesMinusOneToTheStatisticsUser) {
  Package package;
  // Empty input has an answer of its own, distinct from the 1 given when a non-empty reply lacks
  // tag 0.
  EXPECT_EQ(decodeReplyPackage({}, package), -1);
}

}  // namespace
