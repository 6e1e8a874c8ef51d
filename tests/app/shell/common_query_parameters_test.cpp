/*
 * Pins the query suffix built from the channel id, the device identifier, the version and the
 * network kind. The table passes all four inputs in and compares whole strings, so the order and
 * spelling of the parameters are fixed too. The second test lets the running application supply
 * them and flips the shared offline-map manager's flag between calls.
 */
#include "app/shell/common_query_parameters.hpp"

#include <gtest/gtest.h>

#include "core/gv_device.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(CommonQueryParameters, SuffixIsByteExactForTheNetworkKindAndVersion) {
  struct Case {
    const char* name;
    const char* identifier;
    const char* version;
    bool cellular;
    const char* expected;
  };
  // The dashes leave the identifier, so its 36 characters become 32, and the dots leave the
  // version: "4.3.1" gives mobver=431. The last input picks nettp, "3g" when true and "wifi" when
  // false.
  const Case cases[] = {
      {"dotted version on Wi-Fi", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "4.3.1", false,
       "&pf=iPhone&fr=02000&imei=0A1B2C3D4E5F60718293A4B5C6D7E8F9&mobver=431&nettp=wifi"},
      {"dotted version on cellular", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "4.3.1", true,
       "&pf=iPhone&fr=02000&imei=0A1B2C3D4E5F60718293A4B5C6D7E8F9&mobver=431&nettp=3g"},
      {"version without dots stays", "FFFFFFFF-0000-4000-8000-000000000001", "5", false,
       "&pf=iPhone&fr=02000&imei=FFFFFFFF000040008000000000000001&mobver=5&nettp=wifi"},
      {"every dot goes", "FFFFFFFF-0000-4000-8000-000000000001", "4.3.1.12", true,
       "&pf=iPhone&fr=02000&imei=FFFFFFFF000040008000000000000001&mobver=43112&nettp=3g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commonQueryParametersFor(kApplicationChannelID, c.identifier, c.version, c.cellular), c.expected)
        << c.name;
  }
}

// The running application's suffix reads the device identifier, the bundle version and the
// offline-map manager's cellular flag at every call.
TEST(CommonQueryParameters, ReadsTheNetworkKindAfreshOnEveryCall) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  auto offline = OfflineMapDataManager::defaultManager();
  // The expected text is built from the device's own identifier, as its value is not fixed here.
  // The literal 431 ties the test to the bundle's version.
  std::string identifier = GVDevice::currentDevice()->identifierForVendor();
  std::erase(identifier, '-');
  const std::string device = "&pf=iPhone&fr=02000&imei=" + identifier + "&mobver=431&nettp=";

  offline->setIs3GNetwork(false);
  EXPECT_EQ(commonQueryParameters(), device + "wifi");
  offline->setIs3GNetwork(true);
  EXPECT_EQ(commonQueryParameters(), device + "3g");
  offline->setIs3GNetwork(false);
  EXPECT_EQ(commonQueryParameters(), device + "wifi");
  EXPECT_EQ(identifier.size(), 32u);
  platform::UserDefaults::resetStandardForTesting();
}

}  // namespace
