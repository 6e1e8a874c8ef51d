/*
 * Runs the SDK's script package in a web view and gives native code functions that call into it.
 * Set-up drops the old bridge, makes the run environment, loads an empty page, checks the
 * installed package and evaluates its files; only when all of that works does the bridge become
 * the shared one. After that, each call builds a script text, evaluates it while the caller waits
 * and returns the script's answer as text. Objects and dictionaries that should outlive a call are
 * kept by key in the bridge's pool or in the process-wide stores.
 */
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"

#include <cstdio>

#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "openplatform/jsupdate/corvath_data_mgr.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

constexpr const char* kLogTag = "PZOSDKJSBridge";
// Both limits bound waits that hold up the caller on the main thread.
constexpr double kPageLoadSeconds = 10;
constexpr double kScriptSeconds = 5;
constexpr std::string_view kEmptyPage =
    "<!DOCTYPE html><html><head><meta content='text/html' charset='utf-8'/></head><body></body></html>";

std::shared_ptr<PZOSDKJSBridge>& sharedBridge() {
  static platform::NeverDestroyed<std::shared_ptr<PZOSDKJSBridge>> bridge;
  return *bridge;
}

// Kept outside the bridge object: the contents outlast a released bridge and are emptied when the
// next set-up begins.
struct ProcessStores {
  platform::Value user = platform::Value::dictionary();
  platform::Value response = platform::Value::dictionary();
};

ProcessStores& stores() {
  static platform::NeverDestroyed<ProcessStores> instance;
  return *instance;
}

// Makes a complete script literal, quotes included: the text it's becomes 'it\'s'. Texts from
// callers have to pass through here, or a quote in them would end the literal early.
std::string scriptString(std::string_view text) { return "'" + corvath_js::escapeScriptString(text) + "'"; }

// The "%f" form does not switch to an exponent for large values, so a time in seconds is written
// out in full.
std::string formatDouble(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

// Waits for the page's first load; the engine reports it through the run environment, which
// forwards to the facade, so the bridge watches the page itself.
bool loadEmptyPage(platform::WebView& webView, const std::string& baseURL) {
  webView.loadHTMLString(std::string(kEmptyPage), baseURL);
  // The page can only load while the main loop runs, so the wait runs that loop and tests the
  // condition as it goes. Other main-thread work may therefore run before this returns.
  return platform::RunLoop::main().runUntil(
      [&] {
        // The loading test comes first, so the page is asked for its state only once the web view
        // has stopped loading; both must hold.
        return !webView.isLoading() &&
               webView.stringByEvaluatingJavaScriptFromString("document.readyState", 1) == "complete";
      },
      kPageLoadSeconds);
}

}  // namespace

// The old bridge is released and the stores emptied before anything can fail, so a failed set-up
// leaves no shared bridge, not the former one. Returns null in that case.
std::shared_ptr<PZOSDKJSBridge> PZOSDKJSBridge::initializeWithUpdateManager(
    std::shared_ptr<JsUpdateManager> updateManager, std::shared_ptr<platform::WebView> webView,
    const std::string& baseURL, std::weak_ptr<platform::WebViewDelegate> delegate) {
  platform::assertMainThread("PZOSDKJSBridge::initializeWithUpdateManager");
  releaseShared();
  stores() = ProcessStores{};
  auto bridge = std::make_shared<PZOSDKJSBridge>();
  bridge->webView_ = std::move(webView);
  bridge->jsUpdateManager_ = std::move(updateManager);
  bridge->runEnv_ = CorvathJSRunEnv::create(bridge->webView_, std::move(delegate));
  // The null tests must come before setUp, which uses both objects unchecked; the run
  // environment's create copes with a missing web view.
  if (!bridge->webView_ || !bridge->jsUpdateManager_ || !bridge->setUp(baseURL)) return nullptr;
  // Published last, so shareInstance gives null while the package's own scripts are running.
  sharedBridge() = bridge;
  return bridge;
}

std::shared_ptr<PZOSDKJSBridge> PZOSDKJSBridge::shareInstance() { return sharedBridge(); }

void PZOSDKJSBridge::releaseShared() { sharedBridge().reset(); }

// The page has to be complete before the package is evaluated, because a page load replaces the
// script's global objects and would discard what the files defined.
bool PZOSDKJSBridge::setUp(const std::string& baseURL) {
  if (!loadEmptyPage(*webView_, baseURL)) {
    platform::log(platform::LogLevel::Warning, kLogTag, "the script page did not load");
    return false;
  }
  return loadPackage();
}

// Uses the installed package, or has the update manager load the bundled one when none is
// recorded. Any failure past that point clears the recorded version and returns false, without a
// second try in the same call: the next set-up then finds no record and starts from the bundle.
bool PZOSDKJSBridge::loadPackage() {
  JsUpdateVersionController& versions = jsUpdateManager_->versionController();
  auto info = versions.getJsInfo();
  if (!info) {
    jsUpdateManager_->loadBundleJsZip();
    info = versions.getJsInfo();
  }
  if (!info) {
    platform::log(platform::LogLevel::Warning, kLogTag, "no script package installed");
    return false;
  }
  // The folder is checked on each set-up, before any of its files is read or run.
  if (!jsUpdateManager_->verifyFolder(info->folder)) {
    versions.clearVersionInfo();
    return false;
  }
  // Files run in the order of the list, so a later one can use what an earlier one defined, and
  // the first failure stops the rest.
  for (const auto& file : info->files) {
    // The line break added after the file's text below keeps a closing "//" comment in the file
    // from swallowing the final statement.
    auto text = platform::readFile(file);
    if (!text.ok()) {
      versions.clearVersionInfo();
      return false;
    }
    // The file's own last value may be a function, which the engine cannot hand back: the run
    // ends on undefined instead.
    auto evaluated =
        evaluateChecked(std::string(platform::stringView(platform::ByteView(text.value()))) + "\n;void 0;");
    if (!evaluated.ok()) {
      // A package whose script throws is not run half-loaded: the next set-up takes the shipped one.
      platform::logf(platform::LogLevel::Warning, kLogTag, "script package file %s failed: %s",
                     file.filename().c_str(),
                     evaluated.error().description.empty() ? "it threw" : evaluated.error().description.c_str());
      versions.clearVersionInfo();
      return false;
    }
  }
  return true;
}

// Evaluates a script and reports failure as an error, which the plain text of evaluateJavascript
// cannot show. The engine answers through a callback, so this runs the main loop until the answer
// is there or five seconds have passed.
platform::Result<std::string> PZOSDKJSBridge::evaluateChecked(const std::string& script) {
  struct Answer {
    bool done = false;
    platform::Result<std::string> value = std::string();
  };
  // Shared with the callback, because after a timeout this function has returned and a late answer
  // still needs somewhere to be written.
  auto answer = std::make_shared<Answer>();
  webView_->evaluateJavaScript(script, [answer](platform::Result<std::string> result) {
    answer->value = std::move(result);
    answer->done = true;
  });
  if (!platform::RunLoop::main().runUntil([&] { return answer->done; }, kScriptSeconds)) {
    return platform::Error{"PZOSDKJSBridge", -1, "the script did not answer in time", {}};
  }
  return answer->value;
}

// Returns only text, so callers cannot tell a script that failed from one that answered with the
// same text.
std::string PZOSDKJSBridge::evaluateJavascript(const std::string& script) {
  platform::assertMainThread("PZOSDKJSBridge::evaluateJavascript");
  return webView_->stringByEvaluatingJavaScriptFromString(script, kScriptSeconds);
}

// Function "f" of category "a.b" with callback "cb" becomes a.b.f('cb','cb'): the callback name is
// passed twice. Category and function go in unescaped, so they must be valid script names. True
// only when the script's answer is exactly "true".
bool PZOSDKJSBridge::jsCall(const std::string& function, const std::string& category, const std::string& callback) {
  return evaluateJavascript(category + "." + function + "(" + scriptString(callback) + "," + scriptString(callback) + ")") ==
         "true";
}

// Builds the flat record the script's share function takes. The keys are the same for each kind of
// message; those that do not apply hold an empty text, so the script need not test for missing
// ones.
platform::Value PZOSDKJSBridge::shareRecord(const PZOSDKShareMessage& message) {
  const bool isURL = message.kind == PZOSDKShareObjectKind::URL;
  std::string imageURL;
  if (isURL) {
    // Several image URLs go as one text, "a,b" for "a" and "b". When that text is empty the
    // preview image's URL stands in.
    for (size_t i = 0; i < message.imageURLs.size(); ++i) imageURL += (i ? "," : "") + message.imageURLs[i];
    if (imageURL.empty()) imageURL = message.previewImageURL;
  }
  // Message type and cflag are sent as texts but shareType as a number: type 7 gives "7" and 1,
  // type 5 gives "5" and 0.
  return platform::Value::dictionary({
      {"object_title", message.title},
      {"object_description", message.objectDescription},
      {"app_name", message.appName},
      {"message_type", std::to_string(message.messageType)},
      {"object_type", message.objectClassName},
      {"text_data", message.kind == PZOSDKShareObjectKind::Text ? message.text : std::string()},
      {"object_imageUrl", imageURL},
      {"object_targetUrl", isURL ? message.url : std::string()},
      {"flash_url", isURL && message.flashURL ? *message.flashURL : std::string()},
      {"isUrlObject", isURL ? "YES" : "NO"},
      {"platform", "ios"},
      {"order_no", message.kind == PZOSDKShareObjectKind::Pay ? message.orderNumber : std::string()},
      {"uin", message.kind == PZOSDKShareObjectKind::ChatPresence ? message.uin : std::string()},
      {"shareType", message.messageType == 7 ? 1 : 0},
      {"cflag", std::to_string(message.cflag)},
  });
}

// The request is pooled as a copy, so it does not depend on the caller's object, and that happens
// even when the request is of another sort and "-1" is returned.
std::string PZOSDKJSBridge::shareToKX(const PZOSDKShareRequest& request) {
  setPoolObject("shareToKX_Request", std::make_shared<PZOSDKShareRequest>(request));
  if (!request.isSendMessageToKXReq) return "-1";
  PZOSDKShareMessage message = request.message;
  // Set on the copy, so the type the caller gave is overridden for this path without changing the
  // request.
  message.messageType = 5;
  return shareMessageToKX(message);
}

// Sends the message as JSON, while image and file bytes go to the data manager; the record carries
// only the key under which they are kept.
std::string PZOSDKJSBridge::shareMessageToKX(const PZOSDKShareMessage& message) {
  setPoolObject("shareToKX_Message", std::make_shared<PZOSDKShareMessage>(message));
  platform::Value record = shareRecord(message);
  platform::Value stored = platform::Value::dictionary();
  const bool dataHolder = message.kind == PZOSDKShareObjectKind::Image || message.kind == PZOSDKShareObjectKind::Extend;
  // A URL message may bring a preview and an image list; Image and Extend messages may also bring
  // file data. The other kinds store no bytes, even when the message has some.
  if (message.kind == PZOSDKShareObjectKind::URL || dataHolder) {
    if (message.previewImageData) stored.set("previewimagedata", *message.previewImageData);
    if (dataHolder && message.fileData) stored.set("file_data", *message.fileData);
    if (!message.imageDataList.empty()) {
      platform::Value list = platform::Value::array();
      for (const auto& data : message.imageDataList) list.push(data);
      stored.set("image_data_list", std::move(list));
    }
  }
  // Without any bytes, or when the data manager gives no key, the record goes out without
  // "key_ImageDataArray" and the share still runs.
  if (stored.size() > 0) {
    if (auto key = CorvathDataMgr::getInstance().addObjectInDataMgr(stored)) record.set("key_ImageDataArray", *key);
  }
  const std::string json = platform::writeJSON(record).valueOr(std::string("{}"));
  // The JSON goes in unquoted, as an object literal, so the script receives an object and not a
  // text it would have to parse.
  return evaluateJavascript("corvath.share.shareMessageToKX(" + json + ")");
}

std::string PZOSDKJSBridge::authorizeHandleURL(const std::string& url) {
  return evaluateJavascript("corvath.localresult.handleAuthorizeResult(" + scriptString(url) + ")");
}

std::string PZOSDKJSBridge::authorizeInit(const std::string& appId, std::function<void()> handler) {
  // An empty handler leaves the earlier one in place. It is stored before the script runs, so it
  // is there already if the script calls back during init.
  if (handler) authorizeHandler_ = std::move(handler);
  return evaluateJavascript("corvath.tauth.init(" + scriptString(appId) + ");");
}

std::string PZOSDKJSBridge::authorizeWithPermissions(const std::vector<std::string>& permissions) {
  std::string joined;
  // The script gets one argument: "a" and "b" become 'a,b', and an empty list becomes ''.
  for (size_t i = 0; i < permissions.size(); ++i) joined += (i ? "," : "") + permissions[i];
  return evaluateJavascript("corvath.tauth.login(" + scriptString(joined) + ")");
}

// Token and open ID go in as quoted texts, the expiration date as a bare number: 1700000000.5 is
// written 1700000000.500000.
std::string PZOSDKJSBridge::setAccessToken(const std::string& token, const std::string& openID, double expirationDate) {
  return evaluateJavascript("corvath.result.loginComplete(" + scriptString(token) + "," + scriptString(openID) + "," +
                            formatDouble(expirationDate) + ")");
}

std::string PZOSDKJSBridge::JSgetUserInfo() { return evaluateJavascript("corvath_base.getUserInfo()"); }

std::string PZOSDKJSBridge::JSuserGetUserInfo() {
  return evaluateJavascript("corvath.result.shouldUserGetUserInfo()");
}

std::string PZOSDKJSBridge::nativeNetworkChanged(const std::string& stateName) {
  return evaluateJavascript("corvath.netmonitor.statusChanged(" + scriptString(stateName) + ")");
}

// Replaces what was kept under the key. The pool shares ownership, so an object lives at least
// until it is replaced or the bridge is destroyed.
void PZOSDKJSBridge::setPoolObject(const std::string& key, std::shared_ptr<void> object) {
  jsBridgeModulePool_[key] = std::move(object);
}

// Uses find, so asking for an unknown key gives null and adds no entry. The type is lost in the
// pool: the caller must cast back to the type that was stored, such as PZOSDKShareMessage for
// "shareToKX_Message".
std::shared_ptr<void> PZOSDKJSBridge::getPoolObject(const std::string& key) const {
  const auto found = jsBridgeModulePool_.find(key);
  return found == jsBridgeModulePool_.end() ? nullptr : found->second;
}

// Writes to the process-wide store and not to the bridge's pool, so a dictionary does not vanish
// with the bridge.
void PZOSDKJSBridge::addUserDictionary(const platform::Value& dictionary, const std::string& key) {
  stores().user.set(key, dictionary);
}

platform::Value PZOSDKJSBridge::getUserDictionary(const std::string& key) { return stores().user[key]; }

void PZOSDKJSBridge::addResponseDictionary(const platform::Value& response, const std::string& key) {
  stores().response.set(key, response);
}

platform::Value PZOSDKJSBridge::getResponseDictionary(const std::string& key) { return stores().response[key]; }

// Splits a query without unescaping names or values: "a=1&b=&c" gives "1" for "a" and an empty
// text for "b", and skips "c", which has no "=".
platform::Value PZOSDKJSBridge::dictionaryWithQuery(const std::string& query) {
  platform::Value pairs = platform::Value::dictionary();
  size_t start = 0;
  while (start <= query.size()) {
    const size_t amp = query.find('&', start);
    const std::string part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t equals = part.find('=');
    if (equals != std::string::npos) {
      // A second "=" ends the value, as in the bridge URLs: "a=1=2" gives "1".
      const size_t next = part.find('=', equals + 1);
      pairs.set(part.substr(0, equals),
                part.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return pairs;
}
