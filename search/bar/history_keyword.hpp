#pragma once
// HistoryKeyword: one entry of the search history (and of the nearby search history): a point
// record with a use count. Entries are equal when their names are equal strings. Its record in the
// history file, current layout: name (string), addr (string), frequency, x, y (u32 each); old
// layout: name, frequency. Strings are a length byte and at most 255 bytes of UTF-8.
//
// Main thread only, as the point records are.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ns_data_archive.hpp"
#include "core/place/gv_point_info.hpp"

class HistoryKeyword : public GVPointInfo {
 public:
  HistoryKeyword() = default;
  explicit HistoryKeyword(std::string name, int32_t frequency = 0);

  int32_t frequency() const { return frequency_; }
  void setFrequency(int32_t frequency) { frequency_ = frequency; }
  bool isEqual(const HistoryKeyword& other) const { return name() == other.name(); }

  // A record in the current layout; nothing when the data end inside it or a text is not UTF-8.
  static std::shared_ptr<HistoryKeyword> load(NSDataArchive& archive);
  // A record in the old layout (name and frequency; no address, map point 0, 0).
  static std::shared_ptr<HistoryKeyword> oldload(NSDataArchive& archive);
  void save(NSDataArchive& archive) const;

 private:
  int32_t frequency_ = 0;
};

// The longest prefix of `text` that fits `maxBytes` bytes of UTF-8 without cutting a character:
// what a record's one-byte length can hold.
std::string historyTextThatFits(std::string_view text, size_t maxBytes = NSDataArchive::kMaxStringBytes);

using HistoryKeywords = std::vector<std::shared_ptr<HistoryKeyword>>;
inline constexpr size_t kHistoryKeywordNotFound = 0x7FFFFFFF;

// The first entry whose name equals the text (letter case counts), or kHistoryKeywordNotFound.
size_t indexOfHistoryKeyword(const HistoryKeywords& keywords, std::string_view text);
// The two record layouts a history file may hold; both files share one head (magic, version, count).
enum class HistoryRecordLayout { Current, Old };
// The records after a history file's head in that layout: exactly `count` of them, read whole,
// with nothing left over; nothing when the bytes do not read so.
std::optional<HistoryKeywords> readHistoryRecords(NSDataArchive archive, uint32_t count, HistoryRecordLayout layout);
// A history file in the current layout (magic, version, count, the records), written atomically,
// its folder made when missing; false, logged under `logTag` as `what`, when it was not written.
bool writeHistoryFile(const std::filesystem::path& file, uint32_t magic, uint32_t version,
                      const HistoryKeywords& keywords, const char* logTag, const char* what);
