#include "account/favorites/favorite_data_manager.hpp"

#include <chrono>
#include <system_error>

#include "core/gv_file_manager.hpp"
#include "core/ns_data_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/property_list.hpp"

using namespace platform;

namespace {

constexpr const char* kTag = "FavoriteDataManager";

std::function<void(bool)>& overlayHider() {
  static NeverDestroyed<std::function<void(bool)>> hider;
  return *hider;
}

void postChanged() { NotificationCenter::defaultCenter().post(GVFavoriteChangedNotification); }

std::vector<Value> readIdentifiers(const std::filesystem::path& file) {
  std::vector<Value> identifiers;
  auto bytes = readFile(file);
  if (!bytes.ok()) return identifiers;
  auto list = propertyListFromData(*bytes);
  if (!list.ok()) return identifiers;
  for (const Value& identifier : (*list)["POIs"].asArray()) identifiers.push_back(identifier);
  return identifiers;
}

void writeIdentifiers(const std::filesystem::path& file, const std::vector<Value>& identifiers) {
  Value list = Value::array();
  for (const Value& identifier : identifiers) list.push(identifier);
  auto bytes = dataFromPropertyList(Value::dictionary({{"POIs", std::move(list)}}), PropertyListFormat::XML);
  if (!bytes.ok() || !writeFileAtomically(file, *bytes).ok()) {
    logf(LogLevel::Warning, kTag, "cannot write %s", file.filename().c_str());
  }
}

bool hasIdentify(const JsonPOIInfo& place) { return !place.identify().isNull(); }

}  // namespace

std::shared_ptr<FavoriteDataManager> FavoriteDataManager::defaultManager() {
  static NeverDestroyed<std::shared_ptr<FavoriteDataManager>> instance(
      std::make_shared<FavoriteDataManager>(GVFileManager::defaultManager()->userDirectory()));
  return *instance;
}

FavoriteDataManager::FavoriteDataManager(std::filesystem::path folder) : folder_(std::move(folder)) {}

void FavoriteDataManager::setOverlayHider(std::function<void(bool)> hider) { overlayHider() = std::move(hider); }

// ---- Files.

void FavoriteDataManager::loadFromArchive() {
  assertMainThread("FavoriteDataManager::loadFromArchive");
  loadDeletedIDs();
  POIs_ = loadPOIs(folder_ / kPlacesFile);
  loadRoutes(folder_ / kRoutesIndexFile);
  postChanged();
}

void FavoriteDataManager::saveToArchive() {
  assertMainThread("FavoriteDataManager::saveToArchive");
  saveDeletedIDs();
  savePOIs();
  saveRoutes();
}

void FavoriteDataManager::loadDeletedIDs() {
  deletedPOIIDs_ = readIdentifiers(folder_ / kDeletedIDsFile);
  renamePOIIDs_ = readIdentifiers(folder_ / kRenamedIDsFile);
}

void FavoriteDataManager::saveDeletedIDs() {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  writeIdentifiers(folder_ / kDeletedIDsFile, deletedPOIIDs_);
  writeIdentifiers(folder_ / kRenamedIDsFile, renamePOIIDs_);
}

// A file we cannot read keeps its name for the user and out of the way of the next write.
void FavoriteDataManager::setAside(const std::filesystem::path& file) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = file;
  aside += std::string(kDamagedSuffix) + std::to_string(seconds);
  for (int n = 1; std::filesystem::exists(aside); ++n) {
    aside = file;
    aside += std::string(kDamagedSuffix) + std::to_string(seconds) + "-" + std::to_string(n);
  }
  if (moveFileDurably(file, aside).ok()) {
    logf(LogLevel::Warning, kTag, "%s could not be read; kept as %s", file.filename().c_str(),
         aside.filename().c_str());
  } else {
    logf(LogLevel::Error, kTag, "%s could not be read nor set aside", file.filename().c_str());
  }
}

std::vector<std::filesystem::path> FavoriteDataManager::damagedFiles() const {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (entry.path().filename().string().find(kDamagedSuffix) != std::string::npos) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::shared_ptr<JsonPOIInfo>> FavoriteDataManager::loadPOIs(const std::filesystem::path& file) {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  auto bytes = readFile(file);
  if (!bytes.ok() || bytes->empty()) return places;
  auto json = parseJSON(*bytes);
  if (!json.ok() || !json->isDictionary() || !(*json)["fav_list"].isArray()) {
    setAside(file);
    return places;
  }
  Value list = (*json)["fav_list"];
  for (size_t i = 0; i < list.size() && places.size() < kMaximumPlaces; ++i) {
    Value* element = list.mutableElement(i);
    if (!element || !element->isDictionary()) continue;
    places.push_back(JsonPOIInfo::initWithDictionary(*element));
  }
  return places;
}

void FavoriteDataManager::writePlaces() {
  Value list = Value::array();
  for (const auto& place : POIs_) list.push(place->dictionary());
  const Value file = Value::dictionary({{"tag", "POIs"}, {"version", "2.4"}, {"fav_list", std::move(list)}});
  auto text = writeJSON(file);
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (!text.ok() || !writeFileAtomically(folder_ / kPlacesFile, std::string_view(*text)).ok()) {
    logf(LogLevel::Warning, kTag, "cannot write %s", kPlacesFile);
  }
}

void FavoriteDataManager::savePOIs() {
  writePlaces();
  postChanged();
}

void FavoriteDataManager::loadRoutes(const std::filesystem::path& indexFile) {
  routes_.clear();
  auto index = readFile(indexFile);
  if (!index.ok()) return;
  NSDataArchive archive(std::move(*index));
  const uint8_t count = archive.readUChar();
  const std::filesystem::path folder = indexFile.parent_path();
  for (uint8_t i = 0; i < count; ++i) {
    const auto name = archive.readString();
    // Only plain names beside the index: a name is never a path.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") continue;
    auto bytes = readFile(folder / *name);
    if (!bytes.ok()) continue;
    NSDataArchive routeArchive(std::move(*bytes));
    auto route = std::make_shared<JsonRoute>();
    if (!route->load(routeArchive) || route->isOldVersionForWalk()) continue;
    route->setStoredFileName(*name);
    routes_.push_back(std::move(route));
  }
}

void FavoriteDataManager::saveRoutes() {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  // Route files first, so that the index never names a file that is not there yet.
  NSDataArchive index;
  index.writeUChar(static_cast<uint8_t>(routes_.size() & 0xFF));
  for (const auto& route : routes_) {
    NSDataArchive archive;
    route->save(archive);
    const std::string& name = route->storedFileName();
    if (!writeFileAtomically(folder_ / name, archive.data()).ok()) {
      logf(LogLevel::Warning, kTag, "cannot write a route file");
    }
    index.writeString(name);
  }
  if (!writeFileAtomically(folder_ / kRoutesIndexFile, index.data()).ok()) {
    logf(LogLevel::Warning, kTag, "cannot write %s", kRoutesIndexFile);
  }
}

// ---- Places.

long FavoriteDataManager::findPOI(const JsonPOIInfo& place) const {
  for (size_t i = 0; i < POIs_.size(); ++i) {
    if (POIs_[i]->isEqual(place)) return static_cast<long>(i);
  }
  return -1;
}

bool FavoriteDataManager::addPOI(std::shared_ptr<JsonPOIInfo> place) {
  if (!place || POIs_.size() >= kMaximumPlaces) return false;
  if (const long found = findPOI(*place); found >= 0) {
    POIs_[static_cast<size_t>(found)] = std::move(place);
  } else {
    POIs_.push_back(std::move(place));
  }
  return true;
}

void FavoriteDataManager::addPOIs(const std::vector<std::shared_ptr<JsonPOIInfo>>& places) {
  for (const auto& place : places) addPOI(place);
}

void FavoriteDataManager::addRenamePOIAtIndex(size_t index) {
  if (index >= POIs_.size() || !hasIdentify(*POIs_[index])) return;
  renamePOIIDs_.push_back(POIs_[index]->identify());
}

void FavoriteDataManager::removePOIAtIndex(size_t index) {
  assertMainThread("FavoriteDataManager::removePOIAtIndex");
  if (index >= POIs_.size()) return;
  if (hasIdentify(*POIs_[index])) deletedPOIIDs_.push_back(POIs_[index]->identify());
  POIs_.erase(POIs_.begin() + static_cast<long>(index));
  savePOIs();
}

bool FavoriteDataManager::addOrRenamePOI(const JsonPOIInfo& place, const std::string& name) {
  assertMainThread("FavoriteDataManager::addOrRenamePOI");
  auto copy = place.copy();
  // At the limit a new place is refused before anything stored is touched.
  if (POIs_.size() >= kMaximumPlaces && findPOI(*copy) < 0) return false;
  if (const long found = findPOI(*copy); found >= 0) {
    addRenamePOIAtIndex(static_cast<size_t>(found));
    removePOIAtIndex(static_cast<size_t>(found));
  }
  copy->setName(name);
  copy->removeServerInformation();
  if (!addPOI(copy)) return false;
  saveToArchive();
  return true;
}

void FavoriteDataManager::clearItemsWithIdentify() {
  deletedPOIIDs_.clear();
  renamePOIIDs_.clear();
  saveDeletedIDs();
  std::erase_if(POIs_, [](const auto& place) { return hasIdentify(*place); });
  savePOIs();
}

// ---- Routes.

long FavoriteDataManager::findRoute(const JsonRoute& route) const {
  for (size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i]->isEqual(route)) return static_cast<long>(i);
  }
  return -1;
}

bool FavoriteDataManager::addRoute(std::shared_ptr<JsonRoute> route) {
  if (!route || routes_.size() >= kMaximumRoutes) return false;
  if (const long found = findRoute(*route); found >= 0) {
    routes_[static_cast<size_t>(found)] = std::move(route);
  } else {
    routes_.push_back(std::move(route));
  }
  return true;
}

void FavoriteDataManager::removeRouteAtIndex(size_t index) {
  if (index < routes_.size()) routes_.erase(routes_.begin() + static_cast<long>(index));
}

void FavoriteDataManager::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  if (const auto& hider = overlayHider()) hider(hidden);
  postChanged();
}
