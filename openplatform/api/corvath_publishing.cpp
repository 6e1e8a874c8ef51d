// The publishing requests of CorvathOpenApi: story, invitation, challenge and gift, through the
// SDK's local page for an older social-space app and as an app command for a newer one.
#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/http/pz_open_sdk_error_util.hpp"
#include "openplatform/http/url_tools.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/text.hpp"

namespace {

constexpr const char* kPlatform = "iosmr";

void trimIfText(platform::Value& params, const char* key) {
  if (params[key].isString()) params.set(key, platform::trimWhitespaceAndNewlines(params[key].asString()));
}

// Entries that are not text are passed over: ["a", 5, "b"] gives "a,b". The comma depends on
// whether anything has been joined yet, so an empty first text adds none, while a later one does:
// ["a", "", "b"] gives "a,,b".
std::string joinTexts(const platform::Value& list) {
  std::string joined;
  for (const auto& entry : list.asArray()) {
    if (!entry.isString()) continue;
    if (!joined.empty()) joined += ',';
    joined += entry.asString();
  }
  return joined;
}

using Fields = std::initializer_list<std::pair<std::string, platform::Value>>;

// The own fields are set last, so one that repeats a common key replaces the common value.
platform::Value withFields(platform::Value params, Fields own) {
  for (const auto& [key, value] : own) params.set(key, value);
  return params;
}

// A request for the older app's local page: its interface and the signed-in user, then its own fields.
platform::Value localPageParams(const CorvathApiSession& session, const char* iface, Fields own) {
  return withFields(platform::Value::dictionary({{"iface", iface},
                                                 {"platform", kPlatform},
                                                 {"oauth_consumer_key", session.appId()},
                                                 {"openid", session.openId()},
                                                 {"access_token", session.accessToken()},
                                                 {"encrytoken", session.encryToken()}}),
                    own);
}

// An app command to the newer app: the app and the signed-in user's key, then its own fields.
platform::Value marfoParams(const CorvathApiSession& session, Fields own) {
  return withFields(platform::Value::dictionary({{"appid", session.appId()},
                                                 {"hopenid", session.openId()},
                                                 {"keytype", "0x80"},
                                                 {"keystr", session.accessToken()},
                                                 {"platform", kPlatform}}),
                    own);
}

}  // namespace

// First half of sharing a story: the parameters and the optional friend list go into the bridge's
// object pool, from which sendStoryImple takes them by the same two names. Pooling comes before
// jsCall so that the objects are in place when the script runs. Without a bridge it returns false
// and pools nothing.
bool CorvathOpenApi::sendStory(const platform::Value& params, const std::optional<platform::Value>& friendList) {
  auto script = bridge();
  if (!script) return false;
  script->setPoolObject("sendStoryParams", std::make_shared<platform::Value>(params));
  if (friendList) script->setPoolObject("sendStoryIdArray", std::make_shared<platform::Value>(*friendList));
  PZOSDKJSBridge::addUserDictionary(params, "sendStory");
  return script->jsCall("sendStory", "corvath.localresult", "sendStory");
}

// A title of blanks or line breaks alone counts as empty, since it is trimmed before the test. The
// answer is false even when the session is gone and no alert can be shown; the friend list is not
// looked at.
bool CorvathOpenApi::checkSendStoryParam(const platform::Value& params, const platform::Value&) {
  if (!platform::trimWhitespaceAndNewlines(params["title"].asString()).empty()) return true;
  if (auto session = session_.lock()) session->showAlert("分享失败", "标题不能为空", "我知道啦");
  return false;
}

// Second half of sharing a story. The story and the friends come from the pool; the request
// supplies at most a token and an openid. "YES" means that the story was handed on, not that the
// user shared it: the local page's outcome comes later, through handleLocalPageNavigation.
std::string CorvathOpenApi::sendStoryImple(const platform::Value& request) {
  auto session = session_.lock();
  auto script = bridge();
  if (!session || !script) return "NO";
  const auto pooledParams = std::static_pointer_cast<platform::Value>(script->getPoolObject("sendStoryParams"));
  const auto pooledFriends = std::static_pointer_cast<platform::Value>(script->getPoolObject("sendStoryIdArray"));
  const platform::Value given = pooledParams ? *pooledParams : platform::Value::dictionary();
  const platform::Value friends = pooledFriends ? *pooledFriends : platform::Value();
  // The sign-in is tested first, so the alert about a missing title is not shown when the session
  // is invalid. Both tests precede the report and the sending.
  if (!sessionAndOpenIdValid() || !checkSendStoryParam(given, friends)) return "NO";
  const std::string appid = session->appId();
  if (friends.size() > 0) {
    PZDataReport::reportDataWithTime(0, "10784", appid, platform::Clock::current()->wallTime(), std::nullopt);
  }
  // Text in the request wins over the session's value, even when it is empty.
  const std::string token = request["accesstoken"].isString() ? request["accesstoken"].asString() : session->accessToken();
  const std::string openid = request["openid"].isString() ? request["openid"].asString() : session->openId();
  platform::Value params = given.isDictionary() ? given : platform::Value::dictionary();
  // Set on top of the application's own parameters, so a "source" it gave is replaced; the same
  // goes for the keys set in the branches below.
  params.set("source", "4");
  trimIfText(params, "title");
  trimIfText(params, "summary");
  trimIfText(params, "description");
  // A story goes out as an app command from version 3 on, the other requests here only from
  // version 4, so version 3 gets a story as a command but an invitation as a local page. The two
  // forms differ in their keys: the token is "access_token" or "keystr", and "21" goes under
  // "keytype" or "type".
  if (session->marfoVersion() < 3) {
    params.set("iface", "SendStory");
    params.set("platform", kPlatform);
    params.set("access_token", token);
    params.set("keytype", "21");
    params.set("openid", openid);
    params.set("oauth_consumer_key", appid);
    params.set("receiver", joinTexts(friends));
    openLocalPage(params, "分享");
  } else {
    params.set("keystr", token);
    params.set("keytype", "0x80");
    params.set("hopenid", openid);
    params.set("platform", kPlatform);
    params.set("appid", appid);
    params.set("type", "21");
    // The command takes the list itself and has no receiver of its own making when none was
    // pooled; the local page gets comma-separated text.
    if (pooledFriends) params.set("receiver", friends);
    session->shareWithMarfo(params);
  }
  PZDataReport::brqReportApi("story");
  return "YES";
}

// Returns true on each path, even when the session is gone or local.html is not found and no
// window opens. The invitation, challenge and gift requests pass this value on, so their true does
// not prove that a page was shown.
bool CorvathOpenApi::openLocalPage(const platform::Value& params, const std::string& title) {
  auto session = session_.lock();
  const auto page = CorvathSdkBundle::pathForResource("local", "html");
  if (!session || !page) return true;
  session->popStoryWindow(URLTools::GetURLWithParam("file://" + page->string(), params), title);
  return true;
}

// The strong pointer keeps the session alive for the whole call; the code after the check relies
// on sessionAndOpenIdValid failing when there is no session. The source text travels as "source"
// to the page and as "app_custom" in the command.
bool CorvathOpenApi::sendAppInvitation(const std::string& description, const std::string& imageURL,
                                       const std::string& source) {
  auto session = session_.lock();
  if (!sessionAndOpenIdValid()) return false;
  const std::string desc = platform::trimWhitespaceAndNewlines(description);
  if (session->marfoVersion() < 4) {
    return openLocalPage(
        localPageParams(*session, "AppInvitation", {{"desc", desc}, {"picurl", imageURL}, {"source", source}}),
        "应用邀请");
  }
  session->sendCommandToMarfo("AppInvitation",
                              marfoParams(*session, {{"desc", desc}, {"picurl", imageURL}, {"app_custom", source}}));
  return true;
}

bool CorvathOpenApi::sendChallenge(const std::string& receiver, const std::string& type, const std::string& imageURL,
                                   const std::string& message, const std::string& source) {
  auto session = session_.lock();
  if (!sessionAndOpenIdValid()) return false;
  const bool typeOk = type == "pk" || type == "brag";
  // When both arguments are wrong, the alert names only the receiver.
  if (receiver.empty() || !typeOk) {
    session->showAlert("挑战炫耀",
                       std::string("参数错误: ") +
                           (receiver.empty() ? "receiver.length > 0"
                                             : "[type isEqualToString:@\"pk\"] || [type isEqualToString:@\"brag\"]"),
                       "OK");
    return false;
  }
  const std::string msg = platform::trimWhitespaceAndNewlines(message);
  if (session->marfoVersion() < 4) {
    return openLocalPage(
        localPageParams(*session, "AppChallenge",
                        {{"receiver", receiver}, {"type", type}, {"img", imageURL}, {"msg", msg}, {"source", source}}),
        type == "pk" ? "发送挑战" : "向TA炫耀");
  }
  // The check above leaves two types, so whatever is not "pk" here is "brag": they become "53" and
  // "52". The page's "img" and "msg" are called "picurl" and "sendmsg" in the command.
  session->sendCommandToMarfo("AppChallenge", marfoParams(*session, {{"receiver", receiver},
                                                                     {"typeid", type == "pk" ? "53" : "52"},
                                                                     {"picurl", imageURL},
                                                                     {"sendmsg", msg},
                                                                     {"app_custom", source}}));
  return true;
}

// Only the type is checked: an empty receiver goes through, unlike in sendChallenge. The message
// is trimmed, the title is not.
bool CorvathOpenApi::sendGiftRequest(const std::string& receiver, const std::string& exclude,
                                     const std::string& specified, bool only, const std::string& type,
                                     const std::string& title, const std::string& message, const std::string& imageURL,
                                     const std::string& source) {
  auto session = session_.lock();
  if (!sessionAndOpenIdValid()) return false;
  if (type != "request" && type != "freegift") {
    session->showAlert("请求/赠送礼物",
                       "参数错误: [type isEqualToString:@\"request\"] || [type isEqualToString:@\"freegift\"]", "OK");
    return false;
  }
  const std::string msg = platform::trimWhitespaceAndNewlines(message);
  const std::string onlyText = only ? "1" : "0";
  if (session->marfoVersion() < 4) {
    return openLocalPage(localPageParams(*session, "AppGiftRequest",
                                         {{"receiver", receiver},
                                          {"type", type},
                                          {"title", title},
                                          {"img", imageURL},
                                          {"msg", msg},
                                          {"source", source},
                                          {"exclude", exclude},
                                          {"specified", specified},
                                          {"only", onlyText}}),
                         type == "request" ? "请求礼物" : "赠送礼物");
  }
  // With the type already checked, "request" becomes "50" and "freegift" becomes "1".
  session->sendCommandToMarfo("AppGiftRequest", marfoParams(*session, {{"receiver", receiver},
                                                                       {"typeid", type == "request" ? "50" : "1"},
                                                                       {"title", title},
                                                                       {"picurl", imageURL},
                                                                       {"sendmsg", msg},
                                                                       {"app_custom", source},
                                                                       {"exclude", exclude},
                                                                       {"specified", specified},
                                                                       {"only", onlyText}}));
  return true;
}

bool CorvathOpenApi::handleLocalPageNavigation(const std::string& url) {
  auto session = session_.lock();
  if (!session) return false;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || url.substr(0, schemeEnd) != "corvath" + session->appId()) return false;
  // The scheme has matched, so the window closes even if the delegate is missing or the path turns
  // out to be unknown.
  session->closeStoryWindow();
  const std::string rest = url.substr(schemeEnd + 3);
  // The query is cut off before the slash is looked for, so a "/" inside a value cannot be taken
  // for the start of the path. The path keeps its leading slash.
  const size_t queryStart = rest.find('?');
  const std::string beforeQuery = rest.substr(0, queryStart);
  const std::string query = queryStart == std::string::npos ? std::string() : rest.substr(queryStart + 1);
  const size_t pathStart = beforeQuery.find('/');
  const std::string host = beforeQuery.substr(0, pathStart);
  const std::string path = pathStart == std::string::npos ? std::string() : beforeQuery.substr(pathStart);
  auto delegate = delegate_.lock();
  // This selector is required even for a story that sendStoryResponse: will take below.
  if (host.empty() || !delegate || !delegate->respondsToSelector("responseDidReceived:forMessage:")) return false;
  APIResponse response;
  if (path == "/success") {
    response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorSuccess);
    response.retCode = 0;
    response.detailRetCode = 0;
  } else if (path == "/cancel") {
    response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorUserCancel);
    response.retCode = 1;
  } else if (path == "/fail") {
    response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorServer);
    response.retCode = 0;
  } else {
    return false;
  }
  platform::Value fields = platform::Value::dictionary();
  size_t start = 0;
  // The last part has no "&" after it: the minimum turns npos into the query's length, and start
  // then moves past the end, which stops the loop.
  while (start < query.size()) {
    const size_t amp = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, amp - start);
    start = amp + 1;
    const size_t equals = part.find('=');
    // Only parts with exactly one "=" count: of "a=1&b=x=y&c", a alone is stored. An "=" inside a
    // value must therefore arrive escaped, as %3D.
    if (equals == std::string::npos || part.find('=', equals + 1) != std::string::npos) continue;
    auto value = platform::replacingPercentEscapes(part.substr(equals + 1));
    // Only the value is unescaped, the name is stored as it came; a value that cannot be unescaped
    // is left out.
    if (value) fields.set(part.substr(0, equals), *value);
  }
  response.jsonResponse = fields;
  if (host == "SendStory" && delegate->respondsToSelector("sendStoryResponse:")) {
    delegate->performSelector("sendStoryResponse:", response);
  } else {
    delegate->responseDidReceivedForMessage(response, host);
  }
  return false;
}
