#pragma once
// The local taxi server: the ten taxi commands as common packets of protocol 10, POSTed to the
// packet service's root path. Phones are verified by SMS code (taxi_phone_verification.hpp: the
// code lands in the phone's inbox file of sms_inbox.hpp), taxis drive on the sample city's roads
// (taxi_fleet.hpp), an order is taken by the nearest taxi once it has waited kAcceptSeconds,
// which then drives to the start; cancelled or finished orders go to the phone's history.
//
// Every store is bounded in size and age: codes and verifications as the verification says, open
// orders after kWaitingOrderSeconds or kAcceptedOrderSeconds (then
// they close into the history); at most kMaximumPhones phones are known, each with
// kMaximumOpenOrdersPerPhone open orders and kMaximumHistory history entries. Order ids are
// random, so an id is known only to the client that submitted it (the commands that name an order
// alone rely on that). A client is the device id in the request's head: what is asked about a
// number (submit, get reply, history, deleting it) is answered only to the client that verified
// the number (else 3), since the code reached that number's owner.
//
// Any thread: the orders and phones are kept under one mutex.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "service/service_answer.hpp"
#include "service/taxi_fleet.hpp"
#include "service/taxi_phone_verification.hpp"
#include "taxi/protocol/taxi_records.hpp"

class TaxiService {
 public:
  static constexpr double kDefaultAcceptSeconds = 5;
  static constexpr size_t kMaximumBodyBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaximumOpenOrders = 1000;
  // Voice orders keep their recordings while open, all together at most this much.
  static constexpr size_t kMaximumVoiceBytes = 32 * 1024 * 1024;
  static constexpr size_t kMaximumOpenOrdersPerPhone = 3;
  static constexpr size_t kMaximumHistory = 100;  // per phone
  static constexpr size_t kMaximumPhones = 10000;  // with histories
  static constexpr double kWaitingOrderSeconds = 3600;      // no taxi took it
  static constexpr double kAcceptedOrderSeconds = 12 * 3600;  // a ride never closed
  static constexpr double kNearbyMeters = 5000;
  static constexpr size_t kMaximumNearby = 10;

  // City indices in `openCities` are those where taxis can be hailed.
  TaxiService(std::shared_ptr<const TaxiFleet> fleet, std::vector<int> openCities,
              double acceptSeconds = kDefaultAcceptSeconds);

  // A request packet's bytes to the reply packet; 400 for a body that is not a taxi request.
  ServiceAnswer answer(platform::ByteView body, double unixSeconds);

  // Where verification codes are sent; none by default (requests for a code then fail). A seed
  // makes the codes repeatable (scripted sessions).
  void setSmsInbox(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> codeSeed = std::nullopt,
                   TaxiPhoneVerification::Limits limits = {});
  // A line for each order's steps (sent, taken by a driver, closed) for the service's log; the
  // rider's number stays out of it.
  void setEventLog(std::function<void(std::string_view)> log) { eventLog_ = std::move(log); }

 private:
  void logEvent(const std::string& line) const {
    if (eventLog_) eventLog_(line);
  }
  std::function<void(std::string_view)> eventLog_;
  enum class OrderState { Waiting, Accepted, Closed };
  struct Order {
    std::string id;
    std::string phone;
    std::string client;  // that submitted it
    taxi::SubmitOrderRequest request;
    double createdAt = 0;
    OrderState state = OrderState::Waiting;
    size_t taxi = 0;
    double acceptedAt = 0;
    _ZGLocationCoordinate2D acceptedFrom;
  };

  std::vector<char> login(const taxi::UserLoginRequest& request, const std::string& client);
  std::vector<char> verify(const taxi::VerifyUserRequest& request, const std::string& client);
  std::vector<char> nearby(const taxi::GetNearbyTaxiInfoRequest& request, double now) const;
  std::vector<char> submit(const taxi::SubmitOrderRequest& request, const std::string& client, double now);
  std::vector<char> reply(const taxi::GetReplyRequest& request, const std::string& client, double now);
  std::vector<char> position(const taxi::GetRealTimeTaxiInfoRequest& request, double now);
  std::vector<char> setResult(const taxi::SetOrderResultRequest& request, double now);
  std::vector<char> history(const taxi::GetHistoryInfoRequest& request, const std::string& client) const;
  std::vector<char> deleteHistory(const taxi::DeleteHistoryRecRequest& request, const std::string& client);
  std::vector<char> checkCity(const taxi::CheckValidCityRequest& request) const;

  void acceptIfDue(Order& order, double now);
  _ZGLocationCoordinate2D taxiPositionFor(const Order& order, double now, bool& arrived) const;
  void close(Order& order, double now);
  // Forgets an open order (closed first) and its recording.
  std::map<std::string, Order>::iterator forget(std::map<std::string, Order>::iterator order, double now);
  // Drops what has aged out; closes orders that have.
  void expire(double now);
  bool isVerified(const std::string& phone, const std::string& client) const {
    return verification_.isVerified(phone, client);
  }

  std::shared_ptr<const TaxiFleet> fleet_;
  std::vector<int> openCities_;
  double acceptSeconds_;
  std::mutex mutex_;
  TaxiPhoneVerification verification_{nullptr};
  std::map<std::string, Order> orders_;
  size_t voiceBytes_ = 0;  // of the open orders' recordings
  std::map<std::string, std::vector<taxi::HistoryInfo>> histories_;  // newest last
  double now_ = 0;  // the time of the request being answered
};
