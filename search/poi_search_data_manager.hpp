#pragma once
// POISearchDataManager: the one place-search manager of the process. It holds one search
// transaction at a time (the user's keyword, the city, the visible map rectangle or a centre place
// with a radius, the chosen sort and sub-category), sends the keyword searches to the route and
// place server (command 201: "qt=mpoi" in the view or a named city, "qt=rn" around a centre),
// keeps the pages of results (10 a page; the list pages through at most 100) with the side
// information of the answers, and reports to one delegate screen and, through notifications, to
// every screen that shows results. It also counts new coupons around the user (command 260).
//
// An answer is told in this order: the bus-line hand-over and GVPOIResultChangedNotification, then
// the delegate, then GVAnimateSearchResultNotification and the main screen's relayout request
// (GVHandleBaseViewUIUpdateNotification, search/main_screen_notifications.hpp).
// A keyword that names a city moves the map there and ends with the delegate's failure callback;
// nothing found shows "抱歉，没有找到结果"; a transport failure shows a network alert.
//
// What the manager takes from around it (the map view, the common query suffix, the network
// state, alerts, the usage statistics, the badges, the bus-line manager) goes through
// POISearchEnvironment; the default one uses the shared map view and the platform's alerts.
//
// Main thread only: the pool delivers on the main thread and every caller is a screen.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_result_pager.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/gv_rect.hpp"
#include "platform/foundation/value.hpp"

class POISearchDataManager;

// Object {"searchType"}: "POI" clears the place results, "Busls" the bus lines, anything else both.
inline constexpr std::string_view GVWipeUpSearchResultNotification = "GVWipeUpSearchResultNotification";
// Object: the place (std::shared_ptr<JsonPOIInfo>); the main map screen opens the nearby page
// around it.
inline constexpr std::string_view GVSetCircumSearchPointNotification = "GVSetCircumSearchPointNotification";
inline constexpr std::string_view GVPOIResultChangedNotification = "GVPOIResultChangedNotification";
inline constexpr std::string_view GVAnimateSearchResultNotification = "GVAnimateSearchResultNotification";
// Also posted: GVSetMainPOISearchControllerTextNoitification (search/poi_detail.hpp).
// {"locationX", "locationY", "increase"}: where the last coupon count was made and what it found.
inline constexpr std::string_view KKeyDiscountDic = "KKeyDiscountDic";

// Both callbacks carry nothing: the screens read the manager.
class POISearchDataManagerDelegate {
 public:
  virtual ~POISearchDataManagerDelegate() = default;
  // The search ended with results, or with nothing found after the user was told.
  virtual void dataManagerDidFinishResult(POISearchDataManager& manager, const std::any& result) = 0;
  // The request failed, the answer cannot be used, or the answer named a city and the map went there.
  virtual void dataManagerDidFailWithError(POISearchDataManager& manager, const std::optional<platform::Error>& error) = 0;
};

// The services around the manager. Each empty member does nothing (or answers empty).
struct POISearchEnvironment {
  std::function<std::string()> currentCity;           // the city at the map's centre
  std::function<GVRect()> visibleMapRect;             // all zero without a map view
  std::function<std::shared_ptr<JsonPOIInfo>()> userLocation;  // null before the first fix
  // Moves the map, animated, to a client point at a scale level.
  std::function<void(_ZGMapPoint centre, int32_t scale)> moveMap;
  std::function<std::string()> commonQueryParameters;
  std::function<bool()> isNetworkUnreachable;
  std::function<void(const std::string& message)> showAlert;  // empty title, button "我知道了"
  std::function<void(std::string_view key)> accumulate;        // usage statistics
  std::function<void(std::string_view chain)> turnOnBadgeChain;
  // The bus-line manager's first page: the lines (an array or null), their total and the city.
  std::function<void(const platform::Value& lines, int32_t total, const std::string& city)> setBusLinesFirstPage;

  // The map view's, the platform's alerts and the widgets' statistics seam.
  static POISearchEnvironment standard();
};

using POIResultPager = GVResultPager<std::shared_ptr<JsonPOIInfo>>;

class POISearchDataManager : public GVConnectionItemDelegate,
                             public GVResultPagerDelegate<std::shared_ptr<JsonPOIInfo>>,
                             public std::enable_shared_from_this<POISearchDataManager> {
 public:
  static constexpr int32_t kCommandSearch = 201;
  static constexpr int32_t kCommandNewIncrease = 260;
  static constexpr int32_t kPageSize = 10;
  static constexpr int32_t kMaximumTotal = 100;
  static constexpr int32_t kInitialCircumRadius = 1000;
  static constexpr double kSameCouponPlaceMetres = 500;
  // Option bits of poiSearch.
  static constexpr uint32_t kOptionDisableFold = 1;
  static constexpr uint32_t kOptionUseQCHint = 2;
  static constexpr uint32_t kOptionCouponOnly = 4;

  static std::shared_ptr<POISearchDataManager> defaultManager();
  // A manager of its own (tests); it has the standard environment until given another.
  static std::shared_ptr<POISearchDataManager> create();
  ~POISearchDataManager() override;

  void setEnvironment(POISearchEnvironment environment);

  // Starts a search (newQuery) or sends the keyword again within the transaction (next page).
  void poiSearch(const std::string& keyword, std::shared_ptr<JsonPOIInfo> centrePOI, uint32_t options, bool newQuery,
                 std::weak_ptr<POISearchDataManagerDelegate> delegate);
  // A search in a named city (a city picked from the results in other cities).
  void poiSearchInCity(const std::string& keyword, std::shared_ptr<JsonPOIInfo> centrePOI, const std::string& city,
                       std::weak_ptr<POISearchDataManagerDelegate> delegate);
  // Searches again inside the transaction after a filter choice; a radius above 0 replaces it.
  void poiInTransactionSearch(const std::string& keyword, int32_t radius,
                              std::weak_ptr<POISearchDataManagerDelegate> delegate);
  // Builds the request and hands it to the pool (replacing a running place search).
  void searchPOI(const std::string& keyword, const std::optional<std::string>& categoryContext);
  // Counts the new coupons around the user (command 260); no callback, no notification.
  void queryNewIncrease(const std::string& keyword);
  // An empty transaction; posts GVPOIResultChangedNotification and the relayout request.
  void clear();
  // Cancels this manager's requests; nothing is reported.
  void cancel();
  void userQueryWillStartNewTransaction();
  void resetSearchResults();
  std::optional<std::string> descriptionForSortKey(std::string_view key) const;

  // Request building (URL texts), exposed for the screens and the tests.
  std::string buildSearchQuery(const std::string& keyword, const std::optional<std::string>& categoryContext);
  std::string buildAroundSearchQuery(const std::string& keyword, const std::optional<std::string>& categoryContext);
  std::string buildDiscountNewSearchQuery(const std::string& keyword, const std::optional<std::string>& categoryContext);
  std::string urlStringByAppendingParams(std::string url);

  // Takes an answer into the state; false when the answer named a city.
  bool savePOISearchResult(std::string_view text);
  bool processSubCategory(const platform::Value& subCategory);
  static std::optional<std::vector<std::string>> safeParseArrayInLayer(const platform::Value& array);

  // GVResultPagerDelegate
  void resultPagerRequestNextQuery(POIResultPager& pager) override;
  // GVConnectionItemDelegate
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  // The transaction's state.
  const std::optional<std::string>& searchKeyword() const { return searchKeyword_; }
  const std::optional<std::string>& city() const { return city_; }
  void setCity(std::optional<std::string> city) { city_ = std::move(city); }
  const GVRect& mapRect() const { return mapRect_; }
  const std::shared_ptr<JsonPOIInfo>& centrePOI() const { return centrePOI_; }
  void setCentrePOI(std::shared_ptr<JsonPOIInfo> centre) { centrePOI_ = std::move(centre); }
  POIResultPager& resultPager() { return resultPager_; }
  const POIResultPager& resultPager() const { return resultPager_; }
  const std::vector<platform::Value>& searchResultSetInOtherCity() const { return searchResultSetInOtherCity_; }
  const platform::Value& qcHint() const { return qcHint_; }
  bool hasMarks() const { return hasMarks_; }
  int32_t lineTotal() const { return lineTotal_; }
  const platform::Value& linesOfFirstPage() const { return linesOfFirstPage_; }
  const std::optional<std::string>& searchKeywordBeforeQC() const { return searchKeywordBeforeQC_; }
  void setSearchKeywordBeforeQC(std::optional<std::string> keyword) { searchKeywordBeforeQC_ = std::move(keyword); }
  bool isSubCategoryAlwaysOrphan() const { return isSubCategoryAlwaysOrphan_; }
  bool needsUpdateSubcategory() const { return needsUpdateSubcategory_; }
  void setNeedsUpdateSubcategory(bool on) { needsUpdateSubcategory_ = on; }
  bool isShowMap() const { return isShowMap_; }
  bool isFoldOn() const { return isFoldOn_; }
  bool isShowList() const { return isShowList_; }
  bool isFromCircum() const { return isFromCircum_; }
  void setIsFromCircum(bool on) { isFromCircum_ = on; }
  bool couponOnly() const { return couponOnly_; }
  void setCouponOnly(bool on) { couponOnly_ = on; }
  bool needsRemoveRecommendRankOption() const { return needsRemoveRecommendRankOption_; }
  bool disableFold() const { return disableFold_; }
  void setDisableFold(bool on) { disableFold_ = on; }
  bool disableCityJump() const { return disableCityJump_; }
  void setDisableCityJump(bool on) { disableCityJump_ = on; }
  bool useQCHint() const { return useQCHint_; }
  const std::optional<std::string>& parentCategoryOfSelectedWord() const { return parentCategoryOfSelectedWord_; }
  void setParentCategoryOfSelectedWord(std::optional<std::string> word) { parentCategoryOfSelectedWord_ = std::move(word); }
  int32_t circumRadius() const { return circumRadius_; }
  void setCircumRadius(int32_t radius) { circumRadius_ = radius; }
  const std::optional<std::string>& sortKey() const { return sortKey_; }
  void setSortKey(std::optional<std::string> key) { sortKey_ = std::move(key); }
  const platform::Value& sortOptions() const { return sortOptions_; }
  int32_t coverRadius() const { return coverRadius_; }
  const std::optional<std::string>& coverRadiusToken() const { return coverRadiusToken_; }
  int32_t allCategorySelectedIndex() const { return allCategorySelectedIndex_; }
  void setAllCategorySelectedIndex(int32_t index) { allCategorySelectedIndex_ = index; }
  const std::optional<std::string>& userQueryKeyword() const { return userQueryKeyword_; }
  const std::optional<std::string>& categoryOfUserQueryKeyword() const { return categoryOfUserQueryKeyword_; }
  int32_t initialCoverRadius() const { return initialCoverRadius_; }
  // One layer of sub-category names ("全部<category>" first), or nothing.
  const std::optional<std::vector<std::vector<std::string>>>& subCategoryContent() const { return subCategoryContent_; }
  const std::shared_ptr<JsonPOIInfo>& userInitialLocation() const { return userInitialLocation_; }
  const std::optional<std::string>& firstSortRank() const { return firstSortRank_; }
  int32_t enlargeType() const { return enlargeType_; }
  const std::optional<std::string>& catalog_name() const { return catalogName_; }
  std::shared_ptr<POISearchDataManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<POISearchDataManagerDelegate> delegate) { delegate_ = std::move(delegate); }

  bool isSubCategoryOrphan() const;
  std::optional<std::string> sortKeyDescription() const;

 private:
  POISearchDataManager();
  void takeCityAnswer(const std::string& pointX, const std::string& pointY, const std::string& city);
  void finishSearch(bool usable);
  void takeNewIncrease(const std::shared_ptr<GVConnectionItem>& item);
  void postWithoutObject(std::string_view name);
  std::string escaped(std::string_view text) const;

  POISearchEnvironment environment_;
  std::optional<std::string> searchKeyword_;
  std::optional<std::string> city_;
  GVRect mapRect_{};
  std::shared_ptr<JsonPOIInfo> centrePOI_;
  POIResultPager resultPager_;
  std::vector<platform::Value> searchResultSetInOtherCity_;
  platform::Value qcHint_;
  bool hasMarks_ = false;
  int32_t lineTotal_ = 0;
  platform::Value linesOfFirstPage_;
  std::optional<std::string> searchKeywordBeforeQC_;
  bool isSubCategoryAlwaysOrphan_ = true;
  bool needsUpdateSubcategory_ = false;
  bool isShowMap_ = false;
  bool isFoldOn_ = false;
  bool isShowList_ = false;
  bool isFromCircum_ = false;
  bool couponOnly_ = false;
  bool needsRemoveRecommendRankOption_ = false;
  bool disableFold_ = false;
  bool disableCityJump_ = false;
  bool useQCHint_ = false;
  std::optional<std::string> parentCategoryOfSelectedWord_;
  int32_t circumRadius_ = kInitialCircumRadius;
  std::optional<std::string> sortKey_;
  platform::Value sortOptions_;
  int32_t coverRadius_ = 0;
  std::optional<std::string> coverRadiusToken_;
  int32_t allCategorySelectedIndex_ = -1;
  std::optional<std::string> userQueryKeyword_;
  std::optional<std::string> categoryOfUserQueryKeyword_;
  int32_t initialCoverRadius_ = -1;
  std::optional<std::vector<std::vector<std::string>>> subCategoryContent_;
  std::shared_ptr<JsonPOIInfo> userInitialLocation_;
  std::optional<std::string> firstSortRank_;
  int32_t enlargeType_ = 0;
  std::optional<std::string> catalogName_;
  std::weak_ptr<POISearchDataManagerDelegate> delegate_;
};
