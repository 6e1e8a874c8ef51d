/*
 * Fetches deals for the user's city page by page, with the lists that filter them, and reports to
 * one delegate. A position refresh sets the city and point; a deals request combines these with
 * the current filters, and its reply passes through connectionItemDidFinish to takeDeals, which
 * updates the list and queues icons. Requests share one place in the connection pool, a new one
 * removing the earlier, so iFilterReqFlag_ marks the filter lists still to fetch, one bit each.
 * The manager must be owned by a shared_ptr, because requests pass shared_from_this.
 */
#include "deals/manager/gv_tuan_data_manager.hpp"

#include <cmath>
#include <cstdlib>

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "deals/protocol/gv_tuan_protocol_engine.hpp"
#include "map/view/gv_map_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "search/nearest_offline_city.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

// One channel for the whole process, kept apart from the instances so that it can be set before or
// after the manager is made. It is null until setConfigChannel is called.
std::shared_ptr<GVTuanConfigChannel>& configChannel() {
  static std::shared_ptr<GVTuanConfigChannel> channel;
  return channel;
}

// A file that cannot be read and an empty one both give an empty string, which loadCategoryFile
// takes as the sign to use the shipped tree.
std::string readText(const std::filesystem::path& path) {
  const auto bytes = platform::readFile(path);
  if (!bytes.ok()) return {};
  return std::string(bytes.value().begin(), bytes.value().end());
}

}  // namespace

// Binds the manager to the real map, offline city data, server address and image store. The
// lookups are stored as functions, so they run at each refresh and not when the manager is made.
GVTuanDataManager::Environment GVTuanDataManager::defaultEnvironment() {
  Environment environment;
  environment.position = [] {
    Position position;
    GVMapView* map = GVMapView::defaultMapView();
    if (!map) return position;
    // The point is taken even when the location is not marked valid; callers that need a real fix
    // must look at position.valid.
    if (map->userLocation()) position.point = map->userLocation()->coordinate();
    position.valid = map->userLocationValid();
    if (position.valid) {
      position.cityName = map->mapGetCityByPos(position.point);
      const auto offline = OfflineMapDataManager::defaultManager();
      // The city id is later looked up by name in the offline data, so a name missing there is
      // replaced by the nearest offline city. If none is found, the map's name stays.
      if (position.cityName.empty() || !offline->findCityByName(position.cityName)) {
        if (auto city = nearestOfflineCity(*offline, position.point)) position.cityName = *city;
      }
    }
    return position;
  };
  environment.cityId = [](std::string_view name) -> std::optional<int> {
    const auto city = OfflineMapDataManager::defaultManager()->findCityByName(name);
    if (!city) return std::nullopt;
    return city->ID();
  };
  environment.endpoint = serverURL(kPacketServiceServerSetting, "");
  environment.icons = GVImageManager::initWithNamespace("groupon");
  environment.categoryFolder = GVImageManager::defaultManager()->downloadDirectory();
  return environment;
}

std::shared_ptr<GVTuanDataManager> GVTuanDataManager::getInstance() {
  static const std::shared_ptr<GVTuanDataManager> instance = std::make_shared<GVTuanDataManager>(defaultEnvironment());
  return instance;
}

void GVTuanDataManager::setConfigChannel(std::shared_ptr<GVTuanConfigChannel> channel) {
  configChannel() = std::move(channel);
}

// The default sort list gives iCurSortIndex_ something to index before the server has sent its own
// list.
GVTuanDataManager::GVTuanDataManager(Environment environment) : environment_(std::move(environment)) {
  loadCategoryFile();
  sortArray_ = getDefaultSortArray();
}

GVTuanDataManager::~GVTuanDataManager() {
  // The delegate is cleared before cancelling, so that nothing cancel() sets off can call back
  // into a manager being destroyed.
  if (reverseGeoCoder_) {
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
}

void GVTuanDataManager::loadCategoryFile() {
  // A downloaded tree that does not parse is not replaced by the shipped one.
  std::string text = readText(environment_.categoryFolder / kTuanCategoryFileName);
  if (text.empty()) {
    if (const auto shipped = platform::Bundle::main().pathForResource("tuangou_category", "json")) text = readText(*shipped);
  }
  parseCategoryString(text, false);
}

// With isUpdate the text is only checked and its version taken; categoryArray_ stays as it is. The
// caller then saves the text, and the new tree comes into use when a later manager loads the file.
// Without isUpdate the parsed list replaces categoryArray_, unless it is empty.
bool GVTuanDataManager::parseCategoryString(std::string_view text, bool isUpdate) {
  const auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed.value().isDictionary()) return false;
  const platform::Value& tree = parsed.value();
  localCategoryVersion_ = static_cast<int>(tree["version"].asInt());
  if (!tree["categories"].isArray()) return false;
  GVTuanCategoryList categories;
  for (const platform::Value& element : tree["categories"].asArray()) {
    auto category = std::make_shared<GVTuanCategoryInfo>();
    if (element["category_l1_name"].isString()) category->sCategory_l1 = element["category_l1_name"].asString();
    std::vector<OptionalText> names;
    for (const platform::Value& sub : element["category_l2"].asArray()) {
      if (sub["category_l2_name"].isString()) names.push_back(sub["category_l2_name"].asString());
    }
    // A category without named subcategories keeps vCategory_l2 as constructed.
    if (!names.empty()) category->vCategory_l2 = std::move(names);
    categories.push_back(std::move(category));
  }
  if (!isUpdate && !categories.empty()) categoryArray_ = std::move(categories);
  return true;
}

GVTuanSortList GVTuanDataManager::getDefaultSortArray() {
  return {std::make_shared<GVTuanSortInfo>(1, "默认"), std::make_shared<GVTuanSortInfo>(2, "距离"),
          std::make_shared<GVTuanSortInfo>(3, "人气"), std::make_shared<GVTuanSortInfo>(4, "价格低优先"),
          std::make_shared<GVTuanSortInfo>(5, "价格高优先")};
}

void GVTuanDataManager::cancelRequest() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

// Goes back to page 1 but leaves dealsArray_ alone: the old deals stay until takeDeals gets the
// reply for page 1 and replaces them.
void GVTuanDataManager::reset() {
  iCurPage_ = 1;
  iReqPage_ = 1;
  if (environment_.icons) environment_.icons->clearPicCache();
}

// ---- position ----

void GVTuanDataManager::refreshLocationAsync(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) {
  platform::assertMainThread("GVTuanDataManager::refreshLocationAsync");
  setDelegate(delegate);
  // Position is read here on the main thread, while the city id lookup runs on a background queue
  // and the result is applied on the main queue. An environment's cityId must therefore be
  // callable off the main thread. The blocks hold only a weak pointer, so a pending refresh does
  // not keep the manager alive.
  const Position position = environment_.position ? environment_.position() : Position{};
  std::weak_ptr<GVTuanDataManager> weak = weak_from_this();
  auto cityId = environment_.cityId;
  platform::globalQueue(platform::QueuePriority::Background).async([weak, position, cityId] {
    std::string cityText;
    if (position.valid) {
      const std::optional<int> id = cityId ? cityId(position.cityName) : std::nullopt;
      // A valid position whose city has no id gives "0", which counts as a city for
      // requestDealsInfo; only an invalid position leaves the text empty.
      cityText = std::to_string(id.value_or(0));
    }
    platform::MainQueue::async([weak, position, cityText] {
      const auto self = weak.lock();
      if (!self) return;
      auto report = [&](int result) {
        if (auto listener = self->delegate()) listener->tuanDataManagerLocationChangeWithResult(*self, result);
      };
      if (!position.valid) {
        // An empty city makes requestDealsInfo return without sending, so no deals are asked for
        // until a valid position arrives.
        self->tuanCurrentCity_.clear();
        report(GVTuanLocationInvalid);
        return;
      }
      self->tuanCurrentLocation_ = position.point;
      // Regions and the chosen filters belong to the old city. Bit 0x1 asks for the region list
      // again, and the filters go back to their start values before the listener is called, so it
      // reads the new state. The -1 stands where a reply would pass its error number.
      if (cityText != self->tuanCurrentCity_) {
        self->tuanCurrentCity_ = cityText;
        self->iFilterReqFlag_ |= 0x1;
        self->strRegion_.clear();
        self->strCategory_.clear();
        self->iCurSortIndex_ = 0;
        self->iCategoryL1 = 0;
        self->iCategoryL2 = -1;
        self->iRegionL1 = 0;
        self->iRegionL2 = -1;
        if (auto listener = self->delegate(); listener && listener->respondsToFilterCallback()) {
          listener->tuanDataManagerDidFinishReqFilterWithCmd(*self, GVTuanFilterRegions, -1);
          listener->tuanDataManagerDidFinishReqFilterWithCmd(*self, GVTuanFilterCategories, -1);
        }
      }
      report(GVTuanLocationTaken);
    });
  });
}

void GVTuanDataManager::refreshLocationReverseGeocoder(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) {
  platform::assertMainThread("GVTuanDataManager::refreshLocationReverseGeocoder");
  setDelegate(delegate);
  tuanCurrentLocation_ = environment_.position ? environment_.position().point : _ZGMapPoint{0, 0};
  if (reverseGeoCoder_) {
    const _ZGMapPoint running = reverseGeoCoder_->coordinate();
    // A geocoder within 9 map units of the new point on both axes is kept. From x 1000, a move to
    // 1009 changes nothing, while 1010 starts a new search. The differences are taken in 64 bits,
    // so distant coordinates cannot overflow.
    if (std::abs(int64_t(running.x) - tuanCurrentLocation_.x) <= 9 &&
        std::abs(int64_t(running.y) - tuanCurrentLocation_.y) <= 9) {
      return;
    }
    // Detached first, so that a late answer for the old point is not stored as the address of the
    // new one.
    reverseGeoCoder_->setDelegate(nullptr);
    reverseGeoCoder_->cancel();
  }
  myLocationPoiInfo_ = nullptr;
  reverseGeoCoder_ = GVReverseGeoCoder::initWithCoordinate(tuanCurrentLocation_);
  reverseGeoCoder_->setDelegate(shared_from_this());
  reverseGeoCoder_->start();
}

void GVTuanDataManager::reverseGeocoderDidFindPOI(GVReverseGeoCoder&, const std::shared_ptr<JsonPOIInfo>& poi) {
  myLocationPoiInfo_ = poi;
  if (auto listener = delegate()) listener->tuanDataManagerLocationChangeWithResult(*this, GVTuanLocationAddress);
}

// Only the stored address is cleared; the listener gets no call.
void GVTuanDataManager::reverseGeocoderDidFailWithError(GVReverseGeoCoder&, const std::optional<platform::Error>&) {
  myLocationPoiInfo_ = nullptr;
}

// ---- requests ----

void GVTuanDataManager::send(int32_t command, const std::optional<platform::Data>& body) {
  // Without a body nothing changes, and a request already in the pool stays there.
  if (!body) return;
  auto& pool = GVConnectionPool::defaultConnectionPool();
  // Removal must come before addTask, as it goes by this manager and would otherwise take out the
  // new item too. It also means that a filter request displaces a waiting deals request, and the
  // other way round.
  pool.removeTask(this);
  auto item = GVConnectionItem::itemWithCmd(command, environment_.endpoint, shared_from_this(), {});
  item->setDataHttpPost(*body);
  pool.addTask(item);
}

void GVTuanDataManager::requestDealsInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) {
  platform::assertMainThread("GVTuanDataManager::requestDealsInfo");
  setDelegate(delegate);
  reset();
  requestDealsInfo(kTuanPageSize, iReqPage_);
}

void GVTuanDataManager::requestNextPageDealsInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) {
  platform::assertMainThread("GVTuanDataManager::requestNextPageDealsInfo");
  // While a page is on its way a second call does nothing, so scrolling cannot ask for the same
  // page twice.
  if (bDealRequesting_) return;
  setDelegate(delegate);
  if (!bLastPage_) {
    // iCurPage_ moves only when a page has been taken in. If it is 2, page 3 is requested; after a
    // connection failure it is still 2, and the next call asks for page 3 again.
    iReqPage_ = iCurPage_ + 1;
    requestDealsInfo(kTuanPageSize, iReqPage_);
  } else if (auto listener = this->delegate()) {
    listener->tuanDataManagerDidFinishReqDealsWithResult(*this, -1);
  }
}

void GVTuanDataManager::requestDealsInfo(int limit, int page) {
  if (tuanCurrentCity_.empty()) return;
  int sortId = 1;
  // iCurSortIndex_ is a place in the list, while the server gets the entry's id: index 3 in the
  // default list sends 4. An index outside the list falls back to id 1.
  if (sortArray_ && iCurSortIndex_ >= 0 && iCurSortIndex_ < int(sortArray_->size())) {
    sortId = (*sortArray_)[iCurSortIndex_]->iId;
  }
  constexpr double kWorldUnit = 360.0 / 268435456.0;  // degrees per map unit, 2^-28 of a turn
  _ZGLocationCoordinate2D position;
  // Inverse Mercator projection on a world 2^28 units wide, with y growing southwards. The middle,
  // x = y = 134217728, gives longitude 0 and latitude atan(1) * 360 / pi - 90 = 0; y = 0 gives
  // about 85.05 degrees north.
  position.longitude = tuanCurrentLocation_.x * kWorldUnit - 180;
  position.latitude = std::atan(std::exp((180 - tuanCurrentLocation_.y * kWorldUnit) * M_PI / 180)) * 360 / M_PI - 90;
  // Without a region the search is limited by distance from the position; with one, the region's
  // name narrows it and -1 is sent as the radius.
  const int radius = strRegion_.empty() ? 5000 : -1;
  send(kTuanDealsCommand, GVTuanProtocolEngine::getSearchDealsRequestData(tuanCurrentCity_, position, radius, strRegion_,
                                                                          strCategory_, sortId, limit, page));
  bDealRequesting_ = true;
}

// Answers -1 when the region is already chosen, leaving the delegate and the request alone, and 0
// otherwise. The new value is stored before requesting, because requestDealsInfo reads it from the
// member. The category and sort versions work the same way.
int GVTuanDataManager::filterRequestOnRegion(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate,
                                             std::string_view region) {
  if (region == strRegion_) return -1;
  setDelegate(delegate);
  strRegion_ = std::string(region);
  requestDealsOnFilterInfo();
  return 0;
}

int GVTuanDataManager::filterRequestOnCategory(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate,
                                               std::string_view category) {
  if (category == strCategory_) return -1;
  setDelegate(delegate);
  strCategory_ = std::string(category);
  requestDealsOnFilterInfo();
  return 0;
}

int GVTuanDataManager::filterRequestOnSortInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate, int index) {
  if (index == iCurSortIndex_) return -1;
  setDelegate(delegate);
  iCurSortIndex_ = index;
  requestDealsOnFilterInfo();
  return 0;
}

void GVTuanDataManager::requestDealsOnFilterInfo() {
  reset();
  requestDealsInfo(kTuanPageSize, iReqPage_);
}

// Sends at most one request per call, for the lowest bit set: 0x1 regions, 0x10 category tree,
// 0x100 sort list. Sending all at once would not work, since each request removes the one before.
// With 0x101 set, regions go first, and the sort list follows once that reply has cleared 0x1.
void GVTuanDataManager::requestFilterInfo(const std::shared_ptr<GVTuanDataManagerDelegate>& delegate) {
  if (iFilterReqFlag_ == 0) return;
  setDelegate(delegate);
  if (iFilterReqFlag_ & 0x1) {
    requestRegionByCity();
  } else if (iFilterReqFlag_ & 0x10) {
    queryCategoryConfig();
  } else if (iFilterReqFlag_ & 0x100) {
    requestSortInfo();
  }
}

void GVTuanDataManager::requestRegionByCity() {
  send(kTuanRegionCommand, GVTuanProtocolEngine::getRegionByCityRequestData(tuanCurrentCity_));
}

void GVTuanDataManager::requestSortInfo() { send(kTuanSortCommand, GVTuanProtocolEngine::getSortInfoRequestData()); }

void GVTuanDataManager::requestCategoryInfo() {
  send(kTuanSortCommand, GVTuanProtocolEngine::getCategoryInfoRequestData());
}

void GVTuanDataManager::queryCategoryConfig() {
  auto& pool = GVConnectionPool::defaultConnectionPool();
  pool.removeTask(this);
  const auto channel = configChannel();
  if (!channel) {
    // Without the statistics' channel the shipped tree stands; the lists go on.
    iFilterReqFlag_ &= ~0x10;
    // The bit is cleared before this call; otherwise requestFilterInfo would choose this function
    // again and the two would recurse without end.
    requestFilterInfo(delegate());
    return;
  }
  auto item = GVConnectionItem::itemWithCmd(kTuanCategoryConfigCommand, environment_.endpoint, shared_from_this(), {});
  // Stored before the channel fills the item, so a channel that reads this setting finds the
  // version of the tree now loaded.
  platform::UserDefaults::standard().setInteger(KTuanCategoryVersion, localCategoryVersion_);
  channel->getConfigData(*item);
  pool.addTask(item);
}

// ---- replies ----

void GVTuanDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() == kTuanCategoryConfigCommand) {
    if (const auto channel = configChannel()) channel->parseConfigData(*item);
    if (!item->responseData().empty()) {
      const std::string text(item->responseData().begin(), item->responseData().end());
      // Only text that parses reaches the file, so a broken reply cannot overwrite a good tree on
      // disk.
      if (parseCategoryString(text, true)) {
        platform::UserDefaults::standard().setInteger(KTuanCategoryVersion, localCategoryVersion_);
        const auto written = platform::writeFileAtomically(environment_.categoryFolder / kTuanCategoryFileName, text);
        (void)written;  // an unwritten update is fetched again at the next start
      }
    }
    // Cleared whatever the reply held, so a bad one does not repeat the query and hold up the sort
    // list.
    iFilterReqFlag_ &= ~0x10;
    requestFilterInfo(delegate());
    return;
  }

  bDealRequesting_ = false;
  const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(item->responseData());
  const int errorNumber = static_cast<int>(result["iErrNo"].asInt(0));
  const auto listener = delegate();
  // Leaves the filter bits set, so a list that failed can be asked for later. Returning here also
  // skips the requestFilterInfo call below, which would send the same request again at once.
  if (errorNumber == -1) {
    if (item->cmd() == kTuanDealsCommand && listener) listener->tuanDataManagerDidFinishReqDealsWithResult(*this, -1);
    return;
  }
  // The reply's own iCmd picks the branch, not the command of the item that was sent.
  switch (result["iCmd"].asInt()) {
    case GVTuanFilterRegions:
      // Stored before the listener is told, so it can read the new list. An empty answer is stored
      // too and clears the bit, but the listener is not called.
      regionArray_ = result.vRegions.value_or(GVTuanRegionList{});
      if (!regionArray_->empty() && listener && listener->respondsToFilterCallback()) {
        listener->tuanDataManagerDidFinishReqFilterWithCmd(*this, GVTuanFilterRegions, errorNumber);
      }
      iFilterReqFlag_ &= ~0x1;
      break;
    case GVTuanFilterSortInfos:
      // Replaces the default list, so iCurSortIndex_ now points into the server's order. With an
      // empty list, requests fall back to sort id 1.
      sortArray_ = result.vSortInfos.value_or(GVTuanSortList{});
      if (!sortArray_->empty() && listener && listener->respondsToFilterCallback()) {
        listener->tuanDataManagerDidFinishReqFilterWithCmd(*this, GVTuanFilterSortInfos, errorNumber);
      }
      iFilterReqFlag_ &= ~0x100;
      break;
    case 5:
      takeDeals(result, errorNumber);
      break;
    default:
      break;
  }
  // The delegate is read again because the callbacks above may have changed it. This call carries
  // the chain on to the next list still marked, and icons wait until no bit is left.
  if (const auto current = delegate(); current && current->respondsToFilterCallback()) requestFilterInfo(current);
  if (iFilterReqFlag_ == 0) processIconDownloadTask();
}

void GVTuanDataManager::takeDeals(const GVTuanResult& result, int errorNumber) {
  // Waiting icon tasks hold row numbers of the list about to change. They are dropped here and
  // made anew from the whole list at the end.
  cancelIconDownloadTask();
  const auto listener = delegate();
  if (errorNumber != 0) {
    dealsArray_.clear();
    reset();
  } else {
    const GVTuanDealList& page = result.vDeals ? *result.vDeals : GVTuanDealList{};
    const int added = static_cast<int>(page.size());
    // A short page ends the list, and a missing one counts as empty. When the last page is exactly
    // full, one more request is needed, whose empty reply sets the flag.
    bLastPage_ = added < kTuanPageSize;
    // Page 1 starts the list afresh, as does a page before the current one; with iCurPage_ 2 and
    // iReqPage_ 3 the deals are appended.
    const bool replace = iReqPage_ == 1 || iCurPage_ > iReqPage_;
    if (replace) dealsArray_.clear();
    const int old = static_cast<int>(dealsArray_.size());
    dealsArray_.insert(dealsArray_.end(), page.begin(), page.end());
    if (listener) {
      // The rows are reported after dealsArray_ has changed. The insert range ends one past the
      // last new row: 20 deals held and 10 added give 20 and 30.
      if (replace) listener->tuanDataManagerDeleteRowsFrom(*this, 0, 0);
      else listener->tuanDataManagerInsertRowsFrom(*this, old, old + added);
    }
    iCurPage_ = iReqPage_;
  }
  if (listener) listener->tuanDataManagerDidFinishReqDealsWithResult(*this, errorNumber);
  addIconDownloadTask();
}

void GVTuanDataManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&,
                                                       const platform::Error& error) {
  // Without this, requestNextPageDealsInfo would keep returning early. The deals, page numbers and
  // filter bits stay, so the same request can be made again.
  bDealRequesting_ = false;
  if (auto listener = delegate()) listener->tuanDataManagerDidFailWithError(*this, error);
}

// ---- icons ----

std::string GVTuanDataManager::iconKey(const GVTuanDealDetailInfo& deal) {
  if (!deal.sDeal_id || !deal.sImagSmall_url) return {};
  const auto name = GVImageManager::fileNameForURL(*deal.sImagSmall_url);
  if (!name) return {};
  return *deal.sDeal_id + *name;
}

void GVTuanDataManager::addIconDownloadTask() {
  for (size_t i = 0; i < dealsArray_.size(); ++i) {
    const GVTuanDealDetailInfo& deal = *dealsArray_[i];
    const std::string key = iconKey(deal);
    // A deal without an icon, or with a name no file may take, has nothing to fetch.
    if (key.empty() || isPicAvailable(key)) continue;
    iconTaskArr_.push_back({deal.sDeal_id, static_cast<int>(i), deal.sImagSmall_url});
  }
}

// Downloads one icon at a time. The loop drops tasks whose icon is already there, starts the first
// one needed and returns; both callbacks call this method again for the next. A task leaves the
// queue before its download starts, so a failed icon is passed over rather than tried again at
// once.
void GVTuanDataManager::processIconDownloadTask() {
  if (!environment_.icons) return;
  while (!iconTaskArr_.empty()) {
    const GVTuanDealIconInfo task = iconTaskArr_.front();
    iconTaskArr_.erase(iconTaskArr_.begin());
    const auto name = GVImageManager::fileNameForURL(task.sUrl.value_or(""));
    if (!name || isPicAvailable(task.sDeal_id.value_or("") + *name)) continue;
    std::weak_ptr<GVTuanDataManager> weak = weak_from_this();
    const int row = task.iIdx;
    // The URL is set here, because addIconDownloadTask queues only deals with a non-empty iconKey,
    // which needs one.
    environment_.icons->pullImage(
        *task.sUrl, task.sDeal_id.value_or(""),
        [weak, row] {
          platform::NotificationCenter::defaultCenter().post(GVGroupOnIconSourceChanged, platform::Value(row));
          if (auto self = weak.lock()) self->processIconDownloadTask();
        },
        [weak] {
          if (auto self = weak.lock()) self->processIconDownloadTask();
        });
    return;
  }
}

// Drops only the waiting tasks. A download already started runs on, and its callback then
// continues with whatever is queued by that time.
void GVTuanDataManager::cancelIconDownloadTask() { iconTaskArr_.clear(); }

std::shared_ptr<const platform::Image> GVTuanDataManager::imageCachedFor(std::string_view key) {
  if (!environment_.icons || key.empty()) return nullptr;
  return environment_.icons->imageCachedFor(key);
}

bool GVTuanDataManager::isPicAvailable(std::string_view key) const {
  return environment_.icons && !key.empty() && environment_.icons->isPicAvailable(key);
}
