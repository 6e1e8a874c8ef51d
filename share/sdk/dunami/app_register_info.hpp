#pragma once
// AppRegisterInfo and AppSettingItem: archivable records of a registered app and of a per-app
// setting, under their fixed archive keys. No flow of the SDK makes or archives one; they are kept
// so that archives that hold them read and write back alike. archiveObject gives the keyed-archive
// object (keyed_archive.hpp), fromArchiveObject reads one (a missing key reads as zero, NO or nil).
//
// Any thread (plain values).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.hpp"

class AppRegisterInfo {
 public:
  bool appAddedByUser = false;
  std::optional<std::string> appID, appIdentifier, appName, appName4ZhTw, appName4EnUs, appDescription,
      appDescription4EnUs, appDescription4ZhTw, appInstallUrl;
  bool needUpdateInfo = false, needUpdateIcon = false, needUpdateWatermark = false;
  uint32_t appInfoVer = 0;
  std::optional<std::string> appIconUrl, appWatermarkUrl;
  uint32_t lastUpdateInfoTime = 0, lastUpdateWatermarkTime = 0, lastUpdateIconTime = 0;
  std::optional<std::string> appTypeList, appDevInfo;
  uint32_t appInfoFlag = 0, appUpdateVersion = 0;
  bool appCanShowNew = false, isNewApp = false;
  std::optional<std::string> appDownloadUrl, appDownloadUrlMD5;
  uint32_t nextUpdateInfoTime = 0;

  // "{ name:<appName> appid:<appID>}"
  std::string description() const;
  platform::Value archiveObject() const;
  static AppRegisterInfo fromArchiveObject(const platform::Value& object);
};

class AppSettingItem {
 public:
  std::optional<std::string> appID, openID;
  uint32_t flag = 0;
  bool appAddedByUser = false;

  platform::Value archiveObject() const;
  static AppSettingItem fromArchiveObject(const platform::Value& object);
};
