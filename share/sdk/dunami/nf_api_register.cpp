/*
 * Builds this app's registration entry and merges it into the property list kept on a shared named
 * pasteboard. registerApp reads the present dictionary, hands the app's old entry to
 * buildAppDictionary so that the first launch time carries over, sets the new entry under the app
 * id and writes the whole dictionary back. An unreadable or missing dictionary is treated as an
 * empty one.
 */
#include "share/sdk/dunami/nf_api_register.hpp"

#include <cmath>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"

std::optional<platform::Value> NFApiRegister::getRegisterDictionary(const platform::Pasteboard& pasteboard) {
  auto data = pasteboard.dataForPasteboardType(kPeloryPasteboardItemType);
  if (!data) return std::nullopt;
  auto plist = PeloryApiUtil::propertyListFromData(*data);
  if (!plist || !plist->isDictionary()) return std::nullopt;
  return plist;
}

std::optional<std::filesystem::path> NFApiRegister::getIconString(const platform::Bundle& bundle) {
  const platform::Value& info = bundle.infoDictionary();
  if (!info.isDictionary()) return std::nullopt;
  const bool twoX = PeloryApiUtil::is2xScreen();
  std::string name;
  if (info.contains("CFBundleIconFiles")) {
    const auto& names = info["CFBundleIconFiles"].asArray();
    for (const platform::Value& candidate : names) {
      const std::string text = candidate.asString();
      if ((text.find("@2x") != std::string::npos) == twoX) {
        name = text;
        break;
      }
    }
    // When no name suits the screen, the last one listed is used, even though it is of the other
    // kind.
    if (name.empty() && !names.empty()) name = names.back().asString();
  } else {
    name = info["CFBundleIconFile"].asString();
  }
  if (name.empty()) name = twoX ? "Icon@2x.png" : "Icon.png";
  return bundle.resourcePath() / name;
}

platform::Value NFApiRegister::buildAppDictionary(std::string_view appId, const platform::Value& oldAppDictionary) {
  const platform::Bundle& bundle = platform::Bundle::main();
  const platform::Value& info = bundle.infoDictionary();
  platform::Value entry = platform::Value::dictionary();
  if (auto icon = getIconString(bundle)) {
    auto bytes = platform::readFile(*icon);
    // An icon that cannot be read is replaced by Icon.png; if that fails too, the entry has no
    // appIcon and registration still goes on.
    if (!bytes.ok()) bytes = platform::readFile(bundle.resourcePath() / "Icon.png");
    if (bytes.ok()) entry.set("appIcon", std::move(*bytes));
  }
  entry.set("appIdentifier", info["CFBundleIdentifier"].asString());
  const std::string display = info["CFBundleDisplayName"].asString();
  entry.set("appName", display.empty() ? info["CFBundleName"].asString() : display);
  const std::string now = std::to_string(static_cast<int64_t>(std::floor(platform::Clock::current()->wallTime())));
  const platform::Value& first = oldAppDictionary["firstLaunchTime"];
  // An old value that is not a string counts as missing, so the time restarts at the present
  // second.
  entry.set("firstLaunchTime", first.isString() ? first.asString() : now);
  entry.set("laststLaunchTime", now);
  entry.set("appID", std::string(appId));
  return entry;
}

bool NFApiRegister::registerApp(std::string_view appId, const std::optional<std::string>& description) {
  if (appId.empty()) return false;
  auto pasteboard = platform::Pasteboard::pasteboardWithName(getRegisterPasteboardName(), true);
  if (!pasteboard) return false;
  platform::Value all = getRegisterDictionary(*pasteboard).value_or(platform::Value::dictionary());
  platform::Value entry = buildAppDictionary(appId, all[appId]);
  if (description) {
    // The length is in UTF-16 units, so a character outside the basic plane counts as two. A
    // description outside 1 to 1024 is left out without failing the registration.
    const size_t length = platform::utf16Length(*description);
    if (length >= 1 && length <= 1024) entry.set("appDescriptionSDK", *description);
  }
  all.set(std::string(appId), entry);
  auto data = PeloryApiUtil::dataFromPropertyList(all);
  if (!data) return false;
  return pasteboard->setDataForPasteboardType(*data, kPeloryPasteboardItemType).ok();
}
