#pragma once
// GVTuanDataManager: the process-wide keeper of the group-buy state: the user's position and the
// city it lies in, the filter lists (districts, categories, sort options), the chosen filters,
// the deals loaded page by page and a queue of deal icons to download. It sends the requests the
// protocol engine builds through the shared connection pool (at most one at a time: a new one
// silently drops the running one), takes in the replies and reports to one delegate. The
// category tree comes from "tuangou_category.json" (the downloaded copy, else the shipped one)
// and is updated through the statistics' configuration channel for the next start.
//
// Main thread only: the pool's callbacks, the address lookup's and the icon downloads' all
// arrive there. refreshLocationAsync reads the map on the main thread, looks the city up in the
// offline table on a background queue and takes the result in on the main queue just before it
// reports, so reports keep their order and no field is shared between threads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "core/gv_image_manager.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "core/zg_map_point.hpp"
#include "deals/protocol/gv_tuan_models.hpp"
#include "deals/protocol/gv_tuan_result.hpp"
#include "platform/foundation/error.hpp"

class GVTuanDataManager;

// Posted when a deal icon has been stored; object: the deal's row (a platform::Value integer).
inline constexpr std::string_view GVGroupOnIconSourceChanged = "GVGroupOnIconSourceChanged";
inline constexpr std::string_view kTuanCategoryFileName = "tuangou_category.json";
inline constexpr std::string_view KTuanCategoryVersion = "KTuanCategoryVersion";

// Connection commands of the group-buy requests.
inline constexpr int32_t kTuanDealsCommand = 254;
inline constexpr int32_t kTuanRegionCommand = 255;
inline constexpr int32_t kTuanSortCommand = 256;
inline constexpr int32_t kTuanCategoryConfigCommand = 266;
inline constexpr int kTuanPageSize = 10;

// Filter kinds of the filter callback.
enum GVTuanFilterKind : int { GVTuanFilterRegions = 3, GVTuanFilterCategories = 4, GVTuanFilterSortInfos = 6 };
// Location results.
enum GVTuanLocationResult : int { GVTuanLocationAddress = 0, GVTuanLocationTaken = 1, GVTuanLocationInvalid = 2 };

class GVTuanDataManagerDelegate {
 public:
  virtual ~GVTuanDataManagerDelegate() = default;
  // A deals request ended: 0 = page taken in; the server's non-zero error; -1 = unreadable reply
  // or no further page.
  virtual void tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager& manager, int result) = 0;
  virtual void tuanDataManagerDidFailWithError(GVTuanDataManager& manager, const platform::Error& error) = 0;
  virtual void tuanDataManagerLocationChangeWithResult(GVTuanDataManager& manager, int result) = 0;
  // Optional: a filter list changed (result: the reply's error number, or -1 when the city changed).
  virtual bool respondsToFilterCallback() const { return false; }
  virtual void tuanDataManagerDidFinishReqFilterWithCmd(GVTuanDataManager&, int /*kind*/, int /*result*/) {}
  // Optional: the deals were replaced (0, 0) or appended (old count, new count).
  virtual void tuanDataManagerDeleteRowsFrom(GVTuanDataManager&, int /*from*/, int /*to*/) {}
  virtual void tuanDataManagerInsertRowsFrom(GVTuanDataManager&, int /*from*/, int /*to*/) {}
};

// The statistics' configuration channel for the category tree: fills in the item's request for
// the version held, and leaves the new tree (when the answer carries one) as its response data.
class GVTuanConfigChannel {
 public:
  virtual ~GVTuanConfigChannel() = default;
  virtual void getConfigData(GVConnectionItem& item) = 0;
  virtual void parseConfigData(GVConnectionItem& item) = 0;
};

class GVTuanDataManager : public GVConnectionItemDelegate,
                          public GVReverseGeocoderDelegate,
                          public std::enable_shared_from_this<GVTuanDataManager> {
 public:
  // Where the position and its city come from. By default the shared map view (main thread)
  // and the offline city table (any thread).
  struct Position {
    bool valid = false;
    _ZGMapPoint point{0, 0};
    std::string cityName;
  };
  struct Environment {
    std::function<Position()> position;                        // main thread
    std::function<std::optional<int>(std::string_view)> cityId;  // any thread; nothing: not in the table
    std::string endpoint;                                      // the group-buy server's URL
    std::shared_ptr<GVImageManager> icons;                     // namespace "groupon"
    std::filesystem::path categoryFolder;                      // where the downloaded tree lies
  };
  static Environment defaultEnvironment();

  static std::shared_ptr<GVTuanDataManager> getInstance();
  // The statistics' channel, plugged in by the application (none: the tree is not updated).
  static void setConfigChannel(std::shared_ptr<GVTuanConfigChannel> channel);

  explicit GVTuanDataManager(Environment environment);
  ~GVTuanDataManager() override;

  bool curCityInfoValid() const { return !tuanCurrentCity_.empty(); }
  bool isReachMaxCount() const { return bLastPage_; }
  void cancelRequest();
  void reset();

  // Position.
  void refreshLocationAsync(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate);
  void refreshLocationReverseGeocoder(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate);

  // Deals.
  void requestDealsInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate);
  void requestNextPageDealsInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate);
  void requestDealsInfo(int limit, int page);
  // 0 when a new first page was requested, -1 when the value was already chosen.
  int filterRequestOnRegion(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate, std::string_view region);
  int filterRequestOnCategory(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate, std::string_view category);
  int filterRequestOnSortInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate, int index);
  void requestDealsOnFilterInfo();

  // Filter lists.
  void requestFilterInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate);
  void requestRegionByCity();
  void requestSortInfo();
  void requestCategoryInfo();
  void queryCategoryConfig();
  bool parseCategoryString(std::string_view text, bool isUpdate);
  static GVTuanSortList getDefaultSortArray();

  // Icons.
  static std::string iconKey(const GVTuanDealDetailInfo& deal);
  void addIconDownloadTask();
  void processIconDownloadTask();
  void cancelIconDownloadTask();
  std::shared_ptr<const platform::Image> imageCachedFor(std::string_view key);
  bool isPicAvailable(std::string_view key) const;

  // GVConnectionItemDelegate.
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;
  // GVReverseGeocoderDelegate.
  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override;
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder, const std::optional<platform::Error>& error) override;

  // State.
  std::shared_ptr<GVTuanDataManagerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) { delegate_ = delegate; }
  bool isDelegate(const GVTuanDataManagerDelegate* candidate) const { return delegate().get() == candidate; }
  int iFilterReqFlag() const { return iFilterReqFlag_; }
  const std::optional<GVTuanCategoryList>& categoryArray() const { return categoryArray_; }
  const std::optional<GVTuanRegionList>& regionArray() const { return regionArray_; }
  const std::optional<GVTuanSortList>& sortArray() const { return sortArray_; }
  const GVTuanDealList& dealsArray() const { return dealsArray_; }
  int iCurPage() const { return iCurPage_; }
  int iReqPage() const { return iReqPage_; }
  bool bDealRequesting() const { return bDealRequesting_; }
  int localCategoryVersion() const { return localCategoryVersion_; }
  const std::string& tuanCurrentCity() const { return tuanCurrentCity_; }
  _ZGMapPoint tuanCurrentLocation() const { return tuanCurrentLocation_; }
  const std::string& strRegion() const { return strRegion_; }
  const std::string& strCategory() const { return strCategory_; }
  int iCurSortIndex() const { return iCurSortIndex_; }
  int iCategoryL1 = 0, iCategoryL2 = 0, iRegionL1 = 0, iRegionL2 = 0;  // the screen's list positions
  const std::shared_ptr<JsonPOIInfo>& myLocationPoiInfo() const { return myLocationPoiInfo_; }
  const std::shared_ptr<GVReverseGeoCoder>& reverseGeoCoder() const { return reverseGeoCoder_; }
  size_t pendingIconTasks() const { return iconTaskArr_.size(); }
  const std::shared_ptr<GVImageManager>& imageManager() const { return environment_.icons; }

 private:
  void loadCategoryFile();
  void send(int32_t command, const std::optional<platform::Data>& body);
  void takeDeals(const GVTuanResult& result, int errorNumber);
  void processNextIcon();

  Environment environment_;
  std::weak_ptr<GVTuanDataManagerDelegate> delegate_;
  int iFilterReqFlag_ = 0x111;
  std::optional<GVTuanCategoryList> categoryArray_;
  std::optional<GVTuanRegionList> regionArray_;
  std::optional<GVTuanSortList> sortArray_;
  GVTuanDealList dealsArray_;
  int iCurPage_ = 1;
  int iReqPage_ = 1;
  bool bDealRequesting_ = false;
  bool bLastPage_ = false;
  int localCategoryVersion_ = 0;
  std::vector<GVTuanDealIconInfo> iconTaskArr_;
  std::string tuanCurrentCity_;
  _ZGMapPoint tuanCurrentLocation_{0, 0};
  std::string strRegion_;
  std::string strCategory_;
  int iCurSortIndex_ = 0;
  std::shared_ptr<GVReverseGeoCoder> reverseGeoCoder_;
  std::shared_ptr<JsonPOIInfo> myLocationPoiInfo_;
  GVScopedRequester requester_{this};
};
