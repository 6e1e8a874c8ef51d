/*
 * Keeps the list of splash pictures, settles which one to show and fetches those still missing.
 * Creation reads the archive, then a backward pass drops ended records, picks a path and starts
 * the downloads. Each request carries its record's list position in the command number, and the
 * reply uses that number to find the record again, so both sides depend on the order of
 * mPicArray_. A finished download updates only the record in memory: the chosen path stays as it
 * was, and the archive changes only through saveToArchive.
 */
#include "stats/adv_splash_manager.hpp"

#include <unistd.h>

#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/graphics/image.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {
constexpr std::string_view kAdvSplashDataClass = "AdvSplashData";
}  // namespace

platform::Value AdvSplashData::archived() const {
  auto value = platform::archivedObject(kAdvSplashDataClass, {{"startTime", startTime},
                                                              {"endTime", endTime},
                                                              {"picUrl", picUrl},
                                                              {"isDownLoaded", isDownLoaded}});
  if (!picPath.empty()) value.set("picPath", picPath);
  return value;
}

std::shared_ptr<AdvSplashData> AdvSplashData::fromArchived(const platform::Value& value) {
  if (!value.isDictionary() || !value["startTime"].isInteger() || !value["endTime"].isInteger() ||
      !value["picUrl"].isString() || !value["isDownLoaded"].isBool()) {
    return nullptr;
  }
  // The path alone may be absent, since archived() leaves it out while it is empty.
  const platform::Value& path = value["picPath"];
  if (!path.isNull() && !path.isString()) return nullptr;
  auto record = std::make_shared<AdvSplashData>();
  record->startTime = value["startTime"].asInt();
  record->endTime = value["endTime"].asInt();
  record->picUrl = value["picUrl"].asString();
  record->picPath = path.asString();
  record->isDownLoaded = value["isDownLoaded"].asBool();
  return record;
}

std::shared_ptr<AdvSplashManager> AdvSplashManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<AdvSplashManager>> instance(
      create(GVFileManager::defaultManager()->advSplashDirectory()));
  return *instance;
}

// Choosing is a step after construction because it can reach getImageConfig, whose
// shared_from_this() needs a shared_ptr that already owns the manager; inside the constructor it
// would throw.
std::shared_ptr<AdvSplashManager> AdvSplashManager::create(std::string splashDirectory) {
  auto manager = std::make_shared<AdvSplashManager>(std::move(splashDirectory));
  manager->chooseValidPicture();
  return manager;
}

AdvSplashManager::AdvSplashManager(std::string splashDirectory) : splashDirectory_(std::move(splashDirectory)) {
  loadFromArchive();
}

std::string AdvSplashManager::archivePath() const { return splashDirectory_ + "/" + std::string(kAdvSplashArchiveName); }

std::string AdvSplashManager::picturePathFor(size_t index) const {
  return splashDirectory_ + "/pic" + std::to_string(index);
}

// Accepts the splash directory's "/pic" followed by one to nine digits and nothing more:
// ".../pic12" passes, while ".../pic", ".../pic12.png" and ".../pic1/../x" do not.
bool AdvSplashManager::isOwnPicturePath(const std::string& path) const {
  const std::string prefix = splashDirectory_ + "/pic";
  if (!path.starts_with(prefix) || path.size() == prefix.size() || path.size() > prefix.size() + 9) return false;
  return path.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

void AdvSplashManager::loadFromArchive() {
  mPicArray_.clear();
  const auto bytes = platform::readFile(archivePath());
  if (!bytes.ok()) return;
  auto archive = platform::unarchiveObjectWithData(*bytes, {std::string(kAdvSplashDataClass)});
  // Earlier builds kept the list as a plain property list of the records' dictionaries.
  if (!archive.ok()) archive = platform::propertyListFromData(*bytes);
  if (!archive.ok() || !archive->isArray()) return;
  // Records gather in a local list and replace mPicArray_ only once all have been read, so a bad
  // element leaves the list empty, not half filled.
  std::vector<std::shared_ptr<AdvSplashData>> records;
  for (const auto& element : archive->asArray()) {
    auto record = AdvSplashData::fromArchived(element);
    if (!record) return;  // a damaged archive is dropped whole
    // A picture path outside the splash directory is never read or deleted.
    if (record->isDownLoaded && !isOwnPicturePath(record->picPath)) {
      record->isDownLoaded = false;
      record->picPath.clear();
    }
    records.push_back(std::move(record));
  }
  mPicArray_ = std::move(records);
}

// If encoding fails nothing is written and the previous archive stays; a failed write is not
// reported to the caller.
void AdvSplashManager::saveToArchive() {
  std::lock_guard lock(listMutex_);
  platform::Value list(platform::Value::Array{});
  for (const auto& record : mPicArray_) list.push(record->archived());
  const auto archive = platform::archivedDataWithRootObject(list);
  if (archive.ok()) (void)platform::writeFileAtomically(archivePath(), *archive);
}

bool AdvSplashManager::containsPicture(const std::string& url) const {
  for (const auto& record : mPicArray_) {
    if (record->picUrl == url) return true;
  }
  return false;
}

void AdvSplashManager::chooseValidPicture() {
  mValidPicPath_.clear();
  if (mPicArray_.empty()) return;
  const int64_t hour = statisticsHour(platform::Clock::current()->date());
  // Walks from the back, so the latest matching record wins and erasing entry n shifts only
  // entries already visited. The yyyyMMddHH numbers compare in time order: at 2024051210 a
  // downloaded record running from 2024051208 to 2024051220 passes both tests and is chosen. The
  // walk stops there, leaving earlier records unexamined.
  for (size_t n = mPicArray_.size(); n-- > 0;) {
    const auto record = mPicArray_[n];
    if (record->endTime <= hour) {
      std::lock_guard lock(listMutex_);
      if (record->isDownLoaded) ::unlink(record->picPath.c_str());
      mPicArray_.erase(mPicArray_.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    if (record->startTime > hour) continue;
    if (record->isDownLoaded) {
      // The record's own file: after removals its index may no longer name it.
      mValidPicPath_ = record->picPath;
      break;
    }
  }
  if (!mPicArray_.empty()) getImageConfig();
}

void AdvSplashManager::getImageConfig() {
  for (size_t index = 0; index < mPicArray_.size(); ++index) {
    const auto& record = mPicArray_[index];
    if (record->isDownLoaded) continue;
    // The record at index 2 is sent as base + 2, and connectionItemDidFinish subtracts the base to
    // get 2 back.
    auto item = GVConnectionItem::itemWithCmd(kAdvSplashDownloadCommandBase + static_cast<int32_t>(index), record->picUrl,
                                              shared_from_this(), {});
    item->setMaximumResponseBytes(kGVMaximumImageBytes);
    GVConnectionPool::defaultConnectionPool().addTask(item);
  }
}

void AdvSplashManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  const platform::Data& body = item->responseData();
  if (body.empty()) return;
  const int64_t index = int64_t(item->cmd()) - kAdvSplashDownloadCommandBase;
  if (index < 0 || index >= static_cast<int64_t>(mPicArray_.size())) return;
  if (item->statusCode() != 200 || !platform::Image::fromData(body)) return;  // an error page is no picture
  const auto& record = mPicArray_[static_cast<size_t>(index)];
  // "pic<index>", unless another record's picture already lies there.
  size_t number = static_cast<size_t>(index);
  // Positions shift when records are dropped, file names do not. If the record holding pic0 goes,
  // the one holding pic1 moves to index 0; a new record at index 1 then finds pic1 taken and is
  // stored as pic2. The search ends because each record claims at most one path.
  const auto taken = [&](const std::string& path) {
    for (const auto& other : mPicArray_) {
      if (other != record && other->isDownLoaded && other->picPath == path) return true;
    }
    return false;
  };
  while (taken(picturePathFor(number))) ++number;
  const std::string path = picturePathFor(number);
  // The record is marked only after the write succeeds, so a failed write leaves it to be
  // requested by a later getImageConfig.
  if (!platform::writeFileAtomically(path, body).ok()) return;
  record->picPath = path;
  record->isDownLoaded = true;
}
