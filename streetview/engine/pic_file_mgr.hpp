#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/cq_array.hpp"

// One index entry: a panorama directory and when it was created or last read.
struct CDirDateTime {
  char name[64] = {};
  int32_t time = 0;  // seconds since 1970
};

// The engine's disk cache: one directory per panorama under the cache root holding its street
// information, park photo list, thumbnail and tiles, and the index "dir_datetime.dat" of when
// each directory was last used. The index is read by setCacheFilePath and written by the
// destructor, which first trims the cache to the 200 newest panoramas once it holds 801 or more.
// setCacheFilePath also takes up what a killed session left: directories the index does not name
// are indexed (and the cache trimmed at once when that reaches 801), ".part" temporaries deleted.
// With no root every operation does nothing, reads give nothing and sizes are 0.
//
// Names come from the server: a svid that is not a single safe directory name (empty, ".", ".."
// or holding "/") is neither written nor read, and index entries with such names are dropped,
// so nothing outside the root is ever touched. Files are replaced atomically.
//
// Threads: the main thread and the view's request thread read and write files; the index list
// is guarded by its own mutex.
class PicFileMgr {
 public:
  static constexpr int32_t kIndexMagic = 101;
  static constexpr int32_t kEvictionThreshold = 801;
  static constexpr int32_t kEntriesKept = 200;
  static constexpr size_t kIndexEntrySize = 68;

  PicFileMgr() = default;
  PicFileMgr(const PicFileMgr&) = delete;
  PicFileMgr& operator=(const PicFileMgr&) = delete;
  virtual ~PicFileMgr();

  // The root ends with "/". Reads the index; a wrong magic wipes the whole cache tree.
  void setCacheFilePath(const char* path);
  const std::string& Dir() const { return dir_; }

  void SaveStreetInfo(const char* svid, const uint8_t* data, int32_t length);
  void UpdateStreetInfo(const char* svid, const uint8_t* data, int32_t length);
  std::vector<uint8_t> ReadStreetInfo(const char* svid);
  int StreetInfoSize(const char* svid) const;

  void SavePhotosInfo(const char* svid, const uint8_t* data, int32_t length);
  std::vector<uint8_t> ReadPhotosInfo(const char* svid);
  int PhotosInfoSize(const char* svid) const;

  void SaveThumb(const char* svid, int type, const uint8_t* data, int32_t length);
  std::vector<uint8_t> ReadThumb(const char* svid, int type) const;
  void SaveTile(const char* svid, int type, int level, int column, int row, const uint8_t* data, int32_t length);
  std::vector<uint8_t> ReadTile(const char* svid, int type, int level, int column, int row) const;

  // The index as it stands in memory (a copy), for the tests and the view's diagnostics.
  std::vector<CDirDateTime> Entries() const;

 private:
  void ReadIndex();
  void SaveIndex();
  void Recover();
  void SortAndTrimLocked();
  void WriteIndexLocked();
  void ClearEntries();
  void Wipe();
  // "" when there is no root or the svid is not a safe name.
  std::string PanoramaDirectory(const char* svid) const;
  std::string FilePath(const char* svid, const std::string& file) const;
  bool EnsurePanoramaDirectory(const char* svid);
  void SaveInfoFile(const char* svid, const char* file, const uint8_t* data, int32_t length, bool replace);
  std::vector<uint8_t> ReadInfoFile(const char* svid, const char* file);
  void AppendEntry(const char* name, int32_t time);
  void Touch(const char* svid);

  std::string dir_;
  CQArray<CDirDateTime*> entries_;
  mutable std::mutex entriesLock_;
};
