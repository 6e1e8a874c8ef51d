/*
 * Checks how a device gets and keeps its identifier, and how platform names and version numbers
 * decide which features are available. The identifier tests use a defaults file in a temporary
 * folder, and a second UserDefaults on the same file plays a later launch. The other tests are
 * mostly tables fed to static or free functions, with the cases chosen around the limits.
 */
#include "core/gv_device.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "core/system_version.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "test_support.hpp"

using namespace core_test;

TEST(GVDevice, IdentifierIsCreatedOnceAndKept) {
  TemporaryFolder folder;
  const auto file = folder / "defaults.plist";
  std::string first;
  {
    // The first defaults object ends with this scope, so the later launch can learn the identifier
    // from the file alone.
    platform::UserDefaults defaults(file);
    GVDevice device("iPhone", "7.0", defaults);
    first = device.identifierForVendor();
    // The form is a random UUID in capitals: the third group starts with 4, and the fourth with 8,
    // 9, A or B.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << first;
    EXPECT_EQ(defaults.stringForKey(KKeyUuidCreateCorvathMap), first);
    EXPECT_EQ(device.model(), "iPhone");
    EXPECT_EQ(device.systemVersion(), "7.0");
  }
  // Written to disk at once: a later launch reads the same identifier.
  platform::UserDefaults later(file);
  EXPECT_EQ(GVDevice("iPhone", "7.0", later).identifierForVendor(), first);
  EXPECT_NE(GVDevice::createUUIDString(), GVDevice::createUUIDString());
}

TEST(GVDevice, EmptyStoredIdentifierIsReplaced) {
  TemporaryFolder folder;
  platform::UserDefaults defaults(folder / "defaults.plist");
  // An empty stored string counts as no identifier. The new one has 36 characters, 32 digits and 4
  // hyphens, and is stored under the same key.
  defaults.setObject(KKeyUuidCreateCorvathMap, "");
  GVDevice device("iPhone", "7.0", defaults);
  EXPECT_EQ(device.identifierForVendor().size(), 36u);
  EXPECT_EQ(defaults.stringForKey(KKeyUuidCreateCorvathMap), device.identifierForVendor());
}

TEST(GVDevice, BlurByHardwarePlatform) {
  struct Case {
    const char* platform;
    bool blur;
  };
  // Blur starts at iPhone4, iPad3 and iPod5. The number is compared whole, so iPad10,1 passes
  // although its first digit is 1. A known family name without a number gives false, while names
  // outside the three families, even iphone in small letters or an empty name, give true.
  const Case cases[] = {
      {"iPhone3,1", false}, {"iPhone4,1", true},  {"iPhone5,2", true}, {"iPod4,1", false}, {"iPod5,1", true},
      {"iPad2,5", false},   {"iPad3,1", true},    {"x86_64", true},    {"i386", true},     {"iPhone", false},
      {"iPhoneX", false},   {"iphone9,1", true},  {"iPad10,1", true},  {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(GVDevice::isBlurAvailableForPlatform(c.platform), c.blur) << c.platform;
  TemporaryFolder folder;
  platform::UserDefaults defaults(folder / "defaults.plist");
  GVDevice device("iPhone", "7.0", defaults);
  EXPECT_FALSE(device.hardwarePlatform().empty());
}

TEST(GVDevice, IOS7ByFoundationVersion) {
  struct Case {
    double foundationVersion;
    bool iOS7;
  };
  // The limit is 994: 993.9 is still below it, so the value must not be rounded up before the
  // comparison.
  const Case cases[] = {{881.0, false}, {993.0, false}, {993.9, false}, {994.0, true}, {1047.20, true}};
  for (const Case& c : cases) EXPECT_EQ(GVDevice::isIOS7ForFoundationVersion(c.foundationVersion), c.iOS7) << c.foundationVersion;

  TemporaryFolder folder;
  platform::UserDefaults defaults(folder / "defaults.plist");
  EXPECT_FALSE(GVDevice("iPhone", "6.1", defaults).isIOS7());
  EXPECT_TRUE(GVDevice("iPhone", "7.0", defaults).isIOS7());
  EXPECT_TRUE(GVDevice("iPhone", "8.1", defaults).isIOS7());
}

TEST(SystemVersion, FoundationVersionNumbers) {
  struct Case {
    const char* version;
    double number;
  };
  // A patch release has the number of its minor version, as 5.0.1 has that of 5.0, and text that
  // is no version gets the number of 7.0.
  const Case cases[] = {{"5.0", 881.00}, {"5.0.1", 881.00}, {"5.1", 890.10}, {"5.1.1", 890.10}, {"6.0", 993.00},
                        {"6.1", 993.00}, {"7.0", 1047.20},  {"7.1", 1047.25}, {"8.0", 1140.11}, {"garbage", 1047.20}};
  for (const Case& c : cases) EXPECT_EQ(foundationVersionNumberForSystemVersion(c.version), c.number) << c.version;
}
