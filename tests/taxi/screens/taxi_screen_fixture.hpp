#pragma once
// The taxi screen's test bench: the real map view over the sample city (the markers' window), a
// main screen stand-in with a navigation stack, and the local taxi server answering in process.
// The packet service address is a port on 127.0.0.1 that takes connections and never answers, so
// nothing reaches the screen but what `exchange` hands it.
#include <sys/socket.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "service/service_map_data.hpp"
#include "service/sms_inbox.hpp"
#include "service/taxi_handler.hpp"
#include "service/taxi_phone_verification.hpp"
#include "taxi/amr/caf_to_amr.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/protocol/taxi_cmd.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "tests/support/refused_port.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/taxi/protocol/taxi_test_support.hpp"

namespace taxiscreentest {

inline const std::string kPhone = "13800001234";
// Drivers take an order before the first poll (5 s after it was sent) asks.
inline constexpr double kAcceptSeconds = 4.5;

class Host : public TaxiHostScreen {
 public:
  Host() {
    view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    root = std::make_shared<platform::ViewController>();
    navigation = std::make_shared<platform::NavigationController>(root);
  }
  platform::View& hostView() override { return *view; }
  platform::NavigationController* hostNavigationController() override { return navigation.get(); }
  void closeOtherUI() override { calls.push_back("closeOtherUI"); }
  void setUiMode(int mode) override { calls.push_back("setUiMode " + std::to_string(mode)); }
  void popMapViewControllerAnimated(bool) override { calls.push_back("popMap"); }
  void dockedPanelDidChange() override {}

  std::shared_ptr<platform::View> view;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> navigation;
  std::vector<std::string> calls;
};

// A port that takes connections and never answers: the held port listens, and nobody accepts.
class SilentPort {
 public:
  SilentPort() { listen(held_.descriptor(), 64); }
  int port() const { return held_.port(); }

 private:
  testsupport::RefusedPort held_;
};

inline std::shared_ptr<const TaxiFleet> sampleFleet() {
  static const std::shared_ptr<const TaxiFleet> fleet = [] {
    std::string error;
    const auto data = ServiceMapData::load(tiletest::sampleRoot(), error);
    return std::make_shared<const TaxiFleet>(data ? data->dataDirectory() : std::string(), 24);
  }();
  return fleet;
}

class TaxiScreenTest : public markertest::MapWindowTest {
  // Each case has its own sandbox, so cases run in parallel processes never share the voice
  // recording or the user's files.
  testsupport::TemporarySandbox sandbox_;

 public:
  // The tables of the tests drive the bench from outside.
  using MapWindowTest::map_;
  using UiTest::clock_;
  using UiTest::wait;

  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    MapWindowTest::SetUp();
    if (IsSkipped()) return;
    platform::Settings::shared().setOverrideForTesting(kPacketServiceServerSetting,
                                                       "http://127.0.0.1:" + std::to_string(silent_.port()) + "/");
    platform::UserDefaults::standard().setBool("KKeyTaxiSettingsIsVerified", true);
    platform::UserDefaults::standard().setObject("KKeyTaxiSettingsPhoneNumber", platform::Value(kPhone));
    resetOrder();
    (void)platform::removeItem(order().voiceFileFullPath());
    server_ = std::make_unique<TaxiService>(sampleFleet(), std::vector<int>{5}, kAcceptSeconds);
    server_->setSmsInbox(inbox_);
    answerNow(TaxiProtocolEngine::getTaxiUserLoginRequestData(kPhone));
    answerNow(TaxiProtocolEngine::getTaxiVerifyUserRequestData(kPhone, codeInInbox(kPhone)));
    overlay_ = std::make_shared<GVTaxiOverlay>();
    map_->addOverlay(overlay_);
    ui_ = std::make_shared<GVTaxiUI>();
    ui_->setRandomSource([this] {
      if (draws_.empty()) return 0u;
      const uint32_t next = draws_.front();
      draws_.pop_front();
      return next;
    });
    ui_->setBaseViewController(&host_);
    ui_->setTaxiOverlay(overlay_);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name : {GVShowTaxiNotification, GVHandleViewSwitchAnimationNotification,
                                  GVHandleSetZoomViewAlphaNotification}) {
      tokens_.push_back(center.addObserver(name, [this](const platform::Notification& n) { posted_.push_back(n); }));
    }
    // Where the user stands: by the sixth taxi of the fleet.
    const _ZGLocationCoordinate2D here = sampleFleet()->position(5, serverNow());
    fixAt(CoordinateTransformer::coordinateToClientPoint(here));
  }
  void TearDown() override {
    if (ui_) GVConnectionPool::defaultConnectionPool().removeTask(ui_.get());
    for (auto* page : pushedPages()) {
      GVConnectionPool::defaultConnectionPool().removeTask(dynamic_cast<GVConnectionItemDelegate*>(page));
    }
    tokens_.clear();
    ui_.reset();
    if (overlay_ && map_) map_->removeOverlay(overlay_.get());
    overlay_.reset();
    resetOrder();
    TaxiFormScreens::shared().loginPage = nullptr;
    TaxiFormScreens::shared().textOrderForm = nullptr;
    platform::Settings::shared().clearOverridesForTesting();
    MapWindowTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }

  static GVTaxiDataMgr& order() { return GVTaxiDataMgr::sharedTaxiDataMgr(); }
  static void resetOrder() {
    order().reset();
    order().setIsInTaxiModule(false);
    order().taxiManInfo()->reset();
    order().setPhoneNum(std::nullopt);
  }
  double serverNow() const { return clock_->wallTime(); }

  void fixAt(_ZGMapPoint point) {
    const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(point);
    map_->didUpdateToLocation(platform::Location({c.latitude, c.longitude}, 30, 20, 10, 90, 0, clock_->date()));
    map_->setUserLocationValid(true);
  }

  platform::Data answerNow(const std::optional<platform::Data>& request) {
    EXPECT_TRUE(request);
    return server_->answer(*request, serverNow()).body;
  }

  // The requests the screen has in flight, by connection code; taken out of the pool.
  std::vector<std::shared_ptr<GVConnectionItem>> takeRequests(const GVConnectionItemDelegate* from) {
    std::vector<std::shared_ptr<GVConnectionItem>> taken;
    for (const auto& item : GVConnectionPool::defaultConnectionPool().tasks()) {
      if (item->delegateIdentity() == from) taken.push_back(item);
    }
    GVConnectionPool::defaultConnectionPool().removeTask(from);
    return taken;
  }

  // Answers what the screen asked: by the server, or with the bytes `replace` gives for a code.
  // Returns the codes answered.
  std::vector<int> exchange(const std::map<int, platform::Data>& replace = {}) {
    std::vector<int> codes;
    for (const auto& item : takeRequests(ui_.get())) {
      codes.push_back(item->cmd());
      const auto found = replace.find(item->cmd());
      item->setResponseData(found != replace.end() ? found->second : answerNow(item->dataHttpPost()));
      ui_->connectionItemDidFinish(item);
    }
    return codes;
  }
  // Fails what the screen asked, as a lost connection does.
  std::vector<int> loseConnection() {
    std::vector<int> codes;
    for (const auto& item : takeRequests(ui_.get())) {
      codes.push_back(item->cmd());
      ui_->connectionItemDidFailWithError(item, platform::Error{"URLError", -1004, "lost", platform::Value()});
    }
    return codes;
  }

  std::vector<platform::ViewController*> pushedPages() {
    std::vector<platform::ViewController*> pages;
    for (const auto& page : host_.navigation->viewControllers()) {
      if (page != host_.root) pages.push_back(page.get());
    }
    return pages;
  }

  // A recording of the fixture's speech where the order data keep it.
  void record() {
    auto wav = platform::readWavFile(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/taxi/voice_order_8k.wav");
    ASSERT_TRUE(wav.ok());
    const auto caf = taxiamr::cafFileForPcm16Mono(wav->samples, 8000);
    ASSERT_TRUE(platform::writeFileAtomically(order().voiceFileFullPath(), platform::ByteView(caf.data(), caf.size())).ok());
  }

  // The states reached the way the user reaches them.
  void toEntrance() {
    ui_->setTaxiUIType(GVTaxiUI::Entrance);
    exchange();
  }
  void toConfirm() {
    toEntrance();
    record();
    ui_->taxiToastViewOperationType(2);
  }
  void toOrdering() {
    toConfirm();
    ui_->buttonTaxiConfirmEvent();
    ASSERT_EQ(exchange(), std::vector<int>{GVTaxiUI::kCodeSubmit});
  }
  void toAccepted() {
    toOrdering();
    wait(GVTaxiUI::kPollSeconds);  // the first poll
    ASSERT_EQ(exchange(), std::vector<int>{GVTaxiUI::kCodeReply});
  }

  std::string title() const {
    return ui_->titleBar() && ui_->titleBar()->superview() ? ui_->titleBar()->title().value_or("") : "";
  }
  std::string labelText(platform::View* in, int tag) const {
    auto* label = in ? dynamic_cast<platform::Label*>(in->viewWithTag(tag)) : nullptr;
    return label ? label->text() : "";
  }
  std::string lastToastText() const { return ui_->lastToast() ? ui_->lastToast()->textLabel().text() : ""; }
  std::string lastAlertText() const { return ui_->lastAlert() ? ui_->lastAlert()->message() : ""; }
  bool toastShown() const { return ui_->lastToast() && ui_->lastToast()->superview(); }

  SilentPort silent_;
  Host host_;
  // The code of the phone's newest text message, as its user reads it.
  std::string codeInInbox(const std::string& phone) const {
    const auto messages = inbox_->messages(phone);
    std::string code;
    if (messages.empty()) return code;
    for (char c : messages.back()) {
      if (c >= '0' && c <= '9' && code.size() < TaxiPhoneVerification::kCodeDigits) code += c;
    }
    return code;
  }
  testsupport::TemporaryFolder inboxFolder_;
  std::shared_ptr<SmsInbox> inbox_ = std::make_shared<SmsInbox>(inboxFolder_ / "sms");
  std::unique_ptr<TaxiService> server_;
  std::shared_ptr<GVTaxiOverlay> overlay_;
  std::shared_ptr<GVTaxiUI> ui_;
  std::deque<uint32_t> draws_;
  std::vector<platform::ObserverToken> tokens_;
  std::vector<platform::Notification> posted_;
};

}  // namespace taxiscreentest
