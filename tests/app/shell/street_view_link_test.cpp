// A street-view link round trip on the real main screen against vurnmap-service on 127.0.0.1:
// the link the share button makes, handed to the app as its own street-view link, opens a
// street-view screen at the same panorama, heading and pitch, for the same place; a second link
// while street view is open waits until the map has its drawing back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/launcher/streetview/street_view_plug.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "streetview/screens/street_view_share.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

StreetViewController* openStreetView(RIZarAppDelegate& app) {
  ViewController* presented = app.baseViewController() ? app.baseViewController()->presentedViewController() : nullptr;
  if (!presented) presented = app.frameController()->presentedViewController();
  auto* navigation = dynamic_cast<NavigationController*>(presented);
  return navigation ? dynamic_cast<StreetViewController*>(navigation->topViewController()) : nullptr;
}

TEST(StreetViewLink, TheSharedLinkOpensTheSameViewAndAWaitingLinkOpensAfterTheClose) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service;
  shelltest::pointServersAt(service.address());
  auto app = std::make_shared<RIZarAppDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  plugStreetView(app);
  application.setDelegate(app);
  ASSERT_TRUE(application.launch({}));
  RunLoop::main().runFor(1.0);

  // What the share button builds for a place seen at heading 135 and pitch 10.
  StreetViewShareState state;
  state.view = {135.0f, 10.0f, 0, "0100HF0004", "长江中路"};
  Value content = Value::dictionary({{"name", "长江中路口"}, {"addr", "合肥市长江中路"}, {"pointx", 13053260}, {"pointy", 3745392}});
  state.poi = JsonPOIInfo::initWithContent(content);
  state.displayPOIName = "长江中路口";
  const auto link = generateURLToShare(state, Settings::shared().string(kStreetViewWebPageSetting));
  ASSERT_TRUE(link);
  const std::string launchLink = "vurnsv://" + link->urlToShare.substr(link->urlToShare.find('#') + 1);
  ASSERT_TRUE(application.handleOpenURL(launchLink));

  StreetViewController* screen = nullptr;
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    screen = openStreetView(*app);
    if (!screen || !screen->streetView()) return false;
    const _StreetViewInfo info = screen->streetView()->streetviewInfo();
    return info.svid && std::string(info.svid) == "0100HF0004" && screen->streetView()->framesDrawn() > 10;
  }, 60)) << "the link opens street view at its panorama";
  const _StreetViewInfo info = screen->streetView()->streetviewInfo();
  EXPECT_NEAR(std::remainder(info.heading - 135.0, 360.0), 0, 0.5) << info.heading;
  EXPECT_NEAR(info.pitch, 10.0, 0.5);
  ASSERT_TRUE(screen->poi());
  EXPECT_EQ(screen->poi()->name(), "长江中路口");
  EXPECT_EQ(screen->displayPOIName(), "长江中路口");
  EXPECT_TRUE(app->baseViewController()->isOpeningOfStreetView());

  // Another link while street view is open: the open one closes, and the new one waits until the
  // map has its drawing back. Holding the closed screen here keeps the drawing lent for a while.
  // The old screen is otherwise held weakly: once it is gone its address may well be reused by the
  // new one, so a raw pointer cannot tell the two apart.
  std::shared_ptr<ViewController> closing = screen->shared_from_this();
  const std::weak_ptr<ViewController> firstScreen = closing;
  screen = nullptr;
  ASSERT_TRUE(application.handleOpenURL("vurnsv://pano=0100HF0002&heading=90&pitch=0"));
  auto presentedPanorama = [&] {
    StreetViewController* next = openStreetView(*app);
    return next ? next->streetViewId() : std::string();
  };
  EXPECT_FALSE(RunLoop::main().runUntil([&] { return !presentedPanorama().empty(); }, 1.0)) << "no street view while the map's drawing is lent";
  EXPECT_TRUE(app->baseViewController()->isOpeningOfStreetView());
  closing.reset();
  EXPECT_TRUE(firstScreen.expired()) << "the first street-view screen is closed and gone";
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return presentedPanorama() == "0100HF0002"; }, 30)) << "the waiting link opens street view at its panorama";
  EXPECT_TRUE(app->baseViewController()->isOpeningOfStreetView()) << "the new screen holds the map's drawing";

  application.setDelegate(nullptr);
  app.reset();
  unplugStreetView();
  URLConnection::closeIdleConnections();
  Settings::shared().clearOverridesForTesting();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
