#pragma once
// GVCommonDataSource: the rows of the commonly-used page and the recorder of every search the bar
// starts. Its list holds the frequent words first (at most two entries of the search history,
// chosen once at creation: the most searched, newer first on a tie, never a category word and
// never a place in another city than the user's), then the rest of the search history, newest
// first; later searches go to the front, at most 50 entries. The list lives in memory only; every
// recorded search also goes to the search history (HistoryDataManager), which keeps it on disk.
//
// The entries made at creation are the search history's own objects (a search of one of them is
// counted once, by the history); entries made later are the list's own.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "search/bar/history_data_manager.hpp"

// What a search can record: a typed text, a point record (a history entry or an online
// suggestion) or a place record (a favourite).
using CommonItem = std::variant<std::string, std::shared_ptr<GVPointInfo>, std::shared_ptr<JsonPOIInfo>>;

class GVCommonDataSource {
 public:
  static constexpr size_t kMaximumEntries = 50;
  static constexpr size_t kFrequentWords = 2;

  // Where the user is and in which city a map point lies (the map view's; tests give their own).
  struct Environment {
    std::function<std::optional<_ZGMapPoint>()> userMapPoint;  // nothing before the first fix
    std::function<std::string(_ZGMapPoint)> cityAt;
    static Environment standard();
  };

  // The 39 category words; an entry named like one never becomes a frequent word.
  static const std::vector<std::string>& commonCategoryWords();

  // The shared data source over the shared search history, created on first use.
  static std::shared_ptr<GVCommonDataSource> defaultDataSource();
  GVCommonDataSource(std::shared_ptr<HistoryDataManager> history, Environment environment);

  std::vector<std::shared_ptr<HistoryKeyword>> getCommonWords() const;
  void addData(const CommonItem& item);
  void addKeyWord(const std::string& text);
  void addPOIInfo(const std::shared_ptr<GVPointInfo>& point);
  size_t indexOfKeyword(std::string_view text) const;
  // Empties the list and clears the search history; the frequent words stay chosen.
  void clear();

  const std::vector<std::shared_ptr<HistoryKeyword>>& commonDataArray() const { return commonDataArray_; }
  const std::vector<std::shared_ptr<HistoryKeyword>>& commonDataList() const { return commonDataList_; }
  bool isFrequentWord(const HistoryKeyword& entry) const;
  HistoryDataManager& history() { return *history_; }

 private:
  void putInFront(std::shared_ptr<HistoryKeyword> entry);
  bool isHistoryEntry(const HistoryKeyword& entry) const;

  std::shared_ptr<HistoryDataManager> history_;
  Environment environment_;
  std::vector<std::shared_ptr<HistoryKeyword>> commonDataArray_;
  std::vector<std::shared_ptr<HistoryKeyword>> commonDataList_;
};
