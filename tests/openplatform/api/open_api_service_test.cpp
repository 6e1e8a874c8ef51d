// The open API against the real vurnmap-service on 127.0.0.1: an account signed in from the login
// server's sample accounts, each API family called and its answer parsed, uploads read back byte
// for byte, the chunked cloud-storage transfer, the policy and the usage report, and tokens kept
// out of the service's log.
#include <gtest/gtest.h>

#include <filesystem>

#include "openplatform/api/config_manager.hpp"
#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/fenlo_requests.hpp"
#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/api/sabrin_requests.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image.hpp"
#include "platform/security/digest.hpp"
#include "tests/openplatform/api/open_api_fixture.hpp"
#include "tests/support/service_process.hpp"

namespace {

// Writes two lower-case digits for each byte, the high four bits first, so 0x1F becomes "1f". The
// service's digests are compared with this as text, so case and digit order matter.
std::string hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Keeps the outcome of one request for a test that waits on the run loop. Success and failure both
// set `done`, so the wait ends either way and the caller has to look at `error` to tell them
// apart.
class Loader : public CorvathRequestDelegate {
 public:
  bool respondsTo(CorvathRequestMessage m) const override {
    return m == CorvathRequestMessage::DidLoad || m == CorvathRequestMessage::DidFailWithError ||
           m == CorvathRequestMessage::DidLoadRawResponse;
  }
  // The view does not own its bytes, so they are copied to stay readable after the callback.
  // `done` is left alone here, because the load or failure message is what ends the wait.
  void requestDidLoadRawResponse(CorvathRequest&, platform::ByteView raw) override { this->raw.assign(raw.begin(), raw.end()); }
  void requestDidLoad(CorvathRequest&, const platform::Value& value, platform::ByteView) override {
    result = value;
    done = true;
  }
  void requestDidFailWithError(CorvathRequest&, const platform::Error& e) override {
    error = e;
    done = true;
  }
  platform::Data raw;
  platform::Value result;
  std::optional<platform::Error> error;
  bool done = false;
};

// An account of the login server's samples signed in; the delegate answers every selector.
class OpenApiServiceTest : public opentest::OpenApiTest {
 protected:
  // The order matters: the service's address replaces the five server settings first, then the
  // account is signed in, and api_ is created last with a session that already holds its token and
  // open id.
  void SetUp() override {
    OpenApiTest::SetUp();
    for (auto key : {kOpenPlatformApiServerSetting, kOpenPlatformCgiServerSetting, kOpenPlatformMicroblogServerSetting,
                     kOpenPlatformGraphServerSetting, kOpenPlatformDataReportServerSetting}) {
      platform::Settings::shared().setOverrideForTesting(key, service_.address());
    }
    signIn();
    api_ = std::make_shared<CorvathOpenApi>(session_, delegate_);
  }
  platform::RunLoop& loop() { return platform::RunLoop::main(); }

  // Sends a request without going through api_, which is why it can serve the sign-in and why
  // callers pass credentials themselves. The path is appended to the address as it is, so it is
  // given without a leading slash. On a timeout the expectation fails and the loader comes back
  // with `done` false.
  std::shared_ptr<Loader> load(const std::string& method, const std::string& path, const CorvathParams& params) {
    auto loader = std::make_shared<Loader>();
    auto request = CorvathRequest::getRequestWithParams(params, method, loader, service_.address() + path);
    request->connect();
    EXPECT_TRUE(loop().runUntil([&] { return loader->done; }, 20)) << path;
    return loader;
  }

  void signIn() {
    auto loaded = load("POST", "oauth2.0/token", {{"name", "sample"}, {"password", "map2024"}, {"client_id", "222"}});
    ASSERT_FALSE(loaded->error);
    session_->token = loaded->result["access_token"].asString();
    session_->openid = loaded->result["openid"].asString();
    ASSERT_EQ(session_->token.size(), 32u);
    ASSERT_EQ(session_->openid.size(), 32u);
  }

  // Sends a typed request and runs the loop until its callback has an answer. If none comes in
  // time, the expectation fails and a default APIResponse is returned, so callers can still read
  // its fields.
  template <typename T>
  APIResponse send(const std::shared_ptr<T>& request) {
    auto callback = std::make_shared<opentest::RecordingCallback>();
    EXPECT_TRUE(api_->sendAPIRequest(request, callback));
    EXPECT_TRUE(loop().runUntil([&] { return callback->answered(); }, 30));
    return callback->lastAnswer();
  }

  // The counterpart of send() for a plain path and method. In the result, retCode tells whether
  // the exchange worked, while detailRetCode carries the server's own verdict.
  APIResponse cgi(const std::string& path, const std::string& method, const CorvathParams& params = {}) {
    auto callback = std::make_shared<opentest::RecordingCallback>();
    auto request = api_->cgiRequestWithURL(service_.address() + path, method, params, callback);
    EXPECT_TRUE(request);
    EXPECT_TRUE(loop().runUntil([&] { return callback->answered(); }, 20)) << path;
    return callback->lastAnswer();
  }

  // Declared first, so the process runs before SetUp needs its address and, as members are
  // destroyed in reverse order, outlives api_ and the session.
  testsupport::ServiceProcess service_;
  std::shared_ptr<opentest::StandInSession> session_ = std::make_shared<opentest::StandInSession>();
  std::shared_ptr<opentest::RecordingApiDelegate> delegate_ = std::make_shared<opentest::RecordingApiDelegate>();
  std::shared_ptr<CorvathOpenApi> api_;
};

TEST_F(OpenApiServiceTest, ApiFamiliesAnswerFromTheAccount) {
  // The method is written in lower case on purpose: "get" is accepted just as "GET" is.
  const auto info = cgi("user/get_user_info", "get");
  EXPECT_EQ(info.retCode, 0);
  EXPECT_EQ(info.detailRetCode, 0);
  EXPECT_EQ(info.jsonResponse["nickname"].asString(), "样例用户");

  const auto album = cgi("photo/add_album", "POST", {{"albumname", "旅行"}});
  ASSERT_EQ(album.jsonResponse["ret"].asInt(), 0);
  const auto albums = cgi("photo/list_album", "GET");
  EXPECT_EQ(albums.jsonResponse["album"][size_t(0)]["name"].asString(), "旅行");
  const auto friends = cgi("friends/get_at_list", "GET", {{"reqnum", "5"}});
  EXPECT_EQ(friends.jsonResponse["data"]["info"][size_t(0)]["nick"].asString(), "园区员工");
  // The open id comes from the friends answer above, so this also shows that an id from one API
  // family is understood by another.
  const auto fan = cgi("relation/check_page_fans", "GET",
                       {{"page_id", friends.jsonResponse["data"]["info"][size_t(0)]["openid"].asString()}});
  EXPECT_EQ(fan.jsonResponse["isfans"].asInt(), 1);

  // A method the request may not use, and parameters the server refuses.
  EXPECT_FALSE(api_->cgiRequestWithURL(service_.address() + "user/get_user_info", "PUT", {}, {}));
  const auto refused = cgi("blog/add_one_blog", "POST", {{"title", "t"}});
  // The exchange itself succeeded, so retCode stays 0. The refusal of a post that has just a title
  // shows in detailRetCode.
  EXPECT_EQ(refused.retCode, 0);
  EXPECT_EQ(refused.detailRetCode, 8);

  // Microblog posts, with and without a picture, then read back.
  auto post = PZAPIRequest::make<Fenlo_add_t_POST>();
  post->setParam_content(std::string("第一条"));
  EXPECT_EQ(send(post).jsonResponse["ret"].asInt(), 0);
  auto picturePost = PZAPIRequest::make<Fenlo_add_pic_t_POST>();
  picturePost->setParam_content(std::string("有图"));
  picturePost->setParam_pic(platform::Image::withColor(platform::Color{0, 0.5, 1, 1}, {8, 8}));
  const auto pictureAnswer = send(picturePost);
  EXPECT_EQ(pictureAnswer.jsonResponse["ret"].asInt(), 0);
  const auto posts = cgi("t/list_t", "GET");
  ASSERT_EQ(posts.jsonResponse["data"]["info"].size(), 2u);
  // The post with the picture was sent second and is found at index 1, so its picture size is the
  // one to check.
  EXPECT_GT(posts.jsonResponse["data"]["info"][size_t(1)]["pic_size"].asInt(), 0);

  // The older request form, and a token the server does not know.
  auto loader = std::make_shared<Loader>();
  api_->requestWithGraphPath("user/get_vip_info", {}, "GET", loader);
  ASSERT_TRUE(loop().runUntil([&] { return loader->done; }, 20));
  EXPECT_EQ(loader->result["is_vip"].asInt(), 0);
  // The session is asked for its token again on later calls, so the change takes effect without a
  // new api_. It comes last because it ends the signed-in state for this test.
  session_->token = "00000000000000000000000000000000";
  const auto stale = cgi("user/get_user_info", "GET");
  EXPECT_EQ(stale.detailRetCode, 3);
  EXPECT_EQ(stale.errorMsg, "请重新登录");
}

// Follows a script call through its two halves. httpGet leaves the answer in the bridge under the
// callback's name, and httpJsResponseCallback later takes that name and performs it on the
// delegate.
TEST_F(OpenApiServiceTest, ScriptDrivenCallsComeBackThroughTheirCallback) {
  api_->httpGet(platform::Value::dictionary({{"path", "user/get_vip_rich_info"},
                                             {"access_token", session_->token},
                                             {"openid", session_->openid},
                                             {"appid", "222"},
                                             {"callback", "getVipRichInfoResponse:"}}));
  // The delegate hears nothing by itself here, so the wait watches the bridge's entry for this
  // callback.
  ASSERT_TRUE(loop().runUntil([&] { return PZOSDKJSBridge::getResponseDictionary("getVipRichInfoResponse:").isDictionary(); }, 20));
  api_->httpJsResponseCallback(platform::Value::dictionary({{"callback", "getVipRichInfoResponse:"}}));
  const auto vip = delegate_->answerFor("getVipRichInfoResponse:");
  ASSERT_TRUE(vip);
  EXPECT_EQ(vip->jsonResponse["ret"].asInt(), 0);
  EXPECT_TRUE(vip->jsonResponse.contains("pay_months"));
  // The finished request must no longer be held by the API, or the count would grow with each
  // script call.
  EXPECT_EQ(api_->runningRequests(), 0u);
}

TEST_F(OpenApiServiceTest, HeadPictureAndPhotoUploadsAreStoredByteForByte) {
  auto image = platform::Image::withColor(platform::Color{1, 0.2, 0.2, 1}, {40, 30});
  const auto png = image->pngData();
  ASSERT_TRUE(png);
  // The byte comparison below relies on the picture going out as this PNG, so it has to be within
  // the size limit.
  ASSERT_LE(png->size(), CorvathOpenApi::kMaximumPNGBytes);
  const int32_t seq = api_->didFinishedSetUserLocalPic(image, "me.png");
  // An accepted upload returns a sequence number above 1000, which cannot be confused with the -1
  // given for a missing picture.
  EXPECT_GT(seq, 1000);
  ASSERT_TRUE(loop().runUntil([&] { return delegate_->answerFor("setUserHeadpicResponse:").has_value(); }, 20));
  const auto answer = *delegate_->answerFor("setUserHeadpicResponse:");
  EXPECT_EQ(answer.retCode, 0);
  EXPECT_EQ(answer.jsonResponse["filename"].asString(), "me.png");
  EXPECT_EQ(answer.jsonResponse["md5"].asString(), hex(platform::md5Digest(*png)));
  // The answer goes to the session as well as to the delegate.
  ASSERT_TRUE(session_->headResponse);
  // The stored picture is read back through the raw response, since its body is image data and not
  // a parsed value.
  const auto stored = load("GET", "user/get_user_face",
                           {{"access_token", session_->token}, {"openid", session_->openid}, {"oauth_consumer_key", "222"}});
  EXPECT_EQ(stored->raw, *png);

  // Bytes that look like a multipart boundary inside the picture survive too.
  std::string tricky = "\r\n--od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1-\r\n";
  // The zero bytes would cut the upload short if its content were handled as a terminated string.
  tricky += std::string(1000, '\0');
  const auto upload = cgi("photo/upload_pic", "POST",
                          [&] {
                            CorvathParams p{{"title", "t"}};
                            // The content is set as bytes and not as text, unlike the title.
                            p.set("picture", platform::Data(tricky.begin(), tricky.end()));
                            return p;
                          }());
  EXPECT_EQ(upload.jsonResponse["size"].asInt(), int64_t(tricky.size()));
  EXPECT_EQ(upload.jsonResponse["md5"].asString(),
            hex(platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(tricky.data()), tricky.size()))));
}

TEST_F(OpenApiServiceTest, CloudStorageMovesAFileInChunksAndBack) {
  // One byte more than a chunk is the smallest file that needs two transfers.
  platform::Data file(kSabrinChunkBytes + 1);
  // The first term repeats every 256 bytes, and the second shifts the pattern by one every 512.
  // Offsets 0 and 256 both hold 0, but offset 512 holds 3584 + 1, which is 1 in a byte, so many
  // misplaced pieces would show.
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + (i >> 9));
  auto upload = PZAPIRequest::make<Sabrin_upload_photo_GET>();
  // Spaces and upper case in the digest are accepted.
  std::string sha = hex(platform::sha1Digest(file));
  // toupper is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast.
  for (char& c : sha) c = char(std::toupper(static_cast<unsigned char>(c)));
  upload->setParam_sha(sha.substr(0, 10) + " " + sha.substr(10));
  upload->setParam_size(std::to_string(file.size()));
  upload->setParam_name(std::string("big.bin"));
  upload->setParamUploadData(file);
  const auto uploaded = send(upload);
  EXPECT_EQ(uploaded.retCode, 0);
  EXPECT_EQ(uploaded.detailRetCode, 0);
  EXPECT_EQ(uploaded.jsonResponse["jsonResponse"]["ret"].asInt(), 0);  // the API answer, chained
  // The range stays at the last chunk after the upload: it starts one full chunk in and holds the
  // single byte left over.
  EXPECT_EQ(upload->rangeLocation(), kSabrinChunkBytes);
  EXPECT_EQ(upload->rangeLength(), 1u);

  auto list = PZAPIRequest::make<Sabrin_get_photo_list_GET>();
  const auto listed = send(list);
  ASSERT_EQ(listed.jsonResponse["data"]["total"].asInt(), 1);
  const auto entry = listed.jsonResponse["data"]["list"][size_t(0)];
  EXPECT_EQ(entry["size"].asInt(), int64_t(file.size()));

  auto download = PZAPIRequest::make<Sabrin_download_photo_GET>();
  // The id comes from the listing, so the download depends on the upload having been recorded
  // there.
  download->setParam_file_id(entry["file_id"].asString());
  const auto downloaded = send(download);
  EXPECT_EQ(downloaded.detailRetCode, 0);
  // The chunks must be joined in order for this to equal the original bytes.
  EXPECT_EQ(downloaded.jsonResponse["data"].asData(), file);

  auto record = PZAPIRequest::make<Sabrin_create_record_POST>();
  record->setParam_key(std::string("k"));
  record->setParam_value(platform::Data{'h', 'i'});
  EXPECT_EQ(send(record).jsonResponse["ret"].asInt(), 0);
  auto get = PZAPIRequest::make<Sabrin_get_record_GET>();
  get->setParam_key(std::string("k"));
  // The bytes of "hi" come back as Base64 text, so a caller has to decode the value itself.
  EXPECT_EQ(send(get).jsonResponse["data"]["value"].asString(), "aGk=");

  // A digest that does not match the bytes: the transfer server refuses the file.
  auto wrong = PZAPIRequest::make<Sabrin_upload_photo_GET>();
  // Forty characters is the right length for a SHA-1 digest, so the refusal is about the content
  // and not the form.
  wrong->setParam_sha(std::string(40, 'a'));
  wrong->setParam_size("5");
  wrong->setParam_name(std::string("x"));
  wrong->setParamUploadData(platform::Data{1, 2, 3, 4, 5});
  const auto refused = send(wrong);
  EXPECT_EQ(refused.detailRetCode, 1);
  EXPECT_EQ(refused.jsonResponse["ret"].asInt(), 3);
  // The total is still 1: the refused file was not added beside the first one.
  EXPECT_EQ(send(PZAPIRequest::make<Sabrin_get_photo_list_GET>()).jsonResponse["data"]["total"].asInt(), 1);
}

TEST_F(OpenApiServiceTest, PolicyReportsAndTheLogKeepTokensOut) {
  auto& config = ConfigManager::GetInstance();
  // The app id is set by hand, because a fresh manager has none.
  config.setAppid(std::string("222"));
  EXPECT_TRUE(config.requestConfig());
  ASSERT_TRUE(loop().runUntil([&] { return std::filesystem::exists(config.path()); }, 20)) << config.path() << " " << platform::writeJSON(config.config()).valueOr(std::string());
  EXPECT_GT(config.config()["ConfigTimeStamp"].asDouble(), 0);
  EXPECT_TRUE(config.isDataReportEnable());

  // The time of 2.9 is sent as elt=2, as the line awaited below shows: the fraction is dropped,
  // not rounded.
  EXPECT_TRUE(PZDataReport::reportZovoveDataWithTime(platform::Value("10653"), std::string("222"), 2.9, std::nullopt));
  std::string lines;
  // The report has no delegate: the loop runs while the service's log is read.
  EXPECT_TRUE(loop().runUntil(
      [&] {
        // Each wait is kept to 0.05 so that control returns to the loop, which has to run for the
        // report to be sent. One long wait here would hold the report back.
        return service_.process().waitForLine("report/report?strValue=222&nValue=10653&qver=ios.SDK.1.8&elt=2&tag=0",
                                              0.05, &lines);
      },
      20));
  cgi("user/get_user_info", "GET");
  EXPECT_TRUE(service_.process().waitForLine("user/get_user_info", 20, &lines));
  // The masked form is looked for first. Without it, the next check would also pass if the log had
  // no token field at all.
  EXPECT_NE(lines.find("access_token=***"), std::string::npos);
  EXPECT_EQ(lines.find(session_->token), std::string::npos);
}

}  // namespace
