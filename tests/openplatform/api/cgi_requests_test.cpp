// The CGI request objects: paths and methods from class names, "param_" accessors, the state
// machine, answer chaining, the parameter records, the app id conversion and the transfer
// format helpers.
#include <gtest/gtest.h>

#include "openplatform/api/fenlo_requests.hpp"
#include "openplatform/api/pz_api_params.hpp"
#include "openplatform/api/sabrin_requests.hpp"
#include "openplatform/api/zg_appid_convert.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "tests/openplatform/api/open_api_fixture.hpp"

namespace {

// Checks the request objects of the open platform API without a network: requests are made through
// a factory, filled through typed setters and handed their answers directly. A class name supplies
// the path and HTTP method, while its family decides the server and the first part of the path.
// Setters write into a parameter dictionary that the tests read back by key. The tests for class
// names, parameter records, app ids and byte layouts need no server settings and run without the
// fixture.
class CgiRequestTest : public opentest::OpenApiTest {
 protected:
  void SetUp() override {
    OpenApiTest::SetUp();
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting(kOpenPlatformGraphServerSetting, "https://graph.example/");
    settings.setOverrideForTesting(kOpenPlatformMicroblogServerSetting, "https://open.example/");
  }
};

TEST_F(CgiRequestTest, EachFamilyClassTakesItsPathAndMethodFromItsName) {
  struct Case {
    std::shared_ptr<PZAPIRequest> request;
    std::string url;
    std::string method;
  };
  // Sabrin names land under the graph server and Fenlo names under the microblog server, there
  // with "t" as the first part. The base class has neither path nor method, so its URL ends
  // without a slash.
  const Case cases[] = {
      {PZAPIRequest::make<Fenlo_add_t_POST>(), "https://open.example/t/add_t", "POST"},
      {PZAPIRequest::make<Fenlo_add_pic_t_POST>(), "https://open.example/t/add_pic_t", "POST"},
      {PZAPIRequest::make<Sabrin_upload_photo_GET>(), "https://graph.example/sabrin/upload_photo", "GET"},
      {PZAPIRequest::make<Sabrin_upload_video_GET>(), "https://graph.example/sabrin/upload_video", "GET"},
      {PZAPIRequest::make<Sabrin_get_photo_list_GET>(), "https://graph.example/sabrin/get_photo_list", "GET"},
      {PZAPIRequest::make<Sabrin_get_music_list_GET>(), "https://graph.example/sabrin/get_music_list", "GET"},
      {PZAPIRequest::make<Sabrin_get_photo_thumb_GET>(), "https://graph.example/sabrin/get_photo_thumb", "GET"},
      {PZAPIRequest::make<Sabrin_modify_record_POST>(), "https://graph.example/sabrin/modify_record", "POST"},
      {PZAPIRequest::make<Sabrin_query_all_record_GET>(), "https://graph.example/sabrin/query_all_record", "GET"},
      {PZAPIRequest::make<Sabrin_BaseRequest>(), "https://graph.example/sabrin", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request->apiURL(), c.url);
    EXPECT_EQ(c.request->method(), c.method) << c.url;
  }
}

TEST(CgiClassNames, AWronglyNamedClassStopsAtItsFirstUse) {
  // The threadsafe style starts the test program anew for each death check instead of only
  // forking, so threads that are already running do not upset it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second name supplies the family, the part before its first underscore. What stands between
  // that prefix and the closing _GET or _POST is the path, which may hold underscores itself:
  // Fenlo_add_pic_t_POST gives add_pic_t.
  EXPECT_EQ(PZAPIRequest::deriveClassInfo("Sabrin_get_photo_list_GET", "Sabrin_BaseRequest").path, "get_photo_list");
  EXPECT_EQ(PZAPIRequest::deriveClassInfo("Fenlo_add_pic_t_POST", "Fenlo_add_t_POST").path, "add_pic_t");
  // With PZAPIRequest as the second name the class is a family's base: it needs no method ending
  // and its path is empty.
  EXPECT_TRUE(PZAPIRequest::deriveClassInfo("Fenlo_baseRequest", "PZAPIRequest").path.empty());
  // The expected text is a regular expression, so the brackets, parentheses and bar of the message
  // are escaped.
  EXPECT_DEATH(PZAPIRequest::deriveClassInfo("Sabrin_get_photo_list", "Sabrin_BaseRequest"),
               "Class name\\[Sabrin_get_photo_list\\] isn't compatible with format: Sabrin_\\(cgi path\\)_\\(POST\\|GET\\)");
  EXPECT_DEATH(PZAPIRequest::deriveClassInfo("Other_x_GET", "Sabrin_BaseRequest"), "isn't compatible");
}

TEST_F(CgiRequestTest, ParamAccessorsAreDictionaryEntries) {
  auto post = PZAPIRequest::make<Fenlo_add_pic_t_POST>();
  post->setParam_content(std::string("hello"));
  post->setParam_latitude(std::string("22.5"));
  EXPECT_EQ(post->param_content(), "hello");
  EXPECT_TRUE(post->params().text("content"));
  // Setting no value removes the entry rather than storing an empty one, so only the latitude is
  // left to count.
  post->setParam_content(std::nullopt);
  EXPECT_FALSE(post->params().contains("content"));
  EXPECT_EQ(post->count(), 1u);
  auto record = PZAPIRequest::make<Sabrin_create_record_POST>();
  record->setParam_value(platform::Data{1, 2, 3});
  EXPECT_EQ(record->param_value(), (platform::Data{1, 2, 3}));
  record->setParamUserData(platform::Value("mine"));
  EXPECT_TRUE(record->params().contains("userData"));
  record->setParamUserData({});
  EXPECT_FALSE(record->params().contains("userData"));
}

TEST_F(CgiRequestTest, StatesAreFinalOnceAnsweredOrCancelled) {
  auto request = PZAPIRequest::make<Sabrin_get_photo_list_GET>();
  auto callback = std::make_shared<opentest::RecordingCallback>();
  request->setCallback(callback);
  // The first call claims the request; the second is refused because it is already loading.
  EXPECT_TRUE(request->tryLoad());
  EXPECT_FALSE(request->tryLoad());
  APIResponse first;
  first.jsonResponse = platform::Value::dictionary({{"ret", 0}, {"a", 1}});
  request->apiBaseDidResponse(nullptr, first);
  EXPECT_EQ(request->state(), PZAPIRequest::StateAnswered);
  ASSERT_EQ(callback->answers.size(), 1u);
  request->cancel();
  EXPECT_EQ(request->state(), PZAPIRequest::StateAnswered);
  // A later answer is kept, chained onto the first, and told to nobody.
  APIResponse second;
  second.jsonResponse = platform::Value::dictionary({{"ret", 0}, {"b", 2}});
  request->apiBaseDidResponse(nullptr, second);
  EXPECT_EQ(callback->answers.size(), 1u);
  EXPECT_EQ(request->response()->jsonResponse["b"].asInt(), 2);
  // The newest answer is on top and the earlier one hangs under its jsonResponse key, so "a" is
  // now one level deeper.
  EXPECT_EQ(request->response()->jsonResponse["jsonResponse"]["a"].asInt(), 1);

  auto cancelled = PZAPIRequest::make<Sabrin_get_photo_list_GET>();
  cancelled->cancel();
  EXPECT_EQ(cancelled->state(), PZAPIRequest::StateCancelled);
  EXPECT_FALSE(cancelled->tryLoad());
}

TEST(ParameterRecords, EachPropertyFillsItsRequestField) {
  struct Case {
    std::shared_ptr<PZAPIParamRecord> record;
    // Runs later, in the loop. The lambdas hold references to the local records, which therefore
    // must outlive the table.
    std::function<void()> fill;
    std::string key;
  };
  auto topic = PZAddTopicDic::dictionary();
  auto blog = PZAddOneBlogDic::dictionary();
  auto album = PZAddAlbumDic::dictionary();
  auto upload = PZUploadPicDic::dictionary();
  auto share = PZAddShareDic::dictionary();
  auto fans = PZCheckPageFansDic::dictionary();
  auto nick = PZMatchNickTipsDic::dictionary();
  auto friends = PZGetIntimateFriendsDic::dictionary();
  auto photos = PZListPhotoDic::dictionary();
  auto story = PZSendStoryDic::dictionary();
  const std::string v = "v";
  // Keys can't be worked out from the setter names by one rule: ThirdSource becomes third_source,
  // but ShareUrl becomes shareurl. Each pair is therefore spelled out.
  const Case cases[] = {
      {topic, [&] { topic->setParamRichtype(v); }, "richtype"},   {topic, [&] { topic->setParamLbs_nm(v); }, "lbs_nm"},
      {topic, [&] { topic->setParamThirdSource(v); }, "third_source"}, {topic, [&] { topic->setParamCon(v); }, "con"},
      {blog, [&] { blog->setParamContent(v); }, "content"},       {album, [&] { album->setParamAlbumname(v); }, "albumname"},
      {album, [&] { album->setParamPriv(v); }, "priv"},           {upload, [&] { upload->setParamPhotodesc(v); }, "photodesc"},
      {upload, [&] { upload->setParamNeedfeed(v); }, "needfeed"}, {upload, [&] { upload->setParamPicnum(v); }, "picnum"},
      {share, [&] { share->setParamPlayurl(v); }, "playurl"},     {share, [&] { share->setParamFromurl(v); }, "fromurl"},
      {share, [&] { share->setParamNswb(v); }, "nswb"},           {fans, [&] { fans->setParamPage_id(v); }, "page_id"},
      {nick, [&] { nick->setParamMatch(v); }, "match"},           {friends, [&] { friends->setParamReqnum(v); }, "reqnum"},
      {photos, [&] { photos->setParamAlbumid(v); }, "albumid"},   {story, [&] { story->setParamShareUrl(v); }, "shareurl"},
      {story, [&] { story->setParamPics(v); }, "pics"},
  };
  for (const auto& c : cases) {
    c.fill();
    EXPECT_EQ(c.record->toValue()[c.key].asString(), "v") << c.key;
  }
  // A new story carries this text before any setter is called.
  EXPECT_EQ(PZSendStoryDic::dictionary()->toValue()["act"].asString(), "进入应用");
  story->setParamPics(std::nullopt);
  EXPECT_FALSE(story->toValue().contains("pics"));
  // The record holds the picture as bytes, not as an image object.
  upload->setParamPicture(platform::Image::withColor(platform::Color{1, 0, 0, 1}, {4, 4}));
  EXPECT_TRUE(upload->toValue()["picture"].isData());
}

TEST(AppidConvert, BothFormsAndTheTable) {
  struct Case {
    std::optional<std::string> id;
    int accepted;
    std::optional<std::string> connection;
    std::optional<std::string> messenger;
  };
  // An accepted id is one number in two forms, decimal and KX with eight upper-case hex digits:
  // 100 is 0x64, hence KX00000064, and an empty text counts as 0. By that rule 100243 would be
  // 0x18793, but the table pairs it with 41A3D4D3, in both directions. Refused are 1234567890,
  // although it fits 32 bits, a KX form with seven digits, a lower-case kx, a letter among decimal
  // digits, and a missing id; both getters then give nothing.
  const Case cases[] = {
      {"100", 1, "100", "KX00000064"},
      {"", 1, "0", "KX00000000"},
      {"KX0000000A", 1, "10", "KX0000000A"},
      {"KXabcdef01", 1, "2882400001", "KXABCDEF01"},
      {"100243", 1, "100243", "KX41A3D4D3"},
      {"KX41A3D4D3", 1, "100243", "KX41A3D4D3"},
      {"1234567890", 0, std::nullopt, std::nullopt},
      {"KX1234567", 0, std::nullopt, std::nullopt},
      {"kx12345678", 0, std::nullopt, std::nullopt},
      {"12a", 0, std::nullopt, std::nullopt},
      {std::nullopt, 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ZGAppidConvert convert;
    EXPECT_EQ(convert.InitWithAppId(c.id), c.accepted) << c.id.value_or("nil");
    EXPECT_EQ(convert.GetConnectionAppId(), c.connection) << c.id.value_or("nil");
    EXPECT_EQ(convert.GetMKXAppId(), c.messenger) << c.id.value_or("nil");
  }
  // The table ends in a pair of zeros, which is the one extra entry the size limit below allows
  // for.
  EXPECT_EQ(CZGAppidConvert::GetAppIdTable().back(), (std::pair<uint32_t, uint32_t>{0, 0}));
  EXPECT_LE(CZGAppidConvert::GetAppIdTable().size(), CZGAppidConvert::kMaximumPairs + 1);
}

TEST(SabrinTransfer, HexTextsAndTheUploadHead) {
  // Spaces are skipped and both letter cases work; an odd number of digits or a character that is
  // no hex digit gives no result.
  EXPECT_EQ(hexStringToData("ab 0F"), (platform::Data{0xAB, 0x0F}));
  EXPECT_EQ(hexStringToData("abc"), std::nullopt);
  EXPECT_EQ(hexStringToData("zz"), std::nullopt);
  EXPECT_EQ(hexStringToData(std::string(38, 'a'))->size(), 19u);
  const platform::Data ticket{1, 2, 3};
  const platform::Data sha(20, 0xEE);
  const platform::Data chunk{9, 8};
  const auto body = Sabrin_upload_photo_GET::uploadBody(ticket, sha, 1000, 524288, chunk);
  ASSERT_EQ(body.size(), 16u + 340u + 2u);
  // Numbers are big-endian: 1000 is 00 00 03 E8, and the last four bytes count what follows the
  // head, 340 + 2 = 342 = 0x156.
  EXPECT_EQ(platform::Data(body.begin(), body.begin() + 16),
            (platform::Data{0xAB, 0xCD, 0x98, 0x76, 0, 0, 0x03, 0xE8, 0, 0, 0, 0, 0, 0, 0x01, 0x56}));
  // A length of 304 comes first, then the three ticket bytes padded to that size. The next length
  // therefore begins at 2 + 304 = 306; its low byte, 20, is at 307 and the 20 bytes of sha follow
  // from 308.
  EXPECT_EQ(body[16], 0x01);  // 304
  EXPECT_EQ(body[17], 0x30);
  EXPECT_EQ(body[18], 1);
  EXPECT_EQ(body[16 + 2 + 3], 0);  // the ticket is zero-filled
  EXPECT_EQ(body[16 + 307], 20);
  EXPECT_EQ(body[16 + 308], 0xEE);
  EXPECT_EQ(body[16 + 332 + 1], 0x08);  // offset 524288 = 00 08 00 00
  EXPECT_EQ(body[16 + 339], 2);
  EXPECT_EQ(body[356], 9);
}

}  // namespace
