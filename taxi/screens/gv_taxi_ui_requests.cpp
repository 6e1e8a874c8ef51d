// The taxi screen's requests, their replies, the count-down and the two polls.
#include <algorithm>
#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "search/nearest_offline_city.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/string_format.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"

using namespace platform;

namespace {

// Goes from degrees to server units and then to client units, the ones the map's points use, so
// the result can be compared with userLocation()->mapPoint().
_ZGMapPoint mapPointOfDegrees(float longitude, float latitude) {
  return {CoordinateTransformer::serverToClientX(CoordinateTransformer::longitudeToServerX(longitude)),
          CoordinateTransformer::serverToClientY(CoordinateTransformer::latitudeToServerY(latitude))};
}

bool userLocationValid() {
  GVMapView* map = GVMapView::defaultMapView();
  return map && map->userLocationValid();
}

// The buffer takes 31 characters, and snprintf cuts longer text instead of overrunning it. With
// "%.2f", 1.234 becomes "1.23".
std::string formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Inverts the Mercator projection of a square map 2^28 = 268435456 units wide, with y growing
// southwards. The middle, 134217728 on both axes, gives 0 and 0: the exponent is 0, atan(1) is 45
// degrees, doubled to 90, less 90. Map point 0, 0, which is also used when there is no location
// record, comes out as longitude -180 and latitude about 85.05, so callers that need a real
// position must test its validity first.
std::pair<float, float> GVTaxiUI::userDegrees() {
  GVMapView* map = GVMapView::defaultMapView();
  _ZGMapPoint point{0, 0};
  if (map && map->userLocation()) point = map->userLocation()->mapPoint();
  const double x = point.x, y = point.y;
  const double longitude = x * 360 / 268435456.0 - 180;
  const double latitude = std::atan(std::exp((180 - y * 360 / 268435456.0) * M_PI / 180)) / (M_PI / 360) - 90;
  return {static_cast<float>(longitude), static_cast<float>(latitude)};
}

// The common way out for the requests. A missing body means the request could not be built:
// nothing is queued and the caller gets false. True means only that the request was handed to the
// pool; its outcome arrives in one of the two connectionItem methods. shared_from_this needs this
// object to be owned by a shared_ptr.
bool GVTaxiUI::send(int code, std::optional<Data> body) {
  if (!body) return false;
  // The requests share one address, so the code stored in the item is what lets
  // connectionItemDidFinish choose the right parser.
  auto item = GVConnectionItem::itemWithCmd(code, serverURL(kPacketServiceServerSetting, ""), shared_from_this(), {});
  item->setDataHttpPost(std::move(body));
  GVConnectionPool::defaultConnectionPool().addTask(item);
  return true;
}

bool GVTaxiUI::submitRoundTaxiInfoNetRequest() {
  const auto [longitude, latitude] = userDegrees();
  const auto& forms = TaxiFormScreens::shared();
  // The phone number is optional here: when no verifiedPhone hook is installed, the request is
  // built without one.
  return send(kCodeNearby, TaxiProtocolEngine::getTaxiGetNearbyTaxiInfoRequestData(
                               forms.verifiedPhone ? forms.verifiedPhone() : std::nullopt, longitude, latitude));
}

bool GVTaxiUI::submitTaxiOrderNetRequest() {
  // Tested before the degrees are read, because userDegrees returns numbers even without a valid
  // position and the order would carry a false pick-up point.
  if (!userLocationValid()) return false;
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  const auto [longitude, latitude] = userDegrees();
  if (order.taxiOrderType() == GVTaxiDataMgr::OrderTypeVoice) {
    std::optional<std::vector<uint8_t>> voice = order.voiceFileData();
    // A voice order without its recording is not sent, and the caller learns it from the false.
    if (!voice) return false;
    return send(kCodeSubmit, TaxiProtocolEngine::getTaxiSubmitVoiceOrderRequestData(
                                 longitude, latitude, order.myLocationName(), order.phoneNum(), order.price(),
                                 Data(voice->begin(), voice->end())));
  }
  if (order.taxiOrderType() == GVTaxiDataMgr::OrderTypeText) {
    // A start or end that was not chosen goes to the protocol as absent rather than as an empty
    // name.
    auto name = [](const std::shared_ptr<GVPointInfo>& point) {
      return point ? OptionalText(point->name()) : std::nullopt;
    };
    return send(kCodeSubmit, TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(
                                 longitude, latitude, name(order.start()), name(order.end()), order.phoneNum(),
                                 order.price()));
  }
  return false;
}

// Needs the order ID, which the submit reply stores, so this poll is started only after that reply
// has been handled.
bool GVTaxiUI::submitTaxiOrderReplyNetRequest() {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  return send(kCodeReply, TaxiProtocolEngine::getTaxiGetReplyRequestData(order.phoneNum(), order.taxiOrderID()));
}

bool GVTaxiUI::submitRealTimeTaxiInfoNetRequest() {
  return send(kCodePosition,
              TaxiProtocolEngine::getTaxiGetRealTimeTaxiInfoRequestData(GVTaxiDataMgr::sharedTaxiDataMgr().taxiOrderID()));
}

bool GVTaxiUI::submitTaxiOrderStateNetRequest(int state) {
  return send(kCodeSetResult,
              TaxiProtocolEngine::getTaxiSetOrderResultRequest(GVTaxiDataMgr::sharedTaxiDataMgr().taxiOrderID(), state));
}

// Asks whether the service is open in the map's current city. If no city can be found, nothing is
// sent, and so the notice about a closed city does not appear either.
bool GVTaxiUI::submitTaxiServiceCheckNetRequest() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return false;
  const auto offline = OfflineMapDataManager::defaultManager();
  std::shared_ptr<CityData> city = offline->findCityByName(map->currentCity());
  // The sample map names its places by district, which the city table does not list: the
  // table's city nearest the centre stands in, as for the deals.
  if (!city) {
    if (auto nearest = nearestOfflineCity(*offline, map->centerCoordinate())) city = offline->findCityByName(*nearest);
  }
  if (!city) return false;
  return send(kCodeCheckCity, TaxiProtocolEngine::getTaxiCheckValidCityRequest(std::to_string(city->ID()), std::string()));
}

// ---- Timers.

void GVTaxiUI::setIsCountDown(bool on) {
  // The timer pointer itself is the on/off state. Turning on a count-down that is already running
  // changes nothing, so it does not start again from 100.
  if (on == isCountDown()) return;
  if (on) {
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    countDownTimer_ = Timer::scheduledTimer(kCountDownTickSeconds, true, [weak](Timer&) {
      if (auto self = weak.lock()) self->updateCountDownTimeEvent();
    });
    // The start time, not a number of ticks, is what the count-down is worked out from, so late or
    // skipped ticks do not make it run slow.
    curTime_ = Clock::current()->wallTime();
    countDown_ = kCountDownStart;
    if (countDownLabel_) countDownLabel_->setText(std::to_string(kCountDownStart));
  } else {
    // Invalidated before the pointer is dropped, as afterwards there would be no way left to stop
    // it from here.
    if (countDownTimer_ && countDownTimer_->isValid()) countDownTimer_->invalidate();
    countDownTimer_.reset();
    countDown_ = 0;
    curTime_ = Clock::current()->wallTime();
  }
}

void GVTaxiUI::setIsAutoRequestTaxiOrderReply(bool on) {
  if (on == isAutoRequestTaxiOrderReply()) return;
  if (on) {
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    // The first question goes out on the first tick, not from this call. Replies are handled under
    // kCodeReply, and the poll runs on until a reply or the end of the count-down turns it off.
    requestTaxiOrderTimer_ = Timer::scheduledTimer(kPollSeconds, true, [weak](Timer&) {
      if (auto self = weak.lock()) self->submitTaxiOrderReplyNetRequest();
    });
  } else {
    if (requestTaxiOrderTimer_ && requestTaxiOrderTimer_->isValid()) requestTaxiOrderTimer_->invalidate();
    requestTaxiOrderTimer_.reset();
  }
}

// The position poll for an accepted order. driverAccepted starts it after stopping the reply poll,
// so the two do not run side by side for one order.
void GVTaxiUI::setIsRealTimeTaxi(bool on) {
  if (on == isRealTimeTaxi()) return;
  if (on) {
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    realTimeTaxiTimer_ = Timer::scheduledTimer(kPollSeconds, true, [weak](Timer&) {
      if (auto self = weak.lock()) self->submitRealTimeTaxiInfoNetRequest();
    });
  } else {
    if (realTimeTaxiTimer_ && realTimeTaxiTimer_->isValid()) realTimeTaxiTimer_->invalidate();
    realTimeTaxiTimer_.reset();
  }
}

void GVTaxiUI::updateCountDownTimeEvent() {
  const int previous = countDown_;
  // Works in whole seconds, cut towards zero: 12.3 s after the start, 100 - 12.3 = 87.7 gives 87.
  // Because of the cut, everything between 1 and -1 gives 0, so 0 stays on show for almost two
  // seconds.
  countDown_ = static_cast<int>(kCountDownStart - (Clock::current()->wallTime() - curTime_));
  if (taxiUIType_ == Ordering) {
    // While the waiting panel is up the order ends at -1, 101 s after the start, so the user sees
    // the 0 first. Both timers stop before the change of state, so that no tick or poll of the
    // ended order reaches the resend panel.
    if (countDown_ <= -1) {
      setIsCountDown(false);
      setIsAutoRequestTaxiOrderReply(false);
      setTaxiUIType(Retry);
      showToast(kNoDriverText, 1);
    } else if (countDownLabel_) {
      countDownLabel_->setText(std::to_string(countDown_));
    }
  } else if (countDown_ <= 0) {
    // The user left the screen while waiting and nobody answered.
    setIsCountDown(false);
    setIsAutoRequestTaxiOrderReply(false);
    GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
    // With a context the order is kept and the main screen is told to leave the taxi screen, the
    // module flag being cleared before that notification goes out. Without one the user gets an
    // alert and the order is reset.
    if (order.context()) {
      order.setIsInTaxiModule(false);
      postShowTaxi(GVShowTaxiRequest::leaving());
    } else {
      showAlert("打车信息", kNoDriverAwayText, "确定");
      order.reset();
    }
  }
  // The timer ticks ten times a second but the whole number changes about once a second, so this
  // test is what holds the driver count to one step a second.
  if (countDown_ != previous) updateDriverCount();
}

// The number of notified drivers shown is not received from the server: it grows by a random 1 to
// 5 at each step and stops at the maximum. With a maximum of 100, 40 and a draw of 3 give 43,
// while 97 and a draw of 4 give 100.
void GVTaxiUI::updateDriverCount() {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  const int r = static_cast<int>(random_() % 5 + 1);
  order.setInfoTaximanNum(order.infoTaximanNum() + r < order.infoTaximanMaxNum() ? order.infoTaximanNum() + r
                                                                                  : order.infoTaximanMaxNum());
  if (totalTaxiNumLabel_) totalTaxiNumLabel_->setText(std::to_string(order.infoTaximanNum()));
}

// Runs once an order has been taken by the server. If the user has left the taxi module the state
// stays as it is, but the count-down and the reply poll start all the same, so a driver's answer
// is still noticed.
void GVTaxiUI::updateTaxiOrderingUI() {
  if (GVTaxiDataMgr::sharedTaxiDataMgr().isInTaxiModule()) setTaxiUIType(Ordering);
  // Written after the state is entered, because the labels exist only once the waiting panel has
  // been built. They may still be null when the user is elsewhere.
  if (totalTaxiNumLabel_) totalTaxiNumLabel_->setText(std::to_string(GVTaxiDataMgr::sharedTaxiDataMgr().infoTaximanNum()));
  if (countDownLabel_) countDownLabel_->setText(std::to_string(kCountDownStart));
  setIsCountDown(true);
  setIsAutoRequestTaxiOrderReply(true);
}

// ---- Replies.

void GVTaxiUI::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  // Only a view of the item's bytes, without a copy, so it must not be kept beyond this call.
  const ByteView body(item->responseData().data(), item->responseData().size());
  switch (item->cmd()) {
    case kCodeNearby: {
      const TaxiResult reply = TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse(body);
      // Error number 2 is let through like 0. The taxi list may then be absent, which the code
      // below treats as no taxis.
      if (reply.iErrNo() != 0 && reply.iErrNo() != 2) return showErrorUI();
      std::vector<std::shared_ptr<GVTaxiAnnotation>> taxis;
      if (reply.vTaxiInfoList) {
        for (const auto& entry : *reply.vTaxiInfoList) {
          taxis.push_back(std::make_shared<GVTaxiAnnotation>(entry->fLongitude, entry->fLatitude));
        }
      }
      // Read before the list is moved into the overlay; afterwards its size could not be relied
      // on.
      const int count = static_cast<int>(taxis.size());
      if (taxiOverlay_) {
        taxiOverlay_->setTaxis(std::move(taxis));
        taxiOverlay_->reload();
      }
      // Sets the ceiling for updateDriverCount: 250 taxis give 100, 37 give 37, and none gives a
      // random 1 to 10. The result is at least 1, so the submit case keeps it and falls back on
      // the server's iPushNum only when the maximum is still 0.
      order.setInfoTaximanMaxNum(count > 100 ? 100 : count >= 1 ? count : randomDrivers());
      break;
    }
    case kCodeSubmit: {
      const TaxiResult reply = TaxiProtocolEngine::parseTaxiSubmitOrderResponse(body);
      // A refused order ends the waiting whatever the reason. Number 103 also leads to the resend
      // state with its own text; other numbers leave the state alone and show the general alert.
      if (reply.iErrNo() != 0) {
        setIsCountDown(false);
        setIsAutoRequestTaxiOrderReply(false);
        hideSendingToast();
        if (reply.iErrNo() == 103) {
          setTaxiUIType(Retry);
          showToast(kBarredText, 3);
        } else {
          showErrorUI();
        }
        return;
      }
      // Stored before updateTaxiOrderingUI starts the reply poll, since each poll reads the ID
      // from the order.
      order.setTaxiOrderID(reply["strOrderId"].asString());
      if (order.infoTaximanMaxNum() == 0) {
        order.setInfoTaximanMaxNum(static_cast<int>(reply["iPushNum"].asInt()));
        order.setInfoTaximanNum(0);
      }
      hideSendingToast();
      updateTaxiOrderingUI();
      break;
    }
    case kCodeReply: {
      const TaxiResult reply = TaxiProtocolEngine::parseTaxiGetReplyResponse(body);
      if (reply.iErrNo() == 103) {
        setIsCountDown(false);
        setIsAutoRequestTaxiOrderReply(false);
        hideSendingToast();
        setTaxiUIType(Retry);
        showToast(kBarredText, 3);
        return;
      }
      // No driver yet, or an error other than 103: nothing is shown and the poll simply asks
      // again. Only an order state of 1 counts as accepted.
      if (reply.iErrNo() != 0 || reply["iOrderState"].asInt() != 1) return;
      driverAccepted(reply);
      break;
    }
    case kCodePosition: {
      const TaxiResult reply = TaxiProtocolEngine::parseTaxiGetRealTimeTaxiInfoResponse(body);
      // A failed position reply is dropped, and the driver's last known place stays on the map
      // until a later one succeeds.
      if (reply.iErrNo() != 0) return;
      const auto& driver = order.taxiManInfo();
      driver->setLongitude(static_cast<float>(reply["fLng"].asDouble()));
      driver->setLatitude(static_cast<float>(reply["fLat"].asDouble()));
      // The marker and the distance follow the driver, but updateMapRect is left out, so a map the
      // user has moved is not pulled back every 5 s.
      showDriverAt(driver->longitude(), driver->latitude());
      updateTimeAndDistance(driver->longitude(), driver->latitude());
      break;
    }
    case kCodeCheckCity: {
      const TaxiResult reply = TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse(body);
      if (reply.iErrNo() != 0) return showErrorUI();
      // The reply may arrive after the user has gone on to another state, and the notice belongs
      // to the entrance only.
      if (reply["iOpenFlag"].asInt() != 1 && taxiUIType_ == Entrance) showNotificationPanel();
      break;
    }
    default:
      break;
  }
}

void GVTaxiUI::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const Error&) {
  // Only a submit puts up the sending toast, so failures of the other requests leave it alone.
  if (item->cmd() == kCodeSubmit) hideSendingToast();
  // The timers go on: a failed poll is asked again 5 s later.
  showAlert("", kFailureText, kButtonText);
}

// The order of steps matters. The driver's data is stored first, because the card is filled from
// it; the waiting timers stop before the position poll starts; and the state is entered before the
// distance is written, as updateTimeAndDistance does nothing until the accepted panel exists. The
// map is fitted to driver and user once, here.
void GVTaxiUI::driverAccepted(const TaxiResult& reply) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  const auto& driver = order.taxiManInfo();
  // A key that is missing or not a string becomes "no value", which the card later shows as empty
  // text.
  auto text = [&reply](const char* key) -> std::optional<std::string> {
    if (!reply[key].isString()) return std::nullopt;
    return reply[key].asString();
  };
  driver->setSourceType(text("strSourceType"));
  driver->setLongitude(static_cast<float>(reply["fLng"].asDouble()));
  driver->setLatitude(static_cast<float>(reply["fLat"].asDouble()));
  driver->setName(text("strDriveName"));
  driver->setTaxiNum(text("strTaxiNo"));
  driver->setTaxiCompany(text("strTaxiCompany"));
  driver->setPhoneNum(text("strDriverPhoneNum"));
  // Both counts arrive as strings and are turned into numbers by way of Value.
  const int orders = static_cast<int>(Value(reply["strDriveOrderNum"].asString()).asInt());
  const int praise = static_cast<int>(Value(reply["strDrivePraiseNum"].asString()).asInt());
  driver->setOrderCount(orders);
  // Whole-number division: 45 praises over 10 orders give 4. A driver without orders gets 0, which
  // also avoids dividing by zero.
  driver->setStarlevel(orders >= 1 && praise >= 0 ? praise / orders : 0);
  setIsAutoRequestTaxiOrderReply(false);
  setIsCountDown(false);
  updateTaxiOrderOKUI();
  setIsRealTimeTaxi(true);
  showDriverAt(driver->longitude(), driver->latitude());
  updateTimeAndDistance(driver->longitude(), driver->latitude());
  updateMapRect(driver->longitude(), driver->latitude());
  order.voiceMgr()->startPlayTaxiManResponseOrderVoice();
}

// Fills the card even when the user is outside the taxi module, so it is ready when the accepted
// state is entered later. Inside the module that state is entered at once; outside, an alert asks
// first.
void GVTaxiUI::updateTaxiOrderOKUI() {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  const auto& driver = order.taxiManInfo();
  if (View* card = taxiManView()) {
    if (auto* name = dynamic_cast<Label*>(card->viewWithTag(kTagDriverName))) name->setText(driver->name().value_or(""));
    if (auto* plate = dynamic_cast<Label*>(card->viewWithTag(kTagTaxiNumber))) {
      plate->setText(driver->taxiNum().value_or("") + " " + driver->taxiCompany().value_or(""));
    }
    if (auto* count = dynamic_cast<Label*>(card->viewWithTag(kTagOrderCount))) {
      count->setText(std::to_string(driver->orderCount()) + "单");
    }
  }
  if (order.isInTaxiModule()) {
    setTaxiUIType(Accepted);
  } else {
    // This alert needs an answer, so it is given this object as a weak delegate and a tag by which
    // alertViewClickedButtonAtIndex can recognise it.
    lastAlert_ = std::make_shared<AlertView>("", kDriverAnsweredText, weak_from_this(), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    lastAlert_->setTag(kAlertDriverAnsweredOutside);
    lastAlert_->show();
  }
}

void GVTaxiUI::showDriverAt(float longitude, float latitude) {
  if (!taxiOverlay_) return;
  // Replaces the whole list, so the nearby taxis disappear and only the accepted driver's marker
  // remains.
  taxiOverlay_->setTaxis({std::make_shared<GVTaxiAnnotation>(longitude, latitude, true)});
  taxiOverlay_->reload();
}

void GVTaxiUI::updateTimeAndDistance(float longitude, float latitude) {
  if (!orderOKView_) return;
  double km = 0;
  const bool valid = userLocationValid();
  if (valid) {
    km = CoordinateTransformer::distanceBetweenClientPoint1(mapPointOfDegrees(longitude, latitude),
                                                            GVMapView::defaultMapView()->userLocation()->mapPoint()) /
         1000;
  }
  // Up to 100 m, or without a valid user position, no figures are given and the plain "on the way"
  // text is shown instead.
  const bool known = valid && km > 0.1;
  if (known) {
    // Assumes 0.6 km a minute, that is 36 km/h, and keeps the result between 1 and 99. 3.2 km
    // gives 5, 0.3 km would give 0 and becomes 1, and 75 km would give 125 and becomes 99.
    int minutes = static_cast<int>(km / 0.6);
    if (minutes > 98) minutes = 99;
    if (minutes == 0) minutes = 1;
    if (auto* label = dynamic_cast<Label*>(orderOKView_->viewWithTag(kTagKilometres))) label->setText(formatted("%.2f", km));
    if (auto* label = dynamic_cast<Label*>(orderOKView_->viewWithTag(kTagMinutes))) label->setText(std::to_string(minutes));
    // The new numbers may be wider or narrower than the old ones, so the pieces after them have to
    // move.
    flowDistanceLine(*orderOKView_->viewWithTag(kTagDistanceKnown));
  }
  orderOKView_->viewWithTag(kTagDistanceKnown)->setHidden(!known);
  orderOKView_->viewWithTag(kTagDistanceUnknown)->setHidden(known);
}

void GVTaxiUI::updateMapRect(float longitude, float latitude) {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return;
  const _ZGMapPoint driver = mapPointOfDegrees(longitude, latitude);
  // With only one usable point there is no rectangle to fit, so the map just centres on the
  // driver.
  if (!map->userLocationValid()) return map->setCenterCoordinate(driver, true);
  const _ZGMapPoint user = map->userLocation()->mapPoint();
  const double x = std::min(driver.x, user.x), y = std::min(driver.y, user.y);
  double width = std::abs(static_cast<double>(driver.x) - user.x), height = std::abs(static_cast<double>(driver.y) - user.y);
  // Two points on one line would give a rectangle without width or height. Driver 1000, 5000 and
  // user 1600, 5000 give the corner 1000, 5000 and a size of 600 by 100.
  if (width == 0) width = 100;
  if (height == 0) height = 100;
  const GVRect both{{static_cast<int32_t>(x), static_cast<int32_t>(y)},
                    {static_cast<int32_t>(width), static_cast<int32_t>(height)}};
  // The insets leave room around the two points, so that neither marker ends up at the very edge
  // of the map.
  map->setVisibleMapRect(both, EdgeInsets{140, 35, 166, 25}, true);
}
