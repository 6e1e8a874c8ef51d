// A headless session of street view on the real main screen against vurnmap-service on
// 127.0.0.1, playing docs/sessions/street-view.txt: a searched place's card, its street-view
// picture opening the panorama over the map, two drags turning it, a tapped arrow walking on, a
// pinch, and the back button returning to the map, which takes its drawing context back. What
// must be there is checked by table at the script's snapshot times, from the engine's own state;
// the pictures are written for the look.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/launcher/streetview/street_view_plug.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/session_samples.hpp"
#include "tests/app/shell/session_timeline.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

struct StreetViewMoment {
  bool panoramaShown = false;
  bool mapLentItsDrawing = false;
  std::string svid;
  float heading = 0;
  float fieldOfView = 0;
  int framesDrawn = 0;
};

class StreetViewSessionDelegate : public shelltest::TimelineAppDelegate<StreetViewMoment> {
 public:
  StreetViewMoment sample(BaseViewController& screen, double) override {
    StreetViewMoment m;
    m.mapLentItsDrawing = screen.isOpeningOfStreetView();
    ViewController* presenter = &screen;
    while (presenter && presenter->parentViewController()) presenter = presenter->parentViewController();
    auto* navigation = dynamic_cast<NavigationController*>(presenter ? presenter->presentedViewController() : nullptr);
    auto* panorama = dynamic_cast<StreetViewController*>(navigation ? navigation->topViewController() : nullptr);
    QStreetView* view = panorama ? panorama->streetView() : nullptr;
    if (view && view->world()) {
      shelltest::givePanoramaRequestsTime(*view);
      m.panoramaShown = view->window() != nullptr;
      const _StreetViewInfo info = view->streetviewInfo();
      m.svid = info.svid ? info.svid : "";
      m.heading = info.heading;
      m.fieldOfView = view->world()->GetCamera().FieldOfView();
      m.framesDrawn = view->framesDrawn();
      panorama_ = view->weak_from_this();
    }
    return m;
  }
  std::weak_ptr<View> panorama_;
};

TEST(StreetViewSession, APlacesPanoramaOpensTurnsWalksZoomsAndGivesTheMapBack) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::ServiceProcess service;
  shelltest::ScriptedSession session;
  shelltest::pointServersAt(service.address());
  session.atEnd([] {
    unplugStreetView();
    URLConnection::closeIdleConnections();
    Settings::shared().clearOverridesForTesting();
  });

  auto app = std::make_shared<StreetViewSessionDelegate>();
  plugStreetView(app);
  session.launch(app);
  const auto folder = session.folder();
  ASSERT_EQ(session.play("street-view.txt"), 0);

  auto at = [&](double seconds) { return app->timeline.at(seconds); };
  EXPECT_FALSE(at(9.9).panoramaShown);
  EXPECT_FALSE(at(9.9).mapLentItsDrawing);
  const StreetViewMoment open = at(14.4);
  ASSERT_TRUE(open.panoramaShown) << "the card's street-view picture opens the panorama";
  EXPECT_TRUE(open.mapLentItsDrawing);
  EXPECT_FALSE(open.svid.empty());
  EXPECT_GT(open.framesDrawn, 0);
  const StreetViewMoment turned = at(18.9);
  EXPECT_EQ(turned.svid, open.svid);
  EXPECT_GT(std::remainder(turned.heading - open.heading, 360.0), 30) << "two drags to the left turn the view right";
  const StreetViewMoment walked = at(23.4);
  EXPECT_NE(walked.svid, open.svid) << "the tapped arrow walked on";
  const StreetViewMoment pinched = at(25.9);
  EXPECT_EQ(pinched.svid, walked.svid);
  EXPECT_LT(pinched.fieldOfView, walked.fieldOfView);
  const StreetViewMoment back = at(27.9);
  EXPECT_FALSE(back.panoramaShown);
  EXPECT_FALSE(back.mapLentItsDrawing) << "the map has its drawing back";
  EXPECT_TRUE(app->panorama_.expired()) << "the panorama view went with its screen";
  for (const char* shot : {"street-view-2-open.png", "street-view-4-walked.png", "street-view-7-map.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot;
  }
}

}  // namespace
