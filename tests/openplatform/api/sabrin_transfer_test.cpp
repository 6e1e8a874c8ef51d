// The cloud-storage transfers against a scripted transfer server on 127.0.0.1: every kind of
// transfer answer, well-formed or not, ends the request with the right code and never reads past
// the answer's end; the chunk asked again goes out again; a refused permission sends nothing.
#include <gtest/gtest.h>

#include <mutex>

#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/sabrin_requests.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/openplatform/api/open_api_fixture.hpp"

namespace {

// Builds the 16-byte head of a transfer answer: the four magic bytes, then error, a zero word and
// the body length, 4 + 3 * 4 bytes in all. The length is whatever the caller claims, so a test can
// make it disagree with the body it appends.
std::string head(uint32_t error, uint32_t length) {
  std::string text = "\xAB\xCD\x98\x76";
  for (uint32_t v : {error, 0u, length}) {
    // Each word goes out most significant byte first, so a length of 5 is written 00 00 00 05.
    for (int s = 24; s >= 0; s -= 8) text += char(uint8_t(v >> s));
  }
  return text;
}

// Builds a well-formed answer asking for the file from another offset. Its body is five bytes,
// which is why the head says 5: the state byte 0, then the offset as a big-endian word.
std::string askFor(uint32_t offset) {
  std::string body = head(0, 5) + '\0';
  for (int s = 24; s >= 0; s -= 8) body += char(uint8_t(offset >> s));
  return body;
}

// The delegate answers no selector; the transfer server is scripted answer by answer.
class SabrinTransferTest : public opentest::OpenApiTest {
 protected:
  void SetUp() override {
    OpenApiTest::SetUp();
    platform::Settings::shared().setOverrideForTesting(kOpenPlatformGraphServerSetting, server_.url("/"));
    // The two API paths answer with JSON that names this same server as the transfer host, so a
    // whole transfer stays on one port. The mutex guards answers_ and chunks_, which the test body
    // uses as well.
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) -> testsupport::HTTPTestResponse {
      std::lock_guard lock(mutex_);
      if (request.path == "/sabrin/upload_photo") {
        const std::string host = "127.0.0.1:" + std::to_string(server_.port());
        return {200, {}, {}, R"({"ret":0,"data":{"csum":"0102","file_id":"f","host":")" + host + R"(","port":1}})"};
      }
      if (request.path == "/sabrin/download_photo") {
        return {200, {}, {}, R"({"ret":0,"data":{"dl_encrypt_url":"e1","dl_cookie_name":"c","dl_cookie_value":"v",)"
                             R"("dl_svr_host":"127.0.0.1","dl_svr_port":)" + std::to_string(server_.port()) + "}}"};
      }
      // Whatever is not one of the two API paths counts as a transfer request, and its body is
      // kept in order of arrival.
      chunks_.push_back(request.body);
      // When the script has run out the answer is error 9 with an empty body, so a client asking
      // once too often gets a failure and its extra chunk is still counted.
      const std::string answer = answers_.empty() ? head(9, 0) : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return {200, {}, {}, answer};
    });
    api_ = std::make_shared<CorvathOpenApi>(session_, delegate_);
  }

  // Runs one whole upload and returns its final answer, spinning the main run loop for up to 20
  // seconds. Earlier chunks are dropped first, so chunks() afterwards shows this upload alone. The
  // default file of 10 bytes is what the offsets in the tests refer to.
  APIResponse upload(std::vector<std::string> answers, size_t fileBytes = 10, bool allow = true) {
    {
      // The lock must end before the request is sent: the handler takes the same mutex, and
      // holding it while waiting would block every answer.
      std::lock_guard lock(mutex_);
      answers_ = std::move(answers);
      chunks_.clear();
    }
    auto request = PZAPIRequest::make<Sabrin_upload_photo_GET>();
    request->setParam_sha(std::string(40, 'a'));
    request->setParamUploadData(platform::Data(fileBytes, 0x5A));
    auto callback = std::make_shared<opentest::RecordingCallback>();
    callback->allowUpload = allow;
    EXPECT_TRUE(api_->sendAPIRequest(request, callback));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return callback->answered(); }, 20));
    return callback->lastAnswer();
  }

  // Hands out a copy made under the lock, so the caller can index it without holding the mutex.
  std::vector<std::string> chunks() {
    std::lock_guard lock(mutex_);
    return chunks_;
  }

  testsupport::HTTPTestServer server_;
  std::mutex mutex_;
  std::vector<std::string> answers_;
  std::vector<std::string> chunks_;
  std::shared_ptr<opentest::StandInSession> session_ = std::make_shared<opentest::StandInSession>();
  std::shared_ptr<opentest::RecordingApiDelegate> delegate_ =
      std::make_shared<opentest::RecordingApiDelegate>(std::set<std::string>{});
  std::shared_ptr<CorvathOpenApi> api_;
};

TEST_F(SabrinTransferTest, EveryTransferAnswerEndsTheUploadWithItsCode) {
  struct Case {
    std::string what;
    std::vector<std::string> answers;
    int32_t detail;
    size_t chunks;
  };
  // The state byte after the head decides: 0 carries a new offset, 1 is complete, 2 repeats the
  // chunk, and 3 is unknown. Malformed answers end with 7, an error in the head with 1. askFor(10)
  // is malformed too, since a 10-byte file has nothing left at offset 10.
  const Case cases[] = {
      {"shorter than a head", {"\xAB\xCD\x98"}, 7, 1},
      {"wrong magic", {"XXXX" + head(0, 1).substr(4) + '\1'}, 7, 1},
      {"body longer than sent", {head(0, 50) + '\1'}, 7, 1},
      {"empty body", {head(0, 0)}, 7, 1},
      {"offset missing", {head(0, 2) + std::string(2, '\0')}, 7, 1},
      {"server error", {head(5, 0)}, 1, 1},
      {"offset at the end", {askFor(10)}, 7, 1},
      {"unknown state", {head(0, 1) + '\3'}, 7, 1},
      {"complete", {head(0, 1) + '\1'}, 0, 1},
      {"same chunk again", {head(0, 1) + '\2', head(0, 1) + '\1'}, 0, 2},
      {"another offset", {askFor(4), head(0, 1) + '\1'}, 0, 2},
  };
  for (const auto& c : cases) {
    const auto answer = upload(c.answers);
    EXPECT_EQ(answer.detailRetCode, c.detail) << c.what;
    EXPECT_EQ(chunks().size(), c.chunks) << c.what;
  }
  const auto failed = upload({head(5, 0)});
  // The server's own number stays readable in the JSON, while detailRetCode holds the SDK's 1 for
  // it.
  EXPECT_EQ(failed.jsonResponse["ret"].asInt(), 5);
  // The chunk asked again is the same bytes; another offset sends the rest.
  upload({head(0, 1) + '\2', head(0, 1) + '\1'});
  EXPECT_EQ(chunks()[0], chunks()[1]);
  upload({askFor(4), head(0, 1) + '\1'});
  // The 6 is the file's 10 bytes less the offset of 4; the 356 bytes before it are not file
  // content.
  EXPECT_EQ(chunks()[1].size(), 16u + 340u + 6u);
}

TEST_F(SabrinTransferTest, ARefusedTransferEndsWithTheApiAnswer) {
  // No answers are scripted because none should be needed: the upload ends with the JSON of the
  // first API call, hence file_id "f".
  const auto answer = upload({}, 10, false);
  EXPECT_EQ(answer.jsonResponse["data"]["file_id"].asString(), "f");
  EXPECT_TRUE(chunks().empty());
}

TEST_F(SabrinTransferTest, ASixteenByteDownloadIsAnErrorHead) {
  // The first body is exactly 16 bytes and reads as a head with error 4; the second has 18 bytes
  // and is handed over as the file itself.
  for (const auto& [body, detail] : {std::pair<std::string, int32_t>{head(4, 0), 1}, {"hello, file bytes!", 0}}) {
    {
      std::lock_guard lock(mutex_);
      answers_ = {body};
    }
    auto request = PZAPIRequest::make<Sabrin_download_photo_GET>();
    request->setParam_file_id(std::string("f"));
    auto callback = std::make_shared<opentest::RecordingCallback>();
    ASSERT_TRUE(api_->sendAPIRequest(request, callback));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return callback->answered(); }, 20));
    EXPECT_EQ(callback->lastAnswer().detailRetCode, detail);
    if (detail == 1) {
      EXPECT_EQ(callback->lastAnswer().jsonResponse["ret"].asInt(), 4);
    }
    if (detail == 0) {
      EXPECT_EQ(callback->lastAnswer().jsonResponse["data"].asData(), platform::Data(body.begin(), body.end()));
    }
  }
  // The transfer follows the API call, so the last request is the download. Its path comes from
  // dl_encrypt_url, its cookie from dl_cookie_name and dl_cookie_value.
  const auto recorded = server_.requests().back();
  EXPECT_EQ(recorded.target, "/ftn_handler/e1/");
  EXPECT_EQ(recorded.headers.value("Cookie"), "c=v");
  EXPECT_EQ(recorded.headers.value("User-Agent"), "ZG_KXF_IOS");
}

}  // namespace
