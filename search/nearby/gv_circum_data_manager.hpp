#pragma once
// GVCircumDataManager: the history of the searches made from the nearby screens, newest first, at
// most 50 entries, each a HistoryKeyword with its use count, mirrored in the file
// "circumhistory.dat" of the user directory after every change.
//
// The file: u32 magic 0x43484953 ("CHIS"), u32 version (1; ignored when read), u32 count, then the
// records (history_keyword.hpp, current layout) newest first, all big-endian. Writes are atomic
// (old file or new, never torn). A file of another magic is ignored (and overwritten at the next
// change); a file that ends inside a record keeps the entries read whole before it. A failed write
// keeps the list in memory; the next change writes again.
//
// Main thread only, apart from the creation of the shared manager, which is locked.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/bar/history_keyword.hpp"

class GVCircumDataManager {
 public:
  static constexpr uint32_t kMagic = 0x43484953;
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kMaximumEntries = 50;
  static constexpr size_t kNotFound = kHistoryKeywordNotFound;
  static constexpr const char* kFileName = "circumhistory.dat";

  // The shared manager over the user directory's "circumhistory.dat", loaded at creation.
  static std::shared_ptr<GVCircumDataManager> defaultManager();
  // A manager of the given file (tests); it loads at once.
  explicit GVCircumDataManager(std::filesystem::path file);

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
  // A picked place: the same by its name (an entry without address takes the place's); a new
  // entry takes its address and map point and starts at 1.
  void addPointInfo(const std::shared_ptr<GVPointInfo>& point);
  void removeKeywordAtIndex(size_t index);
  void clear();
  bool isEmpty() const { return keywords_.empty(); }
  // The first entry whose name equals the text exactly, or kNotFound.
  size_t indexOfKeyword(std::string_view text) const;

  const std::vector<std::shared_ptr<HistoryKeyword>>& keywords() const { return keywords_; }

 private:
  void moveToFront(size_t index);
  void putInFront(std::shared_ptr<HistoryKeyword> entry);

  std::filesystem::path file_;
  std::vector<std::shared_ptr<HistoryKeyword>> keywords_;
};
