#pragma once
// A world for the taxi forms' tests: a fresh sandbox and defaults, the local taxi server on
// 127.0.0.1 (its codes in an inbox of the test), the verified number and the order history kept
// in the test's folders, the position and reachability the test chooses, and a navigation
// controller the forms are pushed on. A reply fault makes the server answer with bytes that are
// not a taxi packet.
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/serialization/package_exchange.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "service/sms_inbox.hpp"
#include "service/taxi_handler.hpp"
#include "taxi/forms/taxi_forms_environment.hpp"
#include "taxi/forms/taxi_forms_order.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "tests/support/temporary_folder.hpp"

namespace taxiformstest {

inline const std::string kPhone = "13800001234";

// A point of the sample city's area in map units (about 117.28 E, 31.86 N).
inline _ZGMapPoint samplePosition() { return _ZGMapPoint{221908000, 108254000}; }

struct ResetDefaults {
  ResetDefaults() { platform::UserDefaults::resetStandardForTesting(); }
};

enum class ReplyFault { None, NotAPacket, Status500 };

class TaxiFormsWorld {
 public:
  TaxiFormsWorld() {
    taxi_.setSmsInbox(inbox_);
    http_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      testsupport::HTTPTestResponse response;
      ++requests_;
      switch (fault_.load()) {
        case ReplyFault::NotAPacket: response.body = "<html>gateway</html>"; return response;
        case ReplyFault::Status500: response.status = 500; return response;
        case ReplyFault::None: break;
      }
      {
        std::lock_guard lock(cannedMutex_);
        if (cannedReply_) {
          response.body.assign(cannedReply_->begin(), cannedReply_->end());
          return response;
        }
      }
      const ServiceAnswer answer =
          taxi_.answer(platform::ByteView(reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size()),
                       static_cast<double>(std::time(nullptr)) + serverSecondsAhead.load());
      response.status = answer.status;
      response.body.assign(answer.body.begin(), answer.body.end());
      return response;
    });
    TaxiFormsEnvironment& env = TaxiFormsEnvironment::current();
    env.settings = [this]() -> TaxiSettingsManager& { return *settings_; };
    env.history = [this]() -> TaxiHistoryManager& { return *history_; };
    env.isNetworkUnreachable = [this] { return unreachable; };
    env.userPosition = [this] { return position; };
    env.taxiServiceURL = [this] { return http_.url("/"); };
    env.openURL = [this](const std::string& url) { opened.push_back(url); };
    TaxiFormsOrder::setShared(order);
    window_->makeKeyAndVisible();
    window_->setRootViewController(navigation);
  }
  ~TaxiFormsWorld() {
    platform::RunLoop::main().runUntilIdle();
    TaxiFormsEnvironment::current() = TaxiFormsEnvironment::standard();
    TaxiFormsOrder::setShared(nullptr);
  }

  // The code of the phone's newest text message, as its user reads it.
  std::string codeFor(const std::string& phone) const {
    const auto messages = inbox_->messages(phone);
    std::string code;
    if (messages.empty()) return code;
    for (char c : messages.back()) {
      if (c >= '0' && c <= '9' && code.size() < 6) code += c;
    }
    return code;
  }
  // Answers every request with this packet (a reply the server would not make).
  template <class Record>
  void answerWith(const std::string& command, const Record& record) {
    std::vector<char> body;
    rul::structToBytes(record, body);
    PackageHead head;
    const auto packet = encodePackage({PackageProtocolTaxi, command, std::string(PackageSourceVurn), "0"}, head,
                                      std::move(body), rul::VsxErrorPolicy::Catch);
    std::lock_guard lock(cannedMutex_);
    cannedReply_ = packet;
  }
  void setFault(ReplyFault fault) { fault_ = fault; }
  int requestCount() const { return requests_.load(); }
  bool waitForRequests(int count) {
    return platform::RunLoop::main().runUntil([&] { return requests_.load() >= count; }, 10.0);
  }
  TaxiService& taxi() { return taxi_; }
  TaxiSettingsManager& settings() { return *settings_; }
  TaxiHistoryManager& history() { return *history_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  bool unreachable = false;
  // How far the server's clock runs ahead of the machine's (codes and orders age with it).
  std::atomic<double> serverSecondsAhead{0};
  std::optional<_ZGMapPoint> position = samplePosition();
  std::vector<std::string> opened;
  std::shared_ptr<TaxiFormsOrderRecord> order = std::make_shared<TaxiFormsOrderRecord>();
  std::shared_ptr<platform::NavigationController> navigation =
      std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());

 private:
  testsupport::TemporarySandbox sandbox_;
  ResetDefaults defaults_;
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<SmsInbox> inbox_ = std::make_shared<SmsInbox>(folder_ / "sms");
  TaxiService taxi_{std::make_shared<TaxiFleet>(std::vector<std::vector<_ZGMapPoint>>{
                        {samplePosition(), _ZGMapPoint{samplePosition().x + 4000, samplePosition().y}}}, 4),
                    {0}};
  std::unique_ptr<TaxiSettingsManager> settings_ =
      std::make_unique<TaxiSettingsManager>(platform::UserDefaults::standard());
  std::unique_ptr<TaxiHistoryManager> history_ = std::make_unique<TaxiHistoryManager>(folder_ / "taxihistory.dat");
  std::shared_ptr<platform::Window> window_ = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
  std::atomic<ReplyFault> fault_{ReplyFault::None};
  std::atomic<int> requests_{0};
  std::mutex cannedMutex_;
  std::optional<std::vector<char>> cannedReply_;
  testsupport::HTTPTestServer http_;
};

}  // namespace taxiformstest
