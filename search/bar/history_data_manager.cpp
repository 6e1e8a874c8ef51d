#include "search/bar/history_data_manager.hpp"

#include <algorithm>

#include "core/gv_file_manager.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {
constexpr const char* kLogTag = "HistoryDataManager";
}

std::shared_ptr<HistoryDataManager> HistoryDataManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<HistoryDataManager>> instance(std::make_shared<HistoryDataManager>(
      std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / kFileName));
  return *instance;
}

HistoryDataManager::HistoryDataManager(std::filesystem::path file) : file_(std::move(file)) { load(); }

void HistoryDataManager::load() {
  keywords_.clear();
  damagedInPlace_ = false;
  auto& defaults = platform::UserDefaults::standard();
  if (!platform::fileExists(file_)) {
    defaults.setBool(kIsNewHistoryData, true);
    return;
  }
  auto bytes = platform::readFile(file_);
  if (!bytes.ok()) {
    platform::logf(platform::LogLevel::Error, kLogTag, "the history was not read: %s",
                   bytes.error().description.c_str());
    return;
  }
  NSDataArchive archive(std::move(bytes.value()));
  if (archive.length() < 12 || archive.readUInt() != kMagic) {
    setAsideDamagedFile();
    return;
  }
  archive.readUInt();  // the version
  const uint32_t count = archive.readUInt();
  // The layout is told by the records themselves: the one in which exactly `count` records fill
  // the file. A flag kept elsewhere can be lost or stale, and reading one layout as the other
  // turns counts and points into names. The current layout wins a tie, since reading it writes
  // nothing.
  auto records = readHistoryRecords(archive, count, HistoryRecordLayout::Current);
  const bool current = records.has_value();
  if (!current) records = readHistoryRecords(archive, count, HistoryRecordLayout::Old);
  if (!records) {
    // Neither layout: kept aside as it is for whoever can read it, and the history starts empty.
    setAsideDamagedFile();
    return;
  }
  if (records->size() > kMaximumEntries) records->resize(kMaximumEntries);
  keywords_ = std::move(*records);
  // An old-layout file is rewritten once; until that write succeeds the file stays old, and the
  // next load reads it as old again.
  if (!current && !save()) return;
  defaults.setBool(kIsNewHistoryData, true);
}

bool HistoryDataManager::setAsideDamagedFile() {
  std::filesystem::path aside = file_;
  aside += kDamagedSuffix;
  if (auto moved = platform::moveFileDurably(file_, aside); !moved) {
    platform::logf(platform::LogLevel::Error, kLogTag, "the damaged history stays in place: %s",
                   moved.error().description.c_str());
    damagedInPlace_ = true;
    return false;
  }
  damagedInPlace_ = false;
  platform::logf(platform::LogLevel::Warning, kLogTag, "the history file was damaged; it is kept as %s",
                 aside.filename().string().c_str());
  return true;
}

bool HistoryDataManager::save() {
  // A file no layout reads is never written over: it must be set aside first.
  if (damagedInPlace_ && !setAsideDamagedFile()) return false;
  return writeHistoryFile(file_, kMagic, kVersion, keywords_, kLogTag, "the history");
}

size_t HistoryDataManager::indexOfKeyword(std::string_view text) const {
  return indexOfHistoryKeyword(keywords_, text);
}

void HistoryDataManager::putInFront(std::shared_ptr<HistoryKeyword> entry) {
  while (keywords_.size() >= kMaximumEntries) keywords_.pop_back();
  keywords_.insert(keywords_.begin(), std::move(entry));
}

void HistoryDataManager::addKeyword(const std::string& text) {
  if (text.empty()) return;
  const std::string name = historyTextThatFits(text);
  if (const size_t index = indexOfKeyword(name); index != kNotFound) {
    auto entry = keywords_[index];
    entry->setFrequency(entry->frequency() + 1);
    keywords_.erase(keywords_.begin() + static_cast<ptrdiff_t>(index));
    keywords_.insert(keywords_.begin(), std::move(entry));
  } else {
    putInFront(std::make_shared<HistoryKeyword>(name, 0));
  }
  save();
}

void HistoryDataManager::addPointInfo(const std::shared_ptr<GVPointInfo>& point) {
  if (!point) return;
  const std::string name = historyTextThatFits(point->name());
  if (const size_t index = indexOfKeyword(name); index != kNotFound) {
    auto entry = keywords_[index];
    entry->setFrequency(entry->frequency() + 1);
    if (entry->addr().empty()) entry->setAddr(historyTextThatFits(point->addr()));
    keywords_.erase(keywords_.begin() + static_cast<ptrdiff_t>(index));
    keywords_.insert(keywords_.begin(), std::move(entry));
  } else {
    auto entry = std::make_shared<HistoryKeyword>(name, 1);
    entry->setAddr(historyTextThatFits(point->addr()));
    entry->setMapPoint(point->mapPoint());
    entry->setUid(point->uid());
    putInFront(std::move(entry));
  }
  save();
}

void HistoryDataManager::removeKeywordAtIndex(size_t index) {
  if (index >= keywords_.size()) return;
  keywords_.erase(keywords_.begin() + static_cast<ptrdiff_t>(index));
  save();
}

void HistoryDataManager::clear() {
  keywords_.clear();
  save();
  platform::NotificationCenter::defaultCenter().post(GVHistoryDataManagerDidClearNotification);
}

void HistoryDataManager::setKeywords(std::vector<std::shared_ptr<HistoryKeyword>> keywords) {
  if (keywords.size() > kMaximumEntries) keywords.resize(kMaximumEntries);
  keywords_ = std::move(keywords);
}
