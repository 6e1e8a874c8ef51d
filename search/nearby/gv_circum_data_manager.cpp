/*
 * Keeps a list of history entries in memory, latest first, and rewrites its file after changes
 * made through the add, remove and clear calls. Both add calls fit the text first and look it up
 * by the fitted name; a hit is counted and moved to the front, a miss becomes a new front entry.
 */
#include "search/nearby/gv_circum_data_manager.hpp"

#include "core/gv_file_manager.hpp"
#include "core/ns_data_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {
constexpr const char* kLogTag = "GVCircumDataManager";
}

std::shared_ptr<GVCircumDataManager> GVCircumDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<GVCircumDataManager>> instance(std::make_shared<GVCircumDataManager>(
      std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / kFileName));
  return *instance;
}

GVCircumDataManager::GVCircumDataManager(std::filesystem::path file) : file_(std::move(file)) { load(); }

void GVCircumDataManager::load() {
  // Clearing comes before the checks, so after setFile a missing or unreadable file leaves an
  // empty list, not the entries of the previous file.
  keywords_.clear();
  if (!platform::fileExists(file_)) return;
  auto bytes = platform::readFile(file_);
  if (!bytes.ok()) {
    platform::logf(platform::LogLevel::Error, kLogTag, "the nearby history was not read: %s",
                   bytes.error().description.c_str());
    return;
  }
  NSDataArchive archive(std::move(bytes.value()));
  // The header is three 4-byte numbers, so 12 bytes must be present before the first is read.
  if (archive.length() < 12 || archive.readUInt() != kMagic) return;
  archive.readUInt();  // the version
  const uint32_t count = archive.readUInt();
  // The count comes from the file: the records present bound the loop, not the number claimed.
  for (uint32_t i = 0; i < count && keywords_.size() < kMaximumEntries; ++i) {
    auto entry = HistoryKeyword::load(archive);
    if (!entry) {
      platform::log(platform::LogLevel::Warning, kLogTag, "the nearby history ends inside a record");
      break;
    }
    keywords_.push_back(std::move(entry));
  }
}

bool GVCircumDataManager::save() {
  return writeHistoryFile(file_, kMagic, kVersion, keywords_, kLogTag, "the nearby history");
}

size_t GVCircumDataManager::indexOfKeyword(std::string_view text) const {
  return indexOfHistoryKeyword(keywords_, text);
}

void GVCircumDataManager::moveToFront(size_t index) {
  // The copied pointer keeps the entry alive through the erase. With A, B, C and index 2, the
  // erase leaves A, B and the insert gives C, A, B. The index must be in range.
  auto entry = keywords_[index];
  keywords_.erase(keywords_.begin() + static_cast<ptrdiff_t>(index));
  keywords_.insert(keywords_.begin(), std::move(entry));
}

// Room is made before the insert: a full list of 50 drops its last entry, the oldest, and is back
// at 50 afterwards.
void GVCircumDataManager::putInFront(std::shared_ptr<HistoryKeyword> entry) {
  while (keywords_.size() >= kMaximumEntries) keywords_.pop_back();
  keywords_.insert(keywords_.begin(), std::move(entry));
}

void GVCircumDataManager::addKeyword(const std::string& text) {
  platform::assertMainThread("GVCircumDataManager::addKeyword");
  if (text.empty()) return;
  // Entries are stored under the fitted text, so a lookup by the raw text could miss one and add a
  // duplicate.
  const std::string name = historyTextThatFits(text);
  if (const size_t index = indexOfKeyword(name); index != kNotFound) {
    keywords_[index]->setFrequency(keywords_[index]->frequency() + 1);
    moveToFront(index);
  } else {
    // A typed word starts at 0, so one typed three times has a frequency of 2.
    putInFront(std::make_shared<HistoryKeyword>(name, 0));
  }
  save();
}

void GVCircumDataManager::addPointInfo(const std::shared_ptr<GVPointInfo>& point) {
  platform::assertMainThread("GVCircumDataManager::addPointInfo");
  if (!point) return;
  const std::string name = historyTextThatFits(point->name());
  if (const size_t index = indexOfKeyword(name); index != kNotFound) {
    // This refers to the slot in the list, not to a copy, so it must not be used after moveToFront
    // shifts the slots. A found entry keeps its map point.
    auto& entry = keywords_[index];
    entry->setFrequency(entry->frequency() + 1);
    if (entry->addr().empty()) entry->setAddr(historyTextThatFits(point->addr()));
    moveToFront(index);
  } else {
    auto entry = std::make_shared<HistoryKeyword>(name, 1);
    entry->setAddr(historyTextThatFits(point->addr()));
    entry->setMapPoint(point->mapPoint());
    putInFront(std::move(entry));
  }
  save();
}

void GVCircumDataManager::removeKeywordAtIndex(size_t index) {
  platform::assertMainThread("GVCircumDataManager::removeKeywordAtIndex");
  if (index >= keywords_.size()) return;
  keywords_.erase(keywords_.begin() + static_cast<ptrdiff_t>(index));
  save();
}

void GVCircumDataManager::clear() {
  platform::assertMainThread("GVCircumDataManager::clear");
  keywords_.clear();
  save();
}
