// A headless session of the taxi forms on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/taxi-forms.txt: the text order form from the taxi screen's
// input panel (discover → 打车 → the keyboard button), a destination and a tip, the verification
// it asks for (a wrong code refused, then the code of the phone's inbox file), the order sent and
// taken by the service's driver, the ride ended ("我已上车"), and the taxi screen's settings page
// with the finished ride. What must show is read from the screens at the script's snapshot times
// (after its wait for the driver, in order); the pictures are written for the look.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "account/screens/user_view_controller.hpp"
#include "app/account/account_screens.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/launcher/taxi/taxi_wiring.hpp"
#include "deals/screens/deals_screens.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "taxi/forms/gv_taxi_provisions_view.hpp"
#include "taxi/forms/gv_taxi_segment.hpp"
#include "taxi/forms/taxi_form_pages.hpp"
#include "taxi/forms/taxi_forms_order.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_order_view_controller.hpp"
#include "taxi/forms/taxi_settings2_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

const std::string kPhone = "13800001234";

struct Moment {
  std::string top;  // "form", "login", "settings", "other"
  std::string start, end;
  int tip = -1;
  bool termsShown = false;
  bool countingDown = false;
  std::string toast;
  bool verified = false;
  std::string orderId;
  std::string settingsPhone;
  int taxiState = -1;
  Rect alertButton;  // the taxi screen's alert's first button, in window points
  int historyCount = -1;
  std::string historyText;
  size_t stack = 0;
};

NavigationController* rootNavigation() {
  Window* window = Application::sharedApplication().keyWindow();
  return window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
}

class TaxiFormsSessionDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    const double start = Clock::current()->monotonicTime();
    shelltest::drawOnlySettledFrames(*baseViewController(), [this, start] {
      Moment m;
      NavigationController* navigation = rootNavigation();
      ViewController* top = navigation ? navigation->topViewController() : nullptr;
      m.stack = navigation ? navigation->viewControllers().size() : 0;
      m.verified = TaxiSettingsManager::getInstance().bIsVerified();
      m.orderId = TaxiFormsOrder::shared()->taxiOrderID();
      if (const auto& taxi = baseViewController()->taxiUIIfMade()) {
        m.taxiState = taxi->taxiUIType();
        // The service takes the order after 5 s of real time: the hand-driven time waits for it.
        if (m.taxiState == GVTaxiUI::Ordering) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto& alert = taxi->lastAlert();
        if (alert && alert->isVisible() && alert->buttonAtIndex(0)) {
          Button* button = alert->buttonAtIndex(0);
          m.alertButton = button->convertRectToView(button->bounds(), nullptr);
        }
      }
      if (auto* form = dynamic_cast<TaxiOrderViewController*>(top)) {
        m.top = "form";
        m.start = form->startLabel()->text();
        m.end = form->endLabel()->text();
        m.tip = form->taxiSegment()->selectedIndex();
        // The order goes out on the real clock, so that the script's time never outruns it.
        if (form->isShowWaitingToastView()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (auto* login = dynamic_cast<TaxiLoginViewController*>(top)) {
        m.top = "login";
        m.termsShown = login->provisionsView() && login->provisionsView()->superview();
        m.countingDown = login->isCountingDown();
        m.toast = login->lastToast();
        if (!login->loginButton()->isEnabled()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else if (auto* settings = dynamic_cast<TaxiSettings2ViewController*>(top)) {
        m.top = "settings";
        m.settingsPhone = settings->textFieldPhoneNum()->text();
        m.historyText = settings->strHistoryRecNotify();
        m.historyCount = settings->iCount();
        if (settings->indicatorView()->isAnimating()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        m.top = "other";
      }
      timeline[static_cast<int>((Clock::current()->monotonicTime() - start) * 10)] = m;
    });
    return launched;
  }
  std::map<int, Moment> timeline;
};

TEST(TaxiFormsSession, OrderFormVerificationAndSettingsAsTheScriptShowsThem) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder inbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ChildProcess service({VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--sms-inbox",
                                     inbox.path().string(), "--sms-code-seed", "7"});
  const std::string first = service.readNextLine();
  ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
  shelltest::pointServersAt("http://127.0.0.1:" + std::to_string(testsupport::portAtEnd(first)) + "/");
  plugAccountScreens();
  registerDealsScreens();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, makeDiscoverTabScreen);
  plugTaxiOrdering();

  auto app = std::make_shared<TaxiFormsSessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  const auto folder = sandbox.root() / "shots";
  const std::string script = shelltest::sessionScriptText("taxi-forms.txt");
  ASSERT_FALSE(script.empty());
  ASSERT_EQ(shelltest::playSessionScript(script, folder), 0);

  // The script waits for each screen it acts on, so its steps are found by what they show, in
  // order, not at fixed times.
  auto firstWhere = [&](auto&& holds, int after = -1) -> std::pair<int, const Moment*> {
    for (const auto& [time, m] : app->timeline) {
      if (time > after && holds(m)) return {time, &m};
    }
    return {-1, nullptr};
  };
  const auto [formAt, form] = firstWhere([](const Moment& m) { return m.top == "form"; });
  ASSERT_TRUE(form) << "the taxi screen's keyboard button opens the order form";
  EXPECT_EQ(form->start, "我的位置");
  EXPECT_EQ(form->end, "");
  const auto [tipAt, tip] = firstWhere([](const Moment& m) { return m.top == "form" && m.tip == 2; }, formAt);
  ASSERT_TRUE(tip) << "the 10元 tip chosen on the form";
  EXPECT_EQ(tip->end, "火车站");
  const auto [verifyAt, verify] = firstWhere([](const Moment& m) { return m.top == "login"; }, tipAt);
  ASSERT_TRUE(verify) << "no verified number: the verification page";
  EXPECT_FALSE(verify->verified);
  const auto [termsAt, terms] = firstWhere([](const Moment& m) { return m.termsShown; }, verifyAt);
  EXPECT_TRUE(terms) << "服务条款 shows the terms over the page";
  const auto [sentAt, sent] = firstWhere([](const Moment& m) { return m.toast == "已发送验证码短信"; }, verifyAt);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->countingDown);
  // The code the script types is the one in the phone's inbox file.
  const auto text = readFile(inbox.path() / (kPhone + ".txt"));
  ASSERT_TRUE(text.ok());
  EXPECT_NE(std::string(text.value().begin(), text.value().end()).find("508618"), std::string::npos);
  const auto [wrongAt, wrong] = firstWhere([](const Moment& m) { return m.toast == "验证失败，请重试"; }, sentAt);
  ASSERT_TRUE(wrong);
  EXPECT_FALSE(wrong->verified);
  const auto [orderedAt, ordered] =
      firstWhere([](const Moment& m) { return m.verified && m.taxiState == GVTaxiUI::Ordering; }, wrongAt);
  ASSERT_TRUE(ordered) << "the order went out once the number was verified, and the taxi screen waits for a driver";
  EXPECT_EQ(ordered->stack, 1u) << "the verification and the form closed";
  EXPECT_FALSE(ordered->orderId.empty());
  for (const char* shot : {"taxi-forms-01-order-form.png", "taxi-forms-02-tip.png", "taxi-forms-03-verify.png",
                           "taxi-forms-04-terms.png", "taxi-forms-05-code-sent.png", "taxi-forms-06-wrong-code.png",
                           "taxi-forms-08-ordered.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }

  // After the order the script waits for the driver.
  EXPECT_TRUE(firstWhere([](const Moment& m) { return m.taxiState == GVTaxiUI::Accepted; }, orderedAt).second)
      << "a driver took the order";
  const Moment* thanks = firstWhere([](const Moment& m) { return m.alertButton.size.width > 0; }, orderedAt).second;
  ASSERT_TRUE(thanks) << "我已上车 ends the ride";
  EXPECT_TRUE(thanks->alertButton.contains(Point(160, 312))) << "the script taps 返回地图";
  const Moment& last = app->timeline.rbegin()->second;
  ASSERT_EQ(last.top, "settings") << "the taxi screen's 个人设置";
  EXPECT_EQ(last.settingsPhone, kPhone);
  EXPECT_EQ(last.historyCount, 1) << "the finished ride is in the history";
  const auto& item = *TaxiHistoryManager::defaultManager().taxiHistoryArray().front();
  EXPECT_EQ(item.strOrderId, ordered->orderId);
  EXPECT_EQ(item.strRouteEnd, "火车站");
  EXPECT_FALSE(item.strPhoneNum.empty());
  EXPECT_EQ(TaxiHistoryManager(TaxiHistoryManager::defaultManager().getLocalFileName()).taxiHistoryArray().size(), 1u)
      << "and in taxihistory.dat";
  for (const char* shot : {"taxi-forms-09-accepted.png", "taxi-forms-10-thanks.png", "taxi-forms-11-settings.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }

  application.setDelegate(nullptr);
  unplugTaxiOrdering();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {});
  GVTaxiDataMgr::sharedTaxiDataMgr().reset();
  shelltest::clearServerOverrides();
  URLConnection::closeIdleConnections();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
