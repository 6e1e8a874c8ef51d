/*
 * Answers capability questions by asking the system whether it can open a particular URL scheme,
 * and puts this application's identity into the shared KXApiDatastore. Plug-in registration
 * gathers name, version and icons from a bundle, hands the record to the store for publishing and
 * keeps the scheme there; openKXApp later builds its URL from that scheme, so registration belongs
 * before it. Message checks read the message without changing it. Return URLs and the
 * online-status query are passed on to the converter and the task class.
 */
#include "share/sdk/kx/kx_api.hpp"

#include <fstream>
#include <iterator>

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/text.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_api_log.hpp"
#include "share/sdk/kx/kx_api_message_and_url_converter.hpp"
#include "share/sdk/kx/kx_api_task.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"

// Byte sizes would give other results: é takes two bytes in UTF-8 but counts as 1, and an emoji
// outside the basic plane takes four and counts as 2.
size_t kxCharacterCount(std::string_view text) { return platform::utf16Length(text); }

void KXApi::registerKXConnectOpenId(const std::string& openId) { KXApiDatastore::instance().openId = openId; }
void KXApi::registerKXConnectAppId(const std::string& appId) { KXApiDatastore::instance().appId = appId; }

void KXApi::registerPluginWithId(const std::string& pluginId) { registerPluginWithId(pluginId, platform::Bundle::main()); }

namespace {

// The first key that has an entry decides; names from different keys are not merged. The list keys
// are tried before the single-name keys, which give a list of one.
std::vector<std::string> iconNames(const platform::Value& info) {
  for (const char* key : {"CFBundleIconFiles", "Icon files"}) {
    std::vector<std::string> names;
    for (const auto& name : info[key].asArray()) names.push_back(name.asString());
    if (!names.empty()) return names;
  }
  for (const char* key : {"CFBundleIconFile", "Icon file"}) {
    const std::string name = info[key].asString();
    if (!name.empty()) return {name};
  }
  return {};
}

std::optional<platform::Data> resourceBytes(const platform::Bundle& bundle, std::string_view name, std::string_view type) {
  auto path = bundle.pathForResource(name, type);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  platform::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace

void KXApi::registerPluginWithId(const std::string& pluginId, const platform::Bundle& bundle) {
  const platform::Value& info = bundle.infoDictionary();
  KXPluginMetadata metadata;
  metadata.scheme = pluginId;
  metadata.bundleIdentifier = bundle.bundleIdentifier();
  metadata.version = info["CFBundleVersion"].asString();
  metadata.displayName = info["CFBundleDisplayName"].asString();
  auto& store = KXApiDatastore::instance();
  store.appName = metadata.displayName;
  for (const std::string& name : iconNames(info)) {
    // The limit counts icons loaded, not names tried: a name without a dot or without a file
    // leaves its place to the next one.
    if (metadata.iconFiles.size() >= 2) break;
    const size_t dot = name.find('.');
    if (name.empty() || dot == std::string::npos) continue;
    if (auto bytes = resourceBytes(bundle, name.substr(0, dot), name.substr(dot + 1))) {
      metadata.iconFiles.emplace_back(name, std::move(*bytes));
    }
  }
  if (metadata.iconFiles.empty()) {
    if (auto bytes = resourceBytes(bundle, "icon", "png")) metadata.iconFiles.emplace_back("icon.png", std::move(*bytes));
  }
  store.registerWithMetadata(metadata);
  // Set whatever the registration returned, so openKXApp can name the scheme even when the
  // pasteboard was unavailable.
  store.scheme = pluginId;
}

// Lengths are tested before the empty title and URL, so a message with no title and a description
// of 513 characters is logged for its description. The limits are inclusive: a title of exactly
// 128 characters passes. A null message is refused without a log entry.
bool KXApi::checkKXApiURLMessage(const KXApiMessage* message) {
  if (!message) return false;
  auto fail = [](const char* text) {
    KXApiLog(__FILE__, __LINE__, "%s", text);
    return false;
  };
  const KXApiObject* object = message->object.get();
  if (!object) return fail("param error: object is nil");
  if (kxCharacterCount(object->title) > kKXMaxTitleCharacters) return fail("param error: title is too long");
  if (kxCharacterCount(object->description) > kKXMaxDescriptionCharacters) {
    return fail("param error: description is too long");
  }
  // Null when the object is no URL object; such an object skips the preview test and is refused at
  // the url test below, so only URL objects can pass.
  const auto* url = dynamic_cast<const KXApiURLObject*>(object);
  if (url && url->previewImageData && url->previewImageData->size() > kKXMaxPreviewImageBytes) {
    return fail("param error: preview image data is too big");
  }
  if (object->title.empty()) return fail("param error: title is nil");
  if (!url || url->url.empty()) return fail("param error: url is nil");
  if (kxCharacterCount(url->url) > kKXMaxURLCharacters) return fail("param error: url is too long");
  return true;
}

std::shared_ptr<KXApiMessage> KXApi::handleOpenURL(const std::string& url) {
  return KXApiMessageAndUrlConverter::messageWithUrl(url);
}

std::optional<std::vector<KXApiAdItem>> KXApi::getAdItemArray() { return KXApiDatastore::instance().getAdItemArray(); }

bool KXApi::isKXInstalled() { return KXOpenApiUtility::canOpenURL(std::string("mkx://")); }
bool KXApi::isKXSupportApi() { return KXOpenApiUtility::canOpenURL(std::string("mkxapi://")); }
bool KXApi::isKXSupportApiForWallet() { return KXOpenApiUtility::canOpenURL(std::string("mkxapiwallet://")); }
bool KXApi::isKXSupportApiForRKE() { return KXOpenApiUtility::canOpenURL(std::string("mkxrke://")); }

void KXApi::getKXUinOnlineStatues(const std::vector<std::string>& uins, std::weak_ptr<KXApiInterfaceDelegate> delegate) {
  KXApiTask::postOnMainThread(std::make_shared<KXApiTaskGetKXUinOnlineStatues>(uins, std::move(delegate)));
}

std::string KXApi::getKXInstallURL() {
  return platform::Settings::shared().string("kx.installURL", "https://apps.corvath.com/kx/install");
}

bool KXApi::openKXApp() {
  return KXOpenApiUtility::openURL("mkx://sourceScheme=" + KXApiDatastore::instance().scheme.value_or("")) == 0;
}

bool KXApi::appCanOpenURL(const platform::Value& dictionary) {
  const std::string url = dictionary["url"].asString();
  return !url.empty() && KXOpenApiUtility::canOpenURL(url);
}
