#pragma once
// SuggestDataSource: the rows of the suggestion list for the text being typed. Local rows first,
// matched by characters or pinyin (ChineseToPinyin::pinyinMatchWord): the favourite places (newest
// first, only for a non-empty text), the route or taxi history, then the search history (or the
// nearby search history in its place). Then, when the online service is on, the answers of the
// route and place server's suggestion service ("?qt=sg", command 222) are appended in their order.
//
// A text that differs from the last one only by U+2006 (six-per-em space) changes nothing. An
// empty text lists the whole history and asks nothing online. The online request of command 222 is
// one in the whole application: a newer one replaces an older one. An answer is taken only for
// the text it was asked for: an answer that arrives after the text changed (or after the text was
// emptied, when nothing new was asked) is dropped, and so is an answer that cannot be read (not
// a JSON dictionary, "info" with an error or a type other than 5, "detail" not an array); a failed
// request keeps the local rows, and the same text asks again on the next filter.
//
// Where the rows come from and what the request needs are plugged in: the favourites, the route
// history and the nearby history belong to features of their own (none: no rows), the search
// history defaults to HistoryDataManager, and the city, visible rectangle and common parameters
// come through a POISearchEnvironment (the application sets the shared one).
//
// Main thread only; the pool delivers its callbacks there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "search/bar/history_keyword.hpp"
#include "search/bar/suggest_item.hpp"
#include "search/poi_search_data_manager.hpp"

class HistoryDataManager;
class SuggestDataSource;

class SuggestCloudDataSouceDelegate {
 public:
  virtual ~SuggestCloudDataSouceDelegate() = default;
  // The online rows were added.
  virtual void suggestCloudDataDidFinishLoading(SuggestDataSource& source) {}
  virtual void suggestDataSourceUpTextAtIndex(SuggestDataSource& source, int index) {}
};

class SuggestDataSource : public GVConnectionItemDelegate, public std::enable_shared_from_this<SuggestDataSource> {
 public:
  static constexpr int32_t kCommandSuggest = 222;
  static constexpr int32_t kOnlineAnswerType = 5;

  using PlaceSource = std::function<std::vector<std::shared_ptr<JsonPOIInfo>>()>;
  using HistorySource = std::function<std::vector<std::shared_ptr<HistoryKeyword>>()>;
  using PointSource = std::function<std::vector<std::shared_ptr<GVPointInfo>>()>;

  // The sources every new data source starts with; the features that own them plug them in.
  static void setSharedFavoriteSource(PlaceSource source);
  static void setSharedRouteHistorySource(PointSource source);
  static void setSharedCircumHistorySource(HistorySource source);
  static void setSharedEnvironment(POISearchEnvironment environment);

  // Runs filter(nil) at once, so a new source already holds the whole search history.
  // `history`: the search history to list (the shared one when null).
  static std::shared_ptr<SuggestDataSource> create(std::shared_ptr<HistoryDataManager> history = nullptr);
  ~SuggestDataSource() override;

  void setFavoriteSource(PlaceSource source) { favorites_ = std::move(source); }
  void setSearchHistorySource(HistorySource source) { history_ = std::move(source); }
  // The search history whose entries are listed and which the clear row empties.
  void setSearchHistory(std::shared_ptr<HistoryDataManager> history);
  HistoryDataManager& searchHistory();
  void setRouteHistorySource(PointSource source) { routeHistory_ = std::move(source); }
  void setCircumHistorySource(HistorySource source) { circumHistory_ = std::move(source); }
  void setEnvironment(POISearchEnvironment environment) { environment_ = std::move(environment); }

  // Rebuilds the rows and, when the text changed, asks online.
  void filter(const std::optional<std::string>& keyword);
  void filter() { filter(keyword_); }
  void cancelCloudRequest();
  // The online answer text into `suggests`; false (and nothing kept) when it cannot be used.
  bool parseSuggestResult(std::string_view text);
  // The request for a text as it is sent (exposed for the tests).
  std::string buildQuery(const std::string& keyword) const;

  const std::optional<std::string>& keyword() const { return keyword_; }
  const std::vector<SuggestItem>& match() const { return match_; }
  void setMatch(std::vector<SuggestItem> match) { match_ = std::move(match); }
  const std::vector<SuggestItem>& suggests() const { return suggests_; }
  bool hasEmptyPromptCell() const { return hasEmptyPromptCell_; }
  bool isHistoryMatched() const { return isHistoryMatched_; }

  std::shared_ptr<SuggestCloudDataSouceDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SuggestCloudDataSouceDelegate> delegate) { delegate_ = std::move(delegate); }
  bool enableCloudSuggest() const { return enableCloudSuggest_; }
  void setEnableCloudSuggest(bool on) { enableCloudSuggest_ = on; }
  bool addFavoriteToSource() const { return addFavoriteToSource_; }
  void setAddFavoriteToSource(bool on) { addFavoriteToSource_ = on; }
  bool enableUserLocation() const { return enableUserLocation_; }
  void setEnableUserLocation(bool on) { enableUserLocation_ = on; }
  bool showRouteSearchHistory() const { return showRouteSearchHistory_; }
  void setShowRouteSearchHistory(bool on) { showRouteSearchHistory_ = on; }
  bool showPOISearchHistory() const { return showPOISearchHistory_; }
  void setShowPOISearchHistory(bool on) { showPOISearchHistory_ = on; }
  bool showCircumSearchHistory() const { return showCircumSearchHistory_; }
  void setShowCircumSearchHistory(bool on) { showCircumSearchHistory_ = on; }

  // The local rows alone for a text (what filter puts first), without touching the state.
  std::vector<SuggestItem> localRows(std::string_view keyword, bool* historyMatched = nullptr) const;

  // GVConnectionItemDelegate
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  SuggestDataSource();
  void sendCloudRequest(const std::string& keyword);

  std::shared_ptr<HistoryDataManager> historyManager_;
  PlaceSource favorites_;
  HistorySource history_;
  PointSource routeHistory_;
  HistorySource circumHistory_;
  POISearchEnvironment environment_;

  std::optional<std::string> keyword_;
  // The text the running online request was sent for; nothing when none runs.
  std::optional<std::string> requestedKeyword_;
  std::vector<SuggestItem> match_;
  std::vector<SuggestItem> suggests_;
  bool hasEmptyPromptCell_ = true;
  bool isHistoryMatched_ = false;
  std::weak_ptr<SuggestCloudDataSouceDelegate> delegate_;
  bool enableCloudSuggest_ = true;
  bool addFavoriteToSource_ = false;
  bool enableUserLocation_ = false;
  bool showRouteSearchHistory_ = false;
  bool showPOISearchHistory_ = true;
  bool showCircumSearchHistory_ = false;
};
