/*
 * Loads the package catalogue into memory with one file mapping per entry, then resolves request
 * paths against that list. Loading is all or nothing: one bad entry discards the store and leaves
 * the reason in the error text. Lookup strips the path from both ends until the spelling and
 * version remain.
 */
#include "service/offline_package_store.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

namespace {

constexpr std::string_view kPrimaryPrefix = "vurn_map/";

}  // namespace

std::unique_ptr<OfflinePackageStore> OfflinePackageStore::load(const std::string& packagesRoot, std::string& error) {
  const std::string cataloguePath = packagesRoot + "/catalogue.json";
  const auto text = platform::readFile(cataloguePath);
  if (!text.ok()) {
    error = "cannot read " + cataloguePath;
    return nullptr;
  }
  const auto catalogue = platform::parseJSON(platform::ByteView(*text));
  if (!catalogue.ok() || !catalogue->isDictionary() || !catalogue->contains("packages")) {
    error = cataloguePath + " is no package catalogue";
    return nullptr;
  }
  auto store = std::make_unique<OfflinePackageStore>();
  store->version_ = (*catalogue)["version"].asInt();
  store->directory_ = (*catalogue)["dirNew"].asString();
  for (const platform::Value& entry : (*catalogue)["packages"].asArray()) {
    Package package;
    package.id = entry["id"].asInt();
    package.spelling = entry["spelling"].asString();
    package.version = entry["ver"].asInt();
    // Spelling "abc" with version 12 gives abc12.zip under the root. The path is only text here;
    // the file is opened after the spelling has passed the check below.
    const std::string file = packagesRoot + "/" + package.spelling + std::to_string(package.version) + ".zip";
    // A name that could leave the folder is no spelling.
    if (package.spelling.empty() || package.spelling.find_first_of("/\\.") != std::string::npos) {
      error = cataloguePath + " lists a bad spelling";
      return nullptr;
    }
    package.file = platform::MappedFile::open(file);
    if (!package.file || package.file->bytes().empty()) {
      error = "cannot map " + file;
      return nullptr;
    }
    store->packages_.push_back(std::move(package));
  }
  return store;
}

const OfflinePackageStore::Package* OfflinePackageStore::find(std::string_view path) const {
  if (path.starts_with(kPrimaryPrefix)) path.remove_prefix(kPrimaryPrefix.size());
  // The length test must precede the index. The slash test keeps directory "v2" from matching
  // "v20/abc.zip".
  if (!path.starts_with(directory_) || path.size() <= directory_.size() || path[directory_.size()] != '/') {
    return nullptr;
  }
  path.remove_prefix(directory_.size() + 1);
  if (!path.ends_with(".zip")) return nullptr;
  path.remove_suffix(4);
  for (const Package& package : packages_) {
    // One spelling may begin another: for "anyang12", the entry "an" leaves "yang12", which is no
    // version, so the search continues.
    if (!path.starts_with(package.spelling)) continue;
    const std::string_view version = path.substr(package.spelling.size());
    // The version is compared as text, so "012" does not match 12.
    if (version.empty() || version == std::to_string(package.version)) return &package;
  }
  return nullptr;
}
