// Return URLs into messages, messages into delegate records, and the web share page's result.
#include <gtest/gtest.h>

#include "share/sdk/kx/kx_api_interface.hpp"
#include "share/sdk/kx/kx_api_message_and_url_converter.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"
#include "share/sdk/kx/kx_web_view_kit.hpp"
#include "tests/share/sdk/kx/kx_test_support.hpp"

using kxtest::KXTest;

namespace {

// Keeps requests and responses apart, each in order of arrival, so a test can see which of the two
// callbacks a URL led to.
struct ConverterRecordingDelegate : KXApiInterfaceDelegate {
  std::vector<std::shared_ptr<KXBaseReq>> reqs;
  std::vector<std::shared_ptr<KXBaseResp>> resps;
  void onReq(const std::shared_ptr<KXBaseReq>& req) override { reqs.push_back(req); }
  void onResp(const std::shared_ptr<KXBaseResp>& resp) override { resps.push_back(resp); }
};

// The result goes into the query without further encoding. Padding therefore stays visible there:
// "t" becomes dA==, and a reader has to split key from value at the first equals sign.
std::string b64(const std::string& text) { return KXOpenApiUtility::base64EncodedStringWithData(platform::dataFromString(text)); }

}  // namespace

// The host picks between request and response, the path then picks the kind of request. A request
// to pick counts only with a query, while a view request gives a message of type 1 even when no
// object can be built for it.
TEST_F(KXTest, ReturnURLsBecomeMessagesByTheirHostAndPath) {
  struct Case {
    std::string url;
    int type;  // -1: no message
    std::string objectClass;
  };
  // An objectClass of "" means that the message exists but carries no object. That holds for the
  // unknown kind zip, and for common as long as nothing lies on the pasteboard.
  const std::vector<Case> cases = {
      {"kx1101://request_from_kx/pick?a=1", 3, ""},
      {"kx1101://request_from_kx/pick", -1, ""},
      {"kx1101://request_from_kx/other?a=1", -1, ""},
      {"kx1101://response_from_kx?error=-4", 6, "KXApiResultObject"},
      {"kx1101://elsewhere?error=0", -1, ""},
      {"kx1101:?error=0", -1, ""},
      {"kx1101://request_from_kx/view?file_type=text&title=" + b64("t") + "&file_data=" + b64("hello"), 1, "KXApiTextObject"},
      {"kx1101://request_from_kx/view?file_type=news&url=" + b64("http://a/b"), 1, "KXApiNewsObject"},
      {"kx1101://request_from_kx/view?file_type=img", 1, "KXApiImageObject"},
      {"kx1101://request_from_kx/view?file_type=file", 1, "KXApiExtendObject"},
      {"kx1101://request_from_kx/view?file_type=url&url=" + b64("http://a"), 1, "KXApiURLObject"},
      {"kx1101://request_from_kx/view?file_type=common", 1, ""},
      {"kx1101://request_from_kx/view?file_type=zip", 1, ""},
  };
  for (const auto& c : cases) {
    auto message = KXApiMessageAndUrlConverter::messageWithUrl(c.url);
    // No message is the whole expectation for these rows, so the checks that would read from it
    // are skipped.
    if (c.type < 0) {
      EXPECT_FALSE(message) << c.url;
      continue;
    }
    ASSERT_TRUE(message) << c.url;
    EXPECT_EQ(message->type, static_cast<uint32_t>(c.type)) << c.url;
    if (c.objectClass.empty()) {
      EXPECT_FALSE(message->object) << c.url;
    } else {
      ASSERT_TRUE(message->object) << c.url;
      EXPECT_STREQ(message->object->className(), c.objectClass.c_str());
    }
  }
  auto response = KXApiMessageAndUrlConverter::messageWithUrl("kx1101://response_from_kx?error=-4");
  auto* result = dynamic_cast<KXApiResultObject*>(response->object.get());
  EXPECT_EQ(result->error, "-4");
  // A description that is not in the URL stays absent and does not become an empty text.
  EXPECT_FALSE(result->errorDescription);

  auto decoder = KXApiURLDecoder::decoderWithUrl("kx://h/p?a=b=c&d&a2=x%20y");
  // Only the first equals sign separates, which keeps the padding of Base64 values whole.
  EXPECT_EQ(decoder->queryItem.at("a"), "b=c");
  // The decoder hands on the raw value; percent signs are not resolved at this step.
  EXPECT_EQ(decoder->queryItem.at("a2"), "x%20y");
  // A part without an equals sign is left out, and the parts after it are still read.
  EXPECT_FALSE(decoder->queryItem.count("d"));
}

// The URL carries the title alone. The thumbnail and the image data travel on the pasteboard, so
// they must be stored before the URL is read.
TEST_F(KXTest, AViewRequestReadsItsLargePartsFromTheSDKsPasteboard) {
  const platform::Data thumb = {0x89, 'P', 'N', 'G'};
  ASSERT_EQ(KXApiMessageAndUrlConverter::setPasteBoardPrevImageData(thumb, platform::Data{1, 2}, std::nullopt), 0);
  auto message = KXApiMessageAndUrlConverter::messageWithUrl("kx1101://request_from_kx/view?file_type=image&title=" + b64("合肥"));
  auto* image = dynamic_cast<KXApiImageObject*>(message->object.get());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->title, "合肥");
  EXPECT_EQ(image->previewImageData, thumb);
  EXPECT_EQ(image->data, (platform::Data{1, 2}));

  auto common = KXApiCommonContentObject::objectWithLayoutType(1, platform::Value::array({"a"}), std::nullopt, std::nullopt);
  // The common object comes from the stored payload as a whole; the URL just names the kind. This
  // is the same URL that gives no object in the table of the test above.
  ASSERT_EQ(KXApiDatastore::instance().setApiLargeData(common->toDictionary()), 0);
  message = KXApiMessageAndUrlConverter::messageWithUrl("kx1101://request_from_kx/view?file_type=common");
  ASSERT_TRUE(message->object);
  EXPECT_STREQ(message->object->className(), "KXApiCommonContentObject");
}

// The message type chooses the callback: an answer goes to onResp, a request to pick goes to
// onReq. A URL that gives no message makes the call return false.
TEST_F(KXTest, HandleOpenURLCallsTheDelegateByMessageType) {
  ConverterRecordingDelegate delegate;
  EXPECT_TRUE(KXApiInterface::handleOpenURL("kx1101://response_from_kx?error=0&error_description=" + b64("sent") +
                                                "&error_extend_info=" + b64("x"),
                                            &delegate));
  ASSERT_EQ(delegate.resps.size(), 1u);
  EXPECT_EQ(delegate.resps[0]->result, "0");
  EXPECT_EQ(delegate.resps[0]->errorDescription, "sent");
  EXPECT_EQ(delegate.resps[0]->extendInfo, "x");
  // The record has its own numbering: the message for this answer is of type 6, while the response
  // record is of type 2.
  EXPECT_EQ(delegate.resps[0]->type, 2);
  EXPECT_TRUE(KXApiInterface::handleOpenURL("kx1101://request_from_kx/pick?a=1", &delegate));
  ASSERT_EQ(delegate.reqs.size(), 1u);
  EXPECT_TRUE(dynamic_cast<GetMessageFromKXReq*>(delegate.reqs[0].get()));
  EXPECT_FALSE(KXApiInterface::handleOpenURL("kx1101://nothing", &delegate));
  // Invalid Base64 gives no text, not garbage.
  EXPECT_TRUE(KXApiInterface::handleOpenURL("kx1101://response_from_kx?error=0&error_description=%%%", &delegate));
  EXPECT_FALSE(delegate.resps.back()->errorDescription);
  // A type-6 answer whose object is no result object reaches nobody.
  EXPECT_FALSE(KXApiInterface::responseToSendMessageToKX(KXApiTextObject::objectWithText("x"), &delegate));
}

// A request is accepted only if its class and its type number agree, and the return values tell
// the refusals apart: -1 for the wrong kind or no request, 4 for a proper request without content.
TEST_F(KXTest, SendAndResponseRecordsOfTheWrongKindAreRefused) {
  auto req = SendMessageToKXReq::reqWithContent(KXApiTextObject::objectWithText("x"));
  // The factory sets the type that belongs to the class. Changing it afterwards makes the two
  // disagree.
  req->type = 2;
  EXPECT_EQ(KXApiInterface::sendReq(req), -1);
  EXPECT_EQ(KXApiInterface::sendReq(nullptr), -1);
  EXPECT_EQ(KXApiInterface::sendReq(SendMessageToKXReq::reqWithContent(nullptr)), 4);
  auto get = GetMessageFromKXReq::req();
  // The reverse case: the number says send, but the class is another one, so the number alone does
  // not get a record through.
  get->type = 1;
  EXPECT_EQ(KXApiInterface::sendReq(get), -1);
  EXPECT_EQ(KXApiInterface::sendResp(ShowMessageFromKXResp::respWithResult("0", "ok")), 0);
  EXPECT_EQ(KXApiInterface::sendResp(GetMessageFromKXResp::respWithContent(nullptr)), 0);
  // This record is the answer the application receives for its own share, so it cannot be sent the
  // other way.
  EXPECT_EQ(KXApiInterface::sendResp(SendMessageToKXResp::respWithResult("0", "", std::nullopt)), -1);
}

TEST_F(KXTest, TheWebSharePageReturnsSuccessCancelAndOtherOutcomes) {
  // The app id becomes part of the return path, corvath1101, and has to be set before a return URL
  // can be recognised as ours.
  KXApiDatastore::instance().appId = "1101";
  // Ends in "#" because the page gives its result in the fragment; each row adds the parameters
  // behind it.
  const std::string base = "https://" + KXWebViewKit::authorizeHost() + "/corvath1101/return?#";
  struct Case {
    std::string parameters;
    std::optional<std::string> error;  // nothing: no message
    std::optional<std::string> description;
  };
  // In the first row the response is percent-encoded JSON whose ret and msg become the error and
  // the description. A cancel has no response and gets -4 with a fixed text, and an outcome that
  // is not known gets -5.
  const std::vector<Case> cases = {
      {"action=shareToKX&result=complete&response=%7B%22ret%22%3A0%2C%22msg%22%3A%22ok%22%7D", "0", "ok"},
      {"action=share&result=cancel", "-4", "the user give up the current operation"},
      {"action=shareToKX&result=denied", "-5", "unknown error"},
      {"action=login&result=cancel", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto message = KXApiMessageAndUrlConverter::messageWithUrl(base + c.parameters);
    // An action other than a share gives no message, even with a result that would count for one.
    if (!c.error) {
      EXPECT_FALSE(message) << c.parameters;
      continue;
    }
    ASSERT_TRUE(message) << c.parameters;
    EXPECT_EQ(message->type, 6u);
    auto* result = dynamic_cast<KXApiResultObject*>(message->object.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, c.error);
    EXPECT_EQ(result->errorDescription, c.description);
  }
  // Parameters after "?" alone are no parameters.
  EXPECT_FALSE(KXWebViewKit::messageWithSafariUrl("https://" + KXWebViewKit::authorizeHost() +
                                                  "/corvath1101/return?action=share&result=cancel"));
  // Another app id is not ours.
  EXPECT_FALSE(KXWebViewKit::canHanleOpenUrlFromSafari("https://" + KXWebViewKit::authorizeHost() + "/corvath2202/?#action=share"));

  // The page's watch closes it on a share result and allows every load.
  int closed = 0;
  // The kit is shared by the process and the handler refers to a local variable, so the handler
  // has to be taken out again before the test ends.
  KXWebViewKit::instance().setCloseHandler([&] { ++closed; });
  EXPECT_TRUE(KXWebViewKit::instance().shouldStartLoadWithRequest(base + "action=shareToKX&result=cancel"));
  EXPECT_TRUE(KXWebViewKit::instance().shouldStartLoadWithRequest(base + "action=share&result=cancel"));
  EXPECT_TRUE(KXWebViewKit::instance().shouldStartLoadWithRequest("https://elsewhere/"));
  // Three loads give one close, although two of them carry a share action. Closing also does not
  // stop the load, since each call returned true.
  EXPECT_EQ(closed, 1);
  // As the page's delegate: the page asks the kit, which allows the load and closes on a result.
  auto page = std::make_shared<PZWebViewKit>();
  KXWebViewKit::instance().setWebViewKit(page);
  // Attaching the page makes the kit its delegate, so the page reaches the same check without the
  // test calling the kit directly.
  ASSERT_EQ(page->delegate(), &KXWebViewKit::instance());
  EXPECT_EQ(page->delegate()->webViewKitShouldStartLoadWithRequest(*page, base + "action=shareToKX&result=complete",
                                                                   platform::WebNavigationType::Other),
            true);
  EXPECT_EQ(closed, 2);
  // Detaching also clears the page's delegate, so a page that lives on no longer calls into the
  // kit.
  KXWebViewKit::instance().setWebViewKit(nullptr);
  EXPECT_EQ(page->delegate(), nullptr);
  EXPECT_TRUE(KXWebViewKit::instance().shareToFriend());
  // Drops the handler with its reference to closed; a later call would otherwise write to a
  // variable that is gone.
  KXWebViewKit::instance().setCloseHandler({});
}

// The query-item writers of a share URL: Base64 values under their keys, only what is present.
TEST(KXApiMessageAndUrlConverterTest, QueryItemWritersPutBase64UnderTheirKeys) {
  KXApiMessageAndUrlConverter::QueryItem item;
  // The missing description leaves no key behind, not an empty value.
  KXApiMessageAndUrlConverter::setTitle("西单", std::nullopt, "Corvath地图", item);
  // Three bytes make exactly four Base64 characters, so AQID has no padding.
  KXApiMessageAndUrlConverter::setPreviewImageData(platform::Data{1, 2, 3}, item);
  KXApiMessageAndUrlConverter::setURL("http://127.0.0.1/a?b=1", std::string("url"), item);
  // The key "x" has no value and must not appear among the items.
  KXApiMessageAndUrlConverter::setString("x", std::nullopt, item);
  const KXApiMessageAndUrlConverter::QueryItem expected = {
      {"title", *KXOpenApiUtility::base64EncodedStringWithUTF8String(std::string("西单"))},
      {"thirdAppDisplayName", *KXOpenApiUtility::base64EncodedStringWithUTF8String(std::string("Corvath地图"))},
      {"previewimageData", "AQID"},
      {"url", "aHR0cDovLzEyNy4wLjAuMS9hP2I9MQ=="},
  };
  // Comparing the whole map also finds a key that should not have been written.
  EXPECT_EQ(item, expected);
}
