// The archivable records keep their fixed keys through a keyed archive and back.
#include <gtest/gtest.h>

#include "platform/foundation/keyed_archive.hpp"
#include "share/sdk/dunami/app_register_info.hpp"

TEST(AppRegisterInfo, RoundTripsThroughAKeyedArchiveUnderItsKeys) {
  AppRegisterInfo info;
  info.appAddedByUser = true;
  info.appID = "hj5c0e2a9d41f7b386";
  info.appName = "地图";
  info.appDescription = "d";
  info.appInstallUrl = "http://127.0.0.1/i";
  info.needUpdateWatermark = true;
  // The largest 32-bit value: it would come back changed if the archive passed it through a signed
  // 32-bit number.
  info.appInfoFlag = 0xFFFFFFFFu;
  info.nextUpdateInfoTime = 1400000000;
  EXPECT_EQ(info.description(), "{ name:地图 appid:hj5c0e2a9d41f7b386}");
  auto data = platform::archivedDataWithRootObject(info.archiveObject());
  ASSERT_TRUE(data.ok());
  // The list names the class expected in the archive; the settings item below is read under its
  // own name.
  auto object = platform::unarchiveObjectWithData(*data, {"AppRegisterInfo"});
  ASSERT_TRUE(object.ok());
  // The stored keys differ from the field names: appAddedByUser is kept as "added", appInstallUrl
  // as "appurl", and the watermark key has a capital M. Renaming a key would make existing
  // archives lose that value.
  EXPECT_TRUE((*object)["added"].asBool());
  EXPECT_TRUE((*object)["needUpdateWaterMark"].asBool());
  EXPECT_EQ((*object)["appurl"].asString(), "http://127.0.0.1/i");
  EXPECT_EQ((*object)["description"].asString(), "d");
  const AppRegisterInfo back = AppRegisterInfo::fromArchiveObject(*object);
  EXPECT_EQ(back.appName, info.appName);
  EXPECT_EQ(back.appInfoFlag, 0xFFFFFFFFu);
  EXPECT_EQ(back.nextUpdateInfoTime, 1400000000u);
  // A field that was never set comes back as missing, not as an empty text.
  EXPECT_EQ(back.appIconUrl, std::nullopt);

  AppSettingItem item;
  item.appID = "a";
  item.openID = "o";
  item.flag = 3;
  item.appAddedByUser = true;
  auto itemData = platform::archivedDataWithRootObject(item.archiveObject());
  ASSERT_TRUE(itemData.ok());
  auto itemBack = AppSettingItem::fromArchiveObject(*platform::unarchiveObjectWithData(*itemData, {"AppSettingItem"}));
  EXPECT_EQ(itemBack.openID, "o");
  EXPECT_EQ(itemBack.flag, 3u);
  EXPECT_TRUE(itemBack.appAddedByUser);
}
