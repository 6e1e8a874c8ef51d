#pragma once
// The local taxi server: the ten taxi commands as common packets of protocol 10, POSTed to the
// packet service's root path. Phones are verified by SMS code (here the code is the phone's last
// four digits, as no SMS leaves this machine), taxis drive on the sample city's roads
// (taxi_fleet.hpp), an order is taken by the nearest taxi once it has waited kAcceptSeconds,
// which then drives to the start; cancelled or finished orders go to the phone's history.
//
// Every store is bounded in size and age: codes sent expire after kCodeSeconds, verifications
// after kVerifiedSeconds, open orders after kWaitingOrderSeconds or kAcceptedOrderSeconds (then
// they close into the history); at most kMaximumPhones phones are known, each with
// kMaximumOpenOrdersPerPhone open orders and kMaximumHistory history entries. Order ids are random, so an id is known only to the phone
// that submitted it (the commands that name an order alone rely on that); the history is read
// and deleted only by a verified phone.
//
// Any thread: the orders and phones are kept under one mutex.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "service/service_answer.hpp"
#include "service/taxi_fleet.hpp"
#include "taxi/protocol/taxi_records.hpp"

class TaxiService {
 public:
  static constexpr double kDefaultAcceptSeconds = 5;
  static constexpr size_t kMaximumBodyBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaximumOpenOrders = 1000;
  static constexpr size_t kMaximumOpenOrdersPerPhone = 3;
  static constexpr size_t kMaximumHistory = 100;  // per phone
  static constexpr size_t kMaximumPhones = 10000;  // with codes, verifications or histories
  static constexpr double kCodeSeconds = 600;
  static constexpr double kVerifiedSeconds = 30 * 86400.0;
  static constexpr double kWaitingOrderSeconds = 3600;      // no taxi took it
  static constexpr double kAcceptedOrderSeconds = 12 * 3600;  // a ride never closed
  static constexpr double kNearbyMeters = 5000;
  static constexpr size_t kMaximumNearby = 10;

  // City indices in `openCities` are those where taxis can be hailed.
  TaxiService(std::shared_ptr<const TaxiFleet> fleet, std::vector<int> openCities,
              double acceptSeconds = kDefaultAcceptSeconds);

  // A request packet's bytes to the reply packet; 400 for a body that is not a taxi request.
  ServiceAnswer answer(platform::ByteView body, double unixSeconds);

  // The verification code the "SMS" carries for a phone.
  static std::string verifyCodeFor(const std::string& phone);

 private:
  enum class OrderState { Waiting, Accepted, Closed };
  struct Order {
    std::string id;
    std::string phone;
    taxi::SubmitOrderRequest request;
    double createdAt = 0;
    OrderState state = OrderState::Waiting;
    size_t taxi = 0;
    double acceptedAt = 0;
    _ZGLocationCoordinate2D acceptedFrom;
  };

  std::vector<char> login(const taxi::UserLoginRequest& request);
  std::vector<char> verify(const taxi::VerifyUserRequest& request);
  std::vector<char> nearby(const taxi::GetNearbyTaxiInfoRequest& request, double now) const;
  std::vector<char> submit(const taxi::SubmitOrderRequest& request, double now);
  std::vector<char> reply(const taxi::GetReplyRequest& request, double now);
  std::vector<char> position(const taxi::GetRealTimeTaxiInfoRequest& request, double now);
  std::vector<char> setResult(const taxi::SetOrderResultRequest& request, double now);
  std::vector<char> history(const taxi::GetHistoryInfoRequest& request) const;
  std::vector<char> deleteHistory(const taxi::DeleteHistoryRecRequest& request);
  std::vector<char> checkCity(const taxi::CheckValidCityRequest& request) const;

  void acceptIfDue(Order& order, double now);
  _ZGLocationCoordinate2D taxiPositionFor(const Order& order, double now, bool& arrived) const;
  void close(Order& order, double now);
  // Drops what has aged out; closes orders that have.
  void expire(double now);
  bool isVerified(const std::string& phone) const { return verified_.count(phone) != 0; }

  std::shared_ptr<const TaxiFleet> fleet_;
  std::vector<int> openCities_;
  double acceptSeconds_;
  std::mutex mutex_;
  struct PendingCode {
    std::string code;
    double sentAt = 0;
  };
  std::map<std::string, PendingCode> pendingCodes_;  // phone → code sent
  std::map<std::string, double> verified_;           // phone → when
  std::map<std::string, Order> orders_;
  std::map<std::string, std::vector<taxi::HistoryInfo>> histories_;  // newest last
  double now_ = 0;  // the time of the request being answered
};
