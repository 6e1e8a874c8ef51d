#pragma once
// HistoryDataManager: the search history, newest first, at most 50 entries, each a HistoryKeyword
// with its use count, mirrored in the file "history.dat" of the user directory after every change.
//
// The file: u32 magic 0x51484953, u32 version (1; ignored when read), u32 count, then the records
// (history_keyword.hpp) newest first, all big-endian. The records' layout is read from the file
// itself: the layout in which exactly `count` records fill it (the current one when both do). An
// old-layout file is read once and rewritten; the user default "isNewHistoryData" is set once the
// file is current, but never consulted (the settings file may be lost while the history is not).
// Writes are atomic (old file or new, never torn). A file that is not a history (another magic,
// or neither layout: cut inside a record, bytes left over, text that is not UTF-8) is moved aside
// untouched as "history.dat.damaged" (replacing an earlier one) and the history starts empty; it
// is never written over (while it cannot be moved, nothing is saved). A failed write keeps the
// list in memory; the next change writes again.
//
// Main thread only, apart from the creation of the shared manager, which is locked.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/bar/history_keyword.hpp"

// Posted by clear(), without object.
inline constexpr std::string_view GVHistoryDataManagerDidClearNotification = "GVHistoryDataManagerDidClearNotification";
// The user default that records that the file was last written in the current record layout.
inline constexpr std::string_view kIsNewHistoryData = "isNewHistoryData";

class HistoryDataManager {
 public:
  static constexpr uint32_t kMagic = 0x51484953;
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kMaximumEntries = 50;
  static constexpr size_t kNotFound = kHistoryKeywordNotFound;
  static constexpr const char* kFileName = "history.dat";
  static constexpr const char* kDamagedSuffix = ".damaged";

  // The shared manager over the user directory's "history.dat", loaded at creation.
  static std::shared_ptr<HistoryDataManager> defaultManager();
  // A manager of the given file (tests, benchmarks); it loads at once.
  explicit HistoryDataManager(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }
  // Moves the manager to another file and loads it (tests of the shared manager).
  void setFile(std::filesystem::path file) {
    file_ = std::move(file);
    load();
  }
  void load();
  // Whether the list reached the file.
  bool save();

  // A typed word: counted again and moved to the front when present, else a new entry in front.
  void addKeyword(const std::string& text);
  // A place or point: the same by its name; a new entry takes its address and map point.
  void addPointInfo(const std::shared_ptr<GVPointInfo>& point);
  void removeKeywordAtIndex(size_t index);
  void clear();
  bool isEmpty() const { return keywords_.empty(); }
  // The first entry whose name equals the text (letter case counts), or kNotFound.
  size_t indexOfKeyword(std::string_view text) const;

  const std::vector<std::shared_ptr<HistoryKeyword>>& keywords() const { return keywords_; }
  void setKeywords(std::vector<std::shared_ptr<HistoryKeyword>> keywords);

 private:
  // False when the file could not be moved (it then stays, and saves wait until it can be).
  bool setAsideDamagedFile();
  void putInFront(std::shared_ptr<HistoryKeyword> entry);

  std::filesystem::path file_;
  std::vector<std::shared_ptr<HistoryKeyword>> keywords_;
  bool damagedInPlace_ = false;  // an unreadable file that could not be moved aside
};
