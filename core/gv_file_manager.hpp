#pragma once
// The one place that knows where the application keeps its files: the map data root
// (configuration files, city data, satellite tiles, downloads, icons), the user's own data and the
// street-view and route-guidance caches. Creating it puts the map data in order: data of the old
// layout is removed, configuration files are cleared when the bundle version changed, the root
// moves from the caches folder to the documents folder (excluded from backup), and the bundle's
// map data files are installed when they differ from those in place.
//
// Paths are strings; an empty string stands for "none" (no caches folder). The location
// operations may be called from any thread; the start-up steps run once, inside the first
// defaultManager() call, under its lock.
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
class UserDefaults;
}  // namespace platform

inline constexpr std::string_view GVVersionPreference = "GVVersionPreference";

class GVFileManager {
 public:
  // What the manager reads of the device; currentEnvironment() gives the real one.
  struct Environment {
    std::string documentsDirectory;  // empty when there is none
    std::string cachesDirectory;     // empty when there is none
    const platform::Bundle* bundle = nullptr;
    platform::UserDefaults* defaults = nullptr;
    double foundationVersionNumber = 0;
    double screenScale = 1;
  };
  static Environment currentEnvironment();

  // The foundation version from which the map data live in the documents folder.
  static constexpr double kMigrationFoundationVersion = 890.1;

  static std::shared_ptr<GVFileManager> defaultManager();

  // Runs the start-up steps unless told not to (tests drive them one by one).
  explicit GVFileManager(Environment environment, bool runStartUpSteps = true);

  const std::string& documentDirectory() const { return documentDirectory_; }
  const std::string& rootDirectory() const { return rootDirectory_; }
  bool v1DataExist() const { return v1DataExist_; }
  void setV1DataExist(bool exist) { v1DataExist_ = exist; }

  std::string versionDirectory() const;
  std::string v1Directory() const;
  std::string sateliteCacheDirectory() const;
  std::string downloadDirectory() const;
  // The root's folder "download" and "advsplash" run together; created when missing.
  std::string advSplashDirectory() const;
  std::string resourceDirectory() const;
  std::string userDirectory() const;
  std::string streetViewCacheDirectory() const;
  std::string routeGuidanceDirectory() const;

  // Creates the folder with its parents when nothing exists at the path.
  static void makeDirectoryExist(const std::string& path);
  // Copies a file or folder only when nothing exists at the destination; false otherwise.
  static bool copyItemAtPath(const std::string& source, const std::string& destination);
  // Makes sure the street-view cache, the route-guidance folder and the satellite cache exist.
  void recreateRemovedDirectories() const;
  bool isRetina() const { return environment_.screenScale >= 2; }

  // The start-up steps, in the order creation runs them.
  void removeOldData();
  void checkVersion();
  void migration();
  void copyBasicFilesToRootDirectory();

  // Whether the folder carries the no-backup mark (false where the file system keeps no marks).
  static bool isExcludedFromBackup(const std::string& path);

 private:
  Environment environment_;
  std::string documentDirectory_;
  std::string rootDirectory_;
  bool v1DataExist_ = false;
};
