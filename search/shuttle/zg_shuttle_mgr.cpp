/*
 * Holds the chosen shuttle line and polls the server for the positions of its buses. The data
 * builds up in order: companies, then the lines of the company at cityIndex_, then one line in
 * shuttleLineInfo_, on which the poll, the saving and the markers work. send() tags a request with
 * a command, and connectionItemDidFinish picks the response method by it. A line answer updates
 * the held line and then the map through updateMapUI. Map, toasts and connections are reached
 * through the functions of ZGShuttleEnvironment, which are checked for being set before use.
 */
#include "search/shuttle/zg_shuttle_mgr.hpp"

#include <algorithm>

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "widgets/gv_toast_view.hpp"

using platform::Value;

namespace {

constexpr const char* kLogTag = "ZGShuttleMgr";
constexpr int kCompaniesType = 86;
constexpr int kLinesType = 85;
constexpr int kLineInfoType = 82;

// A JSON object whose "info" object says no error and the type.
bool accepted(const Value& root, int type) {
  if (!root.isDictionary()) return false;
  const Value& info = root["info"];
  // The number checks come first so that a missing "error" is refused instead of being read as a
  // value. An "info" of error 0 and type 86 passes for kCompaniesType and is refused for
  // kLinesType.
  return info.isDictionary() && info["error"].isNumber() && info["error"].asInt() == 0 && info["type"].isNumber() &&
         info["type"].asInt() == type;
}

// Adapts the app's toast view to the interface the manager holds, and shares ownership so that
// hide() has a live view to act on.
class TopViewToast final : public ZGShuttleToast {
 public:
  explicit TopViewToast(std::shared_ptr<GVToastView> view) : view_(std::move(view)) {}
  void hide() override { view_->hide(); }

 private:
  std::shared_ptr<GVToastView> view_;
};

// Identifiers may come as text or as numbers, and both end up as text. Null, missing and
// structured values give an empty string.
std::string textOf(const Value& value) { return value.isString() || value.isNumber() ? value.asString() : std::string(); }

}  // namespace

ZGShuttleEnvironment ZGShuttleEnvironment::standard() {
  ZGShuttleEnvironment environment;
  environment.addTask = [](const std::shared_ptr<GVConnectionItem>& item) {
    GVConnectionPool::defaultConnectionPool().addTask(item);
  };
  environment.addConcurrentTask = [](const std::shared_ptr<GVConnectionItem>& item) {
    GVConnectionPool::defaultConnectionPool().addConcurrentTask(item);
  };
  environment.showToast = [](std::string_view text, double hideDelaySeconds) -> std::shared_ptr<ZGShuttleToast> {
    auto toast = GVToastView::toastViewWithText(text);
    // With no top view the toast is made but not shown; a handle is still returned, so callers
    // hide it the same way.
    if (platform::View* top = GVToastView::topView()) toast->showInView(*top, hideDelaySeconds);
    return std::make_shared<TopViewToast>(toast);
  };
  environment.addOverlay = [](const std::shared_ptr<ZGShuttleOverlay>& overlay) {
    GVMapView* map = GVMapView::defaultMapView();
    if (!map) return false;
    const auto& held = map->overlays();
    // The overlay is added only when the map does not hold it yet, because showOverlay(true) asks
    // for this repeatedly.
    if (std::find(held.begin(), held.end(), overlay) == held.end()) map->addOverlay(overlay);
    return true;
  };
  environment.centreMap = [](_ZGMapPoint point) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->setCenterCoordinate(point, true);
  };
  environment.dataFilePath = [] { return platform::Sandbox::documentsDirectory() / ZGShuttleMgr::kFileName; };
  return environment;
}

std::shared_ptr<ZGShuttleMgr> ZGShuttleMgr::sharedZGShuttleMgr() {
  static platform::NeverDestroyed<std::shared_ptr<ZGShuttleMgr>> instance(create(ZGShuttleEnvironment::standard()));
  return *instance;
}

std::shared_ptr<ZGShuttleMgr> ZGShuttleMgr::create(ZGShuttleEnvironment environment) {
  auto manager = std::make_shared<ZGShuttleMgr>(std::move(environment));
  // start() is a separate step that puts the overlay on the map and reads the saved switch. A
  // manager made by the constructor alone has done neither.
  manager->start();
  return manager;
}

ZGShuttleMgr::ZGShuttleMgr(ZGShuttleEnvironment environment)
    : environment_(std::move(environment)), shuttleOverlay_(std::make_shared<ZGShuttleOverlay>()) {}

void ZGShuttleMgr::start() {
  if (environment_.addOverlay) environment_.addOverlay(shuttleOverlay_);
  auto& defaults = platform::UserDefaults::standard();
  // A missing key is told apart from a stored false: with no stored choice the display is on, and
  // that choice is written back at once.
  if (defaults.objectForKey(kShowRealTimeShuttleKey).isNull()) {
    showRealTimeShuttle_ = true;
    defaults.setBool(kShowRealTimeShuttleKey, true);
    defaults.synchronize();
  } else {
    showRealTimeShuttle_ = defaults.boolForKey(kShowRealTimeShuttleKey);
  }
}

// ---- The saved line.

std::filesystem::path ZGShuttleMgr::dataFilePath() const {
  return environment_.dataFilePath ? environment_.dataFilePath()
                                   : platform::Sandbox::documentsDirectory() / kFileName;
}

void ZGShuttleMgr::loadShuttleLineInfo() {
  const std::filesystem::path path = dataFilePath();
  // The error_code form does not throw; a path that cannot be checked counts as having no saved
  // line.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  const auto root = platform::readPropertyListFile(path);
  if (!root.ok()) {
    platform::logf(platform::LogLevel::Warning, kLogTag, "the saved shuttle line does not read: %s",
                   root.error().description.c_str());
    return;
  }
  // The held line is replaced only after the record has decoded, so a damaged file leaves the
  // current one in place.
  if (auto line = ZGShuttleLineInfo::initWithCoder(root.value()[kArchiveRootKey])) {
    shuttleLineInfo_ = std::move(line);
  } else {
    platform::log(platform::LogLevel::Warning, kLogTag, "the saved shuttle line holds no line");
  }
}

void ZGShuttleMgr::saveShuttleLineInfo() {
  // With no line or with the display off nothing is written, and a file from an earlier save stays
  // as it is.
  if (!shuttleLineInfo_ || !showRealTimeShuttle_) return;
  const Value root = Value::dictionary({{kArchiveRootKey, shuttleLineInfo_->encodeWithCoder()}});
  const auto bytes = platform::dataFromPropertyList(root, platform::PropertyListFormat::Binary);
  if (!bytes.ok()) return;
  const std::filesystem::path path = dataFilePath();
  std::error_code error;
  // The error is not looked at here: if the directory is missing, the write below fails and is
  // logged.
  std::filesystem::create_directories(path.parent_path(), error);
  const auto written = platform::writeFileAtomically(path, bytes.value());
  if (!written.ok()) {
    platform::logf(platform::LogLevel::Warning, kLogTag, "the shuttle line was not saved: %s",
                   written.error().description.c_str());
  }
}

// ---- The display switch and the callback.

void ZGShuttleMgr::setShowRealTimeShuttle(bool show) {
  // Setting the same value again must not show a toast or touch the timer.
  if (show == showRealTimeShuttle_) return;
  showRealTimeShuttle_ = show;
  hideToast();
  showToast(show ? kSwitchedOnText : kSwitchedOffText);
  // Switching on asks for the map to be centred once, which updateMapUI does when the first bus
  // marker is there.
  isForceShuttleOverlayCenter_ = show;
  setRealTimeShuttleTimerFlag(show);
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kShowRealTimeShuttleKey, show);
  defaults.synchronize();
}

void ZGShuttleMgr::setEvent(std::weak_ptr<void> target, Callback selector) {
  target_ = std::move(target);
  // An empty or expired target also drops the callback, which is how exitZGShuttle() unregisters
  // with setEvent({}, nullptr).
  selector_ = target_.expired() ? Callback() : std::move(selector);
}

void ZGShuttleMgr::callBack(const std::any& result) {
  // A callback serves one answer. It is moved out and the members are cleared before the call, so
  // the receiver can register for its next request from inside the callback without that
  // registration being wiped.
  Callback selector = std::move(selector_);
  const bool alive = !target_.expired();
  selector_ = nullptr;
  target_.reset();
  if (selector && alive) selector(result);
}

void ZGShuttleMgr::showToast(std::string_view text) {
  if (environment_.showToast) shuttleToast_ = environment_.showToast(text, kToastHideSeconds);
}

void ZGShuttleMgr::hideToast() {
  if (shuttleToast_) shuttleToast_->hide();
  shuttleToast_.reset();
}

// ---- Requests.

std::string ZGShuttleMgr::urlFor(std::string query) const {
  // The common parameters are appended as they come, with no separator put in, and the whole
  // address is escaped afterwards.
  if (environment_.commonQueryParameters) query += environment_.commonQueryParameters();
  return platform::escapeURL(serverURL(kRealTimeBusServerSetting, "rtbus?" + query));
}

void ZGShuttleMgr::send(int32_t cmd, std::string query, std::any context, bool concurrent) {
  // The item gets this manager as its delegate through shared_from_this(), so the manager must be
  // owned by a shared_ptr. The context travels with the item and is read again when the answer
  // arrives.
  auto item = GVConnectionItem::itemWithCmd(cmd, urlFor(std::move(query)), shared_from_this(), std::move(context));
  const auto& add = concurrent ? environment_.addConcurrentTask : environment_.addTask;
  if (add) add(item);
}

void ZGShuttleMgr::requestShuttleCity() { send(kCommandCompanies, "qt=comps", {}, false); }

void ZGShuttleMgr::selectShuttleCityEvent(uint32_t index) {
  if (index >= cityList_.size()) return;
  // The index is stored before the request goes out, because responseShuttleList files the lines
  // under the company at cityIndex_.
  cityIndex_ = index;
  requestShuttleList(cityList_[index]->cityCode, cityList_[index]->companyID);
}

void ZGShuttleMgr::requestShuttleList(int32_t cityCode, int32_t companyID) {
  send(kCommandLines, "qt=shuttles&c=" + std::to_string(cityCode) + "&comp_id=" + std::to_string(companyID), {}, false);
}

uint32_t ZGShuttleMgr::getShuttleLineTotalNum() const {
  if (cityIndex_ >= cityList_.size()) return 0;
  return uint32_t(cityList_[cityIndex_]->shuttleLineList.size());
}

std::shared_ptr<ZGShuttleLineInfo> ZGShuttleMgr::getShuttleLineInfo(uint32_t index) const {
  if (cityIndex_ >= cityList_.size()) return nullptr;
  const auto& lines = cityList_[cityIndex_]->shuttleLineList;
  return index < lines.size() ? lines[index] : nullptr;
}

void ZGShuttleMgr::didSelectShuttleLineEvent(uint32_t index) {
  // An index out of range keeps the former line. The chosen line is shared with the company's
  // list, not copied, so stops and buses filled in later show up in both.
  if (auto line = getShuttleLineInfo(index)) shuttleLineInfo_ = std::move(line);
}

void ZGShuttleMgr::requestShuttleLineInfo(const std::string& uid, int32_t cityCode, bool refreshFlag) {
  // For uid "a1", city 7 and a refresh the query is "qt=line2stop&uid=a1&c=7&refresh=1". The uid
  // and the flag are also kept as context, since responseShuttleLineInfo takes them from there and
  // not from the answer.
  send(kCommandLineInfo,
       "qt=line2stop&uid=" + uid + "&c=" + std::to_string(cityCode) + "&refresh=" + (refreshFlag ? "1" : "0"),
       Value::dictionary({{"uid", uid}, {"refreshFlag", refreshFlag}}), true);
}

// ---- The poll.

void ZGShuttleMgr::showOverlay(bool shown) {
  // The main map may have been made again since (a map without the layer gets it).
  if (shown && environment_.addOverlay) environment_.addOverlay(shuttleOverlay_);
  shuttleOverlay_->setHidden(!shown);
}

void ZGShuttleMgr::setRealTimeShuttleTimerFlag(bool on) {
  if (!shuttleLineInfo_) return;
  if (on) {
    // A timer already running is kept, so repeated calls do not stack up polls.
    if (!realTimeInfoTimer_) {
      // The timer gets a weak reference, so it does not keep the manager alive, and a late tick
      // after its end does nothing.
      std::weak_ptr<ZGShuttleMgr> weak = weak_from_this();
      realTimeInfoTimer_ = platform::Timer::scheduledTimer(kPollSeconds, true, [weak](platform::Timer&) {
        if (auto manager = weak.lock()) manager->updateRealTimeShuttleEvent();
      });
    }
    showOverlay(true);
  } else {
    cancelRealTimeShuttleEvent();
    showOverlay(false);
  }
}

void ZGShuttleMgr::cancelRealTimeShuttleEvent() {
  if (realTimeInfoTimer_ && realTimeInfoTimer_->isValid()) realTimeInfoTimer_->invalidate();
  realTimeInfoTimer_.reset();
}

void ZGShuttleMgr::updateRealTimeShuttleEvent() {
  if (!shuttleLineInfo_) return;
  const ZGShuttleLineInfo& line = *shuttleLineInfo_;
  // Until stops are known the full line is requested; afterwards a refresh is enough and the stops
  // already held are kept.
  const bool knownStops = line.stopList && !line.stopList->empty();
  // One tick sends up to two requests, one per direction still in use. Once both directions are
  // marked unused, the poll switches itself off below.
  if (line.isUseUid) requestShuttleLineInfo(line.uid, line.cityCode, knownStops);
  if (line.isUseReverseUid) requestShuttleLineInfo(line.reverseUid, line.cityCode, knownStops);
  if (!line.isUseUid && !line.isUseReverseUid) setRealTimeShuttleTimerFlag(false);
}

void ZGShuttleMgr::forceUpdateRealTimeShuttleEvent() {
  if (!showRealTimeShuttle_ || !shuttleLineInfo_) return;
  isForceShuttleOverlayCenter_ = true;
  // Ask right away, since the repeating timer first fires only after kPollSeconds.
  updateRealTimeShuttleEvent();
  setRealTimeShuttleTimerFlag(true);
  showOverlay(true);
}

void ZGShuttleMgr::exitZGShuttle() {
  setShowRealTimeShuttle(false);
  setEvent({}, nullptr);
  // Needed besides the switch above, which returns early when the display was already off and then
  // leaves the overlay untouched.
  showOverlay(false);
}

void ZGShuttleMgr::updateMapUI(bool refresh) {
  // One arm of the choice is a temporary, so the result is a copy of the bus list whose life the
  // reference extends. Without a line it is empty.
  const auto& buses = shuttleLineInfo_ ? shuttleLineInfo_->realTimeList : std::vector<std::shared_ptr<ZGShuttleLineRealTimeInfo>>();
  if (refresh && !shuttleOverlay_->annotationSet().empty()) {
    // Known buses move. The two directions answer one after the other and the first full answer
    // of one replaced the markers of the other, so a bus without a marker gets one: otherwise the
    // buses of one direction would never be shown.
    std::vector<std::shared_ptr<GVAnnotation>> markers = shuttleOverlay_->annotationSet();
    // Example: markers for buses 7 and 8 and an answer with 8 and 9. Bus 8 gets its new position,
    // 9 gets a marker, and 7, not in this answer, stays. New markers go into the copy, so the set
    // being searched does not change during the loop.
    for (const auto& bus : buses) {
      bool known = false;
      for (const auto& annotation : shuttleOverlay_->annotationSet()) {
        auto* marker = dynamic_cast<ZGShuttleAnnotation*>(annotation.get());
        if (marker && marker->busID == bus->busID) {
          marker->pointX = bus->pointX;
          marker->pointY = bus->pointY;
          known = true;
        }
      }
      if (!known) markers.push_back(std::make_shared<ZGShuttleAnnotation>(bus->pointX, bus->pointY, bus->busID));
    }
    shuttleOverlay_->setAnnotationSet(std::move(markers));
  } else {
    std::vector<std::shared_ptr<GVAnnotation>> markers;
    for (const auto& bus : buses) markers.push_back(std::make_shared<ZGShuttleAnnotation>(bus->pointX, bus->pointY, bus->busID));
    shuttleOverlay_->setAnnotationSet(std::move(markers));
  }
  shuttleOverlay_->reload();
  // The wish to centre is used up only when there is a marker to centre on. After an answer
  // without buses it stays set for the next one.
  if (isForceShuttleOverlayCenter_ && !shuttleOverlay_->annotationSet().empty()) {
    if (environment_.centreMap) environment_.centreMap(shuttleOverlay_->annotationSet().front()->coordinate());
    isForceShuttleOverlayCenter_ = false;
  }
  hideToast();
}

// ---- Answers.

void ZGShuttleMgr::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  // A response that cannot be read as text becomes an empty string and goes through the same
  // parsing checks as other bad answers.
  const std::string text = item->responseString(false).value_or(std::string());
  switch (item->cmd()) {
    case kCommandCompanies: responseShuttleCity(text); break;
    case kCommandLines: responseShuttleList(text); break;
    case kCommandLineInfo: responseShuttleLineInfo(text, item->context()); break;
    default: break;
  }
}

void ZGShuttleMgr::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) {
  if (item->cmd() != kCommandCompanies && item->cmd() != kCommandLines && item->cmd() != kCommandLineInfo) return;
  // The receiver gets the platform::Error itself here and Value(0) after a list was loaded, so it
  // can tell the two by the type inside the std::any.
  callBack(error);
  // The old toast is hidden first, because showToast() overwrites shuttleToast_ and the handle to
  // it would be lost.
  hideToast();
  showToast(kFailureText);
  // One failed request ends the polling and hides the overlay; switching the display on or forcing
  // an update starts them again.
  setRealTimeShuttleTimerFlag(false);
}

void ZGShuttleMgr::responseShuttleCity(std::string_view text) {
  // The old companies go before the answer is checked, so a refused answer leaves the list empty
  // and getShuttleLineTotalNum() gives 0.
  cityList_.clear();
  const auto root = platform::parseJSON(text);
  if (!root.ok() || !accepted(root.value(), kCompaniesType)) return;
  const Value& detail = root.value()["detail"];
  if (detail.isDictionary() && detail["comp_list"].isArray()) {
    for (const Value& entry : detail["comp_list"].asArray()) {
      if (!entry.isDictionary()) continue;
      auto company = std::make_shared<ZGShuttleCityInfo>();
      company->cityCode = int32_t(entry["city"].asInt());
      company->companyID = int32_t(entry["comp_id"].asInt());
      company->companyName = textOf(entry["name"]);
      cityList_.push_back(std::move(company));
    }
  }
  callBack(Value(0));
}

void ZGShuttleMgr::responseShuttleList(std::string_view text) {
  // The answer is filed by the current selection; when that no longer points at a company there is
  // nowhere to put the lines.
  if (cityIndex_ >= cityList_.size()) return;
  ZGShuttleCityInfo& company = *cityList_[cityIndex_];
  company.shuttleLineList.clear();
  const auto root = platform::parseJSON(text);
  if (root.ok() && root.value().isDictionary()) {
    if (!accepted(root.value(), kLinesType)) return;
    const Value& detail = root.value()["detail"];
    if (detail.isDictionary() && detail["shuttle_list"].isArray()) {
      for (const Value& entry : detail["shuttle_list"].asArray()) {
        if (!entry.isDictionary()) continue;
        auto line = std::make_shared<ZGShuttleLineInfo>();
        line->uid = textOf(entry["uid"]);
        line->reverseUid = textOf(entry["rev_uid"]);
        line->name = textOf(entry["name"]);
        line->from = textOf(entry["from"]);
        line->to = textOf(entry["to"]);
        // The city comes from the company, not from the entry, and is needed later by each poll
        // request for this line.
        line->cityCode = company.cityCode;
        company.shuttleLineList.push_back(std::move(line));
      }
    }
  }
  callBack(Value(0));
}

void ZGShuttleMgr::responseShuttleLineInfo(std::string_view text, const std::any& context) {
  // If the context holds no Value, the uid is empty and the answer is treated as a full one.
  const auto* request = std::any_cast<Value>(&context);
  const std::string uid = request ? (*request)["uid"].asString() : std::string();
  const bool refresh = request && (*request)["refreshFlag"].asBool();
  const auto root = platform::parseJSON(text);
  if (!root.ok() || !accepted(root.value(), kLineInfoType) || !root.value()["detail"].isDictionary()) return;
  if (!shuttleLineInfo_) return;
  const Value& detail = root.value()["detail"];
  ZGShuttleLineInfo& line = *shuttleLineInfo_;
  // Only a full answer replaces the stops and the route. If it brings no stops, stopList is empty
  // and the next tick asks for the full line again.
  if (!refresh) {
    std::vector<std::shared_ptr<ZGShuttleLineStopInfo>> stops;
    for (const Value& entry : detail["stations"].asArray()) {
      if (!entry.isDictionary()) continue;
      auto stop = std::make_shared<ZGShuttleLineStopInfo>();
      stop->stopUID = textOf(entry["uid"]);
      stop->stopName = textOf(entry["name"]);
      stop->pointX = entry["pointx"].asDouble();
      stop->pointY = entry["pointy"].asDouble();
      stops.push_back(std::move(stop));
    }
    line.stopList = std::move(stops);
    if (detail["points"].isString()) line.parsePointList(detail["points"].asStringView());
  }
  // The list holds the buses of the latest answer only, that is of one direction. Markers of the
  // other survive a refresh because updateMapUI adds to them.
  line.realTimeList.clear();
  for (const Value& entry : detail["rtbus_list"].asArray()) {
    if (!entry.isDictionary()) continue;
    auto bus = std::make_shared<ZGShuttleLineRealTimeInfo>();
    bus->direction = entry["direction"].asDouble();
    bus->pointX = entry["x"].asDouble();
    bus->pointY = entry["y"].asDouble();
    bus->busID = int32_t(entry["busid"].asInt());
    line.realTimeList.push_back(std::move(bus));
  }
  // A direction that answers with no buses is no longer polled. When uid "a1" comes back empty,
  // isUseUid goes off and later ticks ask for reverseUid alone, if that is still in use.
  if (line.realTimeList.empty()) {
    if (line.uid == uid) {
      line.isUseUid = false;
    } else if (line.reverseUid == uid) {
      line.isUseReverseUid = false;
    }
  }
  updateMapUI(refresh);
}
