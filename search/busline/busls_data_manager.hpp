#pragma once
// BuslsDataManager: the one keeper of bus and metro line lookups. It sends the line search of a
// city by keyword, page by page (command 219), and the detail of one line with its stations and
// course (command 220); it holds the selected line, the line selected before it (after a fetch of
// the opposite direction, that direction) and the focused station, and tells the screens and the
// map of every change by notification.
//
// The surroundings (map city, network flag, alerts, the common query suffix, how an item reaches
// the pool) come through BuslsEnvironment; the standard one uses the shared map view, the offline
// manager's flag, the platform's alert and the shared pool.
//
// Main thread only: the pool delivers answers and failures there.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "core/gv_result_pager.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/value.hpp"
#include "search/bus_line_notifications.hpp"
#include "search/busline/json_busline_info.hpp"


using BuslineResultPager = GVResultPager<std::shared_ptr<JsonBuslineInfo>>;

struct BuslsEnvironment {
  std::function<std::string()> currentCity;            // the city at the map's centre
  std::function<std::string()> commonQueryParameters;  // begins with "&"
  std::function<bool()> isNetworkUnreachable;
  std::function<void(const std::string& message)> showAlert;
  // Hands an item to the pool with addTask.
  std::function<void(const std::shared_ptr<GVConnectionItem>& item)> addTask;
  static BuslsEnvironment standard();
};

class BuslsDataManager : public GVConnectionItemDelegate,
                         public GVResultPagerDelegate<std::shared_ptr<JsonBuslineInfo>>,
                         public std::enable_shared_from_this<BuslsDataManager> {
 public:
  static constexpr int32_t kCommandSearch = 219;
  static constexpr int32_t kCommandDetail = 220;
  static constexpr int32_t kPageSize = 10;
  static constexpr const char* kNoNetworkMessage = "您的网络不可用，请检查网络设置!";
  static constexpr const char* kNetworkFailureMessage = "网络故障，请稍后重试！";
  static constexpr const char* kAlertButton = "我知道了";

  static std::shared_ptr<BuslsDataManager> defaultManager();
  // A manager of its own (tests); the standard environment until another is set.
  static std::shared_ptr<BuslsDataManager> create();

  void setEnvironment(BuslsEnvironment environment) { environment_ = std::move(environment); }

  const std::optional<std::string>& searchKeyWord() const { return searchKeyWord_; }
  void setSearchKeyWord(std::optional<std::string> keyword) { searchKeyWord_ = std::move(keyword); }
  const std::optional<std::string>& city() const { return city_; }
  BuslineResultPager& resultPager() { return resultPager_; }
  const std::shared_ptr<JsonBuslineInfo>& selectedBusline() const { return selectedBusline_; }
  const std::shared_ptr<JsonBuslineInfo>& reverseBusline() const { return reverseBusline_; }
  int32_t focusStationIndex() const { return focusStationIndex_; }
  void setFocusStationIndex(int32_t index) { focusStationIndex_ = index; }
  const std::optional<std::string>& nameOfStationToFocus() const { return nameOfStationToFocus_; }

  void searchBusLine(const std::string& keyword, bool newQueryFlag);
  void searchBusline(const std::string& keyword, const std::string& city, int32_t pageNumber, int32_t resultNumber);
  void resultPagerRequestNextQuery(BuslineResultPager& pager) override;
  void setFirstPage(const platform::Value& lines, int32_t totalCount, const std::string& city);

  void querySelectedBuslineInfo(const std::string& uid);
  // The selectors collide, so their keywords are joined (a string literal would pick the BOOL one).
  void querySelectedBuslineInfoFocusStationName(const std::string& uid, const std::string& focusStationName);
  void querySelectedBuslineInfoNewQurey(const std::string& uid, bool newQurey);
  void queryReverseBuslineInfo();

  std::shared_ptr<JsonBusStationPOIInfo> focusStation() const;
  void updateFocusStationIndex();

  bool parseSearchData(std::string_view text);
  bool parseBuslineDetail(const std::optional<std::string>& text, bool newQuery);

  void clear();
  void cancel();

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  // The search and detail URLs as sent (the common suffix appended).
  std::string searchURL(const std::string& keyword, const std::string& city, int32_t pageNumber, int32_t resultNumber) const;
  std::string detailURL(const std::string& uid) const;

  BuslsDataManager();

 private:
  void send(int32_t cmd, std::string url, std::any context);
  void postSelectedLineChanged(std::optional<std::string> sourceType);

  BuslsEnvironment environment_;
  std::optional<std::string> searchKeyWord_;
  std::optional<std::string> city_;
  BuslineResultPager resultPager_;
  std::shared_ptr<JsonBuslineInfo> selectedBusline_;
  int32_t focusStationIndex_ = 0;
  std::shared_ptr<JsonBuslineInfo> reverseBusline_;
  std::optional<std::string> nameOfStationToFocus_;
  GVScopedRequester requester_{this};
};
