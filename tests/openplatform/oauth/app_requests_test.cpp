// App-to-app requests: a request from the social-space app (the partner program) reaches the
// session delegate, a refused one is answered with code -1 through the pasteboard and the app's
// URL; items from an app we do not know, damaged archives and foreign URLs are not read. The URL
// and record rules by table.
#include "tests/openplatform/oauth/sign_in_fixture.hpp"

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "openplatform/apprequest/corvath_message_pack.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "tests/support/child_process.hpp"

using namespace signintest;
using platform::Value;

namespace {

int sendRequest() {
  testsupport::ChildProcess partner({VURN_PARTNER_PROGRAM, "--send-request", kOurApiScheme, "--platform", "1"});
  return partner.waitForExit(30).value_or(-1);
}

}  // namespace

TEST_F(SignInTest, ARequestFromTheSocialSpaceAppReachesTheDelegateAndARefusalIsAnswered) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    installPartner({"zozudo", "corvathapi.marfo.reqcontent"}, "answer", "com.corvath.marfo");
    std::filesystem::remove(home_ / "partner.log");
    RecordingSession session;
    session.acceptRequests = accept;
    CorvathOAuth oauth(kAppId, &session, seams());
    ASSERT_EQ(sendRequest(), 0) << partnerLog();
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); })) << partnerLog();
    EXPECT_EQ(session.heard, std::vector<std::string>{"onCorvathReq"});
    ASSERT_EQ(session.requestSeqs.size(), 1u);
    if (!accept) {
      // The refusal went back to the partner, which read it off the pasteboard.
      ASSERT_TRUE(waitFor([&] { return partnerLog().find("response -1") != std::string::npos; })) << partnerLog();
      EXPECT_NE(partnerLog().find("response -1 to request " + std::to_string(session.requestSeqs[0])), std::string::npos);
    }
    // The request item is gone from the pasteboard.
    EXPECT_FALSE(platform::Pasteboard::generalPasteboard()->dataForPasteboardType(corvathPasteboardItemType("com.corvath.marfo")));
  }
}

TEST_F(SignInTest, ItemsFromUnknownAppsAndDamagedArchivesAreNotRead) {
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  auto request = CorvathApiReq::make(1, 1, 1, 42);
  auto archive = CorvathMessagePack::dataWithCorvathReqMessage(request);
  ASSERT_TRUE(archive);
  const std::string trusted = corvathPasteboardItemType("com.corvath.marfo");
  const std::string foreign = corvathPasteboardItemType("com.example.other");
  auto urlFor = [](const std::string& type) {
    return std::string(kOurApiScheme) + "://kCorvthReqContent/kCorvathReqContent?kPastboardName=general&kPastboardType=" + type;
  };
  auto general = platform::Pasteboard::generalPasteboard();

  // Another app's item, named in a URL of ours: not read, not touched.
  ASSERT_TRUE(general->setDataForPasteboardType(*archive, foreign).ok());
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(urlFor(foreign)));
  EXPECT_TRUE(general->dataForPasteboardType(foreign));
  // A damaged archive from a known app: not decoded, and taken off the pasteboard.
  const std::string damaged = "bplist00 not an archive";
  ASSERT_TRUE(general->setDataForPasteboardType(platform::Data(damaged.begin(), damaged.end()), trusted).ok());
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(urlFor(trusted)));
  EXPECT_FALSE(general->dataForPasteboardType(trusted));
  // An archive of a class that is no request.
  auto other = platform::archivedDataWithRootObject(platform::archivedObject("SomethingElse", {{"x", 1}}), "object");
  ASSERT_TRUE(general->setDataForPasteboardType(*other, trusted).ok());
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(urlFor(trusted)));
  // A decoded response is not ours to handle.
  auto response = CorvathApiResp::respFromReq(request);
  ASSERT_TRUE(general->setDataForPasteboardType(*CorvathMessagePack::dataWithCorvathReqMessage(response), trusted).ok());
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(std::string(kOurApiScheme) +
                                           "://kCorvthReqContent/kCorvathRespContent?kPastboardType=" + trusted));
  // The real request is handled.
  ASSERT_TRUE(general->setDataForPasteboardType(*archive, trusted).ok());
  EXPECT_TRUE(CorvathOAuth::HandleOpenURL(urlFor(trusted)));
  EXPECT_EQ(session.heard, std::vector<std::string>{"onCorvathReq"});
  EXPECT_EQ(session.requestSeqs, std::vector<int>{42});
}

TEST(AppRequestURLs, OnlyOurSchemeHostAndPathsAreTaken) {
  struct Case {
    std::string url;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"corvathapi.vurnmap.reqContent://kCorvthReqContent/kCorvathReqContent?kPastboardType=x", true},
      {"corvathapi.vurnmap.reqContent://kCorvthReqContent/kCorvathRespContent", true},
      {"corvathapi.vurnmap.reqContent://kCorvathReqContent/kCorvathReqContent", false},  // the host is spelt without the a
      {"corvath100378214://kCorvthReqContent/kCorvathReqContent", false},                // listed under another URL name
      {"corvathapi.vurnmap.reqContent://kCorvthReqContent/", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CorvathApiInterface::canOpenURL(c.url), c.taken) << c.url;

  auto decoded = CorvathUrlDecoder::decoderWithUrl("s://h/?a=1&b&c=x=y&a=2");
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->path);
  EXPECT_EQ(decoded->queryItem, (std::map<std::string, std::string>{{"a", "2"}, {"c", "x=y"}}));
  EXPECT_EQ(CorvathUrlDecoder::decoderWithUrl("s://h/kCorvathReqContent")->path, "kCorvathReqContent");
  EXPECT_EQ(CorvathApiUtil::GetURLWithParam("a://b", Value::dictionary({{"k", "it's @ a/b&c"}, {"e", Value()}})),
            "a://b?k=it's%20@%20a%2Fb%26c&e=");
  EXPECT_EQ(corvathPasteboardItemType(""), CorvathApiUtil::md5("kCorvathApiPastBoard"));
}

TEST(AppRequestRecords, ValidityAndTheOnePayloadOfImageAndVideo) {
  auto image = CorvathImageMessageObjV1::initWithType(2);
  image->dataImage = {1, 2, 3};
  EXPECT_FALSE(image->isVaild());  // type 2 needs image data that decodes
  EXPECT_FALSE(CorvathImageMessageObjV1::initWithType(1)->isVaild());  // type 1 needs a URL
  EXPECT_TRUE(CorvathImageMessageObjV1::initWithType(0)->isVaild());

  // Only objects of exactly the base class are checked before sending.
  auto request = CorvathApiReq::make(1, 1, 1, 7);
  auto text = std::make_shared<CorvathTextMessageObjV1>(std::string(kCorvathMessageFieldLimit + 1, 'x'));
  request->arrMessage.push_back(text);
  EXPECT_TRUE(CorvathMessagePack::messageVaild(request));
  auto base = std::make_shared<CorvathBaseMessageObj>();
  base->sName = std::string(kCorvathMessageFieldLimit + 1, 'x');
  request->arrMessage.push_back(base);
  EXPECT_FALSE(CorvathMessagePack::messageVaild(request));

  auto both = CorvathImageAndVideoMessageObjV1::initWithMessage({1, 2, 3}, "http://v");
  EXPECT_TRUE(both->objImageMessage()->dataImage.empty());
  EXPECT_EQ(both->objVideoMessage()->sUrl, "http://v");
  both->setDataImage({9});
  EXPECT_EQ(both->objVideoMessage()->sUrl, "http://v");  // data that is no image leaves the video
  both->setVideoUrl("http://w");
  EXPECT_TRUE(both->objImageMessage()->dataImage.empty());

  // A request with its messages survives the archive, subclasses by their own class.
  auto archived = CorvathMessagePack::dataWithCorvathReqMessage(request);
  ASSERT_TRUE(archived);
  auto object = platform::unarchiveObjectWithData(*archived, corvathApiArchiveClasses(), "object");
  ASSERT_TRUE(object.ok());
  auto back = CorvathApiReq::fromArchive(*object);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nSeq(), 7);
  ASSERT_EQ(back->arrMessage.size(), 2u);
  EXPECT_EQ(back->arrMessage[0]->className(), "CorvathTextMessageObjV1");
  EXPECT_EQ(std::dynamic_pointer_cast<CorvathTextMessageObjV1>(back->arrMessage[0])->sText.size(), kCorvathMessageFieldLimit + 1);
}

TEST(AppRequestResponses, SendCodes) {
  // No social-space app here: a response to its request cannot go; one to the messenger's is not sent.
  EXPECT_EQ(CorvathApiInterface::sendRespMessageToCorvathApp(nullptr), -1);
  EXPECT_EQ(CorvathApiInterface::sendRespMessageToCorvathApp(CorvathApiResp::respFromReq(CorvathApiReq::make(1, 0, 1, 1))), 0);
}
