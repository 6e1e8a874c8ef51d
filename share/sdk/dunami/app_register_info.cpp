/*
 * Turns two records into keyed objects and back by walking tables of archive keys paired with
 * member pointers. Each record type has one table, and the same table drives both write and read,
 * so a key cannot differ between the two directions. The public methods only join a record or an
 * object to its table. Nothing here changes after the tables are built on first use.
 */
#include "share/sdk/dunami/app_register_info.hpp"

#include <utility>
#include <vector>

namespace {

// One table of (archive key, member) per kind, shared by writing and reading.
template <typename Record>
struct Keys {
  // Members are grouped by type because each kind has its own rule for being written and for a
  // missing key. A new member needs just a row in the right group; without one it is silently left
  // out of the archive and reads back as its default.
  std::vector<std::pair<const char*, bool Record::*>> bools;
  std::vector<std::pair<const char*, std::optional<std::string> Record::*>> texts;
  std::vector<std::pair<const char*, uint32_t Record::*>> numbers;
};

// The key strings are the stored format and do not follow the member names: appAddedByUser is
// "added" here but "appAddedByUser" in the setting table. Changing a key makes values in existing
// archives read as missing.
const Keys<AppRegisterInfo>& registerInfoKeys() {
  static const Keys<AppRegisterInfo> keys{
      {{"added", &AppRegisterInfo::appAddedByUser},
       {"needUpdateInfo", &AppRegisterInfo::needUpdateInfo},
       {"needUpdateIcon", &AppRegisterInfo::needUpdateIcon},
       {"needUpdateWaterMark", &AppRegisterInfo::needUpdateWatermark},
       {"appcanshownew", &AppRegisterInfo::appCanShowNew},
       {"isnewapp", &AppRegisterInfo::isNewApp}},
      {{"appID", &AppRegisterInfo::appID},
       {"appIdentifier", &AppRegisterInfo::appIdentifier},
       {"appName", &AppRegisterInfo::appName},
       {"appName4ZhTw", &AppRegisterInfo::appName4ZhTw},
       {"appName4EnUs", &AppRegisterInfo::appName4EnUs},
       {"description", &AppRegisterInfo::appDescription},
       {"description4EnUs", &AppRegisterInfo::appDescription4EnUs},
       {"description4ZhTw", &AppRegisterInfo::appDescription4ZhTw},
       {"appurl", &AppRegisterInfo::appInstallUrl},
       {"appiconurl", &AppRegisterInfo::appIconUrl},
       {"appwatermarkurl", &AppRegisterInfo::appWatermarkUrl},
       {"apptypelist", &AppRegisterInfo::appTypeList},
       {"appdevinfo", &AppRegisterInfo::appDevInfo},
       {"appdownloadurl", &AppRegisterInfo::appDownloadUrl},
       {"appdownloadurlmd5", &AppRegisterInfo::appDownloadUrlMD5}},
      {{"appInfoVer", &AppRegisterInfo::appInfoVer},
       {"lastUpdateInfoTime", &AppRegisterInfo::lastUpdateInfoTime},
       {"lastUpdateWatermarkTime", &AppRegisterInfo::lastUpdateWatermarkTime},
       {"lastUpdateIconTime", &AppRegisterInfo::lastUpdateIconTime},
       {"appinfoflag", &AppRegisterInfo::appInfoFlag},
       {"appupdateversion", &AppRegisterInfo::appUpdateVersion},
       {"nextupdateinfotime", &AppRegisterInfo::nextUpdateInfoTime}}};
  return keys;
}

const Keys<AppSettingItem>& settingItemKeys() {
  static const Keys<AppSettingItem> keys{{{"appAddedByUser", &AppSettingItem::appAddedByUser}},
                                         {{"appID", &AppSettingItem::appID}, {"openID", &AppSettingItem::openID}},
                                         {{"flag", &AppSettingItem::flag}}};
  return keys;
}

// Flags and numbers are written even when false or zero, but a text without a value gets no key.
// An empty string is still written, so it stays distinct from an absent one after a round trip.
template <typename Record>
platform::Value write(const Record& record, const Keys<Record>& keys, const char* className) {
  platform::Value object = platform::Value::dictionary({{"$class", className}});
  for (const auto& [key, member] : keys.bools) object.set(key, record.*member);
  for (const auto& [key, member] : keys.texts) {
    if (record.*member) object.set(key, *(record.*member));
  }
  // Widening to 64 bits keeps large values positive: 4294967295 is stored as that number, not as
  // -1, and the cast in read brings it back unchanged.
  for (const auto& [key, member] : keys.numbers) object.set(key, static_cast<int64_t>(record.*member));
  return object;
}

// Accepts partial objects: a text key that is missing or holds something other than a string
// leaves the member without a value. The "$class" entry is not compared, so the caller picks the
// right record type.
template <typename Record>
Record read(const platform::Value& object, const Keys<Record>& keys) {
  Record record;
  for (const auto& [key, member] : keys.bools) record.*member = object[key].asBool(false);
  for (const auto& [key, member] : keys.texts) {
    if (object[key].isString()) record.*member = object[key].asString();
  }
  for (const auto& [key, member] : keys.numbers) record.*member = static_cast<uint32_t>(object[key].asInt(0));
  return record;
}

}  // namespace

std::string AppRegisterInfo::description() const {
  // With no name and the id "a1" this gives "{ name:(null) appid:a1}".
  return "{ name:" + appName.value_or("(null)") + " appid:" + appID.value_or("(null)") + "}";
}

platform::Value AppRegisterInfo::archiveObject() const { return write(*this, registerInfoKeys(), "AppRegisterInfo"); }

AppRegisterInfo AppRegisterInfo::fromArchiveObject(const platform::Value& object) { return read(object, registerInfoKeys()); }

platform::Value AppSettingItem::archiveObject() const { return write(*this, settingItemKeys(), "AppSettingItem"); }

AppSettingItem AppSettingItem::fromArchiveObject(const platform::Value& object) { return read(object, settingItemKeys()); }
