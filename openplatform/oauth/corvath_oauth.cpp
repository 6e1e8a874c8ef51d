/*
 * Runs the sign-in for one app id and keeps token, open id and expiry in step between the store
 * and the script. A sign-in goes through the script when there is one, else through another app,
 * an in-app page or the browser. The last two share one login kit, and their answers find the
 * waiting delegate in loginDict_ by serial number. A success without an open id leads on to a
 * request for it. The link object lends the facade to the open API calls until the destructor
 * detaches it. Late answers hold a weak alive_ and do nothing once the facade is gone.
 */
#include "openplatform/oauth/corvath_oauth.hpp"

#include <cstdio>

#include "openplatform/api/script_objects.hpp"
#include "openplatform/api/zg_appid_convert.hpp"
#include "openplatform/apprequest/corvath_api_util.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "openplatform/jsbridge/bridge_script_objects.hpp"
#include "openplatform/jsbridge/corvath_js_run_env.hpp"
#include "openplatform/oauth/corvath_incr_auth_logic.hpp"
#include "openplatform/oauth/corvath_sign_in_text.hpp"
#include "openplatform/oauth/corvath_web_window.hpp"
#include "openplatform/oauth/open_api_script.hpp"
#include "openplatform/oauth/pz_web_view_load_js.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"

using platform::Value;

namespace {

constexpr const char* kLogTag = "CorvathOAuth";
// The signing template: token, app id, open id.
constexpr const char* kSigningTemplate = "vurn-open-signing:%s|app:%s|user:%s|v1";

// The comma goes in only once there is text, so leading empty items vanish: {"", "a"} gives "a".
// An empty item further on stays as a gap: {"a", "", "b"} gives "a,,b", which splitPermissions
// skips again.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// A text put into a script between single quotes (line separators too, which end a script line).
std::string scriptText(std::string_view text) { return corvath_js::escapeScriptString(text); }

// Takes the JSON object out of a script callback by fixed lengths. With cuts of 10 and 3, the 28
// characters of callback( {"openid":"A1"} ); lose "callback( " and " );", which leaves the 15 of
// {"openid":"A1"}. Text without the prefix is parsed as it stands. Anything but a dictionary gives
// nothing.
std::optional<Value> jsonObject(std::string text, std::string_view prefix, size_t cutFront, size_t cutBack) {
  // The size check keeps the subtraction below from wrapping round on a short text, size_t being
  // unsigned.
  if (text.starts_with(prefix) && text.size() >= cutFront + cutBack) {
    text = text.substr(cutFront, text.size() - cutFront - cutBack);
  }
  auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed->isDictionary()) return std::nullopt;
  return std::move(parsed).value();
}

// Callers append a path without a leading slash ("user/user_login_statis"), so a value set for
// this key has to end in one.
std::string apiBase() { return platform::Settings::shared().string("OpenPlatformAuthServer", "http://127.0.0.1:8620/"); }

// The host watched while a sign-in window is up.
std::string watchedHost() { return platform::Settings::shared().string("OpenPlatformWatchedHost", "127.0.0.1"); }

// Empty pieces are dropped: "a,,b," gives "a" and "b". The loop runs while start <= size, so a
// final comma costs one more round that finds an empty piece, and an empty text gives an empty
// list.
std::vector<std::string> splitPermissions(const std::string& text) {
  std::vector<std::string> permissions;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) permissions.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return permissions;
}

// "+" as a blank and percent escapes undone (a URL the script hands over).
std::string decodedScriptURL(std::string text) {
  // The plus signs go first, before the escapes are undone, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c". In the other order both would turn into blanks.
  for (char& c : text) {
    if (c == '+') c = ' ';
  }
  // When the escapes can't be undone, the text with only its plus signs replaced is used.
  return platform::replacingPercentEscapes(text).value_or(text);
}

// A web window's navigations asked of a function; a load error closes it.
class WindowDelegate : public CorvathWebWindowDelegate {
 public:
  std::function<bool(const std::string&)> shouldStart;
  std::function<void()> closeOnError;
  // Without a function set, each navigation is let through.
  bool webWindowShouldStartLoad(const std::string& url) override { return !shouldStart || shouldStart(url); }
  void webWindowDidFinish(const std::optional<platform::Error>&) override {}
  void webWindowDidLoadWithNetworkError(const platform::Error&) override {
    // Closing waits for the next turn of the main queue, because the window is still inside its
    // own call to this delegate. The queue gets a copy of the function, so replacing the delegate
    // meanwhile does no harm.
    if (closeOnError) platform::MainQueue::async(closeOnError);
  }
};

}  // namespace

// What the open API calls need of the facade, and the way their answers reach its session
// delegate. Owned by the facade, which clears it on going.
class CorvathOAuthApiLink : public CorvathApiSession, public CorvathApiDelegate {
 public:
  explicit CorvathOAuthApiLink(CorvathOAuth* oauth) : oauth_(oauth) {}
  // The pointer is bare, so the facade has to cut it on going. Afterwards the session questions
  // answer false or empty text and the calls that need the facade do nothing, even for a caller
  // that still holds the link.
  void detach() { oauth_ = nullptr; }

  bool isSessionValid() const override { return oauth_ && oauth_->isSessionValid(); }
  bool isOpenIdValid() const override { return oauth_ && oauth_->isOpenIdValid(); }
  std::string accessToken() const override { return oauth_ ? oauth_->accessToken().value_or("") : std::string(); }
  std::string openId() const override { return oauth_ ? oauth_->openId().value_or("") : std::string(); }
  std::string appId() const override { return oauth_ ? oauth_->appId() : std::string(); }
  int marfoVersion() const override { return OpenApi::marfoVersion(); }
  std::string encryToken() const override { return oauth_ ? oauth_->localEncrytedToken() : std::string(); }
  bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) override {
    return oauth_ && oauth_->corvathNeedPerformIncrAuth(permissions);
  }
  void shareWithMarfo(const platform::Value& params) override { OpenApi::shareWithMarfoWithData(params); }
  void sendCommandToMarfo(const std::string& command, const platform::Value& params) override {
    OpenApi::sendCommandToMarfo(command, params);
  }
  void popStoryWindow(const std::string& url, const std::string& title) override {
    if (!oauth_) return;
    auto window = makeCorvathWebWindow();
    if (!window) {
      platform::log(platform::LogLevel::Warning, kLogTag, "no web window for the publishing page");
      return;
    }
    // The facade's member keeps the window alive after this call returns; closeStoryWindow takes
    // it out again.
    oauth_->storyWindow_ = window;
    // Holds the open API object weakly: once that is gone, the page's further navigations are
    // refused.
    storyDelegate_.shouldStart = [api = std::weak_ptr<CorvathOpenApi>(oauth_->api_)](const std::string& next) {
      auto open = api.lock();
      return open && open->handleLocalPageNavigation(next);
    };
    // The window gets a bare pointer to a member of this link, so shouldStart has to be set before
    // the load and the link has to outlive the window's calls.
    window->load(url, title, &storyDelegate_);
  }
  void closeStoryWindow() override {
    if (!oauth_ || !oauth_->storyWindow_) return;
    // Moved out before closing, so a second close arriving from within close() finds no window and
    // returns. The local keeps the window alive until close() is done.
    auto window = std::move(oauth_->storyWindow_);
    window->close();
  }
  void showAlert(const std::string& title, const std::string& message, const std::string& button) override {
    auto alert = std::make_shared<platform::AlertView>(title, message, std::weak_ptr<platform::AlertViewDelegate>(), button);
    alert->show();
  }
  void popSetHeadImageView(std::shared_ptr<const platform::Image> image, const std::string& fileName,
                           const std::string& userNick) override {
    if (oauth_) oauth_->popSetHeadImageView(std::move(image), fileName, userNick);
  }
  void setHeadImageViewData(const platform::Value& data) override {
    // The kit exists only after popSetHeadImageView has run once; before that the data is dropped.
    if (oauth_ && oauth_->setUserHeaderImageKit_) oauth_->setUserHeaderImageKit_->setViewControllerData(data);
  }
  void setHeadImageViewResponse(const APIResponse& response) override {
    if (oauth_ && oauth_->setUserHeaderImageKit_) oauth_->setUserHeaderImageKit_->setViewControllerResponse(response);
  }

  bool respondsToSelector(const std::string& selector) const override {
    // The delegate is looked up anew at each call, so a setSessionDelegate between a request and
    // its answer sends the answer to the new delegate.
    auto* delegate = oauth_ ? oauth_->sessionDelegate_ : nullptr;
    return delegate && delegate->respondsToSelector(selector);
  }
  void performSelector(const std::string& selector, const APIResponse& response) override {
    if (auto* delegate = oauth_ ? oauth_->sessionDelegate_ : nullptr) delegate->performSelector(selector, response);
  }
  void didSendBodyData(int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite,
                       const platform::Value& userData) override {
    if (auto* delegate = oauth_ ? oauth_->sessionDelegate_ : nullptr) {
      delegate->corvathOAuthDidSendBodyData(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite, userData);
    }
  }

 private:
  CorvathOAuth* oauth_;
  WindowDelegate storyDelegate_;
};

// store_ is built from appId_ and seams_, so the class has to declare both before it: members are
// initialised in the order of declaration, not in the order written here.
CorvathOAuth::CorvathOAuth(std::string appId, CorvathSessionDelegate* delegate, Seams seams)
    : appId_(std::move(appId)),
      seams_(std::move(seams)),
      store_(appId_, seams_.secretStore ? seams_.secretStore : platform::SecretStore::system()) {
  // Filled in before anything can ask for it: the sign-in paths use seams_.api without a null
  // check.
  if (!seams_.api) seams_.api = std::make_shared<CorvathRequestApiClient>();
  apiLink_ = std::make_shared<CorvathOAuthApiLink>(this);
  // The open API object gets the link only weakly, in both of its roles; apiLink_ is the reference
  // that the facade itself holds.
  api_ = std::make_shared<CorvathOpenApi>(std::weak_ptr<CorvathApiSession>(apiLink_), std::weak_ptr<CorvathApiDelegate>(apiLink_));
  incrAuthLogic_ = std::make_shared<CorvathIncrAuthLogic>(*this);
  setSessionDelegate(delegate);
  OpenApi::setCurrentFacade(this);
  // Comes last, when the members are set up, because the script may call back into the facade
  // while it runs.
  evaluateInit();
}

// Quiets what could still call in (network watch, close timer, screens, windows) before it
// detaches the link and withdraws the facade from the script environment and OpenApi. The members,
// the login kit and alive_ among them, go only after this body has run.
CorvathOAuth::~CorvathOAuth() {
  *alive_ = false;
  stopNotifyNetWork();
  if (closeScreenTimer_) closeScreenTimer_->invalidate();
  if (setUserHeaderImageKit_) setUserHeaderImageKit_->doClose();
  if (networkAlert_ && networkAlert_->isVisible()) networkAlert_->dismissWithClickedButtonIndex(0, false);
  if (nativeWebWindow_) nativeWebWindow_->close();
  if (storyWindow_) storyWindow_->close();
  apiLink_->detach();
  // The environment is held weakly, so it may be gone already; then there is nothing to take the
  // object out of.
  if (auto runEnv = runEnv_.lock()) runEnv->removeRegistObjForKey("oauth");
  OpenApi::forget(this);
  OpenApi::clearParam();
  PZWebViewLoadJs::clear();
}

void CorvathOAuth::setEncryToken(const std::optional<std::string>& token) {
  encryToken_ = token;
  // An empty or absent token is stored but loads no script. A missing open id is passed on as
  // empty text.
  if (token && !token->empty()) PZWebViewLoadJs::getInstance()->loadJS(appId_, openId().value_or(""), *token);
}

namespace {
// Sign-ins through the script since its environment was made anew (main thread, process-wide).
int gScriptSignIns = 0;
}  // namespace

void CorvathOAuth::resetScriptSignInsForTesting() { gScriptSignIns = 0; }

// Every tenth sign-in through the script (the 11th, 21st ...) first starts the script afresh, so a
// page that has run for long is not carried on for ever.
void CorvathOAuth::countScriptSignIn() {
  // Below system version 5 sign-ins are not counted and the script is not rebuilt. Past this line
  // seams_.script is used unchecked, so callers have to make sure there is one, as
  // authorizeWithPermissions does.
  if (PzApiTool::systemVersion() < 5) return;
  if (gScriptSignIns == 10) {
    // Registering in the new environment makes its init call as well.
    if (const auto runEnv = seams_.script->rebuild()) jsRegister(*runEnv);
    // Back to 0 even when the rebuild gave no environment, then up to 1 for the present sign-in.
    // The 11th sign-in leaves 1, the 20th leaves 10, and the 21st rebuilds again.
    gScriptSignIns = 0;
  }
  ++gScriptSignIns;
}

void CorvathOAuth::evaluateInit() { evaluate("corvath.tauth.init('" + scriptText(appId_) + "');"); }

void CorvathOAuth::setSessionDelegate(CorvathSessionDelegate* delegate) {
  sessionDelegate_ = delegate;
  // The delegate is registered together with the app id, so a change of delegate has to come
  // through here and not through the member alone.
  OpenApi::registerApp(appId_, delegate, this);
}

void CorvathOAuth::evaluate(const std::string& script) {
  if (!seams_.script) return;
  if (CorvathJSRunEnv::isHandlingNativeCall()) {
    // The page waits for a native answer: the script hears it once that call has returned.
    platform::MainQueue::async([host = seams_.script, script] { host->evaluate(script); });
    return;
  }
  seams_.script->evaluate(script);
}

// Writes the store and the script's copy together; a write to the store alone would leave the
// script with the old token. An absent token becomes '' in the script.
void CorvathOAuth::setAccessToken(const std::optional<std::string>& token) {
  store_.setAccessToken(token);
  evaluate("corvath.oauth.accessToken = '" + scriptText(token.value_or("")) + "';");
}

void CorvathOAuth::setOpenId(const std::optional<std::string>& openId) {
  store_.setOpenId(openId);
  evaluate("corvath.oauth.openId = '" + scriptText(openId.value_or("")) + "'");
  // Clearing the id, as logout does, isn't passed on to the share SDK.
  if (openId && seams_.shareSDK) seams_.shareSDK->registerOpenId(*openId);
}

// Gives an environment the native objects that the script calls, then starts the script in it.
// countScriptSignIn calls this again for each rebuilt environment, so all script-visible methods
// have to be added here. The result is true only if each registration succeeded.
bool CorvathOAuth::jsRegister(CorvathJSRunEnv& runEnv) {
  runEnv_ = runEnv.weak_from_this();
  std::weak_ptr<void> target = alive_;
  auto object = [](std::weak_ptr<void> owner, const char* name) {
    auto made = std::make_shared<CorvathJSObject>();
    made->transformNativeObj(std::move(owner), name);
    return made;
  };
  // Class objects live as long as the process.
  static const std::shared_ptr<bool> classes = std::make_shared<bool>(true);

  auto oauth = object(target, "oauth");
  using Arguments = const std::vector<Value>&;
  // Wraps a facade method that takes one dictionary. The script can keep the object longer than
  // the facade lives, so each call first checks alive_ and answers null when it has gone. A call
  // without arguments reaches the body as a null value.
  auto entry = [&](const char* selector, const char* name, int returnType, std::function<Value(CorvathOAuth&, const Value&)> body) {
    std::weak_ptr<bool> alive = alive_;
    oauth->transformNativeMethod(selector, name, returnType, {CorvathJSTypeDictionary}, [this, alive, body](Arguments a) {
      if (!alive.lock()) return Value();
      return body(*this, a.empty() ? Value() : a[0]);
    });
  };
  entry("convertAppIdJs:", "convertAppIdJs", CorvathJSTypeString, [](CorvathOAuth& o, const Value& d) {
    // An empty result stands for "no conversion" and reaches the script as null, not as "".
    std::string converted = o.convertAppIdJs(d);
    return converted.empty() ? Value() : Value(converted);
  });
  entry("registKXAPIWithKXAppId:", "registKXAPIWithKXAppId", CorvathJSTypeVoid, [](CorvathOAuth& o, const Value& d) {
    // The method's true or false is dropped, as the script sees this one as void.
    o.registKXAPIWithKXAppId(d);
    return Value();
  });
  entry("authorizeInappWithParams:", "authorizeInappWithParams", CorvathJSTypeString,
        [](CorvathOAuth& o, const Value& d) { return Value(o.authorizeInappWithParams(d)); });
  entry("authorizeInWebviewKitWithParams:", "authorizeInWebviewKitWithParams", CorvathJSTypeBool,
        [](CorvathOAuth& o, const Value& d) { return Value(o.authorizeInWebviewKitWithParams(d)); });
  entry("jsCallHandleOpenUrlByOpenApi:", "jsCallHandleOpenUrlByOpenApi", CorvathJSTypeString,
        [](CorvathOAuth& o, const Value& d) { return Value(o.jsCallHandleOpenUrlByOpenApi(d)); });
  entry("jsCallHandleOpenURLByOAuth:", "jsCallHandleOpenURLByOAuth", CorvathJSTypeString,
        [](CorvathOAuth& o, const Value& d) { return Value(o.jsCallHandleOpenURLByOAuth(d)); });
  // The open API calls join the same "oauth" object, so this has to come before that object is
  // registered below.
  api_->addScriptMethods(*oauth);
  {
    std::weak_ptr<bool> alive = alive_;
    oauth->transformNativeMethod("openNativeWebView:title:", "openNativeWebView", CorvathJSTypeBool,
                                 {CorvathJSTypeString, CorvathJSTypeString}, [this, alive](Arguments a) {
                                   // A missing or non-text address is refused here with false; a
                                   // missing title becomes empty text.
                                   if (!alive.lock() || a.empty() || !a[0].isString()) return Value(false);
                                   return Value(openNativeWebView(a[0].asString(), a.size() > 1 ? a[1].asString() : ""));
                                 });
    oauth->transformNativeMethod("closeNativeWebView", "closeNativeWebView", CorvathJSTypeVoid, {}, [this, alive](Arguments) {
      if (alive.lock()) closeNativeWebView();
      return Value();
    });
  }

  // From here on the objects hang on the static owner and not on alive_, so their owner doesn't
  // end with this facade.
  auto openUi = object(classes, "openUi");
  addOpenUiMethods(*openUi);
  auto openApiJudge = object(classes, "openApi");
  addOpenApiJudgeMethods(*openApiJudge);
  auto log = object(classes, "log");
  addLogMethods(*log);
  auto openapi = object(classes, "openapi");
  addOpenApiScriptMethods(*openapi);
  auto reportUtils = object(classes, "sdk_reportUtils");
  addReportUtilsMethods(*reportUtils);
  auto dataMgr = object(classes, "CorvathDataMgr");
  addDataMgrMethods(*dataMgr);

  // The && stops at the first refusal, so the objects after it in this expression are then not
  // registered.
  bool registered = runEnv.registNativeObj(oauth) && runEnv.registNativeObj(openUi) && runEnv.registNativeObj(openApiJudge) &&
                    runEnv.registNativeObj(log);
  if (seams_.shareSDK) {
    // The call stands to the left of `registered`, so it's made even after an earlier refusal. The
    // same holds for the group below.
    registered = seams_.shareSDK->registerScriptObject(runEnv, [] { return PzApiTool::SDKInfo(); }) && registered;
  }
  registered = runEnv.registNativeObj(openapi) && runEnv.registNativeObj(reportUtils) && runEnv.registNativeObj(dataMgr) &&
               registered;
  evaluateInit();
  return registered;
}

// An id that isn't text goes in as absent, not as an empty string. Empty text comes back when the
// converter refuses the id or has no connection id for it.
std::string CorvathOAuth::convertAppIdJs(const Value& dictionary) {
  ZGAppidConvert converter;
  if (!converter.InitWithAppId(dictionary["appid"].isString() ? std::optional(dictionary["appid"].asString()) : std::nullopt)) return {};
  return converter.GetConnectionAppId().value_or("");
}

// Uses the permissions_ set by the last sign-in call, not the dictionary, so they have to be in
// place before the script calls this.
std::string CorvathOAuth::authorizeInappWithParams(const Value& dictionary) {
  // Counts as the first call unless the script names "Marfo"; a missing key therefore gives true.
  const bool firstCall = dictionary["firstCallapp"].asString() != "Marfo";
  return OpenApi::authorizeWithPermission(joined(permissions_), this, firstCall) ? "1" : "0";
}

bool CorvathOAuth::authorizeInWebviewKitWithParams(const Value& dictionary) {
  const std::vector<std::string> permissions = splitPermissions(dictionary["permission"].asString());
  // An empty id falls back to the facade's own, whereas the scheme and the redirect address fall
  // back only when they aren't text at all. The default scheme is built from the facade's own id:
  // 1001 gives "corvath1001".
  const std::string appId = dictionary["appid"].isString() && !dictionary["appid"].asString().empty() ? dictionary["appid"].asString() : appId_;
  const std::string scheme = dictionary["appScheme"].isString() ? dictionary["appScheme"].asString() : "corvath" + appId_;
  const std::string redirect = dictionary["redirecURI"].isString() ? dictionary["redirecURI"].asString() : redirectURI_;
  Value extra;
  // The two values go together: if either is missing, the page gets no extra parameters.
  if (!dictionary["isAdd"].isNull() && !dictionary["accessToken"].isNull()) {
    extra = Value::dictionary({{"isadd", dictionary["isAdd"]}, {"access_token", dictionary["accessToken"]}});
  }
  permissions_ = permissions;
  if (authorizeWithCorvathAppAuthInappId(appId, permissions, scheme, redirect, extra, this)) return true;
  // Without a web window in this build the page opens in the desktop's browser instead.
  if (!hasCorvathWebWindowFactory() && CorvathApiUtil::isRegisteredScheme(scheme)) return authorizeInBrowserWithPermissions(permissions, this);
  return false;
}

std::string CorvathOAuth::jsCallHandleOpenUrlByOpenApi(const Value& dictionary) {
  if (!dictionary["urlStr"].isString()) return "NO";
  return OpenApi::processMessageCallByOAuth(decodedScriptURL(dictionary["urlStr"].asString()), this) ? "YES" : "NO";
}

std::string CorvathOAuth::jsCallHandleOpenURLByOAuth(const Value& dictionary) {
  // Without a text address the answer is "NO" before anything is decoded.
  if (!dictionary["urlStr"].isString()) return "NO";
  const std::string url = decodedScriptURL(dictionary["urlStr"].asString());
  // The sign-in kit is asked first, so a sign-in's own answer isn't taken for another message.
  // What it doesn't recognise or can't handle goes on to CorvathApiInterface.
  if (loginViewKit_ && loginViewKit_->canHandleOpenURL(url) && loginViewKit_->handleOpenURL(url)) return "NO";
  return CorvathApiInterface::handleOpenURL(url, sessionDelegate_) ? "YES" : "NO";
}

// Returns before the window exists: true means only that the address wasn't empty. A failure to
// make the window shows in the log alone.
bool CorvathOAuth::openNativeWebView(const std::string& url, const std::string& title) {
  if (url.empty()) return false;
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::async([this, alive, url, title] {
    if (!alive.lock()) return;
    // A window still open is reused for the new page; one that the user has closed is replaced.
    if (!nativeWebWindow_ || !nativeWebWindow_->isOpen()) nativeWebWindow_ = makeCorvathWebWindow();
    if (!nativeWebWindow_) {
      platform::log(platform::LogLevel::Warning, kLogTag, "no web window for the script's page");
      return;
    }
    auto delegate = std::make_shared<WindowDelegate>();
    delegate->shouldStart = [this, alive](const std::string& next) {
      if (!alive.lock() || !seams_.script) return false;
      // The script decides on each navigation, and only the answer "true" lets it go ahead. It's
      // evaluated directly because the window waits for the result.
      return seams_.script->evaluate("appUtils.nativeWebViewCallback('" + scriptText(next) + "')") == "true";
    };
    delegate->closeOnError = [this, alive] {
      if (alive.lock()) closeNativeWebView();
    };
    // The window gets a bare pointer, so the member has to hold the delegate; the local one ends
    // with this block.
    nativeWindowDelegate_ = delegate;
    nativeWebWindow_->load(url, title, delegate.get());
  });
  return true;
}

void CorvathOAuth::closeNativeWebView() {
  std::weak_ptr<bool> alive = alive_;
  // Posted like the opening, so an open followed by a close from the script runs in that order.
  platform::MainQueue::async([this, alive] {
    if (!alive.lock() || !nativeWebWindow_) return;
    // Taken out of the member first, so a close that arrives during close() finds nothing left to
    // do.
    auto window = std::move(nativeWebWindow_);
    window->close();
  });
}

// True means that the converter accepted the id. Without a share SDK that is all that is checked,
// and a missing messenger id doesn't turn the result to false.
bool CorvathOAuth::registKXAPIWithKXAppId(const Value& dictionary) {
  const std::string appId = dictionary["appid"].asString();
  if (appId.empty()) return false;
  ZGAppidConvert converter;
  if (!converter.InitWithAppId(appId)) return false;
  if (!seams_.shareSDK) return true;
  seams_.shareSDK->registerAppId(appId);
  if (auto messengerId = converter.GetMKXAppId()) seams_.shareSDK->registerPluginId(*messengerId);
  return true;
}

void CorvathOAuth::setExpirationDate(std::optional<double> secondsSince1970) {
  store_.setExpirationDate(secondsSince1970);
  char text[64];
  // The script counts in milliseconds, the store in seconds: 1500000000.5 is written as
  // 1500000000500.000000. An absent date is written as 0.000000, which is long past.
  std::snprintf(text, sizeof text, "%f", secondsSince1970.value_or(0.0) * 1000.0);
  evaluate(std::string("corvath.oauth.expirationDate = ") + text);
}

// Needs a non-empty token and an expiry strictly later than now; a session that ends at this very
// second is already invalid, and so is one without a date.
bool CorvathOAuth::isSessionValid() const {
  return accessToken() && !accessToken()->empty() && expirationDate() &&
         *expirationDate() > platform::Clock::current()->wallTime();
}

void CorvathOAuth::logout(CorvathSessionDelegate* other) {
  // Cleared through the setters, so the script's copies go as well. This happens before the
  // delegates are told, so they already find the session signed out.
  setAccessToken(std::nullopt);
  setOpenId(std::nullopt);
  setExpirationDate(std::nullopt);
  permissions_.clear();
  // A delegate that answers true has taken the call and ends it here; otherwise `other` is told,
  // if there is one, and its answer isn't used.
  if (sessionDelegate_ && sessionDelegate_->corvathDidLogout()) return;
  if (other) other->corvathDidLogout();
}

std::string CorvathOAuth::localEncrytedToken() const {
  char filled[512];
  // Absent values enter the text as the word (null), not as nothing. Token T with app id 1001 and
  // no open id is hashed as vurn-open-signing:T|app:1001|user:(null)|v1. Changing that word would
  // change the digest of each signed-out call.
  std::snprintf(filled, sizeof filled, kSigningTemplate, accessToken().value_or("(null)").c_str(), appId_.c_str(),
                openId().value_or("(null)").c_str());
  return CorvathApiUtil::md5(filled);
}

bool CorvathOAuth::CanHandleOpenURL(const std::string& url) {
  return CorvathApiInterface::canOpenURL(url, nullptr) || OpenApi::canHandleOpenURL(url);
}

bool CorvathOAuth::iphoneKXSupportSSOLogin() {
  // By the version's number: as text, "10.0" would sort before "7".
  const bool seven = PzApiTool::systemVersion() >= 7;
  // From system version 7 on, the app's version has to be above 2; on older systems above 1 is
  // enough.
  return OpenApi::kxVersion() > (seven ? 2 : 1);
}

bool CorvathOAuth::iphoneMarfoSupportSSOLogin() {
  const bool seven = PzApiTool::systemVersion() >= 7;
  // The same rule with other limits: above 4 from system version 7 on, above 2 before it.
  return OpenApi::marfoVersion() > (seven ? 4 : 2);
}

bool CorvathOAuth::oldCanhandleOpenURL(const std::string& url) const { return loginViewKit_ && loginViewKit_->canHandleOpenURL(url); }

bool CorvathOAuth::handleOpenURL(const std::string& url) {
  // A browser sign-in's answer goes to the sign-in kit; anything else to the script.
  if (loginViewKit_ && loginViewKit_->canHandleOpenURL(url)) return loginViewKit_->handleOpenURL(url);
  if (!seams_.script) return false;
  // Evaluated directly, since the caller waits for the result: only "YES" counts as handled.
  return seams_.script->evaluate("corvath.localresult.handleAuthorizeResult('" + CorvathSignInText::formEncode(url) + "')") == "YES";
}

// Asks the server first whether the present session still holds; userLoginStatisResponse then
// either reports a login or starts a real sign-in through the other overload. True means only that
// the question was sent.
bool CorvathOAuth::authorize(const std::vector<std::string>& permissions) {
  localAppId_.reset();
  permissions_ = permissions;
  userNick_.clear();
  return userLoginStatis();
}

// Leaves out the question to the server and goes straight to the sign-in paths.
// userLoginStatisResponse calls this, so it must not lead back to userLoginStatis, or a refusal
// would go round in circles.
bool CorvathOAuth::authorize(const std::vector<std::string>& permissions, bool inSafari) {
  localAppId_.reset();
  permissions_ = permissions;
  userNick_.clear();
  return authorizeWithPermissions(permissions_, Value(), this, false);
}

bool CorvathOAuth::authorizeWithPermissions(const std::vector<std::string>& permissions, const Value& extraParams,
                                            CorvathLoginDelegate* delegate, bool inSafari) {
  std::vector<std::string> chosen = permissions;
  if (delegate) {
    if (auto replaced = delegate->getAuthorizedPermissions(permissions, extraParams)) chosen = *replaced;
  }
  // Kept as chosen, after the delegate's say, because authorizeInappWithParams reads them from
  // here when the script calls back.
  permissions_ = chosen;
  if (seams_.script) {
    // Counted before the login call, because counting may replace the environment that the call
    // has to run in.
    countScriptSignIn();
    seams_.script->evaluate("corvath.tauth.login('" + scriptText(joined(chosen)) + "')");
    return true;
  }
  // A maker's app that signs in, else the in-app page, else the browser.
  if (OpenApi::kxVersion() >= 2 || OpenApi::marfoVersion() > 2) {
    // If the app can't be opened, the sign-in goes on to the in-app page below.
    if (OpenApi::niceAuthorizeWithPermission(joined(chosen), this, OpenApi::kxVersion() >= 2, appId_)) {
      if (delegate && delegate != this) {
        // The app path reports to the facade; the sign-in's own delegate hears it through the session.
        platform::log(platform::LogLevel::Info, kLogTag, "signing in through a maker's app");
      }
      return true;
    }
  }
  // False covers an unregistered scheme, a build without web windows, a missing network and a page
  // that didn't open; each of them leads to the browser.
  if (authorizeWithCorvathAppAuthInappId(appId_, chosen, "corvath" + appId_, redirectURI_, extraParams, delegate)) return true;
  return authorizeInBrowserWithPermissions(chosen, delegate);
}

// Starts to watch the network for one sign-in. If the host can't be reached now, the delegate
// hears it at once, no watch is left and the caller has to give up. Otherwise a check each second
// and the system's change notice run until stopNotifyNetWork.
bool CorvathOAuth::startNotifyNetWork(CorvathLoginDelegate* delegate) {
  // Ends the watch of an earlier sign-in, so that two timers never run side by side.
  stopNotifyNetWork();
  reachHost_ = platform::NetworkReachability::reachabilityWithHostName(watchedHost());
  if (!reachHost_->isReachable()) {
    reachHost_.reset();
    if (delegate) delegate->corvathDidNotNetWork();
    return false;
  }
  std::weak_ptr<bool> alive = alive_;
  timer_ = platform::Timer::scheduledTimer(1.0, true, [this, alive](platform::Timer&) {
    if (alive.lock() && reachHost_ && !reachHost_->isReachable()) showNetworkAlert();
  });
  // This observer holds a bare `this`, unlike the timer; it relies on stopNotifyNetWork, which the
  // destructor calls, to remove it. It hears only the host made above, so it has to be renewed
  // with each new host.
  reachabilityObserver_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      platform::kNetworkReachabilityChangedNotification, [this](const platform::Notification&) { reachabilityChanged(); },
      reachHost_.get());
  reachHost_->startNotifier();
  return true;
}

// Can be called again with no watch running. The stopped host stays in reachHost_ until the next
// start replaces it.
void CorvathOAuth::stopNotifyNetWork() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  reachabilityObserver_.remove();
  if (reachHost_) reachHost_->stopNotifier();
}

void CorvathOAuth::reachabilityChanged() {
  if (!reachHost_ || reachHost_->isReachable()) return;
  // The change notice ends the whole watch, so the timer doesn't put up a new alert each second
  // after this one.
  stopNotifyNetWork();
  showNetworkAlert();
}

void CorvathOAuth::showNetworkAlert() {
  // One alert at a time: the check runs every second while the network stays away.
  if (networkAlert_ && networkAlert_->isVisible()) return;
  // The alert has no delegate, as its button needs no action. Once dismissed it no longer counts
  // as visible, so the next failed check may show a new one.
  networkAlert_ = std::make_shared<platform::AlertView>("网络错误", "网络连接不可用。", std::weak_ptr<platform::AlertViewDelegate>(),
                                                        std::string("我知道啦"));
  networkAlert_->show();
}

void CorvathOAuth::popSetHeadImageView(platform::ImageRef image, const std::string& fileName, const std::string& userNick) {
  // Made on first use and then kept, so later data and responses reach the same kit.
  if (!setUserHeaderImageKit_) setUserHeaderImageKit_ = std::make_unique<SetUserHeaderImageUiKit>(appId_);
  // An empty nick is passed on as absent.
  setUserHeaderImageKit_->popSetHeadImageViewWnd(this, std::move(image), fileName,
                                                 userNick.empty() ? std::nullopt : std::optional<std::string>(userNick));
}

std::optional<int> CorvathOAuth::didFinishedSetUserLocalPic(SetHeadImageViewController&, platform::ImageRef image,
                                                            const std::string& fileName) {
  return api_->didFinishedSetUserLocalPic(std::move(image), fileName);
}

// Closes the head-picture screen 0.1 seconds later rather than inside its own call. A second
// cancel within that time replaces the timer, so the screen is closed once.
bool CorvathOAuth::didCancelled(int) {
  if (closeScreenTimer_) closeScreenTimer_->invalidate();
  std::weak_ptr<bool> alive = alive_;
  closeScreenTimer_ = platform::Timer::scheduledTimer(0.1, false, [this, alive](platform::Timer&) {
    if (!alive.lock()) return;
    closeScreenTimer_.reset();
    if (!setUserHeaderImageKit_) return;
    if (sessionDelegate_) {
      // Told before doClose, while the controller can still be handed over.
      sessionDelegate_->corvathOAuthDoCloseViewController(*this, setUserHeaderImageKit_->headImageViewController().get());
    }
    setUserHeaderImageKit_->doClose();
  });
  return true;
}

// One kit serves all page and browser sign-ins. A reused kit is emptied first, so that the token
// or serial of an earlier sign-in isn't taken for the new one's. It keeps its address, which the
// result callbacks compare with the kit that reports.
PZLoginViewKit& CorvathOAuth::loginKit(const std::vector<std::string>& permissions) {
  if (loginViewKit_) {
    loginViewKit_->clearData();
    loginViewKit_->setAuthorData(appId_, redirectURI_, permissions);
  } else {
    loginViewKit_ = std::make_unique<PZLoginViewKit>(appId_, redirectURI_, permissions, this);
  }
  return *loginViewKit_;
}

bool CorvathOAuth::authorizeWithCorvathAppAuthInappId(const std::string& appId, const std::vector<std::string>& permissions,
                                                      const std::string& scheme, const std::string& redirectURI,
                                                      const Value& extraParams, CorvathLoginDelegate* delegate) {
  // The scheme and the window factory are checked before the network watch starts, so a refusal
  // here leaves no timer running. The logged text says that the scheme is missing from the
  // application's project settings.
  if (!CorvathApiUtil::isRegisteredScheme(scheme)) {
    platform::log(platform::LogLevel::Error, kLogTag, "应用工程配置错误，scheme没有配置，请参考SDK使用文档");
    return false;
  }
  if (!hasCorvathWebWindowFactory()) return false;  // no web window in this build: another path
  if (!startNotifyNetWork(delegate)) return false;
  // Set before loginKit, which reads the member and not the argument.
  redirectURI_ = redirectURI;
  PZLoginViewKit& kit = loginKit(permissions);
  // The serial ties the parts together: the kit reports with it, loginDict_ is keyed by it, and
  // getOpenId uses it again as its request number. Since the counter is shared by the whole
  // process, two sign-ins don't get the same one.
  const std::string serial = std::to_string(seams_.api->nextSequence());
  kit.setSerial(serial);
  kit.setNewLoginDelegate(delegate);
  kit.setExtraParams(extraParams);
  const bool opened = kit.openWithExtraParams(extraParams);
  // Recorded only once the page is open, so a failed start leaves no entry behind. The pointer
  // isn't owned: the delegate has to live until the sign-in has ended.
  if (opened && delegate) loginDict_[serial] = delegate;
  return opened;
}

bool CorvathOAuth::authorizeWithCorvathAppAuthInSafari(bool, const std::vector<std::string>& permissions, const Value& extraParams,
                                                       CorvathLoginDelegate* delegate) {
  // Takes the in-app page path with the facade's own id and scheme; the desktop's browser is
  // opened by authorizeInBrowserWithPermissions.
  return authorizeWithCorvathAppAuthInappId(appId_, permissions, "corvath" + appId_, redirectURI_, extraParams, delegate);
}

// The way without a web window. It doesn't check the scheme itself;
// authorizeInWebviewKitWithParams does so before it comes here.
bool CorvathOAuth::authorizeInBrowserWithPermissions(const std::vector<std::string>& permissions, CorvathLoginDelegate* delegate) {
  if (!startNotifyNetWork(delegate)) return false;
  PZLoginViewKit& kit = loginKit(permissions);
  const std::string serial = std::to_string(seams_.api->nextSequence());
  kit.setSerial(serial);
  kit.setNewLoginDelegate(delegate);
  if (!kit.openWithSafariAndExtraParams(Value())) return false;
  if (delegate) loginDict_[serial] = delegate;
  return true;
}

void CorvathOAuth::loginViewKitDidSucceedLogin(PZLoginViewKit& kit, const std::string& serial) {
  stopNotifyNetWork();
  // The watch has ended by now in either case, but a result without a serial or from another kit
  // changes nothing in the session.
  if (serial.empty() || &kit != loginViewKit_.get()) return;
  auto entry = loginDict_.find(serial);
  if (entry == loginDict_.end() || !entry->second) return;
  // Token and expiry are stored before the open id is dealt with: getOpenId refuses to ask unless
  // they make a valid session, and the delegate should find them in place.
  setAccessToken(kit.accessToken());
  setExpirationDate(kit.expirationDate());
  if (kit.openId() && !kit.openId()->empty()) {
    setOpenId(kit.openId());
    // Copied out and the entry erased before the call, since the delegate may start another
    // sign-in and so change loginDict_.
    CorvathLoginDelegate* delegate = entry->second;
    loginDict_.erase(entry);
    delegate->corvathDidLogin();
  } else {
    // The entry stays in loginDict_ so that getOpenIdResponse can find the delegate under the same
    // number.
    getOpenId(serial);
  }
}

void CorvathOAuth::loginViewKitDidFailuredWithError(PZLoginViewKit& kit, const std::optional<platform::Error>& error,
                                                    const std::string& serial) {
  stopNotifyNetWork();
  auto entry = loginDict_.find(serial);
  if (entry == loginDict_.end()) return;
  CorvathLoginDelegate* delegate = entry->second;
  // Removed before the checks below, so a failed sign-in leaves no entry even when its delegate
  // isn't told.
  loginDict_.erase(entry);
  if (&kit != loginViewKit_.get() || !delegate) return;
  // Code -1009 is reported as a missing network, with the alert, and not as a refused sign-in.
  if (error && error->code == -1009) {
    delegate->corvathDidNotNetWork();
    showNetworkAlert();
    return;
  }
  // No error at all means that the user gave up, so `cancelled` is true exactly when `error` is
  // empty.
  delegate->corvathDidNotLogin(!error.has_value());
}

bool CorvathOAuth::getOpenId(const std::string& serial) {
  // atoll gives 0 for empty or non-numeric text, so such a serial is refused together with "0". A
  // serial of "42" becomes request number 42, and the answer turns that back into "42" to look up
  // the delegate.
  if (!isSessionValid() || std::atoll(serial.c_str()) == 0) return false;
  Value params = Value::dictionary({{"format", "json"}, {"oauth_consumer_key", appId_}, {"access_token", *accessToken()}});
  if (isOpenIdValid()) params.set("openid", *openId());
  if (userGetUserInfo_) {
    std::weak_ptr<bool> alive = alive_;
    seams_.api->get(PZLoginViewKit::signInBase() + "m_me", params, std::atoll(serial.c_str()),
                    [this, alive](int64_t sequence, platform::Result<std::string> text) {
                      if (alive.lock()) getOpenIdResponse(sequence, text);
                    });
  }
  return true;
}

void CorvathOAuth::getOpenIdResponse(int64_t sequence, const platform::Result<std::string>& text) {
  auto entry = loginDict_.find(std::to_string(sequence));
  CorvathLoginDelegate* delegate = entry == loginDict_.end() ? nullptr : entry->second;
  // Taken out whatever the answer says, so the delegate hears of this sign-in once.
  if (entry != loginDict_.end()) loginDict_.erase(entry);
  std::optional<Value> answer = text.ok() ? jsonObject(*text, "callback", 10, 3) : std::nullopt;
  // A failed request, text that isn't a dictionary and an empty dictionary are treated alike.
  if (!answer || answer->size() == 0) {
    if (delegate) delegate->corvathDidNotLogin(false);  // no answer is a failed sign-in, not silence
    return;
  }
  if ((*answer)["openid"].isString() && !(*answer)["openid"].asString().empty()) {
    setOpenId((*answer)["openid"].asString());
    if (delegate) delegate->corvathDidLogin();
  } else if (delegate) {
    delegate->corvathDidNotLogin(false);
  }
}

bool CorvathOAuth::userLoginStatis() {
  Value params = Value::dictionary({{"oauth_consumer_key", appId_}});
  // Token and open id are sent only while valid, but the signature below goes with each request;
  // without a session it's made from the (null) words.
  if (isSessionValid()) params.set("access_token", *accessToken());
  if (isOpenIdValid()) params.set("openid", *openId());
  params.set("encrytoken", localEncrytedToken());
  std::weak_ptr<bool> alive = alive_;
  seams_.api->get(apiBase() + "user/user_login_statis", params, seams_.api->nextSequence(),
                  [this, alive](int64_t, platform::Result<std::string> text) {
                    if (alive.lock()) userLoginStatisResponse(text);
                  });
  return true;
}

void CorvathOAuth::userLoginStatisResponse(const platform::Result<std::string>& text) {
  if (!text.ok()) {
    // If the server can't be asked, the user signs in again with the permissions kept by
    // authorize.
    authorize(permissions_, true);
    return;
  }
  std::string body = *text;
  for (std::string_view cut : {std::string_view("_Callback("), std::string_view(");")}) {
    // Removes each occurrence of both wrapper parts: _Callback({"ret":0}); becomes {"ret":0}. Text
    // without a wrapper passes unchanged.
    for (size_t at; (at = body.find(cut)) != std::string::npos;) body.erase(at, cut.size());
  }
  auto parsed = platform::parseJSON(body);
  if (!parsed.ok() || !parsed->isDictionary()) return;
  // The result may come as text or as a number, so both "0" and 0 mean that the session still
  // holds.
  if ((*parsed)["ret"].asString() == "0" || ((*parsed)["ret"].isInteger() && (*parsed)["ret"].asInt() == 0)) {
    corvathDidLogin();
  } else {
    authorize(permissions_, true);
  }
}

// Takes over a token obtained elsewhere. It belongs to no serial in loginDict_, so the outcome
// goes straight to the session delegate once the open id is known.
void CorvathOAuth::corvathDialogLogin(const std::string& token, double expirationDate) {
  setAccessToken(token);
  setExpirationDate(expirationDate);
  std::weak_ptr<bool> alive = alive_;
  seams_.api->get(PZLoginViewKit::signInBase() + "m_me", Value::dictionary({{"access_token", token}}), seams_.api->nextSequence(),
                  [this, alive](int64_t, platform::Result<std::string> text) {
                    if (!alive.lock()) return;
                    std::optional<Value> answer = text.ok() ? jsonObject(*text, "callback", 10, 3) : std::nullopt;
                    if (answer && answer->size() > 0 && (*answer)["openid"].isString()) {
                      setOpenId((*answer)["openid"].asString());
                      if (sessionDelegate_) sessionDelegate_->corvathDidLogin();
                    } else if (sessionDelegate_) {
                      sessionDelegate_->corvathDidNotLogin(false);
                    }
                  });
}

// Reached both as the delegate of a sign-in and when the server confirms the old session. It tells
// the script first and then the application; during a native call evaluate postpones the script's
// part, so the application hears first.
void CorvathOAuth::corvathDidLogin() {
  char expiry[64];
  // In milliseconds and without quotes in the script: 1500000000 seconds become
  // 1500000000000.000000, and an absent date becomes 0.000000.
  std::snprintf(expiry, sizeof expiry, "%f", expirationDate().value_or(0.0) * 1000.0);
  evaluate("corvath.result.loginComplete('" + scriptText(accessToken().value_or("")) + "','" + scriptText(openId().value_or("")) +
           "'," + expiry + ")");
  if (sessionDelegate_) sessionDelegate_->corvathDidLogin();
}

void CorvathOAuth::corvathDidNotLogin(bool cancelled) {
  if (sessionDelegate_) sessionDelegate_->corvathDidNotLogin(cancelled);
}

void CorvathOAuth::corvathDidNotNetWork() {
  if (sessionDelegate_) sessionDelegate_->corvathDidNotNetWork();
}

// With a script, true means only that the request was handed over. Without one, incrAuthLogic_
// stands in as delegate, so the application hears of an update and not of a new login.
bool CorvathOAuth::incrAuthWithPermissions(const std::vector<std::string>& permissions) {
  if (seams_.script) {
    evaluate("corvath.tauth.inAuth('" + scriptText(joined(permissions)) + "')");
    return true;
  }
  return authorizeWithPermissions(permissions, Value(), incrAuthLogic_.get(), false);
}

// On the script path this neither counts towards the rebuild nor changes permissions_, unlike
// authorizeWithPermissions.
bool CorvathOAuth::reauthorizeWithPermissions(const std::vector<std::string>& permissions) {
  if (seams_.script) {
    evaluate("corvath.tauth.login('" + scriptText(joined(permissions)) + "')");
    return true;
  }
  return authorizeWithPermissions(permissions, Value(), this, false);
}

// Yes is the default: with no delegate, one that doesn't respond to updates, or one that gives no
// answer, the authorisation goes ahead. An empty list isn't put to the delegate at all.
bool CorvathOAuth::corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) {
  if (permissions.empty()) return true;
  if (sessionDelegate_ && sessionDelegate_->respondsToUpdate()) {
    if (auto answer = sessionDelegate_->corvathNeedPerformIncrAuth(*this, permissions)) return *answer;
  }
  return true;
}

// Follows the same default of yes, so only a delegate's explicit false holds the new sign-in back.
bool CorvathOAuth::corvathNeedPerformReAuth() {
  if (sessionDelegate_ && sessionDelegate_->respondsToUpdate()) {
    if (auto answer = sessionDelegate_->corvathNeedPerformReAuth(*this)) return *answer;
  }
  return true;
}

void CorvathOAuth::corvathDidUpdate() {
  if (sessionDelegate_) sessionDelegate_->corvathDidUpdate(*this);
}

// The reason is one of CorvathIncrAuthLogic's three numbers when it comes from there, and is
// passed on unchanged.
void CorvathOAuth::corvathFailedUpdate(int reason) {
  if (sessionDelegate_) sessionDelegate_->corvathFailedUpdate(reason);
}
