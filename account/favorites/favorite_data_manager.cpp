/*
 * Keeps favourite places and routes in memory and mirrors them to files in one folder. The add,
 * find and erase methods work on the lists, and the save methods write them out, so a caller of
 * addPOI or addRoute must save afterwards. Removing a place that has a cloud id also queues that
 * id for the next sync to delete, and the queue is written in the same file as the places. The
 * load methods rebuild the lists, skipping entries they cannot use. Changes to the places or to
 * the star visibility are announced through one notification.
 */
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

// One hook for the whole process, shared by every manager instance; it stays empty until
// setOverlayHider is called, so callers test it first.
std::function<void(bool)>& overlayHider() {
  static NeverDestroyed<std::function<void(bool)>> hider;
  return *hider;
}

void postChanged() { NotificationCenter::defaultCenter().post(GVFavoriteChangedNotification); }

// "favorite.dat" carries the deleted and renamed cloud ids beside the places (readers of the file
// take "fav_list" and ignore other members), so a removal and the id the next sync must delete
// reach the disk in one write; the two id files follow as before.
constexpr const char* kDeletedMember = "deleted_ids";
constexpr const char* kRenamedMember = "renamed_ids";

Value identifierArray(const std::vector<Value>& identifiers) {
  Value list = Value::array();
  for (const Value& identifier : identifiers) list.push(identifier);
  return list;
}

// Nothing means the file has no such array, which differs from an empty array: loadFromArchive
// then keeps the ids it took from the id files.
std::optional<std::vector<Value>> identifierMember(const Value& file, const char* member) {
  if (!file[member].isArray()) return std::nullopt;
  const auto& list = file[member].asArray();
  return std::vector<Value>(list.begin(), list.end());
}

// A file that is missing or cannot be parsed gives an empty list, not an error.
std::vector<Value> readIdentifiers(const std::filesystem::path& file) {
  std::vector<Value> identifiers;
  auto bytes = readFile(file);
  if (!bytes.ok()) return identifiers;
  auto list = propertyListFromData(*bytes);
  if (!list.ok()) return identifiers;
  for (const Value& identifier : (*list)["POIs"].asArray()) identifiers.push_back(identifier);
  return identifiers;
}

// A failure is logged and not returned, because the same ids are also written into "favorite.dat"
// by writePlaces.
void writeIdentifiers(const std::filesystem::path& file, const std::vector<Value>& identifiers) {
  auto bytes = dataFromPropertyList(Value::dictionary({{"POIs", identifierArray(identifiers)}}), PropertyListFormat::XML);
  if (!bytes.ok() || !writeFileAtomically(file, *bytes).ok()) {
    logf(LogLevel::Warning, kTag, "cannot write %s", file.filename().c_str());
  }
}

bool hasIdentify(const JsonPOIInfo& place) { return !place.identify().isNull(); }

}  // namespace

std::shared_ptr<FavoriteDataManager> FavoriteDataManager::defaultManager() {
  // Must be owned by a shared_ptr: the sync hands out weak_from_this() to its callbacks, and
  // without an owner those would be empty and the replies dropped. Nothing is read from disk here;
  // loadFromArchive does that.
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
  // The ids written with the places win: that write comes first, the id files after it.
  PlacesFile places = readPlacesFile(folder_ / kPlacesFile);
  POIs_ = std::move(places.places);
  // When the places file was damaged or carries no ids, both members are unset and the ids just
  // loaded from the id files stay.
  if (places.deleted) deletedPOIIDs_ = std::move(*places.deleted);
  if (places.renamed) renamePOIIDs_ = std::move(*places.renamed);
  loadRoutes(folder_ / kRoutesIndexFile);
  postChanged();
}

void FavoriteDataManager::saveToArchive() {
  assertMainThread("FavoriteDataManager::saveToArchive");
  savePOIs();  // the ids with the places, then the id files
  saveRoutes();
}

void FavoriteDataManager::loadDeletedIDs() {
  deletedPOIIDs_ = readIdentifiers(folder_ / kDeletedIDsFile);
  renamePOIIDs_ = readIdentifiers(folder_ / kRenamedIDsFile);
}

void FavoriteDataManager::saveDeletedIDs() {
  // The places file goes first since it holds the ids too. If the process dies before the id files
  // follow, loadFromArchive still finds the newer ids there.
  writePlaces();
  writeIdentifiers(folder_ / kDeletedIDsFile, deletedPOIIDs_);
  writeIdentifiers(folder_ / kRenamedIDsFile, renamePOIIDs_);
}

// A file we cannot read keeps its name for the user and out of the way of the next write.
void FavoriteDataManager::setAside(const std::filesystem::path& file) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = file;
  aside += std::string(kDamagedSuffix) + std::to_string(seconds);
  // Two damaged files within one second must not overwrite each other: after
  // "favorite.dat.damaged-1700000000" come the same name with "-1", then "-2", until a name is
  // free.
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
  // With the error code passed in, a missing folder gives an empty range instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (entry.path().filename().string().find(kDamagedSuffix) != std::string::npos) found.push_back(entry.path());
  }
  // The names differ in their seconds, which have the same number of digits, so sorting by name
  // puts the older files first.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::shared_ptr<JsonPOIInfo>> FavoriteDataManager::loadPOIs(const std::filesystem::path& file) {
  return readPlacesFile(file).places;
}

FavoriteDataManager::PlacesFile FavoriteDataManager::readPlacesFile(const std::filesystem::path& file) {
  PlacesFile read;
  auto bytes = readFile(file);
  // With no bytes there is nothing worth keeping, so the file is not set aside and the store
  // starts empty.
  if (!bytes.ok() || bytes->empty()) return read;
  auto json = parseJSON(*bytes);
  // Bytes that are not a JSON object with a "fav_list" array are moved away before returning,
  // because the next writePlaces would replace them.
  if (!json.ok() || !json->isDictionary() || !(*json)["fav_list"].isArray()) {
    setAside(file);
    return read;
  }
  Value list = (*json)["fav_list"];
  // Elements that are not dictionaries are skipped and do not count towards the limit; reading
  // stops once 1000 places are taken.
  for (size_t i = 0; i < list.size() && read.places.size() < kMaximumPlaces; ++i) {
    Value* element = list.mutableElement(i);
    if (!element || !element->isDictionary()) continue;
    read.places.push_back(JsonPOIInfo::initWithDictionary(*element));
  }
  read.deleted = identifierMember(*json, kDeletedMember);
  read.renamed = identifierMember(*json, kRenamedMember);
  return read;
}

void FavoriteDataManager::writePlaces() {
  Value list = Value::array();
  for (const auto& place : POIs_) list.push(place->dictionary());
  const Value file = Value::dictionary({{"tag", "POIs"},
                                        {"version", "2.4"},
                                        {"fav_list", std::move(list)},
                                        {kDeletedMember, identifierArray(deletedPOIIDs_)},
                                        {kRenamedMember, identifierArray(renamePOIIDs_)}});
  auto text = writeJSON(file);
  std::error_code error;
  // The error is ignored on purpose of order: if the folder is still missing, the write below
  // fails and is logged.
  std::filesystem::create_directories(folder_, error);
  if (!text.ok() || !writeFileAtomically(folder_ / kPlacesFile, std::string_view(*text)).ok()) {
    logf(LogLevel::Warning, kTag, "cannot write %s", kPlacesFile);
  }
}

void FavoriteDataManager::savePOIs() {
  saveDeletedIDs();
  postChanged();
}

void FavoriteDataManager::loadRoutes(const std::filesystem::path& indexFile) {
  // Cleared before the read, so a missing index leaves no routes rather than the earlier ones.
  routes_.clear();
  auto index = readFile(indexFile);
  if (!index.ok()) return;
  NSDataArchive archive(std::move(*index));
  const uint8_t count = archive.readUChar();
  const std::filesystem::path folder = indexFile.parent_path();
  for (uint8_t i = 0; i < count; ++i) {
    // The name is taken from the archive before any check can skip the route, so the next pass
    // starts at the next name.
    const auto name = archive.readString();
    // Only plain names beside the index: a name is never a path.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") continue;
    auto bytes = readFile(folder / *name);
    if (!bytes.ok()) continue;
    NSDataArchive routeArchive(std::move(*bytes));
    auto route = std::make_shared<JsonRoute>();
    if (!route->load(routeArchive) || route->isOldVersionForWalk()) continue;
    // Keeps the route tied to its file, so saveRoutes writes it back under the same name.
    route->setStoredFileName(*name);
    routes_.push_back(std::move(route));
  }
}

void FavoriteDataManager::saveRoutes() {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  // Route files first, so that the index never names a file that is not there yet.
  NSDataArchive index;
  // The count is one byte. It cannot wrap: the loader reads at most 255 routes and addRoute
  // refuses from 100 upwards.
  index.writeUChar(static_cast<uint8_t>(routes_.size() & 0xFF));
  for (const auto& route : routes_) {
    NSDataArchive archive;
    route->save(archive);
    const std::string& name = route->storedFileName();
    // A failed route write does not stop the others. The name still goes into the index to match
    // the count, and loadRoutes passes over a file it cannot read.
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

// Changes memory only and stores the pointer itself, so later changes to the object show in the
// list. An equal place is replaced where it stands, which keeps the list order.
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
  forgetPOIAtIndex(index);
  savePOIs();
}

// The index must be valid, as callers check it. The cloud id is read before the erase; a place
// without one was not stored in the cloud and leaves nothing to delete.
void FavoriteDataManager::forgetPOIAtIndex(size_t index) {
  if (hasIdentify(*POIs_[index])) deletedPOIIDs_.push_back(POIs_[index]->identify());
  POIs_.erase(POIs_.begin() + static_cast<long>(index));
}

bool FavoriteDataManager::addOrRenamePOI(const JsonPOIInfo& place, const std::string& name) {
  assertMainThread("FavoriteDataManager::addOrRenamePOI");
  auto copy = place.copy();
  // At the limit a new place is refused before anything stored is touched.
  if (POIs_.size() >= kMaximumPlaces && findPOI(*copy) < 0) return false;
  // The old place goes in memory only: one write holds the renamed place with the ids, so a kill
  // never leaves the place gone with its new name unwritten.
  if (const long found = findPOI(*copy); found >= 0) {
    // The rename is recorded first, because the erase in the next call makes the index point at
    // another place. A cloud id thus lands in both lists, which syncResult relies on. The erase
    // also frees a slot: with 1000 places a rename goes to 999 and back to 1000.
    addRenamePOIAtIndex(static_cast<size_t>(found));
    forgetPOIAtIndex(static_cast<size_t>(found));
  }
  copy->setName(name);
  copy->removeServerInformation();
  if (!addPOI(copy)) return false;
  saveToArchive();
  return true;
}

// The queued ids go as well, since they name entries of the former account's cloud. Places without
// a cloud id stay.
void FavoriteDataManager::clearItemsWithIdentify() {
  deletedPOIIDs_.clear();
  renamePOIIDs_.clear();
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

// At 100 routes even a replacement is refused. Memory only; saveRoutes writes it.
bool FavoriteDataManager::addRoute(std::shared_ptr<JsonRoute> route) {
  if (!route || routes_.size() >= kMaximumRoutes) return false;
  if (const long found = findRoute(*route); found >= 0) {
    routes_[static_cast<size_t>(found)] = std::move(route);
  } else {
    routes_.push_back(std::move(route));
  }
  return true;
}

// Takes the route out of memory; the index on disk still names it until saveRoutes runs. An index
// past the end is ignored.
void FavoriteDataManager::removeRouteAtIndex(size_t index) {
  if (index < routes_.size()) routes_.erase(routes_.begin() + static_cast<long>(index));
}

void FavoriteDataManager::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  // The overlay changes before the notification, so observers find it in its new state. The flag
  // is not written to disk.
  if (const auto& hider = overlayHider()) hider(hidden);
  postChanged();
}
