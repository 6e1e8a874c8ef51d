// The SDK's error codes and their mappings, the API tool's token scrambling, random keys and
// hexadecimal reading, and the query builder.
#include <gtest/gtest.h>

#include <set>

#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/http/pz_open_sdk_error_util.hpp"
#include "openplatform/http/url_tools.hpp"
#include "platform/net/url_error.hpp"

namespace {

// Zero stays zero. A code without a mapping of its own gives 8, whether it lies below, inside or
// above the 100000 range, negative numbers included.
TEST(PZOpenSDKErrorUtil, ServerCodesMapOntoSdkCodes) {
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 0},      {100013, 8}, {100014, 3}, {100015, 3}, {100023, 3}, {100027, 3}, {100028, 8},
      {100030, 3}, {100031, 4}, {99999, 8},  {100000, 8}, {-5, 8},     {200000, 8},
  };
  for (const auto& [server, sdk] : cases) {
    EXPECT_EQ(PZOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(server)["ret"].asInt(), sdk) << server;
  }
}

TEST(PZOpenSDKErrorUtil, UrlLoadingErrorsMapOntoSdkCodes) {
  // Neighbouring codes can belong to different groups: -1015 gives 7, -1014 gives 12 and -1013
  // gives 10. A code outside the groups gives 1, and so does 0.
  const std::pair<int64_t, int32_t> cases[] = {
      {-3007, 11}, {-3000, 11}, {-1103, 11}, {-1100, 11}, {-1021, 11}, {-1008, 11}, {-2000, 10}, {-1206, 10},
      {-1200, 10}, {-1013, 10}, {-1012, 10}, {-1020, 5},  {-1018, 5},  {-1009, 5},  {-1006, 5},  {-1003, 5},
      {-1017, 7},  {-1015, 7},  {-1014, 12}, {-1011, 12}, {-1010, 12}, {-1007, 12}, {-1002, 6},  {-1000, 6},
      {-1001, 9},  {-999, 1},   {-1016, 7},  {-1099, 1}, {0, 1},
  };
  for (const auto& [code, sdk] : cases) EXPECT_EQ(PZOpenSDKErrorUtil::filterURLErrorCode(code), sdk) << code;
  // The domain counts as well as the number: -1001 is a time-out only in the URL error domain and
  // gives 1 anywhere else.
  const auto fromOther = PZOpenSDKErrorUtil::openSDKErrorFromOSError({"Other", -1001, "x", {}});
  EXPECT_EQ(fromOther["ret"].asInt(), 1);
  // The error's own dictionary is passed on under PZOpenSDKErrorExtraInfoKey, so the caller keeps
  // the details behind the mapped code.
  const auto timedOut = PZOpenSDKErrorUtil::openSDKErrorFromOSError(
      {std::string(platform::kURLErrorDomain), -1001, "x", platform::Value::dictionary({{"u", 1}})});
  EXPECT_EQ(timedOut["ret"].asInt(), 9);
  EXPECT_EQ(timedOut["msg"].asString(), "连接超时");
  EXPECT_EQ(timedOut["PZOpenSDKErrorExtraInfoKey"]["u"].asInt(), 1);
}

TEST(PZOpenSDKErrorUtil, UnknownCodesBecomeUnknownErrorsAndResponsesConvertTheirRet) {
  // An unknown number is not passed through: both the code and the message become those of error
  // 1. Without extra information its key is left out rather than set to null.
  const auto unknown = PZOpenSDKErrorUtil::openSDKErrorWithCode(14);
  EXPECT_EQ(unknown["ret"].asInt(), 1);
  EXPECT_EQ(unknown["msg"].asString(), "未知错误");
  EXPECT_FALSE(unknown.contains("PZOpenSDKErrorExtraInfoKey"));
  EXPECT_EQ(PZOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(65536), "设置头像图片过大, 需要小于(3264 * 2448)");
  EXPECT_FALSE(PZOpenSDKErrorUtil::apiResponse(platform::Value("x")));
  // Without a ret the server's own msg is not used either; the response carries the text of error
  // 1.
  const auto noRet = PZOpenSDKErrorUtil::apiResponse(platform::Value::dictionary({{"msg", "m"}}));
  EXPECT_EQ(noRet->detailRetCode, 1);
  EXPECT_EQ(noRet->errorMsg, "未知错误");

  APIResponse response;
  // Conversion reads ret from the JSON and overwrites the code and the message; 100014 becomes 3,
  // as in the table of server codes.
  response.jsonResponse = platform::Value::dictionary({{"ret", 100014}});
  PZOpenSDKErrorUtil::apiResponseConvert(response);
  EXPECT_EQ(response.detailRetCode, 3);
  EXPECT_EQ(response.errorMsg, "请重新登录");
  APIResponse textRet;
  textRet.jsonResponse = platform::Value::dictionary({{"ret", "0"}});
  // The 42 is a marker: a ret that is text and not a number must leave the response untouched,
  // even when it reads "0".
  textRet.detailRetCode = 42;
  PZOpenSDKErrorUtil::apiResponseConvert(textRet);
  EXPECT_EQ(textRet.detailRetCode, 42);
}

TEST(APIResponse, ArchivesItsKeysInOrderWithoutUserData) {
  // userData is set to something other than null, so its absence after the round trip shows that
  // archiving left it out.
  APIResponse response{7, 1, 1003, "e", platform::Value::dictionary({{"ret", 1}}), "raw", platform::Value("user")};
  const auto archived = response.archive();
  EXPECT_EQ(archived.asDictionary().keys(),
            (std::vector<std::string>{"detailRetCode", "retCode", "seq", "errorMsg", "jsonResponse", "message"}));
  const auto back = APIResponse::unarchive(archived);
  EXPECT_EQ(back.seq, 1003);
  EXPECT_EQ(back.errorMsg, "e");
  EXPECT_TRUE(back.userData.isNull());
}

TEST(PzApiTool, TheScrambledTokenComesBackOnlyWithItsKey) {
  // Each byte is combined with the key by exclusive or and written as two hexadecimal digits: 'a'
  // is 61 and 'k' is 6b, which gives 0a. Three characters therefore make six.
  const auto scrambled = PzApiTool::encryAccessToken(std::string("abc"), "k");
  ASSERT_TRUE(scrambled);
  EXPECT_EQ(scrambled->size(), 6u);
  EXPECT_EQ(*scrambled, "0a0908");  // a^k, b^k, c^k
  EXPECT_EQ(PzApiTool::decodeAccessToken(scrambled, "k"), "abc");
  // With the key "j", 6a, the first byte comes back as 60 instead of 61, so the text differs.
  EXPECT_NE(PzApiTool::decodeAccessToken(scrambled, "j"), "abc");
  // Five digits cannot be split into pairs, so there is no token rather than a shortened one.
  EXPECT_EQ(PzApiTool::decodeAccessToken(std::string("0a090"), "k"), std::nullopt);
  EXPECT_EQ(PzApiTool::encryAccessToken(std::nullopt, "k"), std::nullopt);
  EXPECT_EQ(PzApiTool::encryAccessToken(std::string("abc"), ""), std::nullopt);
  // An empty token is a valid value and scrambles to empty text; only a missing token or an empty
  // key gives nothing.
  EXPECT_EQ(PzApiTool::encryAccessToken(std::string(""), "k"), "");

  const std::string token = "9F3B2C0D5E6A7B8C9D0E1F2A3B4C5D6E";
  // The keys are random and vary in length, so several rounds are run. A key has at most 16
  // characters and the token 32, so the key is always the shorter of the two.
  for (int i = 0; i < 20; ++i) {
    const auto key = PzApiTool::random16Str();
    ASSERT_TRUE(key);
    const auto text = PzApiTool::encryAccessToken(token, *key);
    EXPECT_NE(*text, token);
    EXPECT_EQ(PzApiTool::decodeAccessToken(text, *key), token);
  }
}

TEST(PzApiTool, RandomKeysHaveAnEvenLengthOfTwoToSixteenHexDigits) {
  std::set<size_t> lengths;
  for (int i = 0; i < 400; ++i) {
    const auto key = PzApiTool::random16Str();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size() % 2, 0u);
    EXPECT_GE(key->size(), 2u);
    EXPECT_LE(key->size(), 16u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
    lengths.insert(key->size());
  }
  // The even lengths from 2 to 16 are eight, and each must turn up. If they are about equally
  // likely, 400 draws miss one with practically no chance.
  EXPECT_EQ(lengths.size(), 8u);
}

TEST(PzApiTool, HexPairsSdkInfoAndTheMachineName) {
  // Only exactly two digits are read, in either case. Other lengths give 0, which a caller cannot
  // tell from "00".
  const std::pair<std::string, int> cases[] = {{"0a", 10}, {"FF", 255}, {"7f", 127}, {"a", 0}, {"abc", 0}, {"00", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(PzApiTool::NSString16toNSNumber(text), value) << text;
  const auto info = PzApiTool::SDKInfo();
  EXPECT_EQ(info.asDictionary().keys(),
            (std::vector<std::string>{"sdkv", "sdkp", "status_os", "status_machine", "status_version"}));
  EXPECT_EQ(info["sdkv"].asString(), "2.0.1");
  EXPECT_FALSE(PzApiTool::PZOSDKdeviceMachine().empty());
  // A call without appSchema gets no answer at all, while a scheme that is not registered gets the
  // text "NO".
  EXPECT_EQ(PzApiTool::jsIsRegistSchemeInfoPlistFile(platform::Value::dictionary()), std::nullopt);
  EXPECT_EQ(PzApiTool::jsIsRegistSchemeInfoPlistFile(platform::Value::dictionary({{"appSchema", "no-such-scheme"}})),
            "NO");
  EXPECT_FALSE(PzApiTool::isRegistSchemeInfoPlistFile(std::nullopt));
}

TEST(URLTools, TheQueryKeepsApostrophesAndAtSigns) {
  // Spaces and "&" inside a value are escaped, since "&" would start a new pair. A null value
  // keeps its name with nothing after the equals sign, and an empty dictionary adds no "?".
  EXPECT_EQ(URLTools::GetURLWithParam("file:///p/local.html",
                                      platform::Value::dictionary({{"a", "it's @x"}, {"b", "1&2"}, {"c", platform::Value()}})),
            "file:///p/local.html?a=it's%20@x&b=1%262&c=");
  EXPECT_EQ(URLTools::GetURLWithParam("x://h", platform::Value::dictionary()), "x://h");
}

}  // namespace
