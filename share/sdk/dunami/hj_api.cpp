/*
 * Exchanges requests and responses with the messaging app by opening URLs, and hands what comes
 * back to a delegate. Outgoing messages are either stored through AppCommunicate before a short
 * URL is opened, or, for payment and newer authorisation, carried wholly in the URL's query.
 * Incoming URLs are tried as an authorisation result, then as a payment result, and last as a
 * signal to read a stored message. The registered id and the conversation account are shared by
 * all these paths, so registerApp has to come before sending or handling.
 */
#include "share/sdk/dunami/hj_api.hpp"

#include "platform/foundation/settings.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "share/sdk/dunami/app_communicate.hpp"
#include "share/sdk/dunami/nf_api_register.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"

namespace {

std::optional<std::string> registeredId;
// Taken from the last stored message that was read and put into the next packed one, so that an
// answer carries the account of its request. It is cleared once used, so that later, unrelated
// messages do not carry it.
std::optional<std::string> account;

bool open(const std::string& url) { return platform::URLSchemeRegistry::shared().openURL(url); }

std::optional<std::string_view> queryOf(std::string_view url) {
  const size_t mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(mark + 1);
  if (size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  return query;
}

// A delegate that does not take responses is skipped quietly; the handlers still report the URL as
// handled.
void deliver(HJApiDelegate* delegate, const std::shared_ptr<BaseResp>& response) {
  if (delegate && delegate->respondsToOnResp()) delegate->onResp(response);
}

}  // namespace

const std::optional<std::string>& HJApi::registeredAppId() { return registeredId; }
const std::optional<std::string>& HJApi::conversationAccount() { return account; }
void HJApi::resetForTesting() {
  registeredId.reset();
  account.reset();
}

bool HJApi::registerApp(const std::optional<std::string>& appId) { return registerApp(appId, std::nullopt); }

bool HJApi::registerApp(const std::optional<std::string>& appId, const std::optional<std::string>& description) {
  if (!appId) return false;
  // The id is kept before the registration call, so it stays in use even if that call returns
  // false. A missing id returns earlier and leaves the former registration untouched.
  registeredId = appId;
  return NFApiRegister::registerApp(*appId, description);
}

bool HJApi::isHJAppInstalled() {
  auto url = PeloryApiUtil::getPeloryUrl(registeredId.value_or(""));
  return url && platform::URLSchemeRegistry::shared().canOpenURL(*url);
}

bool HJApi::isHJAppSupportApi() { return PeloryApiUtil::isHJAppSupportApi(); }

std::string HJApi::getHJAppInstallUrl() {
  return platform::Settings::shared().string(kHJAppInstallURLSetting, "https://pelory.dunami.invalid/install");
}

std::string HJApi::getApiVersion() { return std::string(kHJApiVersion); }

bool HJApi::openHJApp() {
  // The account is dropped even when no URL can be built or opened, since a plain launch answers
  // no conversation.
  account.reset();
  auto url = PeloryApiUtil::getPeloryUrl(registeredId.value_or(""));
  return url && open(*url);
}

// Splits at "&" and keeps the text as it stands, without percent-decoding. "a=1&b&c=2=3" gives a
// as "1" and c as "2"; a repeated key keeps its last value.
std::map<std::string, std::string> HJApi::parseURLParams(std::optional<std::string_view> query) {
  std::map<std::string, std::string> params;
  if (!query) return params;
  size_t start = 0;
  // Allowing start to equal the size lets an empty query or a trailing "&" pass through as one
  // empty piece, and substr still accepts that position. The next step moves past the end and
  // stops the loop.
  while (start <= query->size()) {
    size_t end = query->find('&', start);
    if (end == std::string_view::npos) end = query->size();
    std::string_view piece = query->substr(start, end - start);
    // A piece without "=" has no value: it is skipped. A value ends at a second "=".
    if (size_t equals = piece.find('='); equals != std::string_view::npos) {
      std::string_view value = piece.substr(equals + 1);
      value = value.substr(0, value.find('='));
      params[std::string(piece.substr(0, equals))] = std::string(value);
    }
    start = end + 1;
  }
  return params;
}

bool HJApi::handleAuthOpenUrl(std::string_view url, HJApiDelegate* delegate) {
  if (!registeredId || !url.starts_with(*registeredId + "://oauth")) return false;
  auto params = parseURLParams(queryOf(url));
  auto response = std::make_shared<SendAuthResp>();
  auto code = params.find("code");
  if (code == params.end()) {
    response->errCode = -1;
  } else if (code->second == "authdeny") {
    response->errCode = -4;
  } else {
    response->errCode = 0;
    response->code = code->second;
  }
  if (auto reason = params.find("reason"); reason != params.end()) response->errStr = reason->second;
  if (auto state = params.find("state"); state != params.end()) response->state = state->second;
  deliver(delegate, response);
  return true;
}

bool HJApi::handlePayOpenUrl(std::string_view url, HJApiDelegate* delegate) {
  if (!registeredId) return false;
  const std::string prefix = *registeredId + "://pay/";
  // Something must follow "pay/", so the bare prefix is not taken as a payment result. Parameters
  // that are missing leave the response's defaults in place.
  if (!url.starts_with(prefix) || url.size() <= prefix.size()) return false;
  auto params = parseURLParams(queryOf(url));
  auto response = std::make_shared<PayResp>();
  if (auto key = params.find("returnKey"); key != params.end()) response->returnKey = key->second;
  if (auto ret = params.find("ret"); ret != params.end()) response->errCode = static_cast<int32_t>(std::atoi(ret->second.c_str()));
  if (auto notify = params.find("notifyStr"); notify != params.end()) response->errStr = notify->second;
  deliver(delegate, response);
  return true;
}

bool HJApi::handleOpenURL(std::string_view url, HJApiDelegate* delegate) {
  if (!delegate) return false;
  // These two come first because their results lie in the URL itself; a match returns before the
  // stored message is read or the account replaced.
  if (handleAuthOpenUrl(url, delegate)) return true;
  if (handlePayOpenUrl(url, delegate)) return true;
  if (!registeredId || !PeloryApiUtil::isAppOpenUrl(url, *registeredId)) return false;
  auto message = AppCommunicate::appCommunicateDataForAppID(*registeredId);
  if (!message) return false;
  // Kept before the delegate runs, so that an answer sent from within onReq already carries this
  // account.
  account = message->conversationAccount;

  const uint32_t command = message->command();
  switch (command) {
    case HJCommandMediaMessage:
    case HJCommandGetMessage:
    case HJCommandLaunch: {
      auto request = message->DataToReq();
      // The record's type must agree with the command, so the delegate never gets a different kind
      // of request under it. A null request fails the cast too and ends as false.
      const bool expected = command == HJCommandMediaMessage  ? bool(std::dynamic_pointer_cast<ShowMessageFromHJReq>(request))
                            : command == HJCommandGetMessage ? bool(std::dynamic_pointer_cast<GetMessageFromHJReq>(request))
                                                             : bool(std::dynamic_pointer_cast<LaunchFromHJReq>(request));
      if (!expected) return false;
      if (delegate->respondsToOnReq()) delegate->onReq(request);
      return true;
    }
    case HJCommandSendMessageAnswerOld:
    case HJCommandSendMessageAnswer:
    case HJCommandAuthAnswer: {
      auto response = message->DataToResp();
      const bool expected = command == HJCommandAuthAnswer ? bool(std::dynamic_pointer_cast<SendAuthResp>(response))
                                                           : bool(std::dynamic_pointer_cast<SendMessageToHJResp>(response));
      if (!expected) return false;
      deliver(delegate, response);
      return true;
    }
    // Other commands count as handled, though the delegate is not told.
    default:
      return true;
  }
}

std::optional<std::string> HJApi::packReq(const std::shared_ptr<BaseReq>& request) {
  if (!request) return std::nullopt;
  AppCommunicateData data;
  data.conversationAccount = account;
  if (!data.ReqToData(request)) return std::nullopt;
  // The stored message must be in place before the URL is handed out, because the URL carries no
  // content of its own. The account is cleared only after storing succeeds, so a failed attempt
  // can be repeated with the same account.
  if (!registeredId || !AppCommunicate::setAppCommunicateData(&data, *registeredId)) return std::nullopt;
  account.reset();
  return PeloryApiUtil::getPeloryUrl(*registeredId, "sendreq/?");
}

std::optional<std::string> HJApi::packResp(const std::shared_ptr<BaseResp>& response) {
  if (!response) return std::nullopt;
  AppCommunicateData data;
  data.conversationAccount = account;
  // The common fields are set before RespToData builds the dictionary; result repeats the
  // response's errCode.
  data.returnFromApp = true;
  data.result = response->errCode;
  if (!data.RespToData(response)) return std::nullopt;
  if (!registeredId || !AppCommunicate::setAppCommunicateData(&data, *registeredId)) return std::nullopt;
  account.reset();
  return PeloryApiUtil::getPeloryUrl(*registeredId, "sendresp/?");
}

bool HJApi::sendReq(const std::shared_ptr<BaseReq>& request) {
  auto url = packReq(request);
  return url && open(*url);
}

bool HJApi::sendResp(const std::shared_ptr<BaseResp>& response) {
  auto url = packResp(response);
  return url && open(*url);
}

// Accepts only authorisation and payment requests; for others it returns false and sends nothing.
bool HJApi::safeSendReq(const std::shared_ptr<BaseReq>& request) {
  if (auto authRequest = std::dynamic_pointer_cast<SendAuthReq>(request)) return auth(authRequest);
  if (auto payRequest = std::dynamic_pointer_cast<PayReq>(request)) return pay(payRequest);
  return false;
}

bool HJApi::auth(const std::shared_ptr<SendAuthReq>& request) {
  if (!request) return false;
  std::optional<std::string> url;
  // From this system level on, scope and state travel in the URL and no message is stored. Scope
  // is required here, while a missing state is sent as an empty "state=". Both are escaped so that
  // "&" or "=" inside them cannot split the query.
  if (PeloryApiUtil::isiOS7plus()) {
    if (!request->scope || request->scope->empty()) return false;
    url = PeloryApiUtil::getPeloryUrl(registeredId.value_or(""),
                                      "auth/?scope=" + PvqURLArgument::stringByEscapingForURLArgument(*request->scope) +
                                          "&state=" + PvqURLArgument::stringByEscapingForURLArgument(request->state.value_or("")));
    if (url) account.reset();
  } else {
    url = packReq(request);
  }
  return url && open(*url);
}

bool HJApi::pay(const std::shared_ptr<PayReq>& request) {
  if (!request) return false;
  // All five texts must be present and non-empty; escape below dereferences them without a check
  // of its own. The time stamp is not checked and is sent even when zero.
  for (const auto* field : {&request->package, &request->partnerId, &request->prepayId, &request->sign, &request->nonceStr}) {
    if (!*field || (*field)->empty()) return false;
  }
  auto escape = [](const std::optional<std::string>& text) { return PvqURLArgument::stringByEscapingForURLArgument(*text); };
  auto url = PeloryApiUtil::getPeloryUrl(
      registeredId.value_or(""), "pay/?nonceStr=" + escape(request->nonceStr) + "&package=" + escape(request->package) +
                                     "&partnerId=" + escape(request->partnerId) + "&prepayId=" + escape(request->prepayId) +
                                     "&timeStamp=" + std::to_string(request->timeStamp) + "&sign=" + escape(request->sign) +
                                     "&signType=SHA1");
  if (!url) return false;
  account.reset();
  return open(*url);
}
