/*
 * Keeps the state behind line lookups and turns server answers into that state plus notifications.
 * A search or detail call builds a URL and sends an item carrying its command number; the finished
 * item is routed by that number to the matching parser. Search answers append to the pager, which
 * calls back for another page when it needs one. Detail answers replace the selected line and move
 * the former one into the reverse slot. State is changed before the notification goes out, because
 * listeners read it back from here.
 */
#include "search/busline/busls_data_manager.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/ui/alert_view.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_search_data_manager.hpp"

using platform::Value;

namespace {

constexpr int kBaseViewUIModeMain = 1;
constexpr int kTablebarIdMap = 100;
// parseSearchData and parseBuslineDetail each take only answers whose info.type equals their
// number here.
constexpr int kSearchAnswerType = 16;
constexpr int kDetailAnswerType = 18;

void post(std::string_view name, std::any object = {}) {
  platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

// An object whose "info" says the expected type and no error.
bool accepted(const Value& root, int type) {
  if (!root.isDictionary()) return false;
  const Value& info = root["info"];
  // The error field must be present and numeric as well as zero, so an answer lacking it is
  // rejected.
  return info.isDictionary() && info["type"].isNumber() && info["type"].asInt() == type && info["error"].isNumber() &&
         info["error"].asInt() == 0;
}

}  // namespace

BuslsEnvironment BuslsEnvironment::standard() {
  // commonQueryParameters stays unset here, so URLs get no suffix until an environment supplies
  // one. Each of these functions is tested before it is called, and any may be left empty.
  BuslsEnvironment environment;
  environment.currentCity = [] {
    GVMapView* view = GVMapView::defaultMapView();
    return view ? view->currentCity() : std::string();
  };
  environment.isNetworkUnreachable = [] {
    const auto offline = OfflineMapDataManager::defaultManager();
    return offline && offline->isNotReachable();
  };
  environment.showAlert = [](const std::string& message) {
    auto alert = std::make_shared<platform::AlertView>(std::string(), message, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::optional<std::string>(BuslsDataManager::kAlertButton));
    alert->show();
  };
  environment.addTask = [](const std::shared_ptr<GVConnectionItem>& item) {
    GVConnectionPool::defaultConnectionPool().addTask(item);
  };
  return environment;
}

std::shared_ptr<BuslsDataManager> BuslsDataManager::defaultManager() {
  // Built on first use and kept for the rest of the process, so no teardown order at exit can
  // leave a user with a destroyed manager.
  static platform::NeverDestroyed<std::shared_ptr<BuslsDataManager>> instance(create());
  return *instance;
}

std::shared_ptr<BuslsDataManager> BuslsDataManager::create() {
  auto manager = std::make_shared<BuslsDataManager>();
  // The pager's delegate is a weak pointer to the manager, which exists only once a shared_ptr
  // owns it. A manager built directly by its constructor has no paging delegate, and send would
  // throw from shared_from_this.
  manager->resultPager_.setDelegate(std::weak_ptr<GVResultPagerDelegate<std::shared_ptr<JsonBuslineInfo>>>(manager));
  return manager;
}

BuslsDataManager::BuslsDataManager() : environment_(BuslsEnvironment::standard()) {
  resultPager_.setCountPerPage(kPageSize);
}

// ---- Requests.

std::string BuslsDataManager::searchURL(const std::string& keyword, const std::string& city, int32_t pageNumber,
                                        int32_t resultNumber) const {
  // City and keyword are escaped because both are free text. A result number of 0 means the
  // default page size: page 0 with 0 results asks for pn=0 and rn=10.
  std::string query = "?qt=busls&s=2&fm=0&tp=1&c=" + platform::escapeURLArgument(city) +
                      "&wd=" + platform::escapeURLArgument(keyword) + "&pn=" + std::to_string(pageNumber) +
                      "&rn=" + std::to_string(resultNumber == 0 ? kPageSize : resultNumber);
  if (environment_.commonQueryParameters) query += environment_.commonQueryParameters();
  return serverURL(kRouteServiceServerSetting, query);
}

std::string BuslsDataManager::detailURL(const std::string& uid) const {
  std::string query = "?qt=dt&s=2&fm=1&enable_xp=1&uid=" + uid + "&tp=3";
  if (environment_.commonQueryParameters) query += environment_.commonQueryParameters();
  return serverURL(kRouteServiceServerSetting, query);
}

void BuslsDataManager::send(int32_t cmd, std::string url, std::any context) {
  auto item = GVConnectionItem::itemWithCmd(cmd, std::move(url), shared_from_this(), std::move(context));
  if (environment_.addTask) environment_.addTask(item);
}

void BuslsDataManager::searchBusLine(const std::string& keyword, bool newQueryFlag) {
  // Only a new query empties the pager and settles the city: one already stored is kept, otherwise
  // the map's current city is taken. Later pages reuse it, so moving the map between pages does
  // not mix two cities in one list.
  if (newQueryFlag) {
    resultPager_.resetResult();
    std::string city = city_.value_or(std::string());
    if (city.empty() && environment_.currentCity) city = environment_.currentCity();
    city_ = city;
  }
  searchKeyWord_ = keyword;
  // Asks for the page after the pager's current one: with page 0 loaded and 10 a page, pn=1 and
  // rn=10. The reset above must come first, since it decides where counting starts.
  searchBusline(keyword, city_.value_or(std::string()), resultPager_.currentPage() + 1, resultPager_.countPerPage());
}

void BuslsDataManager::searchBusline(const std::string& keyword, const std::string& city, int32_t pageNumber,
                                     int32_t resultNumber) {
  send(kCommandSearch, searchURL(keyword, city, pageNumber, resultNumber), {});
}

void BuslsDataManager::resultPagerRequestNextQuery(BuslineResultPager&) {
  searchBusLine(searchKeyWord_.value_or(std::string()), false);
}

void BuslsDataManager::setFirstPage(const Value& lines, int32_t totalCount, const std::string& city) {
  // An empty first page clears everything, including the selected line and running requests, and
  // clear posts the notifications. A filled page posts nothing itself.
  if (totalCount == 0 || !lines.isArray() || lines.size() == 0) {
    clear();
    return;
  }
  resultPager_.resetResult();
  for (const Value& line : lines.asArray()) resultPager_.results().push_back(std::make_shared<JsonBuslineInfo>(line));
  city_ = city;
  resultPager_.setCurrentPage(0);
  resultPager_.setTotalCount(totalCount);
}

void BuslsDataManager::querySelectedBuslineInfo(const std::string& uid) { querySelectedBuslineInfoNewQurey(uid, true); }

void BuslsDataManager::querySelectedBuslineInfoFocusStationName(const std::string& uid,
                                                                 const std::string& focusStationName) {
  // Stored before the request because the name is only matched when the detail arrives and the
  // stations are known.
  nameOfStationToFocus_ = focusStationName;
  querySelectedBuslineInfoNewQurey(uid, true);
}

void BuslsDataManager::querySelectedBuslineInfoNewQurey(const std::string& uid, bool newQurey) {
  // An empty uid stops here, before a mode change or notification, so the present selection stays.
  if (uid.empty()) return;
  post(GVSetBaseViewModeNotification, Value(kBaseViewUIModeMain));
  // A new query drops both directions at once, so listeners take the old line away while the
  // answer is awaited. A reverse query keeps the selected line, as parseBuslineDetail moves it
  // into the reverse slot.
  if (newQurey) {
    selectedBusline_.reset();
    reverseBusline_.reset();
    postSelectedLineChanged(std::nullopt);
  }
  // The flag travels as the item's context and comes back in connectionItemDidFinish, where it
  // decides between "new" and "reverse".
  send(kCommandDetail, detailURL(uid), Value(newQurey));
  post(GVWipeUpSearchResultNotification, Value::dictionary({{"searchType", "POI"}}));
}

void BuslsDataManager::queryReverseBuslineInfo() {
  if (!selectedBusline_) return;
  const Value stations = selectedBusline_->stations();
  // The focus is carried over by name because the same stop has another index in the other
  // direction. On A, B, C with A focused the index is 0; on the reversed C, B, A the name finds
  // index 2.
  nameOfStationToFocus_ = focusStationIndex_ >= 0 && size_t(focusStationIndex_) < stations.size()
                              ? stations[size_t(focusStationIndex_)]["name"].asString()
                              : std::string();
  // Once both directions are loaded, switching is a swap without a request; calling again swaps
  // back.
  if (reverseBusline_) {
    std::swap(selectedBusline_, reverseBusline_);
    updateFocusStationIndex();
    postSelectedLineChanged(std::nullopt);
    return;
  }
  if (const auto reverse = selectedBusline_->reverseUid(); reverse && !reverse->empty()) {
    querySelectedBuslineInfoNewQurey(*reverse, false);
  }
}

std::shared_ptr<JsonBusStationPOIInfo> BuslsDataManager::focusStation() const {
  if (!selectedBusline_) return nullptr;
  const auto& stops = selectedBusline_->annotations();
  // setFocusStationIndex stores whatever it is given, and a line without a course has no stops, so
  // the index is checked at each use.
  if (focusStationIndex_ < 0 || size_t(focusStationIndex_) >= stops.size()) return nullptr;
  return stops[size_t(focusStationIndex_)];
}

void BuslsDataManager::updateFocusStationIndex() {
  // Index 0, the first stop, is the result when no name is set or none matches. If a name occurs
  // twice, the first occurrence wins.
  focusStationIndex_ = 0;
  if (!nameOfStationToFocus_ || !selectedBusline_) return;
  const Value stations = selectedBusline_->stations();
  for (size_t i = 0; i < stations.size(); ++i) {
    const Value& name = stations[i]["name"];
    if (name.isString() && name.asString() == *nameOfStationToFocus_) {
      focusStationIndex_ = int32_t(i);
      return;
    }
  }
}

// ---- Answers.

bool BuslsDataManager::parseSearchData(std::string_view text) {
  const auto root = platform::parseJSON(text);
  if (root.ok() && accepted(root.value(), kSearchAnswerType)) {
    const Value& answer = root.value();
    // The page number advances only when an accepted answer arrives, so a failed request can be
    // repeated for the same page. Lines are appended, so the pager holds the pages loaded so far.
    resultPager_.setCurrentPage(resultPager_.currentPage() + 1);
    resultPager_.setTotalCount(int32_t(answer["info"]["total"].asInt()));
    for (const Value& line : answer["detail"]["pois"].asArray()) {
      if (line.isDictionary()) resultPager_.results().push_back(std::make_shared<JsonBuslineInfo>(line));
    }
  }
  // Posted for rejected answers too, and the result is true in both cases: the waiting screen
  // needs the signal to stop its spinner.
  post(GVBusLineSearchResultsChangeNotification);
  return true;
}

bool BuslsDataManager::parseBuslineDetail(const std::optional<std::string>& text, bool newQuery) {
  if (!text) return false;
  const auto root = platform::parseJSON(*text);
  if (!root.ok() || !accepted(root.value(), kDetailAnswerType)) return false;
  const Value& poi = root.value()["detail"]["poi"];
  if (!poi.isDictionary()) return false;
  auto line = std::make_shared<JsonBuslineInfo>(poi);
  // The order matters: the old line is saved before it is replaced, the focus is looked up in the
  // new stations, and only then are listeners told. After a new query the old line is already
  // null, so the reverse slot stays empty. A rejected answer returns earlier and changes nothing.
  reverseBusline_ = selectedBusline_;
  selectedBusline_ = std::move(line);
  updateFocusStationIndex();
  postSelectedLineChanged(newQuery ? "new" : "reverse");
  post(GVSwitchTablebarNotification, Value(kTablebarIdMap));
  return true;
}

void BuslsDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() == kCommandSearch) {
    parseSearchData(item->responseString(false).value_or(std::string()));
  } else if (item->cmd() == kCommandDetail) {
    // The pointer form of any_cast gives null for a context of another type, which then counts as
    // a reverse query instead of throwing.
    const auto* flag = std::any_cast<Value>(&item->context());
    parseBuslineDetail(item->responseString(true), flag && flag->asBool());
  }
}

void BuslsDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error&) {
  if (item->cmd() != kCommandSearch && item->cmd() != kCommandDetail) return;
  // A failed search still announces a change so that the list stops waiting. A failed detail only
  // raises the alert.
  if (item->cmd() == kCommandSearch) post(GVBusLineSearchResultsChangeNotification);
  const bool unreachable = environment_.isNetworkUnreachable && environment_.isNetworkUnreachable();
  if (environment_.showAlert) environment_.showAlert(unreachable ? kNoNetworkMessage : kNetworkFailureMessage);
}

// Everything is dropped and running requests are cancelled before the two notifications, so
// listeners find an empty manager. The environment is kept.
void BuslsDataManager::clear() {
  searchKeyWord_.reset();
  city_.reset();
  selectedBusline_.reset();
  reverseBusline_.reset();
  nameOfStationToFocus_.reset();
  resultPager_.resetResult();
  cancel();
  post(GVBusLineSearchResultsChangeNotification);
  postSelectedLineChanged(std::nullopt);
}

void BuslsDataManager::cancel() { requester_.cancelAll(); }

void BuslsDataManager::postSelectedLineChanged(std::optional<std::string> sourceType) {
  // A source type goes along only when a detail answer has arrived. The start of a new query, a
  // swap of loaded directions and clear post without one.
  if (sourceType) {
    post(GVSelectedBusLineInfoUpdateNotification, Value::dictionary({{"sourceType", *sourceType}}));
  } else {
    post(GVSelectedBusLineInfoUpdateNotification);
  }
}
