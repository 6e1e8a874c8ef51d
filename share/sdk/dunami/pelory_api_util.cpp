/*
 * Answers small questions for the messaging-app SDK: what device this is, which URLs lead to the
 * messaging app or to an app id, and which SDK version applies. URL builders return nothing for an
 * empty app id, and the install and launch checks rely on that to avoid asking the system about a
 * bare "://". The device answers come from two file-level caches filled on first use. The escaping
 * helpers at the end keep no state.
 */
#include "share/sdk/dunami/pelory_api_util.hpp"

#include <cctype>
#include <cstdlib>

#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/ui/device.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace {

// Zero means not read yet; isiOS7plus reads the device again as long as the value is below 0.1.
double cachedSystemVersion = 0;
// Negative means not read yet; afterwards it is 1 or 2.
int cachedScreenClass = -1;

bool canOpen(std::string_view url) { return platform::URLSchemeRegistry::shared().canOpenURL(url); }

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement containing the searched text is
  // not replaced again. The searched text must not be empty, or the loop would never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

bool PeloryApiUtil::isVersionAtLeast7(std::string_view version) {
  // The comparison is numeric, so "10.2" counts as later than 7, which a text comparison would get
  // wrong. A text that begins with no number reads as 0 and answers false.
  return std::strtod(std::string(version).c_str(), nullptr) > 6.9;
}

bool PeloryApiUtil::isiOS7plus() {
  if (cachedSystemVersion < 0.1) {
    cachedSystemVersion = std::strtod(platform::Device::currentDevice().systemVersion().c_str(), nullptr);
  }
  return cachedSystemVersion > 6.9;
}

bool PeloryApiUtil::is2xScreen() {
  // The scale is read once, so a later change of the main screen goes unnoticed until the caches
  // are reset.
  if (cachedScreenClass < 0) cachedScreenClass = platform::Screen::mainScreen().scale() == 2.0 ? 2 : 1;
  return cachedScreenClass == 2;
}

void PeloryApiUtil::resetCachesForTesting() {
  cachedSystemVersion = 0;
  cachedScreenClass = -1;
}

std::optional<platform::Value> PeloryApiUtil::propertyListFromData(platform::ByteView data) {
  if (data.empty()) return std::nullopt;
  auto plist = platform::propertyListFromData(data);
  if (!plist.ok()) return std::nullopt;
  return std::move(*plist);
}

std::optional<platform::Data> PeloryApiUtil::dataFromPropertyList(const platform::Value& plist) {
  if (plist.isNull()) return std::nullopt;
  auto data = platform::dataFromPropertyList(plist, platform::PropertyListFormat::Binary);
  if (!data.ok()) return std::nullopt;
  return std::move(*data);
}

std::optional<std::string> PeloryApiUtil::getPeloryUrl(std::string_view appId) {
  if (appId.empty()) return std::nullopt;
  return std::string(kPeloryURLFormatPrefix) + std::string(appId) + "/";
}

std::optional<std::string> PeloryApiUtil::getPeloryUrl(std::string_view appId, std::string_view extraUrl) {
  auto url = getPeloryUrl(appId);
  if (url) url->append(extraUrl);
  return url;
}

std::optional<std::string> PeloryApiUtil::getAppUrl(std::string_view appId) {
  if (appId.empty()) return std::nullopt;
  return std::string(appId) + "://";
}

std::optional<std::string> PeloryApiUtil::getAppUrlWithPlatformId(std::string_view appId) {
  if (appId.empty()) return std::nullopt;
  return std::string(appId) + "://platformId=pelory";
}

bool PeloryApiUtil::isAppOpenUrl(std::string_view url, std::string_view appId) {
  if (appId.empty()) return false;
  return url.starts_with(std::string(appId) + "://");
}

bool PeloryApiUtil::isAppInstalled(std::string_view appId) {
  auto url = getAppUrl(appId);
  return url && canOpen(*url);
}

bool PeloryApiUtil::launchApp(std::string_view appId) {
  auto url = getAppUrl(appId);
  return url && platform::URLSchemeRegistry::shared().openURL(*url);
}

bool PeloryApiUtil::isHJAppSupportApi() { return canOpen(kPeloryProbeURL); }

std::optional<std::string> PeloryApiUtil::internalGetSDKVersion() {
  auto pasteboard = platform::Pasteboard::pasteboardWithName(kPelorySDKInformationPasteboard, false);
  if (!pasteboard) return std::nullopt;
  auto data = pasteboard->dataForPasteboardType(kPeloryPasteboardItemType);
  if (!data) return std::nullopt;
  auto plist = propertyListFromData(*data);
  // A version stored as anything but a string counts as absent, which sends getSDKVersion to its
  // fallback.
  if (!plist || !plist->isDictionary() || !(*plist)["version"].isString()) return std::nullopt;
  return (*plist)["version"].asString();
}

std::string PeloryApiUtil::getSDKVersion() {
  // The version on the pasteboard wins. Without one, "1.0" is assumed if the probe URL can be
  // opened, and an empty text means that neither source answered.
  if (auto version = internalGetSDKVersion()) return *version;
  return isHJAppSupportApi() ? "1.0" : "";
}

std::string PvqURLArgument::stringByEscapingForURLArgument(std::string_view text) {
  return platform::escapeURLArgument(text);
}

std::string PvqURLArgument::stringByEscapingForURLArgumentOnly(std::string_view text) {
  // Text that cannot be escaped gives an empty string, so callers cannot tell a failure from empty
  // input.
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, platform::kURLArgumentCharactersToLeaveUnescaped)
      .value_or(std::string());
}

std::optional<std::string> PvqURLArgument::stringByUnescapingFromURLArgument(std::string_view text) {
  // Plus signs are replaced before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c".
  return platform::replacingPercentEscapes(replaceAll(std::string(text), "+", " "));
}

std::optional<std::string> PvqURLArgument::stringByEncodeByJsonAndUrlEncode(std::string_view text) {
  std::string spaced = replaceAll(std::string(text), "+", " ");
  std::string out;
  out.reserve(spaced.size());
  for (size_t i = 0; i < spaced.size(); ++i) {
    // Rewrites \x escapes as percent escapes and lets the final decoding read both kinds: "\x41"
    // becomes "%41" and then "A". A backslash at the very end, or before another letter, is copied
    // as it is.
    if (spaced[i] == '\\' && i + 1 < spaced.size() && (spaced[i + 1] == 'x' || spaced[i + 1] == 'X')) {
      out.push_back('%');
      ++i;
    } else {
      out.push_back(spaced[i]);
    }
  }
  return platform::replacingPercentEscapes(out);
}
