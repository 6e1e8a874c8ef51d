/*
 * Checks how a configured base address and a path are joined into a URL, and that the built-in
 * defaults are usable. The tests change one shared settings object, so overrides must be cleared
 * before defaults are read.
 */
#include <gtest/gtest.h>

#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"

TEST(ServerAddresses, BaseAddressesEndWithASlashAndMissingOnesMakeNoURL) {
  auto& settings = platform::Settings::shared();
  struct Case {
    const char* setting;  // null: the key is not set at all
    const char* pathAndQuery;
    const char* expected;
  };
  // The join yields exactly one slash whether the base, the path or neither supplies it.
  const Case cases[] = {
      {"http://127.0.0.1:8620/", "mobile_map?df=1&idx=0&lv=2&bn=3", "http://127.0.0.1:8620/mobile_map?df=1&idx=0&lv=2&bn=3"},
      {"http://127.0.0.1:8620", "?qt=rtt&s=2&fm=1", "http://127.0.0.1:8620/?qt=rtt&s=2&fm=1"},
      {"http://maps.example/base/", "/sateTiles/1/0/0/0_0.jpg", "http://maps.example/base/sateTiles/1/0/0/0_0.jpg"},
      {"", "mobile_map?df=1", ""},
  };
  for (const Case& c : cases) {
    settings.setOverrideForTesting(kVectorMapServerSetting, platform::Value(std::string(c.setting)));
    EXPECT_EQ(serverURL(kVectorMapServerSetting, c.pathAndQuery), c.expected) << c.setting;
  }
  settings.clearOverridesForTesting();
  EXPECT_EQ(serverURL("NoSuchServerSetting", "x"), "");
}

TEST(ServerAddresses, EveryServerHasADefault) {
  platform::Settings::shared().clearOverridesForTesting();
  for (const std::string_view key : kServerAddressSettings) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(serverAddress(key).rfind("http://", 0), 0u) << key;
  }
}
