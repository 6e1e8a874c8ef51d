// A headless session of taxi ordering on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/taxi.txt from a fresh sandbox: the discover tab's taxi row, the
// nearby taxis, a voice order held and recorded from the replayed microphone, the verification page
// the first submit opens, the second submit, the waiting count-down, a driver of the service who
// takes the order and approaches, and the cancel page. What must show is checked by table at the
// script's snapshot times; the pictures are written for the look. The hold-to-talk panel is the
// taxi forms', plugged in as the launch plugs it; the confirm state is reached only when the
// script's press held its talk button long enough.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "app/launcher/taxi/taxi_wiring.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "core/ui/reverse_animated.hpp"
#include "deals/screens/deals_screens.hpp"
#include "deals/screens/gv_discover_controller.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/audio/audio_input_queue.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/window.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"
#include "taxi/screens/taxi_cancel_order_view_controller.hpp"
#include "taxi/screens/taxi_form_screens.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "taxi/screens/taxi_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/stats/stats_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"
#include "voice/microphone_source.hpp"

using namespace platform;

namespace {

// Where docs/sessions/taxi.txt taps the discover page's taxi row (window points).
constexpr double kTaxiRowTapY = 336;

struct TaxiMoment {
  bool discoverShown = false;
  Rect taxiRow;  // the discover page's "打车" row, in window points
  int state = -1;
  std::string title;
  size_t taxis = 0;
  bool focusedTaxi = false;
  _ZGMapPoint taxi{0, 0};
  bool sending = false;
  std::string countDown;
  std::string driver;
  bool cancelPage = false;
  bool loginPage = false;
  size_t stack = 0;
  bool hasOrder = false;
  std::string orderId;
  int uiMode = -1;
  // In window points: the locate-me button, the state's bottom panel and the driver card.
  Rect locationButton, panel, driverCard;
  bool locationButtonShown = false;
  double driverCardAlpha = -1;  // of its background colour
};

Rect windowFrame(const View* view) {
  return view && view->superview() ? view->superview()->convertRectToView(view->frame(), nullptr) : Rect();
}

class TaxiSessionDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    BaseViewController* screen = baseViewController();
    const double start = Clock::current()->monotonicTime();
    shelltest::drawOnlySettledFrames(*screen, [screen, start, this] {
      GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
      TaxiMoment m;
      auto* discover = dynamic_cast<GVDiscoverController*>(screen->existingTabScreen(TablebarIdDiscover));
      m.discoverShown = discover && discover->isViewLoaded() && discover->view()->window();
      if (m.discoverShown && discover->tableView()) {
        TableView& table = *discover->tableView();
        m.taxiRow = table.convertRectToView(
            table.rectForRowAtIndexPath(GVDiscoverController::indexPathOf(GVDiscoverController::Row::Taxi)), nullptr);
      }
      m.uiMode = screen->uiMode();
      m.hasOrder = order.hasOrder();
      if (GVTaxiOverlay* overlay = screen->taxiOverlay(); overlay && !overlay->hidden()) {
        m.taxis = overlay->taxis().size();
        m.focusedTaxi = m.taxis == 1 && overlay->taxis().front()->isFocus();
        if (m.taxis) m.taxi = overlay->taxis().front()->coordinate();
      }
      auto* navigation = screen->navigationController();
      m.cancelPage = navigation && dynamic_cast<TaxiCancelOrderViewController*>(navigation->topViewController());
      m.loginPage = navigation && dynamic_cast<TaxiLoginViewController*>(navigation->topViewController());
      if (navigation) m.stack = navigation->viewControllers().size();
      m.orderId = order.taxiOrderID().value_or("");
      if (const auto& taxi = screen->taxiUIIfMade()) {
        m.state = taxi->taxiUIType();
        if (taxi->titleBar() && taxi->titleBar()->superview()) m.title = taxi->titleBar()->title().value_or("");
        m.sending = taxi->isShowTaxiOrderSendingToastView();
        if (taxi->countDownLabel()) m.countDown = taxi->countDownLabel()->text();
        // The local service takes an order after 5 s of real time: while waiting, the session's
        // hand-driven time goes no faster than the real one.
        if (m.state == GVTaxiUI::Ordering || m.sending) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m.panel = windowFrame(taxi->curView());
        if (m.state == GVTaxiUI::Accepted) {
          View* card = taxi->taxiManView();
          m.driverCard = windowFrame(card);
          if (card && card->backgroundColor()) m.driverCardAlpha = card->backgroundColor()->alpha;
        }
      }
      if (View* button = screen->locationButton()) {
        m.locationButton = windowFrame(button);
        m.locationButtonShown = !button->isHidden() && button->window();
      }
      m.driver = order.taxiManInfo()->name().value_or("");
      timeline[static_cast<int>((Clock::current()->monotonicTime() - start) * 10)] = m;
    });
    return launched;
  }
  std::map<int, TaxiMoment> timeline;
};

TEST(TaxiSession, DiscoverTaxiVoiceOrderDriverAndCancelAsTheScriptShowsThem) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::TemporaryFolder inbox;
  testsupport::ChildProcess service({VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--sms-inbox",
                                     inbox.path().string(), "--sms-code-seed", "7"});
  const std::string first = service.readNextLine();
  ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
  shelltest::pointServersAt("http://127.0.0.1:" + std::to_string(testsupport::portAtEnd(first)) + "/");
  registerDealsScreens();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, makeDiscoverTabScreen);
  // As the launch plugs them: the taxi screens, the discover page's taxi row, the forms' pages.
  plugTaxiOrdering();
  // A fresh sandbox: no number verified yet; the script verifies the one it types.
  UserDefaults::resetStandardForTesting();
  const std::string phone = "13800001234";
  setMicrophoneSource(AudioInputSource::fromFile(std::string(VURN_SOURCE_DIR) + "/resources/map/speech/kexuedadao.wav"));

  auto app = std::make_shared<TaxiSessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);
  const auto folder = sandbox.root() / "shots";
  const std::string script = shelltest::sessionScriptText("taxi.txt");
  ASSERT_FALSE(script.empty());
  ASSERT_EQ(shelltest::playSessionScript(script, folder), 0);

  auto at = [&](double seconds) {
    auto it = app->timeline.upper_bound(static_cast<int>(seconds * 10));
    EXPECT_NE(it, app->timeline.begin());
    return std::prev(it)->second;
  };
  auto anyBetween = [&](double from, double to, auto&& holds) {
    for (auto it = app->timeline.lower_bound(static_cast<int>(from * 10));
         it != app->timeline.end() && it->first < static_cast<int>(to * 10); ++it) {
      if (holds(it->second)) return true;
    }
    return false;
  };
  // The script waits at 18.5 s until the driver took the order; its later times count from the
  // end of that wait, the first moment the screen showed the accepted order.
  constexpr double kWaitAt = 18.5;
  double waitEnded = -1;
  for (const auto& [tenths, m] : app->timeline) {
    if (tenths >= static_cast<int>(kWaitAt * 10) && m.state == GVTaxiUI::Accepted) {
      waitEnded = tenths / 10.0;
      break;
    }
  }
  ASSERT_GE(waitEnded, kWaitAt) << "no driver took the order";
  auto after = [&](double scriptTime) { return at(waitEnded + scriptTime - kWaitAt); };
  auto when = [&](double scriptTime) { return scriptTime < kWaitAt ? at(scriptTime) : after(scriptTime); };

  // The states at the snapshots, as the user sees them.
  const struct {
    double time;
    int state;
    const char* title;
    int uiMode;
    bool loginPage;
  } steps[] = {{6.0, GVTaxiUI::Entrance, "打车", 8, false},   {9.8, GVTaxiUI::Confirm, "确认叫车", 8, false},
               {11.0, GVTaxiUI::Confirm, "确认叫车", 8, true},  {16.0, GVTaxiUI::Confirm, "确认叫车", 8, false},
               {18.3, GVTaxiUI::Ordering, "正在叫车", 8, false}, {18.6, GVTaxiUI::Accepted, "正在叫车", 8, false},
               {29.0, GVTaxiUI::Accepted, "正在叫车", 8, false}, {32.5, GVTaxiUI::Closed, "", 1, false}};
  EXPECT_TRUE(at(3.6).discoverShown);
  // The script's tap on the taxi row lands on it.
  EXPECT_TRUE(at(3.6).taxiRow.contains(Point(160, kTaxiRowTapY))) << at(3.6).taxiRow.origin.y << " "
                                                                  << at(3.6).taxiRow.size.height;
  for (const auto& step : steps) {
    const TaxiMoment m = when(step.time);
    EXPECT_EQ(m.state, step.state) << step.time;
    EXPECT_EQ(m.title, step.title) << step.time;
    EXPECT_EQ(m.uiMode, step.uiMode) << step.time;
    EXPECT_EQ(m.loginPage, step.loginPage) << step.time;
  }
  EXPECT_GT(at(6.0).taxis, 1u) << "the nearby taxis";
  EXPECT_FALSE(at(6.0).focusedTaxi);
  // The first submit sent nothing: without a verified number it opened the verification page.
  EXPECT_FALSE(anyBetween(9.8, 16.0, [](const TaxiMoment& m) { return m.hasOrder || m.sending; }));
  // The code the script types is the one in the phone's inbox file.
  const auto text = readFile(inbox.path() / (phone + ".txt"));
  ASSERT_TRUE(text.ok());
  EXPECT_NE(std::string(text.value().begin(), text.value().end()).find("508618"), std::string::npos);
  EXPECT_EQ(at(16.0).stack, 1u) << "the verification page closed";
  EXPECT_EQ(TaxiSettingsManager::getInstance().strVerifiedPhoneNum(), phone);
  // The second submit sent the order, which came back with its id.
  const TaxiMoment waiting = at(18.3);
  ASSERT_TRUE(waiting.hasOrder) << "the verified user's submit sends the order";
  const int countDown = std::stoi(waiting.countDown.empty() ? "-1" : waiting.countDown);
  EXPECT_GE(countDown, 97);
  EXPECT_LE(countDown, 100);
  const TaxiMoment accepted = after(18.6);
  EXPECT_EQ(accepted.orderId, waiting.orderId);
  EXPECT_FALSE(accepted.driver.empty());
  EXPECT_TRUE(accepted.focusedTaxi);
  const TaxiMoment nearer = after(29.0);
  ASSERT_TRUE(nearer.focusedTaxi);
  const _ZGMapPoint user = GVMapView::defaultMapView()->userLocation()->mapPoint();
  EXPECT_LT(CoordinateTransformer::distanceBetweenClientPoint1(nearer.taxi, user),
            CoordinateTransformer::distanceBetweenClientPoint1(accepted.taxi, user))
      << "the driver approaches";
  // The panels of confirming, waiting and the accepted order leave the locate-me button clear, and
  // the driver card (below the title bar) hides the map under it.
  for (double time : {9.8, 16.0, 18.3, 18.6, 29.0}) {
    const TaxiMoment m = when(time);
    ASSERT_TRUE(m.locationButtonShown) << time;
    EXPECT_FALSE(m.panel.isEmpty()) << time;
    EXPECT_FALSE(m.panel.intersects(m.locationButton))
        << time << ": panel top " << m.panel.y() << ", button bottom " << m.locationButton.maxY();
  }
  for (double time : {18.6, 29.0}) {
    const TaxiMoment m = when(time);
    EXPECT_EQ(m.driverCard.y(), 20 + 48) << time << ": directly below the title bar";
    EXPECT_FALSE(m.driverCard.intersects(m.locationButton)) << time;
    EXPECT_FALSE(m.driverCard.intersects(m.panel)) << time;
    EXPECT_EQ(m.driverCardAlpha, 1.0) << time;
  }
  EXPECT_TRUE(after(30.5).cancelPage);
  const TaxiMoment cancelled = after(32.5);
  EXPECT_FALSE(cancelled.hasOrder);
  EXPECT_FALSE(cancelled.cancelPage);
  EXPECT_EQ(cancelled.taxis, 0u) << "the taxi overlay hides with the taxi mode";

  // The service's side: the phone's history holds the voice order, taken by the driver the screen
  // showed, and closed by the cancel.
  {
    URLRequest request(serverURL(kPacketServiceServerSetting, ""));
    request.setHTTPMethod("POST");
    const int64_t now = static_cast<int64_t>(Clock::current()->wallTime()) * 1000;
    request.setHTTPBody(TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(phone, 1, std::string(), now, std::string(),
                                                                         now, 10));
    const auto reply = URLConnection::sendSynchronousRequest(request);
    ASSERT_TRUE(reply.ok());
    const TaxiResult history = TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse(
        ByteView(reply.value().data.data(), reply.value().data.size()));
    ASSERT_TRUE(history.vHistoryInfoList);
    ASSERT_EQ(history.vHistoryInfoList->size(), 1u);
    const GVTaxiHistoryItem& order = *history.vHistoryInfoList->front();
    const struct {
      const char* field;
      std::string seen, expected;
    } fields[] = {{"order id", order.strOrderId, waiting.orderId},
                  {"kind", order.strSourceType, "voice"},
                  {"driver", order.strDriverName, accepted.driver}};
    for (const auto& f : fields) EXPECT_EQ(f.seen, f.expected) << f.field;
  }

  for (const char* shot : {"taxi-01-discover.png", "taxi-02-entrance.png", "taxi-03-confirm.png", "taxi-04-verify.png",
                           "taxi-05-verified.png", "taxi-06-waiting.png", "taxi-07-accepted.png",
                           "taxi-08-approaching.png", "taxi-09-cancel-page.png", "taxi-10-cancelled.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }

  application.setDelegate(nullptr);
  setMicrophoneSource(AudioInputSource::device());
  unplugTaxiOrdering();
  shelltest::clearServerOverrides();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {});
  UserDefaults::resetStandardForTesting();
  GVTaxiDataMgr::sharedTaxiDataMgr().reset();
}

}  // namespace
