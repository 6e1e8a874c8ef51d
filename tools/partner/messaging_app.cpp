// The messaging app: answers its probe ("pelory://") and the requests of the messaging-app SDK
// ("dunami://app/<app id>/sendreq/?"): the request waits on the general pasteboard as a binary
// property list {app id: message}.
// - A share (command 1010 or 1020): the app notes what it was given, puts its answer there in
//   the same form (command 2020, result 0, or -2 when the user cancels) and opens
//   "<app id>://sendresp/?".
// - A sign-in (command 1030, a scope and a state): the app signs its user in at the messaging
//   platform (the settings' service, account and password) for the app id and comes back with
//   "<app id>://oauth?code=<code>&state=<state>"; a user who cancels or refuses gives the code
//   "authdeny"; "damage" garbles the code on the way back.
#include <string>

#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/pasteboard.hpp"
#include "tools/partner/partner_apps.hpp"

namespace partner {
namespace {

constexpr const char* kItem = "content";

std::string describe(const platform::Value& message) {
  const std::string scene = message["scene"].asString() == "1" ? "the timeline" : "a chat";
  if (message["command"].asString() == "1020") return "a text to " + scene + ": " + message["title"].asString();
  if (message["command"].asString() == "1010" && message["objectType"].asString() == "5") {
    return "a web page to " + scene + ": " + message["title"].asString() + " " + message["mediaUrl"].asString();
  }
  return {};
}

// The messaging platform's code for the user's agreement; empty when the sign-in fails.
std::string authorize(const Settings& settings, const std::string& appId, const std::string& scope,
                      const std::string& state) {
  if (settings.service.empty()) return {};
  platform::URLRequest request(settings.service + "sns/oauth2/authorize");
  const std::string form = "appid=" + platform::escapeURLArgument(appId) + "&scope=" + platform::escapeURLArgument(scope) +
                           "&state=" + platform::escapeURLArgument(state) +
                           "&account=" + platform::escapeURLArgument(settings.account) +
                           "&password=" + platform::escapeURLArgument(settings.password);
  request.setHTTPMethod("POST");
  request.setHTTPBody(platform::Data(form.begin(), form.end()));
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  auto loaded = platform::URLConnection::sendSynchronousRequest(request);
  if (!loaded.ok() || loaded->response.statusCode() != 200) return {};
  auto json = platform::parseJSON(platform::stringView(loaded->data));
  return json.ok() ? (*json)["code"].asString() : std::string();
}

int answerSignInRequest(const Settings& settings, const std::string& appId, const platform::Value& message) {
  const std::string scope = message["scope"].asString();
  const std::string state = message["state"].asString();
  note(settings, "messaging app: asked to sign in for " + scope);
  if (settings.behaviour == Behaviour::Silent) return 0;
  std::string code;
  if (settings.behaviour == Behaviour::Cancel || settings.behaviour == Behaviour::Refuse) {
    code = "authdeny";
    note(settings, "messaging app: the user refused the sign-in");
  } else {
    code = authorize(settings, appId, scope, state);
    if (code.empty()) {
      note(settings, "messaging app: the platform refused the sign-in");
      code = "authdeny";
    } else if (settings.behaviour == Behaviour::Damage) {
      for (char& c : code) c = c == 'f' ? '0' : 'f';
      note(settings, "messaging app: answered with a damaged code");
    } else {
      note(settings, "messaging app: answered the sign-in");
    }
  }
  return openURL(appId + "://oauth?code=" + platform::escapeURLArgument(code) +
                 "&state=" + platform::escapeURLArgument(state))
             ? 0
             : 1;
}

}  // namespace

int handleMessagingAppURL(const Settings& settings, const OpenedURL& url) {
  if (url.scheme != "dunami") {
    note(settings, "messaging app: probed");
    return 0;
  }
  if (url.host != "app" || url.path.size() < 2 || url.path[1] != "sendreq") {
    note(settings, "messaging app: opened");
    return 0;
  }
  const std::string& appId = url.path[0];
  auto pasteboard = platform::Pasteboard::generalPasteboard();
  auto bytes = pasteboard->takeDataForPasteboardType(kItem);
  platform::Value plist;
  if (bytes) {
    if (auto read = platform::propertyListFromData(*bytes); read.ok()) plist = std::move(*read);
  }
  if (!plist[appId].isDictionary()) {
    note(settings, "messaging app: no request for " + appId);
    return 2;
  }
  if (plist[appId]["command"].asString() == "1030") return answerSignInRequest(settings, appId, plist[appId]);
  const std::string what = describe(plist[appId]);
  if (what.empty()) {
    note(settings, "messaging app: a request it does not take");
    return 2;
  }
  note(settings, "messaging app: shared " + what);
  if (settings.behaviour == Behaviour::Silent) return 0;

  const bool cancelled = settings.behaviour == Behaviour::Cancel || settings.behaviour == Behaviour::Refuse;
  platform::Data answer;
  if (settings.behaviour == Behaviour::Damage) {
    answer = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x13};
  } else {
    platform::Value message = platform::Value::dictionary({{"command", "2020"},
                                                           {"returnFromApp", "0"},
                                                           {"result", cancelled ? "-2" : "0"},
                                                           {"sdkver", "1.4.1"}});
    auto data = platform::dataFromPropertyList(platform::Value::dictionary({{appId, message}}), platform::PropertyListFormat::Binary);
    if (!data.ok()) return 1;
    answer = std::move(*data);
  }
  if (!pasteboard->setDataForPasteboardType(answer, kItem).ok()) return 1;
  note(settings, cancelled ? "messaging app: the user cancelled" : "messaging app: answered");
  return openURL(appId + "://sendresp/?") ? 0 : 1;
}

}  // namespace partner
