/*
 * Derives the application's folders from the documents and caches folders, and at construction
 * brings the map data tree under the root up to date. The start-up steps share rootDirectory_: the
 * first two work on the root under the caches folder, migration may then move the tree and repoint
 * the member, and the bundle's files go last into wherever the root ended. The path functions
 * compute from the member at each call, so they follow that move. An empty path passes through the
 * helpers as "no folder", and the std::filesystem calls report failure through error codes instead
 * of throwing.
 */
#include "core/gv_file_manager.hpp"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/foundation/replacing_file_writer.hpp"
#include "core/system_version.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/extended_attributes.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"

namespace fs = std::filesystem;

namespace {

// Slashes at both ends matter: this is joined by plain concatenation, and names such as "data" are
// later put straight after it.
constexpr std::string_view kRootFolder = "/RIZar_Resources/";
constexpr std::string_view kBackupAttribute = "user.com.apple.MobileBackup";
constexpr const char* kConfigurationFiles[] = {"mapconfig.dat", "rttcfg.dat", "streetcfg.dat"};

// "/" joins as a path does: one separator, whatever the left side ends with. An empty (nil) left
// side stays empty.
std::string appendPathComponent(const std::string& path, std::string_view component) {
  if (path.empty()) return {};
  std::string joined = path;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  // A left side made only of slashes has shrunk to "/" and gets no second one: "/" with "user"
  // gives "/user", and "/a//" with "user" gives "/a/user".
  if (joined != "/") joined += '/';
  joined += component;
  return joined;
}

// Adds no separator. An empty base must stay empty here, or a missing caches folder would turn
// kRootFolder into an absolute path at the top of the file system.
std::string append(const std::string& path, std::string_view text) {
  return path.empty() ? std::string() : path + std::string(text);
}

// A path that cannot be examined counts as not existing.
bool exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// Deletes a file or a whole tree. A missing item is no error, and a failed deletion is not
// reported to the caller.
void removeItem(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

std::vector<uint8_t> fileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Both files exist and hold the same bytes.
bool sameContents(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
  // Comparing sizes first rejects most changed files without reading them; only equal sizes lead
  // to both files being held in memory.
  if (fs::file_size(a, ec) != fs::file_size(b, ec)) return false;
  return fileContents(a) == fileContents(b);
}

// Copies a file through a temporary beside the destination, so the destination is the old file or
// the whole new one, never a part. Empty when it worked, else why not.
std::optional<std::string> copyFileReplacingOrWhy(const std::string& source, const std::string& destination) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return "cannot read " + source;
  platform::ReplacingFileWriter writer(destination);
  if (!writer.status().ok()) return writer.status().error().description;
  std::vector<uint8_t> chunk(256 * 1024);
  // The last, short read sets the stream's end flag but its bytes still count: 600 KiB arrives as
  // 256, 256 and 88 KiB. A file of exactly 512 KiB needs a third read of 0 bytes, which ends the
  // loop.
  while (in) {
    in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
    const size_t got = size_t(in.gcount());
    if (got == 0) continue;
    if (auto written = writer.write(platform::ByteView(chunk.data(), got)); !written.ok()) {
      return written.error().description;
    }
  }
  // Reaching the end is normal and leaves bad() false. A real read error must return before the
  // commit, or a shortened file would replace the destination.
  if (in.bad()) return "cannot read " + source;
  if (auto committed = writer.commit(); !committed.ok()) return committed.error().description;
  return std::nullopt;
}

bool copyFileReplacing(const std::string& source, const std::string& destination) {
  return !copyFileReplacingOrWhy(source, destination).has_value();
}

void excludeFromBackup(const std::string& path) {
  const uint8_t yes = 1;
  platform::setExtendedAttribute(path, kBackupAttribute, {&yes, 1});  // silently skipped where unsupported
}

// Every ".dat" resource of the bundle by name; a name found directly in the resource folder wins,
// as the bundle resolves it.
std::vector<std::string> bundleDataFiles(const platform::Bundle& bundle) {
  // The set keeps one entry for a name that occurs in several folders, so each destination is
  // written once.
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(bundle.resourcePath(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".dat") names.insert(it->path().filename().string());
  }
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // The walk supplies names only; the bundle picks the file for each. "mapconfig.dat" is asked
    // for as "mapconfig" of type "dat", and a name the bundle does not resolve is left out.
    const auto path = bundle.pathForResource(fs::path(name).stem().string(), "dat");
    if (path) paths.push_back(path->string());
  }
  return paths;
}

}  // namespace

// The bundle and the defaults are borrowed pointers: in an environment built by hand they must
// outlive the manager's use of them.
GVFileManager::Environment GVFileManager::currentEnvironment() {
  Environment environment;
  environment.documentsDirectory = platform::Sandbox::documentsDirectory().string();
  environment.cachesDirectory = platform::Sandbox::cachesDirectory().string();
  environment.bundle = &platform::Bundle::main();
  environment.defaults = &platform::UserDefaults::standard();
  environment.foundationVersionNumber = NSFoundationVersionNumber();
  environment.screenScale = platform::mainScreenScale();
  return environment;
}

std::shared_ptr<GVFileManager> GVFileManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<GVFileManager>> instance(
      std::make_shared<GVFileManager>(currentEnvironment()));
  return *instance;
}

GVFileManager::GVFileManager(Environment environment, bool runStartUpSteps)
    : environment_(std::move(environment)) {
  documentDirectory_ = environment_.documentsDirectory;
  rootDirectory_ = append(environment_.cachesDirectory, kRootFolder);
  if (!runStartUpSteps) return;
  // Old data must go before migration, which could otherwise carry it into the documents folder.
  // Copying comes last because it needs the final root.
  removeOldData();
  checkVersion();
  migration();
  copyBasicFilesToRootDirectory();
}

// Gives "<root>data/v2", the root bringing its own slash.
std::string GVFileManager::versionDirectory() const {
  return appendPathComponent(append(rootDirectory_, "data"), "v2");
}
std::string GVFileManager::v1Directory() const { return appendPathComponent(append(rootDirectory_, "data"), "v1"); }
std::string GVFileManager::sateliteCacheDirectory() const {
  return appendPathComponent(append(rootDirectory_, "data"), "sat");
}
std::string GVFileManager::downloadDirectory() const { return appendPathComponent(rootDirectory_, "download"); }

// Unlike the other directory getters, this one touches the disk. The result is a sibling of the
// download folder, not a child of it.
std::string GVFileManager::advSplashDirectory() const {
  const std::string path = append(downloadDirectory(), "advsplash");
  makeDirectoryExist(path);
  return path;
}

std::string GVFileManager::resourceDirectory() const { return append(rootDirectory_, "resource"); }
std::string GVFileManager::userDirectory() const { return appendPathComponent(documentDirectory_, "user"); }

// Based on the caches folder rather than the root, like the route-guidance folder, so migration
// leaves both where they are.
std::string GVFileManager::streetViewCacheDirectory() const {
  return append(appendPathComponent(environment_.cachesDirectory, "streetview_cache"), "/");
}

std::string GVFileManager::routeGuidanceDirectory() const {
  return append(appendPathComponent(environment_.cachesDirectory, "RouteGuidance"), "/");
}

// A plain file at the path also counts as existing, and then no folder is made.
void GVFileManager::makeDirectoryExist(const std::string& path) {
  if (path.empty() || exists(path)) return;
  std::error_code ec;
  fs::create_directories(path, ec);
}

bool GVFileManager::copyItemAtPath(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty() || exists(destination) || !exists(source)) return false;
  std::error_code ec;
  // A folder is copied straight to its destination; only a single file goes through the temporary.
  if (fs::is_directory(source, ec)) {
    fs::copy(source, destination, fs::copy_options::recursive, ec);
    return !ec;
  }
  return copyFileReplacing(source, destination);
}

void GVFileManager::recreateRemovedDirectories() const {
  makeDirectoryExist(streetViewCacheDirectory());
  makeDirectoryExist(routeGuidanceDirectory());
  makeDirectoryExist(sateliteCacheDirectory());
}

void GVFileManager::removeOldData() {
  // Recorded before the deletion, since afterwards nothing on disk tells that old data was there.
  // The whole root goes, not just its "v1" folder.
  v1DataExist_ = exists(v1Directory());
  if (v1DataExist_) removeItem(rootDirectory_);
}

void GVFileManager::checkVersion() {
  if (environment_.bundle == nullptr || environment_.defaults == nullptr) return;
  const std::string bundleVersion = environment_.bundle->objectForInfoDictionaryKey("CFBundleVersion").asString();
  if (environment_.defaults->stringForKey(GVVersionPreference) == bundleVersion) return;
  for (const char* name : kConfigurationFiles) {
    removeItem(appendPathComponent(versionDirectory(), name));
    removeItem(appendPathComponent(resourceDirectory(), name));
  }
  // Stored after the removals, so a launch cut short before this point repeats them.
  environment_.defaults->setObject(GVVersionPreference, bundleVersion);
  environment_.defaults->synchronize();
}

void GVFileManager::migration() {
  // Only lower values keep the root in the caches folder; exactly 890.1 migrates.
  if (environment_.foundationVersionNumber < kMigrationFoundationVersion) return;
  const std::string target = append(environment_.documentsDirectory, kRootFolder);
  if (target.empty()) return;
  // A tree already in the documents folder wins, and the one in the caches folder is then left
  // alone.
  if (!exists(target) && exists(rootDirectory_)) {
    std::error_code ec;
    fs::rename(rootDirectory_, target, ec);
  }
  // Also covers a first launch and a failed rename: the root becomes the target either way, and
  // the copying step fills it from the bundle.
  makeDirectoryExist(target);
  excludeFromBackup(target);
  rootDirectory_ = target;
}

void GVFileManager::copyBasicFilesToRootDirectory() {
  // Made before the early return below, so it exists even when nothing needs copying.
  makeDirectoryExist(sateliteCacheDirectory());
  if (environment_.bundle == nullptr) return;
  const platform::Bundle& bundle = *environment_.bundle;
  const auto bundleConfiguration = bundle.pathForResource("mapconfig", "dat");
  const std::string installedConfiguration = appendPathComponent(versionDirectory(), "mapconfig.dat");
  // This one file stands for the whole set: changed data files in a bundle are installed only if
  // its mapconfig.dat changed too, or the installed one is missing.
  if (bundleConfiguration && sameContents(bundleConfiguration->string(), installedConfiguration)) return;

  makeDirectoryExist(versionDirectory());
  makeDirectoryExist(resourceDirectory());
  bool allCopied = true;
  for (const std::string& source : bundleDataFiles(bundle)) {
    const std::string destination = appendPathComponent(versionDirectory(), fs::path(source).filename().string());
    // Replaced in one step: the old file stays whole until the new one is complete.
    if (const auto why = copyFileReplacingOrWhy(source, destination)) {
      // Drops any earlier copy as well, so data of another bundle does not stay beside the new
      // files. The loop goes on, and the remaining files are still installed.
      removeItem(destination);
      // Most often a full disk.
      platform::logf(platform::LogLevel::Error, "GVFileManager",
                     "%s was not copied into the sandbox (%s): the map data it holds is missing until a launch "
                     "with room to copy it",
                     fs::path(source).filename().c_str(), why->c_str());
      allCopied = false;
    }
  }
  // The installed configuration marks a complete copy: without it the next launch copies again.
  if (!allCopied) removeItem(installedConfiguration);
  // Either icon set is installed under the same name, "poi_icon", so the scale matters only here.
  // An icon folder already in place is kept.
  const auto icons = bundle.pathForResource(isRetina() ? "poi_icon_big" : "poi_icon", "");
  if (icons) copyItemAtPath(icons->string(), appendPathComponent(resourceDirectory(), "poi_icon"));
  makeDirectoryExist(userDirectory());
  makeDirectoryExist(downloadDirectory());
}

bool GVFileManager::isExcludedFromBackup(const std::string& path) {
  const std::optional<platform::Data> value = platform::extendedAttribute(path, kBackupAttribute);
  return value && value->size() == 1 && (*value)[0] == 1;
}
