/*
 * Keeps two recency-ordered lists of places in memory and mirrors each to its own JSON file.
 * Loading fills both lists; adding, removing or clearing changes a list and then saves it. Saving
 * is more than writing: it also ages the scores and sorts the list, and adding relies on that
 * order to know which record to drop. A change to a list must therefore be followed by its save.
 */
#include "route/search/route_search_history_manager.hpp"

#include <algorithm>
#include <system_error>

#include "core/gv_file_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

constexpr const char* kHistoryTag = "RouteSearchHistoryManager";

// Keeps the unreadable file for inspection; an older set-aside copy is replaced.
void setAside(const std::filesystem::path& path) {
  // += joins the suffix straight to the file name, giving "routesearchistory.dat.damaged", where
  // /= would make a path below it.
  std::filesystem::path aside = path;
  aside += RouteSearchHistoryManager::kDamagedSuffix;
  const auto moved = platform::moveFileDurably(path, aside);
  if (moved.ok()) {
    platform::log(platform::LogLevel::Warning, kHistoryTag,
                  "the history file " + path.filename().string() + " cannot be read; it was moved aside to " +
                      aside.filename().string());
  } else {
    platform::log(platform::LogLevel::Warning, kHistoryTag,
                  "the history file " + path.filename().string() + " cannot be read and could not be moved aside: " +
                      moved.error().description);
  }
}

}  // namespace

RouteSearchHistoryManager& RouteSearchHistoryManager::defaultManager() {
  static platform::NeverDestroyed<RouteSearchHistoryManager> instance(
      std::filesystem::path(GVFileManager::defaultManager()->userDirectory()));
  return *instance;
}

RouteSearchHistoryManager::RouteSearchHistoryManager(std::filesystem::path directory) : directory_(std::move(directory)) {
  load();
}

void RouteSearchHistoryManager::load() {
  routeHistoryArray_ = arrayFromFile(getLocalFileName());
  taxiHistoryArray_ = arrayFromFile(taxiFullFileName());
}

RouteSearchHistoryManager::List RouteSearchHistoryManager::arrayFromFile(const std::filesystem::path& path) {
  List list;
  std::error_code error;
  // The error_code overload does not throw; a failed check counts as a missing file and gives an
  // empty list.
  if (!std::filesystem::exists(path, error)) return list;
  const auto bytes = platform::readFile(path);
  // A read failure is only logged. The file stays in place, since its content has not been shown
  // to be damaged.
  if (!bytes.ok()) {
    platform::log(platform::LogLevel::Warning, kHistoryTag,
                  "cannot read " + path.filename().string() + ": " + bytes.error().description);
    return list;
  }
  // Zero bytes are how an empty list is saved, so this must come before the parser, for which they
  // are no JSON document and would get the file set aside.
  if (bytes->empty()) return list;
  const auto parsed = platform::parseJSON(platform::ByteView(bytes->data(), bytes->size()));
  if (!parsed.ok() || !(*parsed)[kListKey].isArray()) {
    setAside(path);
    return list;
  }
  for (const auto& element : (*parsed)[kListKey].asArray()) {
    auto record = std::make_shared<RouteSearchKeyword>();
    record->load(element);
    list.push_back(std::move(record));
  }
  return list;
}

void RouteSearchHistoryManager::saveToFile(List& list, const std::filesystem::path& path, bool withoutUnplaced) {
  platform::Status written;
  if (list.empty()) {
    written = platform::writeFileAtomically(path, std::string_view());
  } else {
    // Ageing makes the next touched record win: A saved at 9999 drops to 9998 when B, touched at
    // 10000, is saved at 9999. All scores fall by the same step, so the older order holds, and the
    // stable sort keeps equal scores in place.
    for (auto& record : list) record->setFrequent(record->frequent() - 1);
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->frequent() > b->frequent(); });
    platform::Value records = platform::Value::array();
    for (auto& record : list) {
      // A skipped record has still been aged and sorted above. If all are skipped, the file holds
      // an empty array, which loads as an empty list.
      if (withoutUnplaced && (record->mapPoint().x == 0 || record->mapPoint().y == 0)) continue;
      record->save(records);
    }
    const auto text = platform::writeJSON(platform::Value::dictionary({{std::string(kListKey), records}}));
    if (!text.ok()) {
      platform::log(platform::LogLevel::Warning, kHistoryTag,
                    "cannot write " + path.filename().string() + ": " + text.error().description);
      // Returning before the write leaves the previous file as it was.
      return;
    }
    written = platform::writeFileAtomically(path, *text);
  }
  if (!written.ok()) {
    platform::log(platform::LogLevel::Warning, kHistoryTag,
                  "cannot save " + path.filename().string() + ": " + written.error().description);
  }
}

void RouteSearchHistoryManager::save() {
  saveRoute();
  saveTaxi();
}

bool RouteSearchHistoryManager::addTo(List& list, const GVPointInfo& point) {
  const size_t index = indexOfKeywork(point.name(), list);
  if (index == kNotFound) {
    auto record = std::make_shared<RouteSearchKeyword>();
    record->setName(point.name());
    record->setAddr(point.addr());
    record->setMapPoint(point.mapPoint());
    record->setUid(point.uid());
    record->setFrequent(RouteSearchKeyword::kTouchedFrequent);
    // The last record is the one with the lowest score, because the last save sorted the list. One
    // is dropped for one added, so a full list stays at 100 and a longer one keeps its length.
    if (list.size() >= kMaxRecords) list.pop_back();
    // The new record goes to the back and reaches the front only when the caller's save sorts the
    // list.
    list.push_back(std::move(record));
    return true;
  }
  auto& record = list[index];
  record->setFrequent(RouteSearchKeyword::kTouchedFrequent);
  record->setMapPoint(point.mapPoint());
  record->setAddr(point.addr());
  return false;
}

void RouteSearchHistoryManager::addRecord(const GVPointInfo& point) {
  platform::assertMainThread("RouteSearchHistoryManager::addRecord");
  if (addTo(routeHistoryArray_, point)) {
    saveRoute();
  } else {
    // A touched place saves both lists. The taxi scores then all drop by one as well, which leaves
    // their order unchanged.
    save();
  }
}

void RouteSearchHistoryManager::addTaxiRecord(const GVPointInfo& point) {
  platform::assertMainThread("RouteSearchHistoryManager::addTaxiRecord");
  addTo(taxiHistoryArray_, point);
  saveTaxi();
}

size_t RouteSearchHistoryManager::indexOfKeywork(std::string_view name, const List& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->name() == name) return i;
  }
  return kNotFound;
}

void RouteSearchHistoryManager::removeRecordAtIndex(size_t index) {
  // This bound also turns kNotFound from indexOfKeywork into a no-op.
  if (index >= routeHistoryArray_.size()) return;
  routeHistoryArray_.erase(routeHistoryArray_.begin() + static_cast<std::ptrdiff_t>(index));
  saveRoute();
}

void RouteSearchHistoryManager::removeTaxiRecordAtIndex(size_t index) {
  if (index >= taxiHistoryArray_.size()) return;
  taxiHistoryArray_.erase(taxiHistoryArray_.begin() + static_cast<std::ptrdiff_t>(index));
  saveTaxi();
}

void RouteSearchHistoryManager::clear() {
  routeHistoryArray_.clear();
  saveRoute();
}
