// The group-buy records against hand-made bytes: what a request writes, what a reply reads,
// the required fields and the nested lists.
#include <gtest/gtest.h>

#include "deals/protocol/tuan_records.hpp"
#include "tests/core/serialization/test_support.hpp"

namespace {

using vsxtest::hex;

// Writes a record with the Raise policy, so a failed write ends the test with an exception instead
// of returning partial bytes.
template <class Record>
std::vector<char> bytesOf(const Record& record) {
  std::vector<char> bytes;
  rul::structToBytes(record, bytes, rul::VsxErrorPolicy::Raise);
  return bytes;
}

// Decodes into a newly made record, so a field missing from the bytes shows the record's own
// default. The record type can't be deduced from the text and must be named at each call.
template <class Record>
Record read(std::string_view hexText) {
  Record record;
  rul::bytesToStruct(record, hex(hexText), rul::VsxErrorPolicy::Raise);
  return record;
}

// Default values are written too, not skipped: zeros and empty strings take up bytes just as sort
// 1, limit 10 and page 1 do. A changed default therefore changes the request on the wire.
TEST(TuanRequests, ANewDealsSearchWritesEveryFieldWithItsDefault) {
  tuan::SearchDealsRequest request;
  EXPECT_EQ(bytesOf(request), hex("0A 06 00 1C 26 00 0B"   // head: "", 0, ""
                                  "16 00"                  // city
                                  "24 00 00 00 00 34 00 00 00 00"  // latitude, longitude: four bytes each
                                  "4C 56 00 66 00"         // radius, region, category
                                  "70 01 80 0A 90 01"));   // sort 1, limit 10, page 1
}

TEST(TuanRequests, LatitudeComesBeforeLongitude) {
  tuan::SearchDealsRequest request;
  request.fLatitude = 39.9f;
  request.fLongitude = 116.4f;
  const std::vector<char> bytes = bytesOf(request);
  const std::vector<char> expected = hex("24 42 1F 99 9A 34 42 E8 CC CD");
  // Looks for the ten bytes as one unbroken run anywhere in the request. The two coordinates must
  // be adjacent and in this order, while the fields around them may change without breaking this
  // test.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
}

// All four requests begin with the same head, so each row spells out only what follows it. The
// category request adds nothing and consists of the head alone.
TEST(TuanRequests, EachRequestByteForByte) {
  tuan::RequestHead head;
  head.sParam0 = "0";
  const std::string headHex = "0A 06 01 30 1C 26 00 0B";
  tuan::SearchBuzRequest buz;
  buz.stHead = head;
  buz.fLatitude = 39.9f;
  buz.fLongitude = 116.4f;
  tuan::GetDealsByBuzRequest byBuz;
  byBuz.stHead = head;
  // 70000 is 0x11170, too large for 16 bits, so the expected bytes carry it in four: 00 01 11 70.
  byBuz.iBusinessId = 70000;
  tuan::GetRegionByCityRequest region;
  region.stHead = head;
  region.sCityId = "131";
  tuan::GetCategorysRequest categories;
  categories.stHead = head;
  struct Case {
    const char* what;
    std::vector<char> bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"business search", bytesOf(buz),
       headHex + "1C 24 42 1F 99 9A 34 42 E8 CC CD 46 00 56 00 66 00 70 01 80 0A 90 01"},
      {"deals of a business", bytesOf(byBuz), headHex + "12 00 01 11 70"},
      {"districts", bytesOf(region), headHex + "16 03 31 33 31"},
      {"categories", bytesOf(categories), headHex},
  };
  for (const Case& c : cases) EXPECT_EQ(c.bytes, hex(c.expected)) << c.what;
}

// Each of the first five inputs lacks a field its record requires, and decoding must throw instead
// of filling in a default. A value of the wrong type throws a different exception, so the two
// errors can be told apart.
TEST(TuanItems, RequiredFieldsAreEnforcedOthersDefault) {
  EXPECT_THROW(read<tuan::SortInfo>("00 03"), rul::VsxDecodeRequireNotExist);
  // A district name alone is not enough, because the list of areas is required as well, even if it
  // has no entries.
  EXPECT_THROW(read<tuan::RegionInfo>("06 02 E4 B8"), rul::VsxDecodeRequireNotExist);
  EXPECT_THROW(read<tuan::CategoryInfo>("16 00"), rul::VsxDecodeRequireNotExist);
  EXPECT_THROW(read<tuan::BusinessInfo>("16 01 41"), rul::VsxDecodeRequireNotExist);
  EXPECT_THROW(read<tuan::SimpleDealInfo>(""), rul::VsxDecodeRequireNotExist);
  // A string where the sort id belongs.
  EXPECT_THROW(read<tuan::SortInfo>("06 01 33 16 00"), rul::VsxDecodeMismatch);

  // The id is the one field a deal can't do without. Everything else falls back to zero, an empty
  // string or an empty list.
  const auto deal = read<tuan::DealInfo>("06 02 64 31");
  EXPECT_EQ(deal.sDeal_id, "d1");
  EXPECT_EQ(deal.sTitle, "");
  EXPECT_EQ(deal.iCurrent_price, 0.0f);
  EXPECT_EQ(deal.lPurchase_deadline, 0);
  EXPECT_TRUE(deal.vBuzinfos.empty());
  EXPECT_TRUE(deal.vRegions.empty());

  const auto sort = read<tuan::SortInfo>("00 03 16 06 E4 BA BA E6 B0 94");
  EXPECT_EQ(sort.iId, 3);
  EXPECT_EQ(sort.sDisplay, "人气");
}

TEST(TuanItems, ADealReadsEveryFieldWithItsBusinessesWhole) {
  // Kept apart so that it can be spliced into the deal as the single entry of its business list.
  // It holds a deal list of its own, which makes the nesting three levels deep.
  const std::string business =
      "0A 02 00 01 11 70 16 01 41 26 01 42 36 01 43 46 01 44 56 01 45"  // id 70000, name .. city
      "64 41 FE E1 48 74 42 EA 90 E5 81 01 2C"                          // 31.86, 117.283, 300 m
      "96 01 46 A6 01 47"                                               // photos
      "B9 00 01 0A 06 02 73 31 16 01 48 26 01 49 0B"                    // one short deal entry
      "0B";
  const auto deal = read<tuan::DealInfo>(
      "06 02 64 31 10 02 26 01 61 36 01 74"       // id, provider 2, description, title
      "44 43 00 00 00 54 42 6A 00 00 61 04 D2"   // 128, 58.5, 1234 bought
      "73 00 00 00 01 00 00 00 05"               // deadline past 32 bits
      "86 01 62 96 01 73 A0 01 B6 01 78 C6 01 79 D6 01 7A E6 01 68"
      "F0 0F 01 F1 10 03 E8"                     // can buy, 1000 m
      "F9 11 00 01 " + business +
      "F9 12 00 02 06 02 E8 A5 06 00"            // two district names
      "F9 13 00 01 06 01 63");
  EXPECT_EQ(deal.iProviderType, 2);
  EXPECT_EQ(deal.sDescription, "a");
  EXPECT_EQ(deal.sTitle, "t");
  EXPECT_EQ(deal.iList_price, 128.0f);
  EXPECT_EQ(deal.iCurrent_price, 58.5f);
  EXPECT_EQ(deal.iPurchase_count, 1234);
  // The record keeps all 64 bits, 4294967301. The cut to 32 bits seen in the engine test happens
  // later, when the model is made.
  EXPECT_EQ(deal.lPurchase_deadline, 0x100000005LL);
  EXPECT_EQ(deal.sImageBig_url, "b");
  EXPECT_EQ(deal.sImagSmall_url, "s");
  EXPECT_EQ(deal.iRefundable, 1);
  EXPECT_EQ(deal.sDetails, "x");
  EXPECT_EQ(deal.sTips, "y");
  EXPECT_EQ(deal.sNotice, "z");
  EXPECT_EQ(deal.sDeal_h5_url, "h");
  EXPECT_EQ(deal.iCanbuy, 1);
  EXPECT_EQ(deal.iDistance, 1000);
  ASSERT_EQ(deal.vBuzinfos.size(), 1u);
  const tuan::BusinessInfo& shop = deal.vBuzinfos[0];
  EXPECT_EQ(shop.iBusiness_id, 70000);
  // Joining the fields checks five at once and their order too: if name and branch were swapped,
  // the text would start with "BA".
  EXPECT_EQ(shop.sName + shop.sBranch_name + shop.sAddress + shop.sTelephone + shop.sCity, "ABCDE");
  EXPECT_EQ(shop.fLatitude, 31.86f);
  EXPECT_EQ(shop.fLongitude, 117.283f);
  EXPECT_EQ(shop.iDistance, 300);
  EXPECT_EQ(shop.sPhotoBig_url + shop.sPhotoSmall_url, "FG");
  ASSERT_EQ(shop.vDeals.size(), 1u);
  EXPECT_EQ(shop.vDeals[0].sDeal_id, "s1");
  EXPECT_EQ(shop.vDeals[0].sDescription + shop.vDeals[0].sUrl, "HI");
  // The first name is an incomplete UTF-8 sequence, two bytes of a three-byte character. Records
  // keep text as raw bytes and don't check it, and an empty name keeps its place in the list.
  EXPECT_EQ(deal.vRegions, (std::vector<std::string>{"\xE8\xA5", ""}));
  EXPECT_EQ(deal.vCategories, std::vector<std::string>{"c"});
}

TEST(TuanReplies, EveryReplyRoundTripsAndNeedsItsErrorNumber) {
  tuan::SearchDealsResponse deals;
  deals.iErrNo = 0;
  deals.strErrMsg = "ok";
  deals.iTotal_count = 25;
  deals.vDeals.resize(2);
  deals.vDeals[0].sDeal_id = "a";
  deals.vDeals[1].sDeal_id = "b";
  // Only the second deal gets a district, so a reader that mixed up the entries or stopped after
  // the first would be caught.
  deals.vDeals[1].vRegions = {"r"};
  // The written bytes are turned back into hex text because read takes its input in that form.
  const auto back = read<tuan::SearchDealsResponse>(vsxtest::hexOf(bytesOf(deals)));
  EXPECT_EQ(back.iTotal_count, 25);
  ASSERT_EQ(back.vDeals.size(), 2u);
  EXPECT_EQ(back.vDeals[1].vRegions, std::vector<std::string>{"r"});
  EXPECT_EQ(back.strErrMsg, "ok");

  EXPECT_THROW(read<tuan::GetSortInfosResponse>("16 00"), rul::VsxDecodeRequireNotExist);

  // Error number 7 does not stop the decoding: the district list behind it is still read.
  const auto regions = read<tuan::GetRegionByCityResponse>("00 07 16 01 65 29 00 01 0A 06 01 41 19 00 01 06 01 42 0B");
  EXPECT_EQ(regions.iErrNo, 7);
  ASSERT_EQ(regions.vRegions.size(), 1u);
  EXPECT_EQ(regions.vRegions[0].sDistrict_name, "A");
  EXPECT_EQ(regions.vRegions[0].vBuzArea, std::vector<std::string>{"B"});

  const auto categories = read<tuan::GetCategorysResponse>("0C 29 00 01 0A 06 01 41 19 00 02 06 01 42 06 01 43 0B");
  ASSERT_EQ(categories.vCategorys.size(), 1u);
  EXPECT_EQ(categories.vCategorys[0].vCategory_l2, (std::vector<std::string>{"B", "C"}));

  const auto buz = read<tuan::SearchBuzResponse>("0C 20 05 39 00 01 0A 00 07 0B");
  // The total is a number of its own, not the length of the list: here it is 5 while one business
  // is sent.
  EXPECT_EQ(buz.iTotal_count, 5);
  ASSERT_EQ(buz.vBuzArray.size(), 1u);
  EXPECT_EQ(buz.vBuzArray[0].iBusiness_id, 7);
}

// Decoding overwrites only the fields it finds. The error number goes from 3 to 0, but the list,
// missing from the bytes, keeps its old entry. A record used for a second reply can therefore
// still show data from the first, so start each reply with a new one.
TEST(TuanReplies, AnAbsentListKeepsWhatTheRecordHeld) {
  tuan::GetSortInfosResponse reply;
  reply.vSortInfos.resize(1);
  reply.iErrNo = 3;
  rul::bytesToStruct(reply, hex("0C"), rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(reply.iErrNo, 0);
  EXPECT_EQ(reply.vSortInfos.size(), 1u);
}

}  // namespace
