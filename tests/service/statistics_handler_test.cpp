// The statistics server of the local service: what it refuses, and its log as a person reads it.
#include <gtest/gtest.h>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "service/statistics_handler.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Packets are built as char while the service takes uint8_t, so the bytes are copied across with
// their bit patterns kept: '\x7F' arrives as 0x7F.
std::vector<uint8_t> bytesOf(const std::vector<char>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<char> recordBytes(const auto& record) {
  std::vector<char> bytes;
  rul::structToBytes(record, bytes, rul::VsxErrorPolicy::Raise);
  return bytes;
}

// Builds the envelope by hand, so that protocol, command and body can contradict each other. With
// withHead false, vHead stays empty and the packet still serializes.
std::vector<uint8_t> packetWith(int protocol, const char* command, std::vector<char> body, bool withHead = true) {
  PackageHead head;
  Package package;
  package.iProtocol = protocol;
  package.strCmd = command;
  if (withHead) package.vHead = recordBytes(head);
  package.vBody = std::move(body);
  return bytesOf(recordBytes(package));
}

TEST(StatisticsHandler, RefusesWhatDoesNotDecode) {
  // The record itself is well formed and only its vUaLog is plain text, so this upload gets
  // through the packet and body decoding and fails at the inflating step.
  userop::UserActionRequest notDeflated;
  notDeflated.vUaLog = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    int status;
  };
  const Case cases[] = {
      {"an upload whose body is garbage", packetWith(9, "CMD_USER_ACTION", {'\x7F', '\x01'}), 400},
      {"a usage line that does not inflate", packetWith(9, "CMD_USER_ACTION", recordBytes(notDeflated)), 400},
      {"another command under the upload's protocol", packetWith(9, "CMD_ConfCheck", recordBytes(notDeflated)), 400},
      {"a configuration check whose body is garbage", packetWith(8, "CMD_ConfCheck", {'\x09', '\x7F'}), 400},
      {"a packet without its head", packetWith(8, "CMD_ConfCheck", {}, false), 400},
  };
  for (const Case& c : cases) {
    // The time goes in as milliseconds here, while StatisticsService::answer in the log test below
    // takes the same instant as 1386000000 seconds.
    const ServiceAnswer answer = sampleService().answerPost("/", c.body, "127.0.0.1", 1386000000000);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_TRUE(answer.body.empty()) << c.what;
  }
  // The service still answers a good check, in the form the app reads.
  userop::ConfCheckRequest check;
  // An unknown configuration name is not a refusal: the request gets status 200 and the item alone
  // carries iResult 1, where a known one carries 0.
  check.vItems.push_back({});
  check.vItems.back().strName = "no_such_configuration";
  const ServiceAnswer answer =
      sampleService().answerPost("/", bytesOf(userop::encodeConfCheckPacket(check, 1, 0)), "127.0.0.1", 1386000000000);
  ASSERT_EQ(answer.status, 200);
  const auto reply = userop::decodeConfCheckReply(std::span(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
  ASSERT_EQ(reply.outcome, userop::ConfCheckReply::Outcome::Accepted);
  ASSERT_EQ(reply.response.vData.size(), 1u);
  EXPECT_EQ(reply.response.vData[0].iResult, 1);
}

TEST(StatisticsHandler, TheLogStaysWithinItsBound) {
  testsupport::TemporaryFolder folder;
  StatisticsService statistics(sampleDataRoot());
  const auto log = folder / "statistics.log";
  // 262144 bytes hold at most six lines of 40000 characters (240000), since a seventh would make
  // 280000. The 26 uploads below therefore fill the log more than four times over.
  constexpr uintmax_t kBound = 256 * 1024;
  statistics.setLogPath(log, kBound);
  userop::UserActionRequest upload;
  // A run of one letter deflates to very little, so the log can only reach its bound if it stores
  // the inflated text.
  const std::string usage(40000, 'u');
  const auto deflated = deflateValue(std::span(reinterpret_cast<const uint8_t*>(usage.data()), usage.size()));
  ASSERT_TRUE(deflated);
  upload.vUaLog.assign(deflated->begin(), deflated->end());
  const auto packet = bytesOf(userop::encodeUserActionPacket(upload, 1386000000, 1));
  for (int i = 0; i < 26; ++i) {
    ASSERT_EQ(statistics.answer(packet, "127.0.0.1", 1386000000, nullptr).status, 200) << i;
    // Checked after each upload and not just at the end, so a log that outgrows the bound and is
    // trimmed on the next upload also fails.
    ASSERT_LE(std::filesystem::file_size(log), kBound) << i;
  }
  ASSERT_TRUE(std::filesystem::exists(folder / "statistics.log.1")) << "the older uploads, one generation";
  EXPECT_LE(std::filesystem::file_size(folder / "statistics.log.1"), kBound);
  // A later rotation has to replace the older file. Renaming it onwards would let the logs grow by
  // one bounded file per rotation.
  EXPECT_FALSE(std::filesystem::exists(folder / "statistics.log.1.1"));
}

TEST(StatisticsHandler, SplashPicturesAreNamedNotPathed) {
  // In order: a path that climbs out of the folder, a name with no picture, an extension with no
  // name, and an escaped slash inside the name. All get the same 404.
  for (const char* target : {"/splash/../data/v2/mapconfig.dat", "/splash/unknown.png", "/splash/.png", "/splash/a%2Fb.png"}) {
    EXPECT_EQ(sampleService().answer(target, 0).status, 404) << target;
  }
}

TEST(StatisticsHandler, TheLogAsAPersonReadsIt) {
  // The fields are told apart by position: the channel 02000 is third in uv, and the city is
  // eighth in ua, behind an empty seventh field that must keep its place. The second line is not
  // JSON and must not stop the listing.
  const std::string log =
      "{\"time\":\"2013-12-13T00:30:00Z\",\"from\":\"127.0.0.1\",\"account\":\"0\",\"counting\":1,"
      "\"uv\":\"4.3.1|ID|02000|ID||||iPhone|N\",\"ua\":\"20131213|4.3.1|ID|ID|IOS7.0|x86_64||北京市|39.9,116.4|I_M_E_F=3\"}\n"
      "torn line\n";
  const std::string listing = printStatisticsLog(log);
  for (const char* expected : {"upload 1 at 2013-12-13T00:30:00Z from 127.0.0.1\n", "    channel: 02000\n",
                               "    last city: 北京市\n", "    I_M_E_F = 3\n", "(a line that is not an upload)\n"}) {
    // The expected pieces end in a newline, so a value with something extra after it does not
    // match.
    EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
  }
}

}  // namespace

namespace {

// Returns an empty ConfData when the reply has no items, so callers never index an empty list. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
userop::ConfData askNearbyCategories(int versionHeld) {
  userop::ConfCheckRequest check;
  check.vItems.push_back({});
  check.vItems.back().strName = "circum_category";
  check.vItems.back().iVersion = versionHeld;
  check.vItems.back().iNeedData = 1;
  const ServiceAnswer answer =
      sampleService().answerPost("/", bytesOf(userop::encodeConfCheckPacket(check, 1, 0)), "127.0.0.1", 1386000000000);
  EXPECT_EQ(answer.status, 200);
  const auto reply = userop::decodeConfCheckReply(std::span(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
  EXPECT_EQ(reply.outcome, userop::ConfCheckReply::Outcome::Accepted);
  return reply.response.vData.empty() ? userop::ConfData{} : reply.response.vData[0];
}

TEST(StatisticsHandler, TheNearbyCategoriesAreTheSampleCitysOwn) {
  const userop::ConfData fresh = askNearbyCategories(0);
  EXPECT_EQ(fresh.iResult, 0);
  ASSERT_EQ(fresh.iUpdate, 1);
  EXPECT_EQ(fresh.iVersion, 2);
  const auto document = platform::parseJSON(std::string(fresh.vData.begin(), fresh.vData.end()));
  ASSERT_TRUE(document.ok());
  EXPECT_EQ((*document)["version"].asInt(), 2);
  // The lookup must keep this spelling, which is the key the served document uses.
  const platform::Value& categories = (*document)["categoty"];
  ASSERT_GT(categories.size(), 3u);
  bool food = false;
  for (const platform::Value& category : categories.asArray()) {
    const std::string name = category["name"].asString();
    EXPECT_TRUE(category["desc"].asString().ends_with("个地点")) << name;
    // std::stoi reads the leading digits and stops at the first other character, so "12个地点" gives
    // 12.
    EXPECT_GT(std::stoi(category["desc"].asString()), 0) << name << ": only categories the places fall in";
    if (name == "美食") {
      food = true;
      std::vector<std::string> subs;
      for (const auto& sub : category["subcategory"].asArray()) subs.push_back(sub["subname"].asString());
      EXPECT_FALSE(subs.empty());
      EXPECT_NE(std::find(subs.begin(), subs.end(), "快餐"), subs.end()) << "the city has fast food";
    }
  }
  // Without this flag, a document lacking 美食 would pass, because the checks on it sit inside the
  // loop.
  EXPECT_TRUE(food);
  // Holding version 2, the one just served, counts as up to date: the item succeeds but brings no
  // data.
  const userop::ConfData held = askNearbyCategories(2);
  EXPECT_EQ(held.iResult, 0);
  EXPECT_EQ(held.iUpdate, 0) << "nothing newer than the version held";
  EXPECT_TRUE(held.vData.empty());
}

}  // namespace
