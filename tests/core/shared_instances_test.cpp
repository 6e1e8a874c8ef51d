// The shared instances built from the real platform: the sandbox, the user defaults and the
// application bundle with its sample city data.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gv_device.hpp"
#include "core/gv_file_manager.hpp"
#include "core/system_version.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "test_support.hpp"

using namespace core_test;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty sandbox and freshly reset standard defaults, so nothing one test
// installs or stores is found by the next.
class SharedInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root moves first, so that whatever the reset defaults read or write afterwards lies in
    // the temporary folder.
    platform::Sandbox::setRoot(sandbox_.path());
    platform::UserDefaults::resetStandardForTesting();
  }
  void TearDown() override {
    // TearDown runs before sandbox_ is destroyed, so the root has left the temporary folder by the
    // time that folder is deleted.
    platform::Sandbox::resetRoot();
    platform::UserDefaults::resetStandardForTesting();
  }
  TemporaryFolder sandbox_;
};

}  // namespace

TEST_F(SharedInstances, FileManagerInstallsTheBundledMapData) {
  const auto manager = GVFileManager::defaultManager();
  // Compares pointers: a second call must return the same shared manager, not an equal one.
  EXPECT_EQ(manager, GVFileManager::defaultManager());
  const std::string root = (platform::Sandbox::documentsDirectory() / "RIZar_Resources").string() + "/";
  EXPECT_EQ(manager->rootDirectory(), root);
  const auto bundled = platform::Bundle::main().pathForResource("mapconfig", "dat");
  ASSERT_TRUE(bundled) << "the application bundle has no map data";
  // Compares the whole contents, so a copy cut short fails as surely as a missing one.
  EXPECT_EQ(readFile(fs::path(manager->versionDirectory()) / "mapconfig.dat"), readFile(*bundled));
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(GVVersionPreference),
            platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString());
}

// The sample city's data, its traffic city table and the icon atlas of the screen's scale.
TEST_F(SharedInstances, StartUpCopyInstallsTheBundlesFilesForTheScreensScale) {
  const platform::Bundle& bundle = platform::Bundle::main();
  for (const auto& [scale, atlas] : {std::pair{1.0, "poi_icon"}, std::pair{2.0, "poi_icon_big"}}) {
    // A new sandbox for each scale. In the fixture's folder the second pass would find the files
    // installed by the first and prove nothing.
    TemporaryFolder sandbox;
    platform::Sandbox::setRoot(sandbox.path());
    platform::UserDefaults::resetStandardForTesting();
    // Taken after the sandbox switch and changed in the scale alone. The manager is built
    // directly, because the shared one cannot be given another environment here.
    GVFileManager::Environment environment = GVFileManager::currentEnvironment();
    environment.screenScale = scale;
    const GVFileManager manager(environment);
    for (const char* name : {"mapconfig", "rttcfg", "hefei"}) {
      const auto source = bundle.pathForResource(name, "dat");
      ASSERT_TRUE(source) << name;
      EXPECT_EQ(readFile(fs::path(manager.versionDirectory()) / (std::string(name) + ".dat")), readFile(*source)) << name;
    }
    const auto icons = bundle.pathForResource(atlas, "");
    ASSERT_TRUE(icons) << atlas;
    // Both atlases are installed under the one name: at scale 2 the bundle's poi_icon_big must
    // arrive as poi_icon.
    EXPECT_EQ(readFile(fs::path(manager.resourceDirectory()) / "poi_icon"), readFile(*icons)) << "scale " << scale;
  }
}

TEST_F(SharedInstances, DeviceKeepsItsIdentifierInTheStandardDefaults) {
  const auto device = GVDevice::currentDevice();
  EXPECT_EQ(device, GVDevice::currentDevice());
  // The identifier must be stored under this key as well as returned, which is what lets a later
  // start find it.
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(KKeyUuidCreateCorvathMap), device->identifierForVendor());
  EXPECT_EQ(device->systemVersion(), currentSystemVersion());
  EXPECT_FALSE(device->model().empty());
}
