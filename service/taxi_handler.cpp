/*
 * Answers taxi command packets: answer() decodes the packet, picks the command, and under the
 * mutex first ages out old state and then runs the one handler for that command, whose encoded
 * record goes back in a reply packet. An order is created by submit(), given a taxi when its
 * client polls reply(), and removed through forget(), which writes it to the phone's history.
 * Nothing runs in the background: acceptance and expiry happen only while a packet is being
 * answered, and taxi positions are computed from the request's time.
 */
#include "service/taxi_handler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <span>

#include "core/serialization/package_exchange.hpp"
#include "service/service_request.hpp"
#include "service/taxi_voice_order.hpp"
#include "taxi/protocol/taxi_cmd.hpp"

namespace {

template <class Record>
std::vector<char> encoded(const Record& record) {
  std::vector<char> bytes;
  rul::structToBytes(record, bytes);
  return bytes;
}

// Code 0 with the default empty message is the success reply; the handlers pass nonzero codes for
// refusals.
taxi::ResultReply result(int code, std::string message = {}) {
  taxi::ResultReply reply;
  reply.iErrNo = code;
  reply.strErrMsg = std::move(message);
  return reply;
}

int64_t millis(double seconds) { return static_cast<int64_t>(seconds * 1000); }

// 64 random bits: an order id cannot be guessed from another.
std::string randomOrderSuffix() {
  // One generator per thread, seeded once, so drawing needs no lock. 64 bits print as exactly 16
  // hex digits, which with the terminator fill `text`.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

}  // namespace

TaxiService::TaxiService(std::shared_ptr<const TaxiFleet> fleet, std::vector<int> openCities, double acceptSeconds)
    : fleet_(std::move(fleet)), openCities_(std::move(openCities)), acceptSeconds_(acceptSeconds) {}

// Replaces the whole verification object, so codes and verified numbers held by the previous one
// are gone. It takes the same mutex as answer() because requests may be using that object.
void TaxiService::setSmsInbox(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> codeSeed,
                              TaxiPhoneVerification::Limits limits) {
  std::lock_guard lock(mutex_);
  verification_ = TaxiPhoneVerification(std::move(inbox), codeSeed, limits);
}

ServiceAnswer TaxiService::answer(platform::ByteView body, double unixSeconds) {
  if (body.empty() || body.size() > kMaximumBodyBytes) return ServiceAnswer::badRequest("no taxi packet");
  Package request;
  try {
    // Raise makes a malformed packet throw, which becomes a 400 here instead of a half-filled
    // request going on to the dispatch.
    rul::bytesToStruct(request, std::span(reinterpret_cast<const char*>(body.data()), body.size()),
                       rul::VsxErrorPolicy::Raise);
  } catch (const rul::VsxException&) {
    return ServiceAnswer::badRequest("the packet cannot be decoded");
  }
  taxi::TaxiCmd command{};
  if (request.iProtocol != PackageProtocolTaxi || taxi::stringToCmd(request.strCmd, command) != 0) {
    return ServiceAnswer::badRequest("not a taxi command");
  }
  const std::span<const char> record(request.vBody);
  // The client is the device id of the head; a head that does not decode names none.
  PackageHead requestHead;
  rul::bytesToStruct(requestHead, request.vHead);
  const std::string& client = requestHead.strDeviceId;
  std::vector<char> reply;
  {
    // Held for the whole command, so a handler sees and changes the orders, histories and voice
    // total as one step. The event log is called under it too: a callback that calls answer()
    // again would lock a non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    // Must come before the dispatch: it sets now_, which login() and verify() read, and frees the
    // places of aged orders before submit() counts them.
    expire(unixSeconds);
    auto decode = [&record](auto& into) { rul::bytesToStruct(into, record); };
    switch (command) {
      case taxi::CMD_USER_LOGIN: { taxi::UserLoginRequest r; decode(r); reply = login(r, client); break; }
      case taxi::CMD_VERIFY_USER: { taxi::VerifyUserRequest r; decode(r); reply = verify(r, client); break; }
      case taxi::CMD_GET_NEARBY: { taxi::GetNearbyTaxiInfoRequest r; decode(r); reply = nearby(r, unixSeconds); break; }
      case taxi::CMD_SUBMIT_REQ: { taxi::SubmitOrderRequest r; decode(r); reply = submit(r, client, unixSeconds); break; }
      // `this->` is needed because the local `reply` buffer hides the method of that name.
      case taxi::CMD_GET_REPLY: { taxi::GetReplyRequest r; decode(r); reply = this->reply(r, client, unixSeconds); break; }
      case taxi::CMD_GET_TAXI_POS: { taxi::GetRealTimeTaxiInfoRequest r; decode(r); reply = position(r, unixSeconds); break; }
      case taxi::CMD_SET_ORDER_RESULT: { taxi::SetOrderResultRequest r; decode(r); reply = setResult(r, unixSeconds); break; }
      case taxi::CMD_GET_HISTORY_INFO: { taxi::GetHistoryInfoRequest r; decode(r); reply = history(r, client); break; }
      case taxi::CMD_DEL_HISTORY_INFO: { taxi::DeleteHistoryRecRequest r; decode(r); reply = deleteHistory(r, client); break; }
      case taxi::CMD_CHECK_INVALID_CITY: { taxi::CheckValidCityRequest r; decode(r); reply = checkCity(r); break; }
    }
  }
  PackageHead head;
  head.lTime = packageTimeFromSeconds(unixSeconds);
  // The reply echoes the request's own command string.
  const PackageRequestFields fields{PackageProtocolTaxi, request.strCmd, std::string(PackageSourceVurn), "0"};
  const std::vector<char> packet = encodePackage(fields, head, std::move(reply), rul::VsxErrorPolicy::Catch);
  return ServiceAnswer::ok("application/octet-stream", platform::Data(packet.begin(), packet.end()));
}

std::vector<char> TaxiService::login(const taxi::UserLoginRequest& request, const std::string& client) {
  const auto outcome = verification_.sendCode(request.strPhoneNum, client, now_);
  return encoded(result(outcome.code, outcome.message));
}

std::vector<char> TaxiService::verify(const taxi::VerifyUserRequest& request, const std::string& client) {
  const auto outcome = verification_.verify(request.strPhoneNum, request.strVerifyCode, client, now_);
  return encoded(result(outcome.code, outcome.message));
}

// Needs no verified number. The fleet's position depends only on index and time, so asking again
// with the same `now` gives the place that was measured.
std::vector<char> TaxiService::nearby(const taxi::GetNearbyTaxiInfoRequest& request, double now) const {
  taxi::NearbyTaxiInfoResponse reply;
  const _ZGLocationCoordinate2D user{request.fLongitude, request.fLatitude};
  std::vector<std::pair<double, size_t>> near;
  for (size_t i = 0; i < fleet_->size(); ++i) {
    const double meters = metersBetween(user, fleet_->position(i, now));
    if (meters <= kNearbyMeters) near.emplace_back(meters, i);
  }
  // Pairs sort by distance and then by index, so the cut below keeps the nearest ones and ties
  // come out the same each time.
  std::sort(near.begin(), near.end());
  if (near.size() > kMaximumNearby) near.resize(kMaximumNearby);
  for (const auto& [meters, i] : near) {
    const TaxiFleet::Taxi& car = fleet_->taxi(i);
    const _ZGLocationCoordinate2D where = fleet_->position(i, now);
    reply.vTaxiInfoList.push_back({{}, static_cast<float>(where.longitude), static_cast<float>(where.latitude),
                                   car.driverName, car.taxiNo, car.company, car.photoUrl});
  }
  return encoded(reply);
}

// The checks run in order and the first failure decides the code: 3 unverified, 4 wrong type, 6
// recordings full, 9 bad recording, 5 no taxis, 6 too many open orders. Nothing is stored until
// all have passed.
std::vector<char> TaxiService::submit(const taxi::SubmitOrderRequest& request, const std::string& client, double now) {
  taxi::SubmitOrderResponse reply;
  if (!isVerified(request.strPhoneNum, client)) {
    // Assigns only the result part of the response; the order id and push count keep their
    // defaults.
    static_cast<taxi::ResultReply&>(reply) = result(3, "手机号码未验证");
  } else if (request.iOrderType != taxi::TaxiOrderTypeText && request.iOrderType != taxi::TaxiOrderTypeVoice) {
    static_cast<taxi::ResultReply&>(reply) = result(4, "订单类型有误");
  } else if (voiceBytes_ + request.vVoiceData.size() > kMaximumVoiceBytes) {
    // The total includes this request: with 30 MiB held, a 3 MiB recording is refused, while one
    // that reaches exactly 32 MiB passes.
    static_cast<taxi::ResultReply&>(reply) = result(6, "服务繁忙，请稍后重试");
  } else if (std::string voiceError; request.iOrderType == taxi::TaxiOrderTypeVoice &&
                                       !checkTaxiVoiceOrder(request.vVoiceData, voiceError)) {
    // The checker's own reason stays in voiceError; the client gets this fixed text.
    static_cast<taxi::ResultReply&>(reply) = result(9, "语音数据有误");
  } else if (fleet_->size() == 0) {
    static_cast<taxi::ResultReply&>(reply) = result(5, "附近没有出租车");
  } else if (orders_.size() >= kMaximumOpenOrders ||
             std::count_if(orders_.begin(), orders_.end(), [&](const auto& open) {
               return open.second.phone == request.strPhoneNum;
             }) >= static_cast<std::ptrdiff_t>(kMaximumOpenOrdersPerPhone)) {
    // Reached at 1000 open orders overall or 3 for this phone. Closed orders leave orders_, so
    // they don't count.
    static_cast<taxi::ResultReply&>(reply) = result(6, "服务繁忙，请稍后重试");
  } else {
    Order order;
    do {
      // At 1700000000.5 the id starts "T1700000000-", followed by 16 hex digits; a draw already in
      // use is repeated so that an open order is never overwritten.
      order.id = "T" + std::to_string(static_cast<int64_t>(now)) + "-" + randomOrderSuffix();
    } while (orders_.count(order.id));
    order.phone = request.strPhoneNum;
    order.client = client;
    order.request = request;
    // The recording stays with the order for the driver (checked and bounded above).
    order.createdAt = now;
    reply.stResult.strOrderId = order.id;
    const _ZGLocationCoordinate2D start{request.fLongitude, request.fLatitude};
    for (size_t i = 0; i < fleet_->size(); ++i) {
      // Counts taxis within 5 km for the client's information only. Zero does not refuse the
      // order, and acceptIfDue() has no distance limit.
      if (metersBetween(start, fleet_->position(i, now)) <= kNearbyMeters) ++reply.stResult.iPushNum;
    }
    // Added while `order` still owns the recording, before the move below empties it; forget()
    // subtracts the same size.
    voiceBytes_ += order.request.vVoiceData.size();
    logEvent("taxi: order " + order.id + (request.iOrderType == taxi::TaxiOrderTypeVoice ? " (voice)" : " (text)") +
             " waits for a driver");
    // The key is copied from order.id before the assignment moves the order's contents.
    orders_[order.id] = std::move(order);
  }
  return encoded(reply);
}

// Gives a waiting order the taxi nearest to its start once acceptSeconds_ have passed: created at
// 100 with 5 seconds, it stays waiting at 104.9 and is taken at 105. Calling it again changes
// nothing. The taxi is not reserved, so several orders can name the same one.
void TaxiService::acceptIfDue(Order& order, double now) {
  if (order.state != OrderState::Waiting || now - order.createdAt < acceptSeconds_) return;
  const _ZGLocationCoordinate2D start{order.request.fLongitude, order.request.fLatitude};
  // Index 0 is valid because submit() refuses orders when the fleet is empty; the strict
  // comparison below leaves ties to the lower index.
  size_t nearest = 0;
  double best = INFINITY;
  for (size_t i = 0; i < fleet_->size(); ++i) {
    const double meters = metersBetween(start, fleet_->position(i, now));
    if (meters < best) best = meters, nearest = i;
  }
  order.state = OrderState::Accepted;
  order.taxi = nearest;
  // The time of the poll, not the moment the wait ran out, so the drive starts from where the taxi
  // is now.
  order.acceptedAt = now;
  order.acceptedFrom = fleet_->position(nearest, now);
  logEvent("taxi: order " + order.id + " taken by " + fleet_->taxi(nearest).driverName + " (" +
           fleet_->taxi(nearest).taxiNo + ")");
}

// From where it took the order straight to the start, at the fleet's speed.
_ZGLocationCoordinate2D TaxiService::taxiPositionFor(const Order& order, double now, bool& arrived) const {
  const _ZGLocationCoordinate2D start{order.request.fLongitude, order.request.fLatitude};
  const double meters = metersBetween(order.acceptedFrom, start);
  // 400 m away and 20 seconds after acceptance, f = 20 * 8 / 400 = 0.4; after 50 seconds it
  // reaches 1 and stays there. A taxi already at the start counts as arrived, which also avoids
  // dividing by zero.
  const double f = meters > 0 ? std::clamp((now - order.acceptedAt) * TaxiFleet::kSpeedMetersPerSecond / meters, 0.0, 1.0) : 1.0;
  arrived = f >= 1.0;
  return {order.acceptedFrom.longitude + f * (start.longitude - order.acceptedFrom.longitude),
          order.acceptedFrom.latitude + f * (start.latitude - order.acceptedFrom.latitude)};
}

// The poll that moves an order forward: it accepts the order if due, then reports the driver and
// the taxi's current place. While the order waits, the state and driver fields keep their
// defaults.
std::vector<char> TaxiService::reply(const taxi::GetReplyRequest& request, const std::string& client, double now) {
  taxi::GetReplyResponse reply;
  const auto found = orders_.find(request.strOrderId);
  // An unknown id, another phone and another client get the same answer, so the reply does not
  // reveal which one failed.
  if (found == orders_.end() || found->second.phone != request.strPhoneNum || found->second.client != client) {
    reply.iErrNo = 7;
    reply.strErrMsg = "订单不存在";
    return encoded(reply);
  }
  Order& order = found->second;
  acceptIfDue(order, now);
  reply.strOrderId = order.id;
  reply.strSourceType = order.request.iOrderType == taxi::TaxiOrderTypeVoice ? "voice" : "text";
  if (order.state == OrderState::Accepted) {
    bool arrived = false;
    const _ZGLocationCoordinate2D where = taxiPositionFor(order, now, arrived);
    const TaxiFleet::Taxi& car = fleet_->taxi(order.taxi);
    reply.iOrderState = 1;
    reply.fLng = static_cast<float>(where.longitude);
    reply.fLat = static_cast<float>(where.latitude);
    reply.strDriveName = car.driverName;
    reply.strTaxiNo = car.taxiNo;
    reply.strTaxiCompany = car.company;
    reply.strDriverPhoneNum = car.driverPhone;
    reply.strDriverPhotoUrl = car.photoUrl;
    reply.strDriveOrderNum = std::to_string(car.orderCount);
    reply.strDrivePraiseNum = std::to_string(car.praiseCount);
  }
  return encoded(reply);
}

// Looks up by order id alone and never accepts an order itself: until a reply() poll has done so,
// the answer is 8, as for an unknown id.
std::vector<char> TaxiService::position(const taxi::GetRealTimeTaxiInfoRequest& request, double now) {
  taxi::RealTimeTaxiInfoResponse reply;
  const auto found = orders_.find(request.strOrderId);
  if (found == orders_.end() || found->second.state != OrderState::Accepted) {
    static_cast<taxi::ResultReply&>(reply) = result(8, "订单尚未被接受");
    return encoded(reply);
  }
  bool arrived = false;
  const _ZGLocationCoordinate2D where = taxiPositionFor(found->second, now, arrived);
  reply.stTaxiInfo.fLng = static_cast<float>(where.longitude);
  reply.stTaxiInfo.fLat = static_cast<float>(where.latitude);
  reply.stTaxiInfo.iIsArrived = arrived ? 1 : 0;
  return encoded(reply);
}

// Writes the order into its phone's history. It must run while the order still has its state and
// request, so forget() calls it before erasing.
void TaxiService::close(Order& order, double now) {
  taxi::HistoryInfo entry;
  entry.strSourceType = order.request.iOrderType == taxi::TaxiOrderTypeVoice ? "voice" : "text";
  entry.strOrderId = order.id;
  // History times are in milliseconds: 1700000000.5 becomes 1700000000500.
  entry.lCreateTime = millis(order.createdAt);
  entry.strRouteStart = order.request.strStart;
  entry.strRouteEnd = order.request.strEnd;
  // Only a taken order has a driver and a place, the taxi's position at closing time; otherwise
  // these fields keep their defaults.
  if (order.state == OrderState::Accepted) {
    bool arrived = false;
    const _ZGLocationCoordinate2D where = taxiPositionFor(order, now, arrived);
    const TaxiFleet::Taxi& car = fleet_->taxi(order.taxi);
    entry.fLongitude = static_cast<float>(where.longitude);
    entry.fLatitude = static_cast<float>(where.latitude);
    entry.strDriverName = car.driverName;
    entry.strTaxiNo = car.taxiNo;
    entry.strTaxiCompany = car.company;
    entry.strPhoneNum = car.driverPhone;
    entry.strDriverPhotoUrl = car.photoUrl;
  }
  // A phone that already has a history never pushes another out. Stored lists are not empty, since
  // one is created only to receive an entry and deleted whole, so back() is valid below.
  if (!histories_.count(order.phone) && histories_.size() >= kMaximumPhones) {
    // Full: the phone whose latest order is the oldest makes room.
    histories_.erase(std::min_element(histories_.begin(), histories_.end(), [](const auto& a, const auto& b) {
      return a.second.back().lCreateTime < b.second.back().lCreateTime;
    }));
  }
  auto& entries = histories_[order.phone];
  entries.push_back(std::move(entry));
  // Entries are appended at the end, so the first is the one closed longest ago; the 101st pushes
  // it out.
  if (entries.size() > kMaximumHistory) entries.erase(entries.begin());
  logEvent("taxi: order " + order.id + " closed" +
           (order.state == OrderState::Accepted ? " (a driver had taken it)" : " (no driver had taken it)"));
  // Set last, because the driver fields and the log line above depend on whether the order was
  // accepted.
  order.state = OrderState::Closed;
}

std::map<std::string, TaxiService::Order>::iterator TaxiService::forget(std::map<std::string, Order>::iterator order,
                                                                      double now) {
  close(order->second, now);
  // Before the erase, which destroys the recording whose size is read here. The returned iterator
  // lets expire() go on with its loop.
  voiceBytes_ -= order->second.request.vVoiceData.size();
  return orders_.erase(order);
}

// Closes the order whatever result the request carries, as only the id is read. Repeating the
// command gives 7, since the order is gone.
std::vector<char> TaxiService::setResult(const taxi::SetOrderResultRequest& request, double now) {
  const auto found = orders_.find(request.strOrderId);
  if (found == orders_.end()) return encoded(result(7, "订单不存在"));
  forget(found, now);
  return encoded(result(0));
}

std::vector<char> TaxiService::history(const taxi::GetHistoryInfoRequest& request, const std::string& client) const {
  taxi::GetHistoryInfoResponse reply;
  if (!isVerified(request.strPhoneNum, client)) {
    reply.iErrNo = 3;
    reply.strErrMsg = "手机号码未验证";
    return encoded(reply);
  }
  const auto found = histories_.find(request.strPhoneNum);
  if (found == histories_.end()) return encoded(reply);
  // The wanted count is forced into 0 to 100: -5 returns no entries and 500 at most 100. The clamp
  // comes before the cast, which would turn a negative number into a huge one.
  const size_t wanted = static_cast<size_t>(std::clamp(request.iNumber, 0, static_cast<int>(kMaximumHistory)));
  // Walks backwards so that the latest closed orders come first and a small count gets the newest.
  for (auto entry = found->second.rbegin(); entry != found->second.rend() && reply.vHistoryInfoList.size() < wanted;
       ++entry) {
    reply.vHistoryInfoList.push_back(*entry);
  }
  return encoded(reply);
}

// Removes the phone's whole history, and reports success even when there was none. Its open orders
// are untouched and start a new history when they close.
std::vector<char> TaxiService::deleteHistory(const taxi::DeleteHistoryRecRequest& request, const std::string& client) {
  if (!isVerified(request.strPhoneNum, client)) return encoded(result(3, "手机号码未验证"));
  histories_.erase(request.strPhoneNum);
  return encoded(result(0));
}

void TaxiService::expire(double now) {
  now_ = now;
  verification_.expire(now);
  for (auto order = orders_.begin(); order != orders_.end();) {
    // Both lifetimes count from creation, not acceptance: an order made at 0 closes after 3600 if
    // still waiting, or after 43200 if taken.
    const double lifetime =
        order->second.state == OrderState::Waiting ? kWaitingOrderSeconds : kAcceptedOrderSeconds;
    if (now - order->second.createdAt > lifetime) {
      // Erasing invalidates the current iterator, so the loop continues from the one forget()
      // returns.
      order = forget(order, now);
    } else {
      ++order;
    }
  }
}

std::vector<char> TaxiService::checkCity(const taxi::CheckValidCityRequest& request) const {
  taxi::CheckValidCityResponse reply;
  // Text that is not a number from 0 to INT32_MAX leaves `city` empty, and the city is then
  // reported as closed rather than as an error.
  const auto city = parseDecimal(request.strCityId, 0, INT32_MAX);
  reply.iOpenFlag = city && std::find(openCities_.begin(), openCities_.end(), *city) != openCities_.end() ? 1 : 0;
  return encoded(reply);
}
