/*
 * A manager's request waits in its transport's queue until deliver() hands it to the service,
 * stamped with the current Clock's time, and passes the answer back through the request's
 * callback. Requests that a callback sends join the same queue and go out in the same call. The
 * service is held by reference and must outlive every device built on it.
 */
#pragma once
// Two or more devices of location sharing against one in-process LocationShareService: each
// device's manager carries its requests to the service when the test delivers them.
#include <deque>
#include <memory>

#include "account/locshare/location_share_data_manager.hpp"
#include "account/locshare/location_share_phone.hpp"
#include "platform/foundation/clock.hpp"
#include "service/location_share_service.hpp"

namespace locsharetest {

using platform::Value;

constexpr const char* kBase = "http://127.0.0.1:9/";

// Carries each request to the service when the test delivers it.
class ServiceTransport : public LocationShareTransport {
 public:
  explicit ServiceTransport(LocationShareService& service) : service_(service) {}
  void send(int32_t cmd, const std::string& url, Done done) override {
    sent.push_back({cmd, url});
    pending_.push_back({url, std::move(done)});
  }
  void cancelAll() override { pending_.clear(); }
  void deliver() {
    while (!pending_.empty()) {
      // Taken off the queue before its callback runs, because the callback may send or cancel and
      // so change the queue.
      auto [url, done] = std::move(pending_.front());
      pending_.pop_front();
      if (failNext) {
        failNext = false;
        done(std::nullopt, platform::Error{"test", 1, "refused", Value()});
        continue;
      }
      // Cutting one character less than the base keeps its final slash, so the service sees a path
      // beginning with "/". Every URL must therefore start with kBase.
      const auto request = ServiceRequest::parse(url.substr(std::string(kBase).size() - 1));
      if (!request) continue;
      const ServiceAnswer answer = service_.answer(*request, platform::Clock::current()->wallTime());
      done(std::string(answer.body.begin(), answer.body.end()), std::nullopt);
    }
  }
  size_t waiting() const { return pending_.size(); }
  std::vector<std::pair<int32_t, std::string>> sent;
  bool failNext = false;

 private:
  LocationShareService& service_;
  std::deque<std::pair<std::string, Done>> pending_;
};

struct Device {
  Device(LocationShareService& service, std::string id, std::filesystem::path file, LocationShareFix position)
      : transport(std::make_shared<ServiceTransport>(service)), fix(position) {
    LocationShareDataManager::Environment environment;
    environment.uuid = [id] { return id; };
    // Reads the member at each call, so a test moves a device by assigning fix, or takes its
    // position away with nullopt. The captured this ties the Device to the place where it was
    // built.
    environment.fix = [this]() -> std::optional<LocationShareFix> { return fix; };
    environment.serverBase = [] { return std::string(kBase); };
    environment.contactName = [](const std::string& phone) { return simplePhoneNum(phone) == "13800138000" ? "李雷" : ""; };
    environment.mobileNetworkCode = [] { return int64_t{4}; };
    manager = std::make_shared<LocationShareDataManager>(environment, transport, std::move(file));
  }
  // One second of the upload loop, answers delivered.
  void tick() {
    manager->tick();
    transport->deliver();
  }
  std::shared_ptr<ServiceTransport> transport;
  std::optional<LocationShareFix> fix;
  std::shared_ptr<LocationShareDataManager> manager;
};


}  // namespace locsharetest
