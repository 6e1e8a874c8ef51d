/*
 * Carries calls from the page's script to native methods and the answers back. A bridge URL
 * arrives either as a page load, whose answer is dropped, or as a prompt, whose answer becomes the
 * prompt's result. Both are split into object, function and values, looked up in the pool,
 * converted by the method's type codes and run. Registering an object pools it and announces its
 * methods to the script, so the methods have to be added before that. Other loads and prompts pass
 * to the delegate while it lives.
 */
#include "openplatform/jsbridge/corvath_js_run_env.hpp"

#include "openplatform/jsbridge/corvath_url_cache.hpp"

#include <cctype>

#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace {

struct BridgeURL {
  std::string object;
  std::string function;
  std::vector<std::string> values;  // the query's values in order, names ignored
};

std::optional<BridgeURL> parseBridgeURL(const std::string& url) {
  const std::string prefix = std::string(CorvathJSRunEnv::kBridgeScheme) + "://";
  if (url.size() < prefix.size()) return std::nullopt;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return std::nullopt;
  }
  BridgeURL parsed;
  const std::string rest = url.substr(prefix.size());
  const size_t queryStart = rest.find('?');
  const std::string path = rest.substr(0, queryStart);
  const size_t slash = path.find('/');
  parsed.object = path.substr(0, slash);
  parsed.function = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (queryStart != std::string::npos) {
    const std::string query = rest.substr(queryStart + 1);
    size_t start = 0;
    while (start <= query.size()) {
      const size_t amp = query.find('&', start);
      const std::string part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      const size_t equals = part.find('=');
      if (equals != std::string::npos) {
        // A value ends at a second "=", so "p0=a=b" gives "a"; the script has to escape an "="
        // that belongs to the value.
        const size_t next = part.find('=', equals + 1);
        parsed.values.push_back(part.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1));
      }
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
  }
  return parsed;
}

}  // namespace

std::shared_ptr<CorvathJSRunEnv> CorvathJSRunEnv::create(std::shared_ptr<platform::WebView> webView,
                                                         std::weak_ptr<platform::WebViewDelegate> delegate) {
  // The environment must be owned by a shared pointer before it is handed over as the web view's
  // delegate. Its own delegate is set before that too, so that early events can be passed on.
  auto env = std::make_shared<CorvathJSRunEnv>();
  env->webview_ = std::move(webView);
  env->theDelegate_ = std::move(delegate);
  if (env->webview_) env->webview_->setDelegate(env);
  // From here on the SDK's fixed script URL is answered from its bundle.
  CorvathURLCache::install();
  return env;
}

bool CorvathJSRunEnv::registNativeObj(std::shared_ptr<CorvathJSObject> object) {
  platform::assertMainThread("CorvathJSRunEnv::registNativeObj");
  if (!object || !object->hasTarget() || object->jsObjKey().empty()) return false;
  nativeObjPool_[object->jsObjKey()] = object;
  platform::Value methods = platform::Value::array();
  // For the "log" object this announces "d", "e", "v", "w" and "i" with two arguments each. The
  // list is sent as it stands now: a method added later would be found by handleBridgeURL but was
  // never announced to the script.
  for (const auto& description : object->methodList()) {
    methods.push(platform::Value::dictionary({{"funcName", description.jsMethodKey},
                                              {"argNum", static_cast<int64_t>(description.argumentCount())}}));
  }
  const std::string json = platform::writeJSON(methods).valueOr(std::string("[]"));
  if (webview_) {
    webview_->stringByEvaluatingJavaScriptFromString("SendCmd.createClass('" +
                                                     corvath_js::escapeScriptString(object->jsObjKey()) + "','" +
                                                     corvath_js::escapeScriptString(json) + "')");
  }
  return true;
}

// Answers true even when no object of that name was pooled. The script is not told; its later
// calls to that name get no native answer.
bool CorvathJSRunEnv::removeRegistObjForKey(const std::string& jsName) {
  nativeObjPool_.erase(jsName);
  return true;
}

namespace {
// A count and not a flag, so that if one native call leads to another, the end of the inner one
// does not clear the state of the outer one.
int nativeCallDepth = 0;  // main thread only
}  // namespace

bool CorvathJSRunEnv::isHandlingNativeCall() { return nativeCallDepth > 0; }

std::optional<std::string> CorvathJSRunEnv::handleBridgeURL(const std::string& url) {
  const auto parsed = parseBridgeURL(url);
  if (!parsed) return std::nullopt;
  const auto pooled = nativeObjPool_.find(parsed->object);
  if (pooled == nativeObjPool_.end()) return std::nullopt;
  // Held for the call: the method may remove its own object.
  const std::shared_ptr<CorvathJSObject> object = pooled->second;
  const CorvathMethodDescription* description = object->methodNamed(parsed->function);
  if (!description || !object->hasTarget()) return std::nullopt;

  std::vector<platform::Value> arguments;
  const size_t count = description->argumentCount();
  for (size_t i = 0; i < count; ++i) {
    std::optional<std::string> text;
    // Values are matched by position: surplus ones are ignored, a missing one stays nothing, and
    // one that cannot be unescaped becomes an empty text.
    if (i < parsed->values.size()) text = platform::replacingPercentEscapes(parsed->values[i]).value_or(std::string());
    const int code = description->attribute[i];
    // An object name that is not in the pool reaches the method as null, not as a name it would
    // look up in vain.
    if (code == CorvathJSTypeObject && text && !nativeObjPool_.count(*text)) text.reset();
    arguments.push_back(corvath_js::argumentFromText(code, text));
  }
  // Copied out, because a method that adds to its own object could move the list the description
  // lives in while it runs.
  const CorvathNativeMethod method = description->method;
  const int returnType = description->returnType;
  ++nativeCallDepth;
  platform::Value result = method(arguments);
  --nativeCallDepth;
  return corvath_js::textFromResult(returnType, result);
}

bool CorvathJSRunEnv::webViewShouldStartLoadWithRequest(platform::WebView& webView, const std::string& url,
                                                        platform::WebNavigationType type) {
  const auto scheme = platform::URLSchemeRegistry::schemeOf(url);
  // A bridge URL is not a page to load, so the load is refused even when the call finds no method.
  if (scheme && *scheme == kBridgeScheme) {
    handleBridgeURL(url);
    return false;
  }
  // The delegate decides about ordinary loads; once it is gone they are allowed.
  if (auto delegate = theDelegate_.lock()) return delegate->webViewShouldStartLoadWithRequest(webView, url, type);
  return true;
}

void CorvathJSRunEnv::webViewDidStartLoad(platform::WebView& webView) {
  if (auto delegate = theDelegate_.lock()) delegate->webViewDidStartLoad(webView);
}

void CorvathJSRunEnv::webViewDidFinishLoad(platform::WebView& webView) {
  if (auto delegate = theDelegate_.lock()) delegate->webViewDidFinishLoad(webView);
}

void CorvathJSRunEnv::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
  if (auto delegate = theDelegate_.lock()) delegate->webViewDidFailLoadWithError(webView, error);
}

std::optional<std::string> CorvathJSRunEnv::webViewRunPrompt(platform::WebView& webView, const std::string& message,
                                                             const std::string& defaultText) {
  const auto scheme = platform::URLSchemeRegistry::schemeOf(message);
  // An unknown object or method gives an empty text here, not nothing, so the prompt counts as
  // answered and does not reach the delegate.
  if (scheme && *scheme == kBridgeScheme) return handleBridgeURL(message).value_or(std::string());
  if (scheme && *scheme == kHttpRequestScheme) {
    // The facade decides about the script's own requests, as about any load.
    if (auto delegate = theDelegate_.lock()) {
      delegate->webViewShouldStartLoadWithRequest(webView, message, platform::WebNavigationType::Other);
    }
    // The script gets an empty text whatever the delegate decided, and also when the delegate is
    // gone.
    return std::string();
  }
  if (auto delegate = theDelegate_.lock()) return delegate->webViewRunPrompt(webView, message, defaultText);
  return std::nullopt;
}
