#include "streetview/engine/pic_file_mgr.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "streetview/engine/sv_calendar.hpp"
#include "streetview/engine/sv_file.hpp"
#include "streetview/engine/sv_functions.hpp"
#include "streetview/engine/sv_string.hpp"

namespace {

constexpr size_t kPathCapacity = 512;
constexpr const char* kIndexName = "dir_datetime.dat";
constexpr const char* kStreetInfoName = "street_info.dat";
constexpr const char* kPhotosInfoName = "photos_info.dat";

int32_t now() {
  SVDate date;
  SVNowDate(&date);
  return SVTimeFromDate(date);
}

void putInt32LE(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

PicFileMgr::~PicFileMgr() {
  SaveIndex();
  ClearEntries();
}

void PicFileMgr::ClearEntries() {
  std::lock_guard lock(entriesLock_);
  for (int32_t i = 0; i < entries_.size(); ++i) delete entries_[i];
  entries_.SetSize(0);
}

void PicFileMgr::setCacheFilePath(const char* path) {
  dir_.clear();
  // A root the fixed path buffers cannot hold would be cut into another folder: no cache then.
  if (!path || std::strlen(path) >= kPathCapacity) return;
  dir_ = path;
  if (dir_.empty()) return;
  if (SVIsDirectory(dir_)) {
    ReadIndex();
    Recover();
  } else if (!SVMakeDirectory(dir_)) {
    std::printf("PicFileMgr::setCacheFilePath mkdir %s failed\n", dir_.c_str());
  }
}

// The index: int32 magic 101, int32 count, then 68-byte entries (64 bytes of name, int32 time),
// little-endian. Entries are read up to the count or the end of the file, whichever comes
// first; a file too short for its magic, or with another magic, is damaged and the cache wiped.
void PicFileMgr::ReadIndex() {
  const std::string indexPath = dir_ + kIndexName;
  if (access(indexPath.c_str(), F_OK) != 0) return;
  const std::vector<uint8_t> bytes = SVReadFile(indexPath);
  if (bytes.size() < 4 || SVReadInt32LE(bytes.data(), 0) != kIndexMagic) {
    Wipe();
    return;
  }
  if (bytes.size() < 8) return;
  const int32_t count = SVReadInt32LE(bytes.data(), 4);
  size_t offset = 8;
  for (int32_t i = 0; i < count && offset + kIndexEntrySize <= bytes.size(); ++i, offset += kIndexEntrySize) {
    char name[64];
    std::memcpy(name, bytes.data() + offset, sizeof(name));
    name[sizeof(name) - 1] = '\0';
    // A name that would reach outside the root is never kept, so eviction cannot remove it.
    if (!SVIsSafeName(name)) continue;
    AppendEntry(name, SVReadInt32LE(bytes.data(), static_cast<int>(offset + 64)));
  }
}

void PicFileMgr::Wipe() {
  if (dir_.empty()) return;
  SVRemoveTree(dir_);
  if (!SVMakeDirectory(dir_)) std::printf("PicFileMgr::setCacheFilePath mkdir %s failed\n", dir_.c_str());
}

void PicFileMgr::SaveIndex() {
  if (dir_.empty()) return;
  std::lock_guard lock(entriesLock_);
  SortAndTrimLocked();
  WriteIndexLocked();
  for (int32_t i = 0; i < entries_.size(); ++i) delete entries_[i];
  entries_.SetSize(0);
}

// Newest first; from 801 entries on, the entries past the 200th go with their directories.
void PicFileMgr::SortAndTrimLocked() {
  const int32_t count = entries_.size();
  if (count >= 2) {
    std::vector<std::pair<SVDate, CDirDateTime*>> dated;
    dated.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      SVDate date;
      SVDateFromTime(&date, entries_[i]->time);
      dated.emplace_back(date, entries_[i]);
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return SVCompareDates(a.first, b.first) > 0; });
    for (int32_t i = 0; i < count; ++i) entries_[i] = dated[static_cast<size_t>(i)].second;
  }
  if (entries_.size() >= kEvictionThreshold) {
    // A panorama saved twice has two entries; its directory stays while a kept entry names it.
    std::set<std::string> kept;
    for (int32_t i = 0; i < kEntriesKept; ++i) kept.insert(entries_[i]->name);
    for (int32_t i = entries_.size() - 1; i >= kEntriesKept; --i) {
      if (SVIsSafeName(entries_[i]->name) && !kept.count(entries_[i]->name)) SVRemoveTree(dir_ + entries_[i]->name);
      delete entries_[i];
      entries_.RemoveAt(i);
    }
  }
}

void PicFileMgr::WriteIndexLocked() {
  std::vector<uint8_t> bytes;
  bytes.reserve(8 + kIndexEntrySize * static_cast<size_t>(entries_.size()));
  putInt32LE(bytes, kIndexMagic);
  putInt32LE(bytes, entries_.size());
  for (int32_t i = 0; i < entries_.size(); ++i) {
    const auto* name = reinterpret_cast<const uint8_t*>(entries_[i]->name);
    bytes.insert(bytes.end(), name, name + sizeof(entries_[i]->name));
    putInt32LE(bytes, entries_[i]->time);
  }
  SVWriteFileAtomically(dir_ + kIndexName, bytes.data(), bytes.size());
}

namespace {

bool endsWith(const char* name, const char* suffix) {
  const size_t length = std::strlen(name);
  const size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0;
}

// The names in a folder, without "." and "..", each with what lstat says of it.
std::vector<std::pair<std::string, struct stat>> listFolder(const std::string& folder) {
  std::vector<std::pair<std::string, struct stat>> found;
  DIR* directory = ::opendir(folder.c_str());
  if (!directory) return found;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat status {};
    if (::lstat((folder + entry->d_name).c_str(), &status) == 0) found.emplace_back(entry->d_name, status);
  }
  ::closedir(directory);
  return found;
}

}  // namespace

// The index is written only when the engine is destroyed cleanly, so a session that was killed
// leaves panorama directories the index does not name, and a write cut short leaves its ".part"
// temporary. Both are taken up here: every unnamed directory becomes an entry dated by its last
// change, temporaries are deleted, and directories whose names no entry can hold (64 characters
// or more) are removed, as no eviction could ever reach them. When that brings the cache to the
// eviction threshold it is trimmed now rather than at the end of a session that may not come.
void PicFileMgr::Recover() {
  std::set<std::string> indexed;
  for (const CDirDateTime& entry : Entries()) indexed.insert(entry.name);
  bool added = false;
  for (const auto& [name, status] : listFolder(dir_)) {
    const std::string path = dir_ + name;
    if (S_ISREG(status.st_mode) && endsWith(name.c_str(), ".part")) {
      ::unlink(path.c_str());
      continue;
    }
    if (!S_ISDIR(status.st_mode)) continue;
    if (name.size() >= sizeof(CDirDateTime::name)) {
      SVRemoveTree(path);
      continue;
    }
    time_t changed = status.st_mtime;
    for (const auto& [file, fileStatus] : listFolder(path + "/")) {
      if (S_ISREG(fileStatus.st_mode) && endsWith(file.c_str(), ".part")) {
        ::unlink((path + "/" + file).c_str());
      } else {
        changed = std::max(changed, fileStatus.st_mtime);
      }
    }
    if (indexed.count(name)) continue;
    AppendEntry(name.c_str(), static_cast<int32_t>(changed));
    added = true;
  }
  std::lock_guard lock(entriesLock_);
  if (added && entries_.size() >= kEvictionThreshold) {
    SortAndTrimLocked();
    WriteIndexLocked();
  }
}

std::string PicFileMgr::PanoramaDirectory(const char* svid) const {
  if (dir_.empty() || !SVIsSafeName(svid)) return {};
  return dir_ + svid + "/";
}

std::string PicFileMgr::FilePath(const char* svid, const std::string& file) const {
  std::string directory = PanoramaDirectory(svid);
  if (directory.empty()) return {};
  std::string path = directory + file;
  // The engine's path buffers hold 511 characters; a longer path would be cut into another file.
  if (path.size() >= kPathCapacity) return {};
  return path;
}

bool PicFileMgr::EnsurePanoramaDirectory(const char* svid) {
  const std::string directory = PanoramaDirectory(svid);
  if (directory.empty()) return false;
  if (SVIsDirectory(directory)) return true;
  if (SVMakeDirectory(directory)) return true;
  std::printf("PicFileMgr::saveFile mkdir %s failed\n", directory.c_str());
  return false;
}

void PicFileMgr::AppendEntry(const char* name, int32_t time) {
  auto* entry = new CDirDateTime;
  SVCopyField(entry->name, name);
  entry->time = time;
  std::lock_guard lock(entriesLock_);
  entries_.SetAtGrow(entries_.size(), entry);
}

void PicFileMgr::Touch(const char* svid) {
  std::lock_guard lock(entriesLock_);
  for (int32_t i = 0; i < entries_.size(); ++i) {
    if (std::strcmp(entries_[i]->name, svid) == 0) {
      entries_[i]->time = now();
      return;
    }
  }
}

void PicFileMgr::SaveInfoFile(const char* svid, const char* file, const uint8_t* data, int32_t length,
                              bool replace) {
  if (replace) {
    if (PanoramaDirectory(svid).empty()) return;
  } else if (!EnsurePanoramaDirectory(svid)) {
    return;
  }
  const std::string path = FilePath(svid, file);
  if (path.empty()) return;
  SVWriteFileAtomically(path, data, data && length > 0 ? static_cast<size_t>(length) : 0);
  if (!data) return;
  if (replace) {
    Touch(svid);
  } else {
    AppendEntry(svid, now());
  }
}

std::vector<uint8_t> PicFileMgr::ReadInfoFile(const char* svid, const char* file) {
  const std::string path = FilePath(svid, file);
  if (path.empty()) return {};
  std::vector<uint8_t> bytes = SVReadFile(path);
  if (!bytes.empty()) Touch(svid);
  return bytes;
}

void PicFileMgr::SaveStreetInfo(const char* svid, const uint8_t* data, int32_t length) {
  SaveInfoFile(svid, kStreetInfoName, data, length, false);
}

void PicFileMgr::UpdateStreetInfo(const char* svid, const uint8_t* data, int32_t length) {
  SaveInfoFile(svid, kStreetInfoName, data, length, true);
}

std::vector<uint8_t> PicFileMgr::ReadStreetInfo(const char* svid) { return ReadInfoFile(svid, kStreetInfoName); }

int PicFileMgr::StreetInfoSize(const char* svid) const {
  return static_cast<int>(SVReadFile(FilePath(svid, kStreetInfoName)).size());
}

void PicFileMgr::SavePhotosInfo(const char* svid, const uint8_t* data, int32_t length) {
  SaveInfoFile(svid, kPhotosInfoName, data, length, false);
}

std::vector<uint8_t> PicFileMgr::ReadPhotosInfo(const char* svid) { return ReadInfoFile(svid, kPhotosInfoName); }

int PicFileMgr::PhotosInfoSize(const char* svid) const {
  return static_cast<int>(SVReadFile(FilePath(svid, kPhotosInfoName)).size());
}

namespace {
std::string thumbName(int type) { return std::to_string(type) + "_thumb.jpg"; }
std::string tileName(int type, int level, int column, int row) {
  return std::to_string(type) + "_" + std::to_string(level) + "_" + std::to_string(column) + "_" +
         std::to_string(row) + ".jpg";
}
}  // namespace

// Thumbnails and tiles go only into a directory the street information created.
void PicFileMgr::SaveThumb(const char* svid, int type, const uint8_t* data, int32_t length) {
  const std::string directory = PanoramaDirectory(svid);
  if (directory.empty() || !SVIsDirectory(directory)) return;
  const std::string path = FilePath(svid, thumbName(type));
  if (!path.empty()) SVWriteFileAtomically(path, data, data && length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<uint8_t> PicFileMgr::ReadThumb(const char* svid, int type) const {
  const std::string path = FilePath(svid, thumbName(type));
  return path.empty() ? std::vector<uint8_t>{} : SVReadFile(path);
}

void PicFileMgr::SaveTile(const char* svid, int type, int level, int column, int row, const uint8_t* data,
                          int32_t length) {
  const std::string directory = PanoramaDirectory(svid);
  if (directory.empty() || !SVIsDirectory(directory)) return;
  const std::string path = FilePath(svid, tileName(type, level, column, row));
  if (!path.empty()) SVWriteFileAtomically(path, data, data && length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<uint8_t> PicFileMgr::ReadTile(const char* svid, int type, int level, int column, int row) const {
  const std::string path = FilePath(svid, tileName(type, level, column, row));
  return path.empty() ? std::vector<uint8_t>{} : SVReadFile(path);
}

std::vector<CDirDateTime> PicFileMgr::Entries() const {
  std::lock_guard lock(entriesLock_);
  std::vector<CDirDateTime> copy;
  for (int32_t i = 0; i < entries_.size(); ++i) copy.push_back(*entries_[i]);
  return copy;
}
