/*
 * Locates the resource folder, loads its info dictionary and turns resource names into paths on
 * disk. A lookup first tries the name directly under the folder; failing that, a name with a
 * folder part is sought in the top-level groups, and a bare name in an index of the files further
 * down. The index is built on first need and kept, so files added below later are not found
 * through it, while the other two lookups ask the disk each time.
 */
#include "platform/foundation/bundle.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/property_list.hpp"

namespace platform {

std::filesystem::path executableFolder() {
  std::error_code error;
  // The link names the running program itself, so the result does not depend on the working
  // directory.
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

namespace {

std::filesystem::path locateResources() {
  // A variable that is set but empty counts as unset. A folder named this way is taken as it is,
  // without testing that it exists.
  if (const char* explicitFolder = std::getenv("VURN_RESOURCES_DIR"); explicitFolder && *explicitFolder) {
    return explicitFolder;
  }
  if (const char* source = std::getenv("VURN_SOURCE_DIR"); source && *source) {
    return std::filesystem::path(source) / "resources";
  }
  // The ".." is resolved on the text alone: /opt/app/bin becomes /opt/app/resources. When the
  // executable is unknown, the path is ../resources, relative to the working directory.
  std::filesystem::path besideExecutable = (executableFolder() / ".." / "resources").lexically_normal();
  std::error_code error;
#ifdef VURN_BUILT_IN_RESOURCES_DIR
  if (!std::filesystem::is_directory(besideExecutable, error)) return VURN_BUILT_IN_RESOURCES_DIR;
#endif
  return besideExecutable;
}

// A resource name stays inside the resource folder: no absolute paths and no "..".
bool isSafeRelativeName(const std::filesystem::path& name) {
  if (name.empty() || name.is_absolute() || name.has_root_name()) return false;
  for (const auto& component : name) {
    // Whole components are compared, so "a..b" is accepted while "a/../b" is refused.
    if (component == "..") return false;
  }
  return true;
}

}  // namespace

const Bundle& Bundle::main() {
  // Set up once, even when several threads arrive together; later changes to the environment have
  // no effect on it.
  static NeverDestroyed<Bundle> bundle(locateResources());
  return bundle.get();
}

Bundle::Bundle(std::filesystem::path resourcePath) : resourcePath_(std::move(resourcePath)) {
  std::filesystem::path infoPath = resourcePath_ / "Info.plist";
  Result<Value> info = readPropertyListFile(infoPath);
  // An unreadable file, or one whose root is not a dictionary, does not stop construction: an
  // empty dictionary takes its place, so lookups by key still have one to ask.
  if (info && info->isDictionary()) {
    infoDictionary_ = std::move(*info);
  } else {
    log(LogLevel::Warning, "Bundle", "no readable info dictionary at " + infoPath.string());
    infoDictionary_ = Value::dictionary();
  }
}

std::filesystem::path Bundle::resourcePath() const { return resourcePath_; }

const Value& Bundle::infoDictionary() const { return infoDictionary_; }

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  if (name.empty()) return std::nullopt;
  std::string fileName(name);
  if (!type.empty()) {
    // The type may be given with or without its dot: "icon" with "png" or ".png" gives icon.png.
    if (type.front() == '.') type.remove_prefix(1);
    fileName += ".";
    fileName += type;
  }
  std::filesystem::path relative(fileName);
  if (!isSafeRelativeName(relative)) return std::nullopt;
  std::error_code error;
  std::filesystem::path direct = resourcePath_ / relative;
  // A folder satisfies this test as well; the group search and the index accept regular files
  // only.
  if (std::filesystem::exists(direct, error)) return direct;
  // The index is keyed by bare file name and could not match a name with a folder in it.
  if (relative.has_parent_path()) return inGroupFolders(relative);
  const auto& nested = nestedResources();
  auto found = nested.find(fileName);
  if (found == nested.end()) return std::nullopt;
  return found->second;
}

std::optional<std::filesystem::path> Bundle::inGroupFolders(const std::filesystem::path& relative) const {
  // A folder kept whole ("Kit.bundle/icon.png") may sit in any group folder of the top level;
  // the first group in sorted order wins.
  std::error_code error;
  std::vector<std::filesystem::path> groups;
  for (const auto& entry : std::filesystem::directory_iterator(resourcePath_, error)) {
    if (entry.is_directory(error)) groups.push_back(entry.path());
  }
  std::sort(groups.begin(), groups.end());
  for (const auto& group : groups) {
    if (std::filesystem::is_regular_file(group / relative, error)) return group / relative;
  }
  return std::nullopt;
}

const std::map<std::string, std::filesystem::path>& Bundle::nestedResources() const {
  // Concurrent first callers wait until the index is complete; afterwards the map is only read, so
  // no lock is needed. If the folder cannot be opened, the index stays empty.
  std::call_once(indexOnce_, [this] {
    std::error_code error;
    std::filesystem::recursive_directory_iterator walker(resourcePath_, error);
    if (error) return;
    for (auto end = std::filesystem::recursive_directory_iterator(); walker != end; walker.increment(error)) {
      if (error) break;
      // Files at depth 0 lie directly in the resource folder, where the direct lookup finds them.
      if (walker.depth() == 0 || !walker->is_regular_file(error)) continue;
      // The first path in sorted order wins, so the choice does not depend on the directory order.
      std::string fileName = walker->path().filename().string();
      auto [position, inserted] = nestedResources_.emplace(fileName, walker->path());
      if (!inserted && walker->path() < position->second) position->second = walker->path();
    }
  });
  return nestedResources_;
}

}  // namespace platform
