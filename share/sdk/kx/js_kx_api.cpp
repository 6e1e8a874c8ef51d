/*
 * Connects the KX sharing script with native code in both directions. Outbound, js_sendMessageToKX
 * stores the message as current, flattens it into a plain share record and passes it to the
 * bridge. Inbound, the script calls the functions listed by nativeApiObject, and many of these
 * work on that stored message: they check its sizes, put its data on the pasteboard or start a
 * preview download. The current message and the SDK info source are process-wide, so a new message
 * replaces the one that later script calls see. Yes-or-no answers for the script travel as the
 * texts "YES" and "NO".
 */
#include "share/sdk/kx/js_kx_api.hpp"

#include <algorithm>
#include <cctype>
#include <climits>

#include "openplatform/jsbridge/corvath_js_run_env.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/device.hpp"
#include "share/sdk/kx/kx_api.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_api_log.hpp"
#include "share/sdk/kx/kx_api_message_and_url_converter.hpp"
#include "share/sdk/kx/kx_api_task.hpp"
#include "share/sdk/kx/kx_api_url_decoder.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"

namespace {

// The message handed to the script last; the bridge's pool keeps what the script reads of it.
std::function<platform::Value()>& sdkInfoSource() {
  // Empty until registerWith stores a source. The object is allocated once and never freed, so no
  // static destructor can take it away from calls made during exit.
  static auto* source = new std::function<platform::Value()>();
  return *source;
}

std::shared_ptr<KXApiMessage>& current() {
  // Null until the first message is sent. It is a shared pointer, so the message lives on here
  // after the sender lets go of it.
  static auto* message = new std::shared_ptr<KXApiMessage>();
  return *message;
}

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

bool failRule(const char* text) {
  // The text goes in as an argument of "%s", so a percent sign in it is not taken for a format.
  // The constant false lets a caller log and refuse in one statement.
  KXApiLog(__FILE__, __LINE__, "%s", text);
  return false;
}

bool dataRules(const std::optional<platform::Data>& data, const std::optional<platform::Data>& preview,
               const char* nilText, const char* bigText) {
  // The first broken rule decides which text is logged: missing data, then its size, then the
  // preview. Empty data counts as missing, a preview is optional, and a size exactly at its limit
  // passes.
  if (!data || data->empty()) return failRule(nilText);
  if (data->size() > kKXMaxImageDataBytes) return failRule(bigText);
  if (preview && preview->size() > kKXMaxPreviewImageBytes) return failRule("param error: preview image data is too big");
  return true;
}

// The number a text begins with, as the phone reads it (what follows is ignored), held within int;
// 0 when it begins with none.
int kxLeadingInteger(const std::string& text) {
  // The clamp comes before the narrowing cast: "3000000000" gives 2147483647, where a bare cast
  // would give an unrelated number.
  return static_cast<int>(std::clamp<int64_t>(platform::Value(text).asInt(), INT_MIN, INT_MAX));
}

}  // namespace

std::shared_ptr<KXApiMessage> JSKXApi::currentMessage() { return current(); }
void JSKXApi::setCurrentMessageForTesting(std::shared_ptr<KXApiMessage> message) { current() = std::move(message); }

// Copies a message into a record without class pointers. The kind is chosen first, and then each
// matching cast fills in its own fields.
PZOSDKShareMessage JSKXApi::shareMessage(const KXApiMessage& message) {
  PZOSDKShareMessage share;
  share.messageType = static_cast<int>(message.type);
  share.appName = KXApiDatastore::instance().appName.value_or("");
  const KXApiObject* object = message.object.get();
  // A message without an object is still passed on, with just its type and the app name filled in.
  if (!object) return share;
  share.objectClassName = object->className();
  share.title = object->title;
  share.objectDescription = object->description;
  share.cflag = object->cflag;
  // Text, image and extend objects must be of exactly that class, while URL, pay and RKE objects
  // may be of a subclass. The casts below do accept subclasses, so fields can be filled even where
  // no kind was set here.
  if (isExactly<KXApiTextObject>(object)) share.kind = PZOSDKShareObjectKind::Text;
  else if (isExactly<KXApiImageObject>(object)) share.kind = PZOSDKShareObjectKind::Image;
  else if (isKindOf<KXApiURLObject>(object)) share.kind = PZOSDKShareObjectKind::URL;
  else if (isExactly<KXApiExtendObject>(object)) share.kind = PZOSDKShareObjectKind::Extend;
  else if (isKindOf<KXApiPayObject>(object)) share.kind = PZOSDKShareObjectKind::Pay;
  else if (isKindOf<KXApiRKEObject>(object)) share.kind = PZOSDKShareObjectKind::ChatPresence;
  if (auto* text = dynamic_cast<const KXApiTextObject*>(object)) share.text = text->text;
  if (auto* url = dynamic_cast<const KXApiURLObject*>(object)) {
    share.url = url->url;
    share.previewImageURL = url->previewImageURL;
    share.imageURLs = url->imageUrlArray;
    share.previewImageData = url->previewImageData;
    share.imageDataList = url->imageDataArray;
    // Audio and video both deliver their address through the one flashURL field; the object's
    // class name tells them apart.
    if (auto* audio = dynamic_cast<const KXApiAudioObject*>(object)) share.flashURL = audio->flashURL;
    if (auto* video = dynamic_cast<const KXApiVideoObject*>(object)) share.flashURL = video->flashURL;
  }
  if (auto* extend = dynamic_cast<const KXApiExtendObject*>(object)) {
    share.previewImageData = extend->previewImageData;
    share.fileData = extend->data;
    share.imageDataList = extend->imageDataArray;
  }
  if (auto* pay = dynamic_cast<const KXApiPayObject*>(object)) share.orderNumber = pay->OrderNo;
  if (auto* rke = dynamic_cast<const KXApiRKEObject*>(object)) share.uin = rke->uin;
  return share;
}

int JSKXApi::js_sendMessageToKX(const std::shared_ptr<KXApiMessage>& message) {
  auto bridge = PZOSDKJSBridge::shareInstance();
  // Without a bridge or a message the answer is 0 and the earlier current message stays. An answer
  // from the script that begins with no number also reads as 0.
  if (!bridge || !message) return 0;
  // Stored before the bridge is called, because native functions the script calls while handling
  // the message read it from here.
  current() = message;
  return kxLeadingInteger(bridge->shareMessageToKX(shareMessage(*message)));
}

std::string JSKXApi::js_isRegistScheme() { return yesNo(KXApiDatastore::instance().scheme.has_value()); }

std::string JSKXApi::js_checkKXApiURLMessage() { return yesNo(KXApi::checkKXApiURLMessage(current().get())); }

int JSKXApi::js_resendUrlObjectSyncShare() {
  auto message = current();
  // Returns 123 when no download is started and 7 once the task is posted. A message already tied
  // to a task is refused, so it does not get a second one.
  if (!message || message->isAssociatedWithTask()) return 123;
  auto* url = dynamic_cast<KXApiURLObject*>(message->object.get());
  // A download needs an address to load from and no preview data yet; data already present is
  // never fetched again.
  if (!url || url->previewImageURL.empty() || url->previewImageData) return 123;
  KXApiTask::postOnMainThread(std::make_shared<KXApiTaskDownloadURLObjectPreviewData>(message));
  return 7;
}

std::optional<std::string> JSKXApi::js_getKXScheme() { return KXApiDatastore::instance().scheme; }

std::string JSKXApi::js_getAPPName() {
  const std::string name = platform::Bundle::main().infoDictionary()["CFBundleDisplayName"].asString();
  // An app without a display name gets the Chinese word for "back"; CFBundleName is not consulted.
  return name.empty() ? "返回" : name;
}

void JSKXApi::setImageObjectPasteBoardDatas() {
  auto message = current();
  // A missing message and a message without an object both end as a null pointer here, so the one
  // check below covers them together with objects of another class.
  auto* extend = message ? dynamic_cast<KXApiExtendObject*>(message->object.get()) : nullptr;
  if (!extend) return;
  // An empty image list is passed as absent, not as a list with no entries.
  KXApiMessageAndUrlConverter::setPasteBoardPrevImageData(
      extend->previewImageData, extend->data,
      extend->imageDataArray.empty() ? std::nullopt : std::optional(extend->imageDataArray));
}

void JSKXApi::setURLObjectPasteBoardDatas() {
  auto message = current();
  auto* url = message ? dynamic_cast<KXApiURLObject*>(message->object.get()) : nullptr;
  if (!url) return;
  // A URL object has no file data of its own, so the middle argument is left absent.
  KXApiMessageAndUrlConverter::setPasteBoardPrevImageData(
      url->previewImageData, std::nullopt, url->imageDataArray.empty() ? std::nullopt : std::optional(url->imageDataArray));
}

void JSKXApi::setCommonObjectPasteBoardDatas() {
  auto message = current();
  auto* common = message ? dynamic_cast<KXApiCommonContentObject*>(message->object.get()) : nullptr;
  if (!common) return;
  // The object travels as an archived dictionary in the data argument. If archiving fails, the
  // function returns before the pasteboard is touched.
  auto archive = platform::archivedDataWithRootObject(common->toDictionary());
  if (!archive) return;
  KXApiMessageAndUrlConverter::setPasteBoardPrevImageData(std::nullopt, *archive, std::nullopt);
}

std::string JSKXApi::js_getSDKInfo() {
  // Without a source the script gets an empty dictionary, and a value that cannot be written as
  // JSON gives "{}" as well, so the answer is JSON text in either case.
  const platform::Value info = sdkInfoSource() ? sdkInfoSource()() : platform::Value::dictionary();
  return platform::writeJSON(info).valueOr(std::string("{}"));
}

int JSKXApi::js_openH5KXToShare(const std::string& url) {
  if (!platform::Device::currentDevice().isMultitaskingSupported()) return 1;
  if (!KXOpenApiUtility::canOpenURL(url)) return 1;
  // The codes of openURL are folded into 0 for opened and 1 for everything else; js_openURL below
  // passes them through unchanged.
  return KXOpenApiUtility::openURL(url) == 0 ? 0 : 1;
}

int JSKXApi::js_openURL(const std::string& url) {
  // A URL the decoder does not accept is refused with 5 before any attempt to open it.
  if (!KXApiURLDecoder::decoderWithUrl(url)) {
    KXApiLog(__FILE__, __LINE__, "param error: illegal object param");
    return 5;
  }
  return KXOpenApiUtility::openURL(url);
}

std::string JSKXApi::js_isLargeDataLengthLegal(const std::string& kind) {
  auto message = current();
  const KXApiObject* object = message ? message->object.get() : nullptr;
  auto* extend = dynamic_cast<const KXApiExtendObject*>(object);
  auto* url = dynamic_cast<const KXApiURLObject*>(object);
  // Stands for data the current object does not have, so the rules also run without a message:
  // "img" and "file" then fail as nil. A URL object supplies just a preview and therefore fails
  // these two kinds as well.
  const std::optional<platform::Data> none;
  const auto& data = extend ? extend->data : none;
  const auto& preview = extend ? extend->previewImageData : url ? url->previewImageData : none;
  if (kind == "img") {
    return yesNo(dataRules(data, preview, "param error: image data is nil", "param error: image data is too big"));
  }
  if (kind == "file") return yesNo(dataRules(data, preview, "param error: data is nil", "param error: data is too big"));
  // For "url" a missing preview is fine and only one over the limit is refused. Kinds not named
  // here are not checked and answer "YES".
  if (kind == "url" && preview && preview->size() > kKXMaxPreviewImageBytes) {
    return yesNo(failRule("param error: preview image data is too big"));
  }
  return "YES";
}

std::string JSKXApi::js_appCanOpenURL(const platform::Value& dictionary) { return yesNo(KXApi::appCanOpenURL(dictionary)); }

std::string JSKXApi::js_isKXInstalled() { return yesNo(KXApi::isKXInstalled()); }
std::string JSKXApi::js_isKXSupportApi() { return yesNo(KXApi::isKXSupportApi()); }
std::string JSKXApi::js_isKXSupportApiForWallet() { return yesNo(KXApi::isKXSupportApiForWallet()); }
std::string JSKXApi::js_isKXSupportApiGeneralPastboard() {
  return yesNo(KXApiDatastore::instance().isKXSupportApiGeneralPastboard());
}
std::string JSKXApi::js_getKXInstallURL() { return KXApi::getKXInstallURL(); }
std::string JSKXApi::js_isKXAppSatisfy(const std::string& url) { return yesNo(KXOpenApiUtility::canOpenURL(url)); }

int JSKXApi::js_handleRKEMessageShare(const std::string& url) {
  // The install page is opened when the message URL fails. The result is 0 either way, so the
  // script cannot tell which of the two happened.
  if (KXOpenApiUtility::openURL(url) != 0) KXOpenApiUtility::openURL(KXApi::getKXInstallURL());
  return 0;
}

bool JSKXApi::isNewKXBrowserInstall() {
  // The browser's scheme can be changed through the settings; the literal is the default.
  return KXOpenApiUtility::canOpenURL(platform::Settings::shared().string(kKXNewBrowserURLSetting, "mkxbrowser://"));
}

bool JSKXApi::isOldKXBrowserInstall() {
  return KXOpenApiUtility::canOpenURL(platform::Settings::shared().string(kKXOldBrowserURLSetting, "kxbrowser://"));
}

bool JSKXApi::isPureInt(const std::string& text) {
  // Accepts leading white space, one sign and then digits up to the end: " -42" passes, while "+",
  // "42 " and "1234567890" do not.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // At most 9 digits, so that the reading can never overflow.
  return i > digits && i == text.size() && i - digits <= 9;
}

namespace {

// Gives the string answers the same Value type that the other functions in the table return.
platform::Value text(const std::string& value) { return value; }

}  // namespace

std::shared_ptr<CorvathJSObject> JSKXApi::nativeApiObject() {
  // The functions are class methods: a process-wide token stands for the target.
  static auto* token = new std::shared_ptr<int>(std::make_shared<int>(0));
  auto object = std::make_shared<CorvathJSObject>();
  object->transformNativeObj(*token, "nativeApi");
  using V = std::vector<platform::Value>;
  const int S = CorvathJSTypeString, I = CorvathJSTypeInt, N = CorvathJSTypeVoid, D = CorvathJSTypeDictionary;
  // The two names of an entry need not agree: js_getAPPName goes with getAppName. A colon at the
  // end of the first name goes with one argument, whose type stands in the braces, so name, type
  // list and lambda must change together.
  object->transformNativeMethod("js_isRegistScheme", "isRegistScheme", S, {}, [](const V&) { return text(js_isRegistScheme()); });
  object->transformNativeMethod("js_checkKXApiURLMessage", "checkKXApiURLMessage", S, {},
                                [](const V&) { return text(js_checkKXApiURLMessage()); });
  object->transformNativeMethod("js_resendUrlObjectSyncShare", "resendUrlObjectSyncShare", I, {},
                                [](const V&) { return platform::Value(js_resendUrlObjectSyncShare()); });
  object->transformNativeMethod("js_getKXScheme", "getKXScheme", S, {}, [](const V&) {
    auto scheme = js_getKXScheme();
    // A missing scheme is passed as a null value instead of an empty text, which keeps the two
    // cases apart for the script.
    return scheme ? platform::Value(*scheme) : platform::Value();
  });
  object->transformNativeMethod("js_getAPPName", "getAppName", S, {}, [](const V&) { return text(js_getAPPName()); });
  object->transformNativeMethod("setImageObjectPasteBoardDatas", "setImageObjectPasteBoardDatas", N, {}, [](const V&) {
    setImageObjectPasteBoardDatas();
    // Entries of the void type still have to return something from their lambda, so they hand back
    // a null value.
    return platform::Value();
  });
  object->transformNativeMethod("setURLObjectPasteBoardDatas", "setURLObjectPasteBoardDatas", N, {}, [](const V&) {
    setURLObjectPasteBoardDatas();
    return platform::Value();
  });
  object->transformNativeMethod("setExtendObjectPasteBoardDatas", "setExtendObjectPasteBoardDatas", N, {}, [](const V&) {
    setExtendObjectPasteBoardDatas();
    return platform::Value();
  });
  object->transformNativeMethod("setCommonObjectPasteBoardDatas", "setCommonObjectPasteBoardDatas", N, {}, [](const V&) {
    setCommonObjectPasteBoardDatas();
    return platform::Value();
  });
  object->transformNativeMethod("js_getSDKInfo", "getSDKInfo", S, {}, [](const V&) { return text(js_getSDKInfo()); });
  object->transformNativeMethod("js_openH5KXToShare:", "openH5KX", I, {S},
                                [](const V& a) { return platform::Value(js_openH5KXToShare(a.at(0).asString())); });
  object->transformNativeMethod("js_openURL:", "openURL", I, {S},
                                [](const V& a) { return platform::Value(js_openURL(a.at(0).asString())); });
  object->transformNativeMethod("js_isLargeDataLengthLegal:", "isLargeDataLengthLegal", S, {S},
                                [](const V& a) { return text(js_isLargeDataLengthLegal(a.at(0).asString())); });
  object->transformNativeMethod("js_appCanOpenURL:", "appCanOpenURL", S, {D},
                                [](const V& a) { return text(js_appCanOpenURL(a.at(0))); });
  return object;
}

bool JSKXApi::registerWith(CorvathJSRunEnv& runEnv, std::function<platform::Value()> sdkInfo) {
  // The source is stored before the object is registered, so the first script call already finds
  // it. An empty one keeps the source of an earlier registration, and a new one serves every
  // environment registered so far.
  if (sdkInfo) sdkInfoSource() = std::move(sdkInfo);
  return runEnv.registNativeObj(nativeApiObject());
}
