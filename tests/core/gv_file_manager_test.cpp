/*
 * Plays launches of an application on a throwaway device folder and checks which files
 * GVFileManager leaves there. Creating a manager does the work: its constructor installs, moves or
 * refreshes the data before the test looks. What lasts from one launch to the next is the files on
 * disk and the version kept in the user defaults. The installed mapconfig.dat decides about
 * copying: while it equals the one in the bundle nothing is copied, and when it is missing or
 * different the bundle's files are copied again.
 */
#include "core/gv_file_manager.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "test_support.hpp"

using namespace core_test;
namespace fs = std::filesystem;

namespace {

// The two values select where the data root lies: in Documents for the first and in Caches for the
// second.
constexpr double kIOS7 = 1047.20;
constexpr double kIOS5 = 881.00;

std::string text(const fs::path& path) {
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A device: its documents and caches folders, its user defaults and an application bundle copied
// from the fixture, whose version and files a test may change between launches.
class Device {
 public:
  Device() {
    fs::create_directories(documents());
    fs::create_directories(caches());
    // Tests change the version and the files of the bundle, so they work on a copy and the fixture
    // in the source tree stays as it is.
    fs::copy(sourceDir() / "tests/fixtures/core/bundle", bundlePath(), fs::copy_options::recursive);
    defaults_ = std::make_unique<platform::UserDefaults>(folder_ / "defaults.plist");
  }
  fs::path documents() const { return folder_ / "Documents"; }
  fs::path caches() const { return folder_ / "Library/Caches"; }
  fs::path bundlePath() const { return folder_ / "bundle"; }
  fs::path documentsRoot() const { return documents() / "RIZar_Resources"; }
  fs::path cachesRoot() const { return caches() / "RIZar_Resources"; }
  platform::UserDefaults& defaults() { return *defaults_; }

  // Takes effect at the next launch, because a bundle object that already exists has read its info
  // dictionary. A failed write ends this helper but not the test that called it.
  void setBundleVersion(const std::string& version) {
    auto info = *platform::readPropertyListFile(bundlePath() / "Info.plist");
    info.set("CFBundleVersion", version);
    ASSERT_TRUE(platform::writePropertyListFile(bundlePath() / "Info.plist", info, platform::PropertyListFormat::XML));
  }

  // One launch: a fresh bundle object (the info dictionary is read at creation) and a manager.
  std::unique_ptr<GVFileManager> launch(double foundationVersion = kIOS7, double scale = 2) {
    // This frees the bundle of the previous launch, to which the environment of the earlier
    // manager held a plain pointer. Treat a manager as finished once the next launch has begun.
    bundle_ = std::make_unique<platform::Bundle>(bundlePath());
    GVFileManager::Environment environment;
    environment.documentsDirectory = documents().string();
    environment.cachesDirectory = caches().string();
    environment.bundle = bundle_.get();
    environment.defaults = defaults_.get();
    environment.foundationVersionNumber = foundationVersion;
    environment.screenScale = scale;
    return std::make_unique<GVFileManager>(environment);
  }

 private:
  // The order of these members matters: folder_ is initialized from temporary_, and since members
  // are destroyed in reverse, the folder goes after the defaults and the bundle that use files in
  // it.
  TemporaryFolder temporary_;
  fs::path folder_ = temporary_.path();
  std::unique_ptr<platform::UserDefaults> defaults_;
  std::unique_ptr<platform::Bundle> bundle_;
};

// Finds out by trying: some file systems refuse user attributes, and there the backup mark cannot
// be checked. The probe file is removed again so that it does not turn up in later listings.
bool supportsUserAttributes(const fs::path& folder) {
  const fs::path probe = folder / "xattr-probe";
  writeFile(probe, std::string("probe"));
  const bool supported = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

// The lists that tests compare with are alphabetical, so this depends on filesIn giving the names
// in that order.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : filesIn(folder)) names.push_back(name);
  return names;
}

}  // namespace

TEST(GVFileManager, FirstLaunchInstallsTheMapDataInDocuments) {
  for (double scale : {2.0, 1.0}) {
    SCOPED_TRACE(scale);
    // A new device for each scale makes the second pass a first launch too; otherwise the icons
    // installed by the first pass would stay.
    Device device;
    const auto manager = device.launch(kIOS7, scale);
    EXPECT_EQ(manager->rootDirectory(), device.documents().string() + "/RIZar_Resources/");
    EXPECT_FALSE(manager->v1DataExist());
    EXPECT_FALSE(fs::exists(device.cachesRoot()));
    const fs::path version = device.documentsRoot() / "data/v2";
    EXPECT_EQ(namesIn(version), (std::vector<std::string>{"beijing.dat", "mapconfig.dat", "rttcfg.dat", "streetcfg.dat"}));
    EXPECT_EQ(text(version / "beijing.dat"), "beijing blocks 1\n");
    // The bundle has one icon file for each scale, but the installed name is the same for both, so
    // the content shows which was chosen. A scale of 2 or more takes the large one.
    EXPECT_EQ(text(device.documentsRoot() / "resource/poi_icon"), scale >= 2 ? "icons at 2x\n" : "icons at 1x\n");
    EXPECT_EQ(manager->isRetina(), scale >= 2);
    for (const char* folder : {"data/sat", "download"}) EXPECT_TRUE(fs::is_directory(device.documentsRoot() / folder));
    EXPECT_TRUE(fs::is_directory(device.documents() / "user"));
    // The launch records the bundle's version, which is how a later launch can tell that the
    // application was updated.
    EXPECT_EQ(device.defaults().stringForKey(GVVersionPreference), "1.0");
    // The no-backup mark, where the file system keeps extended attributes.
    if (supportsUserAttributes(device.documents())) {
      EXPECT_TRUE(GVFileManager::isExcludedFromBackup(device.documentsRoot().string()));
    }
  }
}

TEST(GVFileManager, Locations) {
  Device device;
  const auto manager = device.launch();
  const std::string docs = device.documents().string();
  const std::string caches = device.caches().string();
  const std::string root = docs + "/RIZar_Resources/";
  struct Case {
    std::string actual, expected;
  };
  // The closing slashes are part of the contract: the street view and route guidance folders end
  // in one and the other locations here do not, so code that appends a file name has to know which
  // kind it has. Those two folders also lie in Caches, although the root is in Documents.
  const Case cases[] = {
      {manager->documentDirectory(), docs},
      {manager->versionDirectory(), root + "data/v2"},
      {manager->v1Directory(), root + "data/v1"},
      {manager->sateliteCacheDirectory(), root + "data/sat"},
      {manager->downloadDirectory(), root + "download"},
      {manager->resourceDirectory(), root + "resource"},
      {manager->userDirectory(), docs + "/user"},
      {manager->streetViewCacheDirectory(), caches + "/streetview_cache/"},
      {manager->routeGuidanceDirectory(), caches + "/RouteGuidance/"},
      {manager->advSplashDirectory(), root + "downloadadvsplash"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
  EXPECT_TRUE(fs::is_directory(root + "downloadadvsplash"));
  // The splash folder lies beside the download folder, not inside it.
  EXPECT_FALSE(fs::exists(root + "download/advsplash"));

  // The system may clear the Caches folder, so the folders that are expected there must be there
  // again after this call, along with the satellite folder.
  manager->recreateRemovedDirectories();
  for (const std::string& folder : {caches + "/streetview_cache", caches + "/RouteGuidance", root + "data/sat"}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
}

TEST(GVFileManager, NoCachesFolderGivesNoLocations) {
  GVFileManager::Environment environment;
  environment.documentsDirectory = "";
  environment.cachesDirectory = "";
  // The environment has no bundle, no defaults and empty folder names, and the constructor has to
  // cope with that. The locations stay empty, because a name appended to an empty base, such as
  // /RIZar_Resources/, would point at the root of the file system.
  GVFileManager manager(environment);
  EXPECT_EQ(manager.rootDirectory(), "");
  EXPECT_EQ(manager.versionDirectory(), "");
  EXPECT_EQ(manager.streetViewCacheDirectory(), "");
  EXPECT_EQ(manager.routeGuidanceDirectory(), "");
  EXPECT_EQ(manager.advSplashDirectory(), "");
}

TEST(GVFileManager, ExistingCachesRootMovesToDocuments) {
  Device device;
  // Sets up what a launch on an older system leaves behind: a data root in Caches with a city that
  // the user downloaded.
  fs::create_directories(device.cachesRoot() / "data/v2");
  writeFile(device.cachesRoot() / "data/v2/shanghai.dat", std::string("downloaded city"));
  const auto manager = device.launch();
  EXPECT_FALSE(fs::exists(device.cachesRoot()));
  EXPECT_EQ(text(device.documentsRoot() / "data/v2/shanghai.dat"), "downloaded city");
  // The moved data has no mapconfig.dat, so the bundle's files are installed next to the
  // downloaded city.
  EXPECT_TRUE(fs::exists(device.documentsRoot() / "data/v2/beijing.dat"));
}

TEST(GVFileManager, OldLayoutLosesTheWholeCachesRoot) {
  Device device;
  // The data/v1 folder is what marks the old layout. With it present the root in Caches is deleted
  // instead of moved, and the file under data/v2 goes with it.
  fs::create_directories(device.cachesRoot() / "data/v1");
  writeFile(device.cachesRoot() / "data/v2/old.dat", std::string("old"));
  const auto manager = device.launch();
  // The manager remembers that the folder was found although it is already gone from the disk. The
  // flag stays set until setV1DataExist clears it.
  EXPECT_TRUE(manager->v1DataExist());
  EXPECT_FALSE(fs::exists(device.documentsRoot() / "data/v2/old.dat"));
  EXPECT_FALSE(fs::exists(device.documentsRoot() / "data/v1"));
  EXPECT_TRUE(fs::exists(device.documentsRoot() / "data/v2/mapconfig.dat"));
  manager->setV1DataExist(false);
  EXPECT_FALSE(manager->v1DataExist());
}

TEST(GVFileManager, NewVersionCopiesOnlyWhenTheConfigurationChanged) {
  Device device;
  // The manager is dropped at once; what counts is the data it installed.
  device.launch();
  const fs::path version = device.documentsRoot() / "data/v2";
  // This edit shows whether copying took place: a copy from the bundle would overwrite it. The
  // downloaded city has no counterpart in the bundle and should survive either way.
  writeFile(version / "rttcfg.dat", std::string("edited in place"));
  writeFile(version / "hefei.dat", std::string("downloaded city"));

  // A new version with the same "mapconfig.dat": nothing is copied.
  device.setBundleVersion("2.0");
  device.launch();
  EXPECT_EQ(device.defaults().stringForKey(GVVersionPreference), "2.0");
  EXPECT_EQ(text(version / "rttcfg.dat"), "edited in place");

  // A changed "mapconfig.dat" replaces every ".dat" file the bundle has; other cities stay.
  device.setBundleVersion("3.0");
  // The three bundle files change together, so the checks below can tell apart what is refreshed,
  // the map data, from what is kept, the installed icons.
  writeFile(device.bundlePath() / "mapconfig.dat", std::string("mapconfig 3\n"));
  writeFile(device.bundlePath() / "map/beijing.dat", std::string("beijing blocks 3\n"));
  writeFile(device.bundlePath() / "poi_icon_big", std::string("icons at 2x, version 3\n"));
  device.launch();
  // The icon atlas is copied only where none is installed.
  EXPECT_EQ(text(device.documentsRoot() / "resource/poi_icon"), "icons at 2x\n");
  EXPECT_EQ(text(version / "mapconfig.dat"), "mapconfig 3\n");
  // The bundle's own rttcfg.dat did not change, yet it is copied too and the edit is lost: a
  // different mapconfig.dat refreshes the whole set, not just the files that differ.
  EXPECT_EQ(text(version / "rttcfg.dat"), "traffic cities 1\n");
  EXPECT_EQ(text(version / "beijing.dat"), "beijing blocks 3\n");
  EXPECT_EQ(text(version / "hefei.dat"), "downloaded city");
  // No temporary is left beside the copies.
  EXPECT_EQ(namesIn(version),
            (std::vector<std::string>{"beijing.dat", "hefei.dat", "mapconfig.dat", "rttcfg.dat", "streetcfg.dat"}));
}

TEST(GVFileManager, OldSystemKeepsTheRootInCachesAndClearsConfigurationOnANewVersion) {
  Device device;
  // Below the limit for the newer system the root stays in Caches and nothing is created under
  // Documents.
  const auto first = device.launch(kIOS5);
  EXPECT_EQ(first->rootDirectory(), device.caches().string() + "/RIZar_Resources/");
  EXPECT_FALSE(fs::exists(device.documentsRoot()));
  const fs::path version = device.cachesRoot() / "data/v2";
  EXPECT_TRUE(fs::exists(version / "mapconfig.dat"));

  writeFile(version / "rttcfg.dat", std::string("edited in place"));
  // A configuration file in the resource folder, where the install does not put one. If it is gone
  // after the update, the clearing covers this folder as well.
  writeFile(device.cachesRoot() / "resource/streetcfg.dat", std::string("stray"));
  device.setBundleVersion("2.0");
  device.launch(kIOS5);
  // The configuration files went, so "mapconfig.dat" differed and every file came back.
  EXPECT_EQ(text(version / "rttcfg.dat"), "traffic cities 1\n");
  EXPECT_FALSE(fs::exists(device.cachesRoot() / "resource/streetcfg.dat"));
}

TEST(GVFileManager, CopyAndMakeDirectory) {
  TemporaryFolder folder;
  writeFile(folder / "a", std::string("first"));
  writeFile(folder / "b", std::string("second"));
  // An existing target is never overwritten: the copy reports failure and the target keeps its
  // content. A missing source is reported the same way.
  EXPECT_FALSE(GVFileManager::copyItemAtPath((folder / "a").string(), (folder / "b").string()));
  EXPECT_EQ(text(folder / "b"), "second");
  EXPECT_TRUE(GVFileManager::copyItemAtPath((folder / "a").string(), (folder / "c").string()));
  EXPECT_EQ(text(folder / "c"), "first");
  EXPECT_FALSE(GVFileManager::copyItemAtPath((folder / "missing").string(), (folder / "d").string()));

  // Missing parents are created along with the last folder.
  GVFileManager::makeDirectoryExist((folder / "x/y/z").string());
  EXPECT_TRUE(fs::is_directory(folder / "x/y/z"));
  GVFileManager::makeDirectoryExist((folder / "a").string());  // something is there: left alone
  EXPECT_EQ(text(folder / "a"), "first");
}

// A file that cannot be copied (here a folder in its place; on a device, a full disk) is logged
// with what it costs, and the next launch copies again instead of taking the copy as complete.
TEST(GVFileManager, AFailedCopyIsLoggedAndRetriedAtTheNextLaunch) {
  Device device;
  const fs::path version = device.documentsRoot() / "data/v2";
  // The folder has the name of a data file and is not empty, so no file can simply take its place
  // and the copy of beijing.dat has to fail.
  fs::create_directories(version / "beijing.dat" / "in the way");
  // The log goes to standard error, so capturing has to begin before the launch and end before the
  // text is examined.
  testing::internal::CaptureStderr();
  device.launch();
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("beijing.dat was not copied into the sandbox"), std::string::npos) << logged;
  EXPECT_NE(logged.find("the map data it holds is missing"), std::string::npos) << logged;
  // Because mapconfig.dat is held back when another file fails, the next launch finds a difference
  // and tries again.
  EXPECT_FALSE(fs::exists(version / "mapconfig.dat")) << "the copy is not marked complete";

  // With the obstacle gone the second launch completes the set. The bundle version is the same as
  // before, so the retry does not depend on an update.
  fs::remove_all(version / "beijing.dat");
  device.launch();
  EXPECT_EQ(text(version / "beijing.dat"), "beijing blocks 1\n");
  EXPECT_TRUE(fs::exists(version / "mapconfig.dat"));
}
