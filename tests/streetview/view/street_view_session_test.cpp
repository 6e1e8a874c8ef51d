// The panorama view on the sample city's panoramas: it opens, turns under a drag, zooms under a
// pinch, walks along a tapped arrow, turns with a replayed device, and keeps running when answers
// are bad or never come. Checked by the engine's own state (panorama, heading, pitch, zoom) and
// the delegate's reports; pictures against goldens (tests/fixtures/streetview/golden/view-*.png).
#include <cmath>
#include <cstdlib>

#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/streetview/engine/gl/golden_support.hpp"
#include "tests/streetview/view/street_view_fixture.hpp"
#include "tools/streetview_headless/sv_headless_driver.hpp"

namespace {

using svviewtest::StreetViewFixture;

double turned(double from, double to) { return std::remainder(to - from, 360.0); }

// The share of pixels that differ by more than a little between two pictures of one size.
double differingFraction(const platform::Image& a, const platform::Image& b) {
  const platform::Data pa = a.rgbaPixels(false), pb = b.rgbaPixels(false);
  if (pa.size() != pb.size() || pa.empty()) return 1;
  size_t differing = 0;
  for (size_t i = 0; i < pa.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(pa[i + c]) - int(pb[i + c])));
    differing += d > 24;
  }
  return double(differing) / double(pa.size() / 4);
}

class StreetViewSessionTest : public StreetViewFixture {};

TEST_F(StreetViewSessionTest, OpensDragsPinchesAndWalksAlongATappedArrow) {
  std::vector<std::string> titles;
  auto titleObserver = platform::NotificationCenter::defaultCenter().addObserver(
      GVUpdateStreetViewTile, [&](const platform::Notification& n) { titles.push_back(std::any_cast<platform::Value>(n.object).asString()); });
  openView();
  view_->startStreetBySvid("0100HF0004");
  ASSERT_TRUE(settle());
  // Information, thumbnail, full tiles; the title reached the screen.
  EXPECT_TRUE(delegate_->sawState(2));
  EXPECT_TRUE(delegate_->sawState(3));
  EXPECT_TRUE(delegate_->sawState(4));
  EXPECT_FALSE(delegate_->sawState(5));
  EXPECT_FALSE(view_->title().empty());
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), view_->title());
  EXPECT_EQ(currentSvid(), "0100HF0004");
  ASSERT_TRUE(picture());
  EXPECT_EQ(picture()->pixelWidth(), 320);
  EXPECT_EQ(picture()->pixelHeight(), 480);
  EXPECT_TRUE(svtest::matchesGolden(*picture(), "view-start"));
  const auto start = picture();

  // A slow drag to the left turns the view right; no fling.
  const float heading0 = view_->streetviewInfo().heading;
  window_->touchDown(1, {220, 240});
  for (int i = 1; i <= 60; ++i) {
    window_->touchMove(1, {220.0 - i * 100.0 / 60, 240});
    frame();
  }
  window_->touchUp(1, {120, 240});
  ASSERT_TRUE(settle());
  const float heading1 = view_->streetviewInfo().heading;
  EXPECT_GT(turned(heading0, heading1), 10);
  EXPECT_LT(turned(heading0, heading1), 60);
  EXPECT_TRUE(delegate_->sawGesture(4));
  ASSERT_FALSE(delegate_->gestures.empty());
  EXPECT_EQ(delegate_->gestures.back(), 1);
  EXPECT_FALSE(delegate_->sawGesture(0));
  EXPECT_GT(differingFraction(*start, *picture()), 0.1);
  EXPECT_TRUE(svtest::matchesGolden(*picture(), "view-dragged"));

  // Two fingers spreading apart about the centre zoom in.
  delegate_->gestures.clear();
  const float fov0 = view_->world()->GetCamera().FieldOfView();
  window_->sendTouches({{2, platform::TouchPhase::Began, {110, 240}}, {3, platform::TouchPhase::Began, {210, 240}}});
  for (int i = 1; i <= 20; ++i) {
    const double half = 50 + i * 2.5;
    window_->sendTouches({{2, platform::TouchPhase::Moved, {160 - half, 240}}, {3, platform::TouchPhase::Moved, {160 + half, 240}}});
    frame();
  }
  window_->sendTouches({{2, platform::TouchPhase::Ended, {60, 240}}, {3, platform::TouchPhase::Ended, {260, 240}}});
  ASSERT_TRUE(settle());
  EXPECT_LT(view_->world()->GetCamera().FieldOfView(), fov0);
  ASSERT_FALSE(delegate_->gestures.empty());
  EXPECT_EQ(delegate_->gestures.front(), 3);
  EXPECT_TRUE(svtest::matchesGolden(*picture(), "view-pinched"));

  // Face the first arrow and tap it: the next panorama.
  double ahead = 0;
  ASSERT_TRUE(SVArrowDirection(view_->world(), 0, &ahead));
  view_->setPitchAngle(0, static_cast<float>(ahead));
  view_->handleDrawView();
  ASSERT_TRUE(settle());
  float x = 0, y = 0;
  ASSERT_TRUE(SVArrowScreenPoint(view_->world(), ahead, false, &x, &y));
  int switches = 0;
  auto switchObserver = platform::NotificationCenter::defaultCenter().addObserver(
      GVSwitchStreetViewNavigatorNotification, [&](const platform::Notification&) { ++switches; });
  window_->touchDown(4, {x, y});
  frame();
  window_->touchUp(4, {x, y});
  // The tap is a single tap once the double tap's pause has gone by.
  frames(30);
  ASSERT_TRUE(settle());
  EXPECT_NE(currentSvid(), "0100HF0004");
  EXPECT_EQ(switches, 0) << "the arrow took the tap";
  EXPECT_TRUE(svtest::matchesGolden(*picture(), "view-walked"));

  // A tap on empty sky is the screen's: its bars come or go.
  window_->touchDown(5, {160, 40});
  frame();
  window_->touchUp(5, {160, 40});
  frames(30);
  EXPECT_EQ(switches, 1);
}

// The device turned 30 degrees left and tilted 10 forward: once motion stops, the camera keeps
// the direction the device gave it (heading 30 less, pitch 10 more, looking down).
TEST_F(StreetViewSessionTest, AReplayedDeviceTurnsTheView) {
  openView();
  view_->startStreetBySvid("0100HF0004");
  ASSERT_TRUE(settle());
  const _StreetViewInfo before = view_->streetviewInfo();
  std::string error;
  auto source = platform::ReplayedMotionSource::fromFile(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/streetview/view/turn-left-and-down.motion", &error);
  ASSERT_TRUE(source) << error;
  platform::MotionManager::setSharedSource(source);
  // Motion starts again from the file's beginning.
  view_->setIsSupportMotionManager(false);
  view_->setIsSupportMotionManager(true);
  frames(60);
  EXPECT_EQ(view_->deviceMotion().record().trueSensorState, 0) << "the first second settles";
  frames(90);
  EXPECT_NE(view_->deviceMotion().record().trueSensorState, 0);
  view_->setIsSupportMotionManager(false);
  ASSERT_TRUE(settle());
  const _StreetViewInfo after = view_->streetviewInfo();
  EXPECT_NEAR(turned(before.heading, after.heading), -30, 0.01);
  EXPECT_NEAR(after.pitch - before.pitch, 10, 0.01);
  // Once every tile of the new direction is in.
  EXPECT_TRUE(svtest::matchesGolden(*picture(), "view-device-turned"));
}

// A proxy in front of the service that can spoil one kind of answer.
class SpoilingProxy {
 public:
  enum class Spoil { None, TileNotAnImage, ThumbTruncated, InformationNeverAnswers };
  explicit SpoilingProxy(std::string service) : service_(std::move(service)) {
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) { return answer(request); });
  }
  std::string address() const { return server_.url("/"); }
  // Requests of one path ("sv", "mthumb", "multile") so far.
  size_t count(const std::string& path) const {
    size_t n = 0;
    for (const auto& request : server_.requests()) n += request.path == "/" + path;
    return n;
  }
  std::atomic<Spoil> spoil{Spoil::None};

 private:
  testsupport::HTTPTestResponse answer(const testsupport::RecordedHTTPRequest& request) {
    testsupport::HTTPTestResponse response;
    const std::string path = request.path.substr(1);
    if (spoil == Spoil::TileNotAnImage && path == "multile") {
      response.body = "\x89PNG\r\n\x1a\n this is not a picture";
      return response;
    }
    if (spoil == Spoil::InformationNeverAnswers && path == "sv") {
      response.neverAnswer = true;
      return response;
    }
    platform::URLRequest forward{service_ + request.target.substr(1)};
    forward.setTimeoutInterval(10);
    auto result = platform::URLConnection::sendSynchronousRequest(forward);
    if (!result.ok()) {
      response.status = 502;
      return response;
    }
    response.status = result.value().response.statusCode();
    response.body.assign(result.value().data.begin(), result.value().data.end());
    if (spoil == Spoil::ThumbTruncated && path == "mthumb") {
      // Announces the whole picture, sends half, closes.
      response.headers = {{"Content-Length", std::to_string(response.body.size())}};
      response.body.resize(response.body.size() / 2);
      response.omitContentLength = true;
      response.closeConnection = true;
    }
    return response;
  }
  std::string service_;
  testsupport::HTTPTestServer server_;
};

TEST_F(StreetViewSessionTest, BadAnswersReachTheEngineAsFailuresAndTheViewKeepsRunning) {
  const struct {
    SpoilingProxy::Spoil spoil;
    std::string request;  // asked for again by the retry
    int32_t state;        // reported to the delegate; 0: none
    const char* what;
  } cases[] = {
      {SpoilingProxy::Spoil::TileNotAnImage, "multile", 0, "tiles that do not decode"},
      {SpoilingProxy::Spoil::ThumbTruncated, "mthumb", 5, "a thumbnail cut short"},
      {SpoilingProxy::Spoil::InformationNeverAnswers, "sv", 5, "street information that never comes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code error;
    std::filesystem::remove_all(platform::Sandbox::cachesDirectory() / "streetview_cache", error);
    SpoilingProxy proxy(service_->address());
    proxy.spoil = c.spoil;
    pointServersAt(proxy.address());
    openView();
    view_->setRequestTimeout(0.5);
    view_->startStreetBySvid("0100HF0004");
    // The loading scene may go on animating: wait for the report, or for the tiles to be done.
    ASSERT_TRUE(framesUntil([&] { return proxy.count(c.request) > 0 && (c.state ? delegate_->sawState(c.state) : !busy()); }));
    if (c.state) {
      EXPECT_TRUE(delegate_->sawState(c.state));
      EXPECT_FALSE(delegate_->sawState(4)) << "no full-resolution tiles";
    }
    // A retry is due in 15 seconds; the frames go on meanwhile.
    const size_t asked = proxy.count(c.request);
    const int framesBefore = view_->drawTimes();
    proxy.spoil = SpoilingProxy::Spoil::None;
    platform::RunLoop::main().runFor(15.1);
    EXPECT_GT(view_->drawTimes(), framesBefore + 800);
    ASSERT_TRUE(framesUntil([&] { return proxy.count(c.request) > asked; })) << "asked again";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(delegate_->sawState(4)) << "the retry brought the panorama";
    closeView();
  }
}

TEST_F(StreetViewSessionTest, AViewThatGoesWithRequestsInFlightHearsNothingMore) {
  SpoilingProxy proxy(service_->address());
  proxy.spoil = SpoilingProxy::Spoil::InformationNeverAnswers;
  pointServersAt(proxy.address());
  openView();
  view_->startStreetBySvid("0100HF0004");
  frames(30);
  ASSERT_TRUE(view_->backgroundThread());
  ASSERT_GT(view_->backgroundThread()->taskCount(), 0u);
  std::weak_ptr<QStreetView> weak = view_;
  closeView();
  EXPECT_TRUE(weak.expired());
  frames(30);
}

}  // namespace
