// The message records: their dictionary form, the limits of each field on the way out, and what
// is read back (and refused) on the way in.
#include <gtest/gtest.h>

#include "platform/graphics/image.hpp"
#include "share/sdk/dunami/app_communicate_data.hpp"
#include "tests/share/sdk/dunami/dunami_test_support.hpp"

namespace {

// Builds a request that ReqToData accepts, so a test can alter one part and know that this part
// decides the result.
std::shared_ptr<SendMessageToHJReq> webPage(const std::string& url) {
  auto message = HJMediaMessage::message();
  message->title = "西单大悦城";
  message->description = "西城区西单北大街131号";
  auto page = HJWebpageObject::object();
  page->webpageUrl = url;
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToHJReq>();
  request->message = message;
  request->scene = 1;
  return request;
}

// A real encoded picture, because thumbnail bytes that are no image are refused. Being only 4 by 4
// pixels, it stays far below the size limit.
platform::Data smallPng() {
  return *platform::Image::withColor(platform::Color::rgba(1, 0, 0), {4, 4})->pngData();
}

}  // namespace

TEST(AppCommunicateData, AWebPageRequestWritesTheCommonFieldsAndTheMediaForm) {
  DunamiSandbox sandbox;
  AppCommunicateData data;
  // This member is written under the key "account".
  data.conversationAccount = "friend-42";
  ASSERT_TRUE(data.ReqToData(webPage("http://127.0.0.1/s/a1?m")));
  const platform::Value& d = data.propertList();
  // Numbers travel as text in the dictionary, so the commands, flags and kinds are compared as
  // strings.
  EXPECT_EQ(d["command"].asString(), "1010");
  EXPECT_EQ(d["returnFromApp"].asString(), "0");
  EXPECT_EQ(d["result"].asString(), "1");
  EXPECT_EQ(d["account"].asString(), "friend-42");
  EXPECT_EQ(d["sdkver"].asString(), "1.4.1");
  EXPECT_EQ(d["objectType"].asString(), "5");
  EXPECT_EQ(d["mediaUrl"].asString(), "http://127.0.0.1/s/a1?m");
  EXPECT_EQ(d["scene"].asString(), "1");
  // Parts that were not set are left out entirely rather than written as empty values.
  EXPECT_FALSE(d.contains("openID"));
  EXPECT_FALSE(d.contains("thumbData"));
}

TEST(AppCommunicateData, FieldLimitsOnTheWayOut) {
  DunamiSandbox sandbox;
  // change alters a valid web-page request in place, and accepted is what ReqToData must then
  // return.
  struct Case {
    const char* what;
    std::function<void(SendMessageToHJReq&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"title of 512", [](auto& r) { r.message->title = std::string(512, 'a'); }, true},
      {"title of 513", [](auto& r) { r.message->title = std::string(513, 'a'); }, false},
      {"title of 512 Chinese characters", [](auto& r) {
         // Each of these characters takes three bytes in UTF-8, so the title is 1536 bytes long
         // and still passes: the limit of 512 does not count bytes.
         std::string t;
         for (int i = 0; i < 512; ++i) t += "地";
         r.message->title = t;
       }, true},
      {"description of 1025", [](auto& r) { r.message->description = std::string(1025, 'a'); }, false},
      {"tag name of 65", [](auto& r) { r.message->mediaTagName = std::string(65, 'a'); }, false},
      {"thumbnail that is no image", [](auto& r) { r.message->thumbData = platform::Data(100, 7); }, false},
      {"thumbnail that is an image", [](auto& r) { r.message->thumbData = smallPng(); }, true},
      {"thumbnail of 32769 bytes", [](auto& r) {
         // Starts from a real PNG and pads it with zeros, unlike the 100 equal bytes above, so
         // that this case is aimed at the length.
         auto png = smallPng();
         png.resize(32769, 0);
         r.message->thumbData = png;
       }, false},
      {"URL of 10240", [](auto& r) { std::static_pointer_cast<HJWebpageObject>(r.message->mediaObject)->webpageUrl = std::string(10240, 'u'); }, true},
      {"URL of 10241", [](auto& r) { std::static_pointer_cast<HJWebpageObject>(r.message->mediaObject)->webpageUrl = std::string(10241, 'u'); }, false},
      {"no media object", [](auto& r) { r.message->mediaObject = nullptr; }, false},
      {"no message", [](auto& r) { r.message = nullptr; }, false},
      {"image without URL or data", [](auto& r) { r.message->mediaObject = HJImageObject::object(); }, false},
      {"file without data", [](auto& r) {
         auto file = HJFileObject::object();
         file->fileExtension = "gpx";
         r.message->mediaObject = file;
       }, false},
      {"music with only a low-band URL", [](auto& r) {
         auto music = HJMusicObject::object();
         // The low-band address does not stand in for the main one; a music object with nothing
         // else is refused.
         music->musicLowBandUrl = "http://127.0.0.1/m";
         r.message->mediaObject = music;
       }, false},
      {"file data of 10485760", [](auto& r) {
         // 10485760 is 10 * 1024 * 1024, and the limit itself is still accepted; the next case is
         // one byte over.
         auto file = HJFileObject::object();
         file->fileData = platform::Data(10485760, 1);
         r.message->mediaObject = file;
       }, true},
      {"file data of 10485761", [](auto& r) {
         auto file = HJFileObject::object();
         file->fileData = platform::Data(10485761, 1);
         r.message->mediaObject = file;
       }, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own request, since change would otherwise leave its alteration to the
    // cases after it.
    auto request = webPage("http://127.0.0.1/p");
    c.change(*request);
    AppCommunicateData data;
    EXPECT_EQ(data.ReqToData(request), c.accepted) << c.what;
  }
}

TEST(AppCommunicateData, TextAndAuthorisationLimits) {
  DunamiSandbox sandbox;
  // bText selects the text form. The request carries no media message, which would be refused
  // without that flag, so the result depends on the text alone.
  auto text = [](std::optional<std::string> body) {
    auto request = std::make_shared<SendMessageToHJReq>();
    request->bText = true;
    request->text = std::move(body);
    AppCommunicateData data;
    return data.ReqToData(request);
  };
  EXPECT_TRUE(text(std::string(10240, 't')));
  EXPECT_FALSE(text(std::string(10241, 't')));
  // An empty text is refused just like a missing one, so the accepted lengths run from 1 to 10240.
  EXPECT_FALSE(text(std::string()));
  EXPECT_FALSE(text(std::nullopt));

  auto auth = std::make_shared<SendAuthReq>();
  // The same object takes all three attempts: a refused request does not keep it from accepting a
  // valid one later.
  AppCommunicateData data;
  EXPECT_FALSE(data.ReqToData(auth));  // no scope
  auth->scope = std::string(1025, 's');
  EXPECT_FALSE(data.ReqToData(auth));
  auth->scope = "snsapi_userinfo";
  EXPECT_TRUE(data.ReqToData(auth));  // a missing state is allowed
  EXPECT_EQ(data.command(), 1030u);
  // The missing state is left out of the dictionary, not written as an empty text.
  EXPECT_FALSE(data.propertList().contains("state"));
  EXPECT_EQ(data.authRequest()->scope, "snsapi_userinfo");
}

TEST(AppCommunicateData, ReadingAMessage) {
  DunamiSandbox sandbox;
  // No "command": an empty message of command 0; no "returnFromApp": YES.
  AppCommunicateData empty(platform::Value::dictionary({{"title", "x"}}));
  EXPECT_EQ(empty.command(), 0u);
  // Without a command the rest is dropped as well; even the title that was passed in is gone.
  EXPECT_TRUE(empty.propertList().isNull());
  AppCommunicateData answer(platform::Value::dictionary({{"command", "2020"}, {"result", "-2"}}));
  EXPECT_TRUE(answer.returnFromApp);
  auto response = answer.DataToResp();
  ASSERT_TRUE(std::dynamic_pointer_cast<SendMessageToHJResp>(response));
  EXPECT_EQ(response->errCode, -2);
  // The same dictionary must not pass for a request as well, or an answer could be handled as a
  // call from the other app.
  EXPECT_EQ(answer.DataToReq(), nullptr);

  // Kinds 2 to 8 are the ones the round-trip test below uses; 1 and 9 lie just outside them. For
  // the empty string the key is not set at all, and that gives no message either.
  for (const char* kind : {"1", "9", ""}) {
    platform::Value d = platform::Value::dictionary({{"command", "1010"}, {"mediaUrl", "http://x"}});
    if (*kind) d.set("objectType", kind);
    EXPECT_EQ(AppCommunicateData(d).mediaMessage(), nullptr) << "objectType " << kind;
  }
  // A show request needs an app-extend object.
  AppCommunicateData page(platform::Value::dictionary({{"command", "1010"}, {"objectType", "5"}, {"mediaUrl", "http://x"}}));
  // The page itself can be read, yet DataToReq still gives null, because the object is not of the
  // app-extend kind.
  EXPECT_TRUE(std::dynamic_pointer_cast<HJWebpageObject>(page.mediaMessage()->mediaObject));
  EXPECT_EQ(page.DataToReq(), nullptr);
  // Values of the wrong kind are not taken for texts.
  AppCommunicateData odd(platform::Value::dictionary({{"command", "1020"}, {"title", 17}}));
  EXPECT_EQ(odd.textMessage(), std::nullopt);
}

TEST(AppCommunicateData, EveryMediaObjectRoundTripsThroughItsDictionaryForm) {
  DunamiSandbox sandbox;
  auto image = HJImageObject::object();
  image->imageUrl = "http://127.0.0.1/i.png";
  image->imageData = platform::Data{1, 2, 3};
  auto music = HJMusicObject::object();
  // Every address has a different value, so two fields swapped on the way would show in the final
  // comparison.
  music->musicUrl = "m1";
  music->musicLowBandUrl = "m2";
  music->musicDataUrl = "m3";
  music->musicLowBandDataUrl = "m4";
  auto video = HJVideoObject::object();
  video->videoUrl = "v1";
  video->videoLowBandUrl = "v2";
  auto page = HJWebpageObject::object();
  page->webpageUrl = "w";
  auto file = HJFileObject::object();
  file->fileExtension = "gpx";
  file->fileData = platform::Data{9};
  auto extend = HJAppExtendObject::object();
  extend->url = "a";
  extend->extInfo = "route=3";
  extend->fileData = platform::Data{4};
  auto emoticon = HJEmoticonObject::object();
  emoticon->emoticonData = platform::Data{5, 6};
  const std::vector<std::pair<std::shared_ptr<HJMediaObject>, std::string>> objects = {
      {image, "2"}, {music, "3"}, {video, "4"}, {page, "5"}, {file, "6"}, {extend, "7"}, {emoticon, "8"}};
  for (const auto& [object, kind] : objects) {
    auto response = std::make_shared<GetMessageFromHJResp>();
    response->message = HJMediaMessage::message();
    response->message->title = "t";
    response->message->mediaObject = object;
    AppCommunicateData written;
    ASSERT_TRUE(written.RespToData(response)) << kind;
    EXPECT_EQ(written.propertList()["objectType"].asString(), kind);
    AppCommunicateData read(written.propertList());
    // The bytes have a member of their own, fileData, and the test fills it from the dictionary
    // before mediaMessage rebuilds the object.
    if (written.propertList()["fileData"].isData()) read.fileData = written.propertList()["fileData"].asData();
    AppCommunicateData again;
    auto copy = std::make_shared<GetMessageFromHJResp>();
    copy->message = read.mediaMessage();
    ASSERT_TRUE(copy->message) << kind;
    ASSERT_TRUE(again.RespToData(copy)) << kind;
    // The object is written, read back and written again. Comparing the two dictionaries covers
    // every written field without a comparison for each object type.
    EXPECT_EQ(again.propertList(), written.propertList()) << kind;
  }
}

TEST(AppCommunicateData, BeforeIOS7TheMediaDataTravelsBesideTheMessage) {
  // The version decides where the bytes go. On 6.1.3 they stay out of the dictionary and are found
  // only in the fileData member, so whoever passes the message on has to carry both.
  DunamiSandbox sandbox("6.1.3");
  EXPECT_FALSE(PeloryApiUtil::isiOS7plus());
  auto file = HJFileObject::object();
  file->fileData = platform::Data{1, 2};
  auto response = std::make_shared<GetMessageFromHJResp>();
  response->message = HJMediaMessage::message();
  response->message->mediaObject = file;
  AppCommunicateData data;
  ASSERT_TRUE(data.RespToData(response));
  EXPECT_FALSE(data.propertList().contains("fileData"));
  EXPECT_EQ(data.fileData, (platform::Data{1, 2}));
}
