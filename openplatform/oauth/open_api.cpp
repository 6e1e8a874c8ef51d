/*
 * Carries sign-ins and commands to two other apps and reads what they send back. A request is
 * archived onto a pasteboard, recorded by await() with a timer, and then the app's URL is opened.
 * The return enters through handleOpenURL and ends in processMessageCallByOAuth, which compares it
 * with the record before reading the pasteboard. All of this shares one static Registration with
 * at most one pending request. registerApp has to come first, since the scheme goes into the URLs
 * and is checked on return. Script entries write and open in separate calls, linked by the
 * remembered pasteboard name.
 */
#include "openplatform/oauth/open_api.hpp"

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "openplatform/apprequest/corvath_url_decoder.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "openplatform/jsupdate/js_update_version_controller.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"

using platform::Value;

namespace {

constexpr const char* kOpenApiTag = "OpenApi";

// The request sent last, until its answer is read or its time runs out.
struct PendingRequest {
  // Says how to read nameOrType: true for an item type on the general pasteboard, false for the
  // name of a separate pasteboard.
  bool general = false;
  std::string nameOrType;
  // The command as it stands in the app's URL; "0" is a sign-in.
  std::string command;
  std::shared_ptr<platform::Timer> timer;
};

// The delegate and facade pointers are not owned, so they must be cleared through forget() or
// clearParam() before their objects go away. For a return by our scheme, facade receives the
// answer's values and currentFacade hears how the sign-in ended.
struct Registration {
  std::string appScheme;
  CorvathSessionDelegate* delegate = nullptr;
  OpenApiHandler* facade = nullptr;
  OpenApiHandler* currentFacade = nullptr;
  std::optional<PendingRequest> pending;
  // The pasteboard the script wrote last (general: its item type; else its name).
  bool lastGeneral = false;
  std::string lastPasteboard;
};

Registration& registration() {
  static Registration state;
  return state;
}

bool canOpen(const std::string& url) { return platform::URLSchemeRegistry::shared().canOpenURL(url); }

bool openEscaped(const std::string& text) {
  return platform::URLSchemeRegistry::shared().openURL(platform::escapeURL(text));
}

std::string displayName() { return platform::Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName").asString(); }

// Stops the timer as well as dropping the record; otherwise an old timer could expire the request
// that came after it. No listener is told.
void forgetPending() {
  auto& pending = registration().pending;
  if (!pending) return;
  if (pending->timer) pending->timer->invalidate();
  pending.reset();
}

// Ends an expired request as a failure: a sign-in tells currentFacade, a command gives the session
// delegate a response built here.
void timeOut(const PendingRequest& request) {
  platform::log(platform::LogLevel::Warning, kOpenApiTag, "the app never answered the request");
  // The request must not be read by anybody later.
  if (request.general) {
    (void)platform::Pasteboard::generalPasteboard()->removeDataForPasteboardType(request.nameOrType);
  } else {
    platform::Pasteboard::removePasteboardWithName(request.nameOrType);
  }
  auto& state = registration();
  if (request.command == "0") {
    if (state.currentFacade) state.currentFacade->corvathDidNotLogin(false);
  } else if (state.delegate) {
    Value failure = Value::dictionary({{"retCode", 1}, {"detailRetCode", -1}, {"errorMsg", "应用没有回应"}});
    // Command "1" goes by the name "SendStory" here and in processMessageCallByOAuth, so the
    // delegate sees one name for success and failure.
    state.delegate->responseDidReceived(failure, request.command == "1" ? "SendStory" : request.command);
  }
}

// Remembers the request just written; the previous one is forgotten.
void await(bool general, const std::string& nameOrType, const std::string& command) {
  forgetPending();
  PendingRequest request{general, nameOrType, command, nullptr};
  const double seconds = platform::Settings::shared().real("OpenPlatformAppAnswerTimeout", 120.0);
  // The timer does not capture its request but takes whatever is pending when it fires. That is
  // right only because forgetPending() stops the old timer before a new request is stored.
  request.timer = platform::Timer::scheduledTimer(seconds, false, [](platform::Timer&) {
    auto& pending = registration().pending;
    if (!pending) return;
    // Moved out and reset before the listeners run, so a request they start is not wiped
    // afterwards. The moved record also keeps the timer object alive during its own callback.
    PendingRequest expired = std::move(*pending);
    pending.reset();
    timeOut(expired);
  });
  registration().pending = std::move(request);
}

// Accepts plain decimal numbers without leading zeros: "12" passes, "012" fails because it prints
// back as "12". Nine digits at most keep std::stoi in range, as 999999999 fits a 32-bit int.
bool isNumeric(const std::string& command) {
  if (command.empty() || command.size() > 9) return false;
  for (char c : command) {
    if (c < '0' || c > '9') return false;
  }
  return std::to_string(std::stoi(command)) == command;
}

// Whatever does not unarchive to a dictionary becomes nullopt, so callers can look up keys without
// another type check.
std::optional<Value> unarchiveDictionary(const platform::Data& data) {
  auto value = platform::unarchiveObjectWithData(data, {});
  if (!value.ok() || !value->isDictionary()) return std::nullopt;
  return std::move(value).value();
}

}  // namespace

// Sets the scheme alone, so an id of "12" gives "corvath12"; a delegate and facade registered
// earlier stay.
void OpenApi::registerApp(const std::string& appId) { registration().appScheme = "corvath" + appId; }

void OpenApi::registerApp(const std::string& appId, CorvathSessionDelegate* delegate, OpenApiHandler* facade) {
  registration().facade = facade;
  registration().delegate = delegate;
  registerApp(appId);
}

// The scheme stays registered, so a late return is still recognised as ours, but with no request
// pending its answer is refused.
void OpenApi::clearParam() {
  auto& state = registration();
  state.facade = nullptr;
  state.delegate = nullptr;
  state.currentFacade = nullptr;
  forgetPending();
}

const std::string& OpenApi::appScheme() { return registration().appScheme; }
void OpenApi::setCurrentFacade(OpenApiHandler* facade) { registration().currentFacade = facade; }

void OpenApi::forget(OpenApiHandler* facade) {
  auto& state = registration();
  // Comparing first keeps a departing facade from clearing another one that has taken its place.
  // Both slots may hold the same object, so each is checked.
  if (state.facade == facade) state.facade = nullptr;
  if (state.currentFacade == facade) state.currentFacade = nullptr;
}

bool OpenApi::isAwaitingAnswer() { return registration().pending.has_value(); }

bool OpenApi::handleOpenURL(const std::string& url) {
  auto& state = registration();
  // The order decides who gets the URL: CorvathApiInterface, then our scheme with host "mrapp",
  // then the facade. An empty scheme is ruled out, so no URL counts as ours before registerApp.
  if (CorvathApiInterface::canOpenURL(url, state.delegate)) return CorvathApiInterface::handleOpenURL(url, state.delegate);
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (decoder && !state.appScheme.empty() && decoder->scheme == state.appScheme && decoder->host == "mrapp") return processMessage(url);
  if (state.facade) return state.facade->handleOpenURL(url);
  return false;
}

bool OpenApi::canHandleOpenURL(const std::string& url) {
  auto& state = registration();
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (decoder && !state.appScheme.empty() && decoder->scheme == state.appScheme && decoder->host == "mrapp") return true;
  // Asks through oldCanhandleOpenURL, not handleOpenURL, so that probing a URL does not process
  // it; the answer is false unless a facade overrides it.
  return state.facade && state.facade->oldCanhandleOpenURL(url);
}

int OpenApi::kxVersion() {
  // The probes run from the highest number down and stop at the first scheme that opens, so an app
  // opening both the first and the last scheme counts as 3.
  if (canOpen("mkxopensdkapiV2://kxapp")) return 3;
  if (canOpen("mkxOpensdkSSoLogin://kxapp")) return 2;
  if (canOpen("mkx://kxapp")) return 1;
  return 0;
}

int OpenApi::marfoVersion() {
  if (canOpen("mmarfoopensdkapiV2://mrapp")) return 5;
  if (canOpen("mmarfoopensdkapi19://mrapp")) return 4;
  if (canOpen("mmarfoopensdkapi://mrapp")) return 3;
  if (canOpen("mmarfoopensdk://mrapp")) return 2;
  if (canOpen("zozudo://mrapp")) return 1;
  return 0;
}

bool OpenApi::isMarfoInstalled() { return canOpen("mmarfoopensdk://mrapp") || canOpen("mmarfoopensdkapi://mrapp"); }
bool OpenApi::isSupportGeneralPastboard() { return canOpen("mkxopensdkapiV2://"); }
bool OpenApi::isMarfoSupportGeneralPastboard() { return canOpen("mmarfoopensdkapiV2://"); }

Value OpenApi::requestDictionary(const std::string& permissions, const std::string& appId, const std::string& responseType) {
  return Value::dictionary({{"scope", permissions},
                            {"app_id", appId},
                            {"client_id", appId},
                            {"app_name", displayName()},
                            {"response_type", responseType}});
}

std::optional<std::string> OpenApi::saveDictionary(const Value& dictionary, const std::string& pasteboardName) {
  auto archive = platform::archivedDataWithRootObject(dictionary);
  if (!archive.ok()) return std::nullopt;
  // A unique pasteboard's name is known only once it exists, which is why the result is read back
  // from the pasteboard and not from the argument.
  auto pasteboard = pasteboardName.empty() ? platform::Pasteboard::pasteboardWithUniqueName()
                                           : platform::Pasteboard::pasteboardWithName(pasteboardName, true);
  if (!pasteboard || !pasteboard->setDataForPasteboardType(*archive, kNamedPasteboardType).ok()) return std::nullopt;
  return pasteboard->name();
}

std::optional<std::string> OpenApi::saveDictionaryByGeneralPastboardWithSchema(const Value& dictionary, const std::string& appSchema) {
  auto archive = platform::archivedDataWithRootObject(dictionary);
  if (!archive.ok()) return std::nullopt;
  // The type depends on the scheme alone: "corvath12" gives "com.corvath.corvath12", so successive
  // requests of one app share a type.
  const std::string type = std::string(kGeneralTypePrefix) + appSchema;
  if (!platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(*archive, type).ok()) return std::nullopt;
  return type;
}

// Reads without removing; processMessageCallByOAuth removes the named pasteboard afterwards. The
// general variant takes its data off in the same call.
std::optional<Value> OpenApi::getDictionaryFromPasteBoard(const std::string& name) {
  auto pasteboard = platform::Pasteboard::pasteboardWithName(name, false);
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForPasteboardType(kNamedPasteboardType);
  return data ? unarchiveDictionary(*data) : std::nullopt;
}

std::optional<Value> OpenApi::getDictionaryFromGeneralPasteBoard(const std::string& type) {
  auto data = platform::Pasteboard::generalPasteboard()->takeDataForPasteboardType(type);
  return data ? unarchiveDictionary(*data) : std::nullopt;
}

bool OpenApi::openKXWithCommand(unsigned command, const Value& data) {
  const std::string& scheme = appScheme();
  // This app gets only command 0, the sign-in. The checks come before the write, so a refusal here
  // leaves nothing on a pasteboard.
  if (kxVersion() < 2 || command != 0 || !CorvathApiUtil::isRegisteredScheme(scheme)) return false;
  const bool general = isSupportGeneralPastboard();
  auto where = general ? saveDictionaryByGeneralPastboardWithSchema(data, scheme) : saveDictionary(data);
  if (!where) return false;
  const std::string url = "mkxOpensdkSSoLogin://SSoLogin/" + scheme + "/" + *where + "?generalpastboard=" + (general ? "1" : "0");
  // Recorded before the URL is opened, so an answer finds its request waiting however soon it
  // comes. If the app does not open, the record is dropped at once instead of timing out as a
  // failure.
  await(general, *where, "0");
  if (openEscaped(url)) return true;
  forgetPending();
  return false;
}

bool OpenApi::openMarfoWithCommandStr(const std::string& command, const Value& data) {
  const std::string& scheme = appScheme();
  if (marfoVersion() <= 2 || !CorvathApiUtil::isRegisteredScheme(scheme)) return false;
  const bool general = isMarfoSupportGeneralPastboard();
  auto where = general ? saveDictionaryByGeneralPastboardWithSchema(data, scheme) : saveDictionary(data);
  if (!where) return false;
  const std::string url =
      "mmarfoopensdkapi://mrapp/" + scheme + "/" + *where + "/" + command + "?generalpastboard=" + (general ? "1" : "0");
  await(general, *where, command);
  if (openEscaped(url)) return true;
  forgetPending();
  return false;
}

bool OpenApi::openMarfo() {
  if (!isMarfoInstalled()) return false;
  return platform::URLSchemeRegistry::shared().openURL("mmarfoopensdk://mrapp/" + appScheme() + "/");
}

bool OpenApi::niceAuthorizeWithPermission(const std::string& permissions, OpenApiHandler* delegate, bool firstCall,
                                          const std::string& appId) {
  if (appId.empty() || displayName().empty()) return false;
  const Value request = requestDictionary(permissions, appId, "token");
  // The second app is asked only when the first attempt returns false, so one request at most is
  // left pending.
  const bool opened = firstCall ? (openKXWithCommand(0, request) || openMarfoWithCommand(0, request))
                                : (openMarfoWithCommand(0, request) || openKXWithCommand(0, request));
  // Set only once an app has opened, so a failed attempt leaves the earlier listener in place.
  if (opened) setCurrentFacade(delegate);
  return opened;
}

bool OpenApi::processMessage(const std::string& url) {
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (!decoder || decoder->scheme != appScheme()) return false;
  // The nullptr marks a return by our scheme: the registered facade then serves as handler.
  return processMessageCallByOAuth(url, nullptr);
}

// Matches a return with the pending request, consumes it, then branches by command: "0" fills in
// the sign-in, "1" and named commands pass a response to the session delegate. A given handler is
// both filled and told. True means the URL was dealt with, even if the sign-in failed.
bool OpenApi::processMessageCallByOAuth(const std::string& url, OpenApiHandler* givenHandler) {
  auto& state = registration();
  const bool fromScheme = givenHandler == nullptr;
  OpenApiHandler* handler = fromScheme ? state.facade : givenHandler;
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (!decoder) return false;
  // "/<name>/<command>": the root, one name and the command.
  std::vector<std::string> components;
  if (decoder->path) {
    size_t start = 0;
    const std::string& path = *decoder->path;
    // The "<=" keeps the empty piece after a trailing slash: "P/1" gives two pieces, "P/1/" three,
    // which is then not taken for an answer.
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      components.push_back(path.substr(start, end - start));
      start = end + 1;
    }
  }
  if (components.size() != 2) return handler ? handler->handleOpenURL(url) : false;
  // The pending name was stored unescaped, so the URL's piece is unescaped before the two are
  // compared.
  const std::string name = platform::replacingPercentEscapes(components[0]).value_or(components[0]);
  const std::string& command = components[1];
  const bool general = decoder->queryItem["generalpastboard"] == "1";

  // Only the answer to the request we are waiting for, and only once.
  if (!state.pending || state.pending->nameOrType != name || state.pending->general != general || state.pending->command != command) {
    platform::log(platform::LogLevel::Warning, kOpenApiTag, "an app's answer to no request of ours is refused");
    return false;
  }
  // Done before reading, so the same URL coming again is refused even if this answer proves
  // damaged, and the timer cannot report a failure as well.
  forgetPending();
  std::optional<Value> answer;
  if (general) {
    answer = getDictionaryFromGeneralPasteBoard(name);
  } else {
    answer = getDictionaryFromPasteBoard(name);
    platform::Pasteboard::removePasteboardWithName(name);
  }

  if (command == "0") {
    // The listener may be another object than the handler whose fields are filled, and either may
    // be null.
    OpenApiHandler* told = fromScheme ? state.currentFacade : handler;
    if (!answer || !handler) {
      // A damaged or missing answer ends the sign-in it belonged to.
      if (!answer) platform::log(platform::LogLevel::Warning, kOpenApiTag, "an app's sign-in answer could not be read");
      if (told) told->corvathDidNotLogin(false);
      return true;
    }
    if ((*answer)["user_cancelled"].asString() == "YES") {
      if (told) told->corvathDidNotLogin(true);
      return true;
    }
    auto text = [&](std::string_view key) -> std::optional<std::string> {
      const Value& v = (*answer)[key];
      if (v.isNull()) return std::nullopt;
      return v.asString();
    };
    handler->setOpenId(text("openid"));
    handler->setAccessToken(text("access_token"));
    const double now = platform::Clock::current()->wallTime();
    const Value& expiresIn = (*answer)["expires_in"];
    // Without expires_in the token lasts 2592000 seconds, or 30 days. A value of 3600 gives now +
    // 3600, and 0 gives kFarFuture.
    double expiry = now + 2592000.0;
    if (!expiresIn.isNull()) {
      const double seconds = expiresIn.asDouble();
      expiry = seconds != 0 ? now + seconds : kFarFuture;
    }
    handler->setExpirationDate(expiry);
    handler->setEncryToken(text("encrytoken"));
    // Read back from the handler, so success depends on what it holds after the setters ran. The
    // encrytoken is not required.
    const bool complete = handler->openId() && !handler->openId()->empty() && handler->accessToken() &&
                          !handler->accessToken()->empty() && handler->expirationDate();
    if (told) {
      if (complete) {
        told->corvathDidLogin();
      } else {
        told->corvathDidNotLogin(false);
      }
    }
    return true;
  }
  // Other numbered commands end here without telling the delegate; their answer is already off the
  // pasteboard.
  if (isNumeric(command) && command != "1") return true;
  // A command's response: "response_data" holds an archived response record.
  std::optional<Value> response;
  // The response is an archive within the archive, hence a second decoding. Missing data or a root
  // of another class leaves response empty.
  if (answer && (*answer)["response_data"].isData()) {
    auto decoded = platform::unarchiveObjectWithData((*answer)["response_data"].asData(), {"APIResponse"});
    if (decoded.ok() && (*decoded)["$class"].asStringView() == "APIResponse") response = std::move(decoded).value();
  }
  if (!response) {
    platform::log(platform::LogLevel::Warning, kOpenApiTag, "an app's command answer carried no response");
    return true;
  }
  CorvathSessionDelegate* delegate = state.delegate;
  if (!delegate) return true;
  if (command == "1") {
    if (!delegate->sendStoryResponse(*response)) delegate->responseDidReceived(*response, "SendStory");
    return true;
  }
  // Only the first letter is lowered: "SendThing" becomes "sendThingResponse:". The cast to
  // unsigned char is needed because std::tolower is undefined for negative char values.
  std::string selector = command;
  selector[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(selector[0])));
  selector += "Response:";
  if (!delegate->commandResponse(selector, *response)) delegate->responseDidReceived(*response, command);
  return true;
}

// The script's entries.

namespace {

// The request dictionary of a script entry: the keys it names, with the SDK information.
Value scriptRequestDictionary(const Value& dictionary) {
  Value request = OpenApi::requestDictionary(dictionary["permission"].asString(), dictionary["appid"].asString(),
                                             dictionary["ResponseType"].asString());
  request.set("jsVersion", dictionary["jsVersion"].asString());
  request.set("bundleId", dictionary["bundleId"].asString());
  const Value info = PzApiTool::SDKInfo();
  // Taken from PzApiTool and not from the script's dictionary, so the script cannot supply its own
  // values for these keys.
  for (const char* key : {"sdkv", "sdkp", "status_os", "status_machine", "status_version"}) request.set(key, info[key].asString());
  return request;
}

std::optional<std::string> textURL(const Value& dictionary, std::string_view key) {
  const Value& url = dictionary[key];
  if (!url.isString() || url.asString().empty()) return std::nullopt;
  return url.asString();
}

}  // namespace

std::string OpenApi::JS_saveDictionary(const Value& dictionary) {
  auto name = saveDictionary(scriptRequestDictionary(dictionary));
  // On failure the script gets an empty string and the previously remembered pasteboard stays.
  if (!name) return {};
  registration().lastGeneral = false;
  registration().lastPasteboard = *name;
  return *name;
}

std::string OpenApi::JS_saveDictionaryByGeneralPastboardWithSchema(const Value& dictionary) {
  const std::string scheme = dictionary["appScheme"].asString();
  if (scheme.empty()) return {};
  auto type = saveDictionaryByGeneralPastboardWithSchema(scriptRequestDictionary(dictionary), scheme);
  if (!type) return {};
  registration().lastGeneral = true;
  registration().lastPasteboard = *type;
  return *type;
}

bool OpenApi::JS_isSupportPastboard(const Value& dictionary) {
  auto url = textURL(dictionary, "url");
  return url && canOpen(*url);
}

std::string OpenApi::JS_openURL(const Value& dictionary) {
  auto url = textURL(dictionary, "url");
  if (!url) return "false";
  // An app's URL that names the pasteboard just written: that request's answer is the one awaited
  // (the command follows the pasteboard's name; a sign-in's URL ends with it).
  auto& state = registration();
  bool awaiting = false;
  if (!state.lastPasteboard.empty()) {
    if (auto decoder = CorvathUrlDecoder::decoderWithUrl(*url); decoder && decoder->path) {
      std::vector<std::string> parts;
      for (size_t start = 0; start <= decoder->path->size();) {
        size_t end = decoder->path->find('/', start);
        if (end == std::string::npos) end = decoder->path->size();
        parts.push_back(decoder->path->substr(start, end - start));
        start = end + 1;
      }
      for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] != state.lastPasteboard) continue;
        // With P remembered, a path "corvath12/P/1" awaits command "1"; if P is the last piece, it
        // awaits "0".
        await(state.lastGeneral, state.lastPasteboard, i + 1 < parts.size() ? parts[i + 1] : "0");
        awaiting = true;
        break;
      }
    }
  }
  if (openEscaped(*url)) return "true";
  // Takes back only a wait begun in this call; an unrelated URL that fails to open leaves an
  // earlier request pending.
  if (awaiting) forgetPending();
  return "false";
}

std::string OpenApi::JS_getAppName() { return displayName(); }

int OpenApi::js_getSystemOSVersion() { return static_cast<int>(PzApiTool::systemVersion()); }

std::string OpenApi::JS_getBundleIdentifier() { return platform::Bundle::main().bundleIdentifier(); }

std::string OpenApi::JS_getJSVersion() { return JsUpdateVersionController::getVersion(); }

std::string OpenApi::isAppVersion(const Value& dictionary) {
  if (!dictionary.isDictionary()) return "false";
  // The keys play no part: each non-empty string value is tried as a URL, and the first that opens
  // settles it.
  for (const auto& [key, value] : dictionary.asDictionary()) {
    if (value.isString() && !value.asString().empty() && canOpen(value.asString())) return "true";
  }
  return "false";
}

std::string OpenApi::handleOpenUrlJudge(const Value& dictionary) {
  auto url = textURL(dictionary, "urlStr");
  if (!url || !CorvathUrlDecoder::decoderWithUrl(*url)) return "NO";
  auto& state = registration();
  // "YES" means a readable URL that CorvathApiInterface does not take, with nothing done about it.
  // "NO" covers a missing or unreadable URL and also one handed over below, so this call can have
  // effects.
  if (!CorvathApiInterface::canOpenURL(*url, state.delegate)) return "YES";
  CorvathApiInterface::handleOpenURL(*url, state.delegate);
  return "NO";
}
