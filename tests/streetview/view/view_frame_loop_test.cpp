// The view's frame by itself: one engine task a frame in queue order, the task switch's edge
// cases, the network retry's timing, the first layout before any drawing, the viewport's scale,
// marker taps, the application overlays and the life cycle. Frames are run by hand
// (animationLoop) on a clock that stands still unless moved.
#include <cmath>

#include "core/net_state.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/streetview/view/street_view_fixture.hpp"

namespace {

using svviewtest::StreetViewFixture;

// Posted tasks only reach the view when a test runs a frame or calls the task handler itself, so
// each test decides which task is handled when.
class ViewFrameLoopTest : public StreetViewFixture {
 protected:
  // The status travels in the first field of the record and the second stays 0. Nothing is
  // reported until a later animationLoop takes the task off the queue.
  void postStatus(int32_t status) {
    const SVEventRecord event{status, 0};
    view_->world()->PostTask(SVTaskEvent, &event, sizeof(event));
  }
  // Lets the deferred user-interface events run.
  void pass() { platform::RunLoop::main().runUntilIdle(); }
};

TEST_F(ViewFrameLoopTest, QueuedTasksAreHandledOneAFrameInOrder) {
  openView();
  // These frames use up what opening the view has queued. A task left over would take one of the
  // counted frames below and shift every expected state.
  frames(5);
  delegate_->states.clear();
  // Status 1, 3, 4 report states 2, 4, 1.
  const int32_t statuses[] = {1, 3, 4, 1, 3, 4, 1, 3, 4, 1};
  // All ten are posted before any frame runs, so a loop that emptied the whole queue at once would
  // show up in the first check.
  for (int32_t status : statuses) postStatus(status);
  const int32_t expected[] = {2, 4, 1, 2, 4, 1, 2, 4, 1, 2};
  for (size_t i = 0; i < std::size(expected); ++i) {
    view_->animationLoop();
    // After frame i exactly i + 1 states exist: two tasks in one frame would give i + 2, a skipped
    // one i. The assertion also keeps back() from reading an empty list.
    ASSERT_EQ(delegate_->states.size(), i + 1);
    EXPECT_EQ(delegate_->states.back(), expected[i]);
  }
  // An eleventh frame finds the queue empty and must not repeat the last state.
  view_->animationLoop();
  EXPECT_EQ(delegate_->states.size(), std::size(expected));
}

TEST_F(ViewFrameLoopTest, TitlesAndStatusReportsAsTheTaskSwitchSays) {
  std::vector<std::string> titles;
  // The callback writes to titles by reference. That list is declared first and so outlives the
  // observer.
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      GVUpdateStreetViewTile, [&](const platform::Notification& n) { titles.push_back(std::any_cast<platform::Value>(n.object).asString()); });
  openView();
  frames(5);
  delegate_->infos.clear();
  // A title without data: the empty title, still posted, and reported as type 2.
  view_->world()->PostTask(SVTaskTitle);
  view_->animationLoop();
  // The title is checked only after the deferred events have run. The status checks further down
  // read their results straight after the frame.
  pass();
  EXPECT_EQ(view_->title(), "");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0], "");
  ASSERT_EQ(delegate_->infos.size(), 1u);
  EXPECT_EQ(delegate_->infos[0].streetViewInfoType, 2);
  // Status 2 refreshes the information without reporting it; status 0 reports it.
  postStatus(2);
  view_->animationLoop();
  // The view's own information object goes from type 2 to type 1 while the list of reports stays
  // at one entry, which tells a refresh from a report.
  EXPECT_EQ(view_->streetViewInfoObject().streetViewInfoType, 1);
  EXPECT_EQ(delegate_->infos.size(), 1u);
  EXPECT_EQ(delegate_->states.back(), 3);
  postStatus(0);
  view_->animationLoop();
  EXPECT_EQ(delegate_->infos.size(), 2u);
  // A status task without data is ignored.
  const size_t states = delegate_->states.size();
  view_->world()->PostTask(SVTaskEvent);
  view_->animationLoop();
  EXPECT_EQ(delegate_->states.size(), states);
}

TEST_F(ViewFrameLoopTest, ErrorsScheduleOneRetryAndARetryHoldsBackErrorStates) {
  openView();
  frames(5);
  // One failure from end to end: the task is queued, a frame handles it, and the deferred events
  // run without the clock being moved.
  auto error = [&] {
    view_->world()->PostTask(SVTaskRequestFailed);
    view_->animationLoop();
    pass();
  };
  // The states are not cleared in this test, so the counts add up: 1, 2 and 3 are totals since the
  // view opened.
  auto countOf = [&](int32_t state) { return std::count(delegate_->states.begin(), delegate_->states.end(), state); };
  error();
  EXPECT_EQ(countOf(5), 1);
  platform::RunLoop::main().runFor(5);
  error();  // replaces the retry the first one scheduled
  // The clock is now 19 s past the first error. A retry still pending from that one would have
  // fired already, as the next step shows the delay to be over 14 s and at most 15.1 s.
  platform::RunLoop::main().runFor(14);
  EXPECT_FALSE(view_->isTryAgainNet()) << "19 s after the first error, 14 after the second";
  platform::RunLoop::main().runFor(1.1);
  EXPECT_TRUE(view_->isTryAgainNet());
  // During the retry an error raises no state, only another retry.
  error();
  // The second of these came from the error that replaced the retry, so the one raised during the
  // retry added nothing.
  EXPECT_EQ(countOf(5), 2);
  // A successful reply allows error states again.
  SvThreadTask reply("http://127.0.0.1/sv?svid=x", 0, 0, false);
  // The reply is finished by hand with no bytes and given to the view directly. Even an empty one
  // ends the retry.
  reply.didFinishWithData({});
  view_->handleNetResponse(reply);
  EXPECT_FALSE(view_->isTryAgainNet());
  error();
  EXPECT_EQ(countOf(5), 3);
}

TEST_F(ViewFrameLoopTest, NoRetryIsScheduledWhileTheNetworkIsUnreachable) {
  openView();
  frames(5);
  NetStateSetNotReachable(true);
  view_->world()->PostTask(SVTaskTileFailed);
  view_->animationLoop();
  pass();
  // 16 s is longer than the 15.1 s within which the test above sees a retry start, so a scheduled
  // one would have shown.
  platform::RunLoop::main().runFor(16);
  // The flag is set by a free function and not on this view, so it is put back before the test
  // ends.
  NetStateSetNotReachable(false);
  EXPECT_FALSE(view_->isTryAgainNet());
}

TEST_F(ViewFrameLoopTest, NothingIsDrawnBeforeTheFirstLayout) {
  // The view is created by hand here so that it can run frames before it is added to a window.
  window_ = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
  view_ = QStreetView::create({0, 0, 320, 480});
  ASSERT_TRUE(view_);
  for (int i = 0; i < 5; ++i) {
    view_->handleDrawView();
    view_->animationLoop();
  }
  EXPECT_EQ(view_->framesDrawn(), 0);
  EXPECT_FALSE(view_->isLayoutView());
  window_->addSubview(view_);
  window_->layoutIfNeeded();
  // A single frame after the layout draws exactly once; the five earlier rounds are not made up
  // for.
  view_->animationLoop();
  EXPECT_EQ(view_->framesDrawn(), 1);
}

TEST_F(ViewFrameLoopTest, TheViewportIsTheSizeTimesTheWholeScreenScale) {
  // The fraction of the scale is dropped: 2.5 counts as 2, giving 320 * 2 = 640 by 480 * 2 = 960
  // and not 800 by 1200.
  const struct {
    double scale;
    int width, height;
  } cases[] = {{1, 320, 480}, {2, 640, 960}, {2.5, 640, 960}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    // The scale is set before the view opens, and the view is closed at the end of each round, so
    // each case starts with a fresh one.
    platform::Screen::mainScreen().setScale(c.scale);
    openView();
    view_->handleDrawView();
    view_->animationLoop();
    // Elements 2 and 3 are the width and height, in pixels.
    const int32_t* viewport = view_->world()->GetCamera().Viewport();
    EXPECT_EQ(viewport[2], c.width);
    EXPECT_EQ(viewport[3], c.height);
    ASSERT_TRUE(picture());
    EXPECT_EQ(picture()->pixelWidth(), c.width);
    closeView();
  }
}

TEST_F(ViewFrameLoopTest, AMarkerTapReportsItsOverlayItsRecordAndWhereItWasHit) {
  struct Hits : svviewtest::RecordingViewDelegate {
    void streetViewDidSelectStreetViewRelationData(QStreetView&, const SVMarkerRecord& record) override { kinds.push_back(record.kind); }
    void streetViewDidSelectStreetViewOverlayClickPosition(QStreetView&, const std::shared_ptr<QStreetViewOverlay>&, platform::Point p,
                                                           platform::Rect r) override {
      // Only the last report's point and frame are kept, while the kinds pile up. The checks below
      // depend on which marker was reported last.
      point = p;
      frame = r;
    }
    std::vector<int32_t> kinds;
    platform::Point point;
    platform::Rect frame;
  };
  openView();
  auto hits = std::make_shared<Hits>();
  view_->setDelegate(hits);
  auto overlay = std::make_shared<QStreetViewOverlay>();
  const uint8_t pixel[4] = {255, 0, 0, 255};
  overlay->setBitmapDataWithCopy(pixel, 4, 1, 1);
  ASSERT_TRUE(view_->addStreetViewOverlay(overlay));
  SVMarkerRecord tapped;
  // The tag is the overlay's address as an integer, which is how a tapped record leads back to its
  // overlay. The tag 12345 below matches none, so that report carries a null overlay.
  tapped.tag = reinterpret_cast<intptr_t>(overlay.get());
  tapped.kind = 1;
  tapped.clickX = 105, tapped.clickY = 212;
  // The reported point is relative to the frame's top left corner: 105 - 100 = 5 and 212 - 200 =
  // 12. The frame becomes origin and size: 140 - 100 = 40 wide, 230 - 200 = 30 high.
  tapped.frameLeft = 100, tapped.frameRight = 140, tapped.frameTop = 200, tapped.frameBottom = 230;
  view_->world()->PostTask(SVTaskMarkerClicked, &tapped, sizeof(tapped));
  // The engine's own marker: no overlay of the host.
  SVMarkerRecord own;
  own.tag = 12345;
  own.kind = 2;
  view_->world()->PostTask(SVTaskMarkerClicked, &own, sizeof(own));
  // The handler returns true while it finds a task, so this empties the queue. That is why one
  // call is enough for the record posted again below.
  while (view_->handleLibToAppTask()) {
  }
  ASSERT_EQ(hits->selected.size(), 2u);
  EXPECT_EQ(hits->selected[0], overlay);
  EXPECT_EQ(hits->selected[1], nullptr);
  EXPECT_EQ(hits->kinds, (std::vector<int32_t>{1, 2}));
  // The last report is the engine's own marker's: its frame is all zero.
  EXPECT_EQ(hits->frame, platform::Rect(0, 0, 0, 0));
  view_->world()->PostTask(SVTaskMarkerClicked, &tapped, sizeof(tapped));
  view_->handleLibToAppTask();
  EXPECT_EQ(hits->point, (platform::Point{5, 12}));
  EXPECT_EQ(hits->frame, platform::Rect(100, 200, 40, 30));
}

TEST_F(ViewFrameLoopTest, ApplicationOverlaysAreListedAndRemovedAsAsked) {
  openView();
  auto a = std::make_shared<QStreetViewOverlay>();
  auto b = std::make_shared<QStreetViewOverlay>();
  auto stranger = std::make_shared<QStreetViewOverlay>();
  EXPECT_FALSE(view_->addStreetViewOverlay(nullptr));
  EXPECT_TRUE(view_->addStreetViewOverlay(a));
  EXPECT_TRUE(view_->addStreetViewOverlay(a));  // twice: listed twice
  EXPECT_TRUE(view_->addStreetViewOverlay(b));
  EXPECT_EQ(view_->overlays().size(), 3u);
  EXPECT_FALSE(view_->removeStreetViewOverlay(stranger));
  // Removing a list succeeds although one of its overlays was never added, whereas removing that
  // one alone fails.
  EXPECT_TRUE(view_->removeStreetViewOverlays({stranger, b}));
  // Both entries of the overlay added twice survive.
  EXPECT_EQ(view_->overlays(), (std::vector<std::shared_ptr<QStreetViewOverlay>>{a, a}));
  EXPECT_TRUE(view_->removeStreetViewOverlays({}));
  // In the background nothing changes.
  platform::Application::sharedApplication().enterBackground();
  EXPECT_FALSE(view_->addStreetViewOverlay(b));
  EXPECT_FALSE(view_->removeAllStreetViewOverlays());
  EXPECT_EQ(view_->overlays().size(), 2u);
  platform::Application::sharedApplication().enterForeground();
  EXPECT_TRUE(view_->removeAllStreetViewOverlays());
  EXPECT_TRUE(view_->overlays().empty());
  EXPECT_TRUE(view_->removeAllStreetViewOverlays());
}

// The target place reaches the engine as a marker record of kind 0 with its position, name and
// panorama id, each text cut to its field; without a name or an id nothing is sent.
TEST_F(ViewFrameLoopTest, TheTargetPlaceCarriesItsPositionNameAndPanorama) {
  openView();
  // A reference to the engine's own record, so each check below sees its present content.
  const SVTargetPoiRecord& target = view_->world()->GetFootholdMgr().Target();
  view_->setAngleOfPOI(1, 2, 13053220, 3745391, nullptr, "0100HF0003");
  view_->setAngleOfPOI(1, 2, 13053220, 3745391, "三孝口", nullptr);
  // Both incomplete calls left the record untouched, position included.
  EXPECT_EQ(target.x, 0);
  EXPECT_EQ(target.name[0], '\0');
  view_->setAngleOfPOI(1, 2, 13053220, 3745391, "三孝口", "0100HF0003");
  EXPECT_EQ(target.x, 13053220);
  EXPECT_EQ(target.y, 3745391);
  EXPECT_STREQ(target.name, "三孝口");
  EXPECT_STREQ(target.svid, "0100HF0003");
  EXPECT_EQ(target.kind, 0);
  EXPECT_EQ(target.tag, 0);
  const std::string longName(300, 'n');
  const std::string longSvid(100, 's');
  view_->setAngleOfPOI(0, 0, 1, 1, longName.c_str(), longSvid.c_str());
  // 300 characters are cut to 255 and 100 to 63. Building a string from the field stops at the
  // terminating zero, so the exact length also shows that the cut text is still terminated.
  EXPECT_EQ(std::string(target.name), longName.substr(0, 255));
  EXPECT_EQ(std::string(target.svid), longSvid.substr(0, 63));
}

TEST_F(ViewFrameLoopTest, TheBackgroundCancelsRequestsAndTheForegroundAsksAgain) {
  testsupport::HTTPTestServer silent;
  testsupport::HTTPTestResponse never;
  never.neverAnswer = true;
  // Requests are recorded but get no reply, so the task is still outstanding when the application
  // goes to the background.
  silent.setHandler([&](const testsupport::RecordedHTTPRequest&) { return never; });
  pointServersAt(silent.url("/"));
  openView();
  view_->startStreetBySvid("0100HF0004");
  ASSERT_TRUE(framesUntil([&] { return view_->backgroundThread() && view_->backgroundThread()->taskCount() > 0; }));
  // The first request must have reached the server before the cancelling; otherwise its late
  // arrival could be mistaken for the repeated one.
  ASSERT_TRUE(silent.waitForRequestCount(1, 10));
  platform::Application::sharedApplication().enterBackground();
  EXPECT_EQ(view_->backgroundThread()->taskCount(), 0u);
  EXPECT_FALSE(view_->backgroundThread()->running());
  EXPECT_FALSE(view_->openGLRenderTimer().isRunning());
  EXPECT_FALSE(view_->isDeviceMotion());
  platform::Application::sharedApplication().enterForeground();
  EXPECT_TRUE(view_->openGLRenderTimer().isRunning());
  EXPECT_TRUE(view_->isDeviceMotion());
  // Message 3: the engine asks for what was cancelled again.
  ASSERT_TRUE(framesUntil([&] { return silent.requestCount() >= 2; }));
}

TEST(StreetViewCoordinates, MercatorMetresBothWays) {
  // The values start at 1 so that the zeros below prove both were written.
  double x = 1, y = 1;
  QStreetView::mercatorFromLongitudeLatitude(0, 0, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  QStreetView::mercatorFromLongitudeLatitude(117.28, 31.87, &x, &y);
  EXPECT_EQ(x, std::trunc(117.28 * QStreetView::kMetresPerDegree));
  EXPECT_EQ(x, std::trunc(x));
  EXPECT_EQ(y, std::trunc(y));
  double longitude = 0, latitude = 0;
  QStreetView::longitudeLatitudeFromMercator(x, y, &longitude, &latitude);
  // The conversion drops up to a metre, about 0.000009 degree at some 111,320 metres a degree,
  // which just fits this tolerance.
  EXPECT_NEAR(longitude, 117.28, 1e-5);
  EXPECT_NEAR(latitude, 31.87, 1e-5);
}

}  // namespace

namespace {

class ViewGestureTest : public StreetViewFixture {
 protected:
  void SetUp() override {
    StreetViewFixture::SetUp();
    // A skip in the base set-up only returns from that function, so it has to be checked before a
    // view is opened.
    if (IsSkipped()) return;
    openView();
    view_->startStreetBySvid("0100HF0004");
    ASSERT_TRUE(settle());
    // Gestures are cleared, and the counting of notifications begins, only once the panorama has
    // settled, so the tests start from nothing.
    delegate_->gestures.clear();
    switches_ = platform::NotificationCenter::defaultCenter().addObserver(GVSwitchStreetViewNavigatorNotification,
                                                                        [this](const platform::Notification&) { ++switchCount_; });
  }
  platform::ObserverToken switches_;
  int switchCount_ = 0;
};

TEST_F(ViewGestureTest, AFastDragFlingsAndEveryTouchPausesDeviceMotion) {
  window_->touchDown(1, {260, 240});
  // The finger goes from 260 to 260 - 6 * 30 = 80 and is lifted at 80, so the lift itself adds no
  // movement.
  for (int i = 1; i <= 6; ++i) {
    window_->touchMove(1, {260.0 - i * 30, 240});
    frame();
  }
  // One less than the full pause is accepted, since a frame has run after the last move.
  EXPECT_GE(view_->deviceMotion().pauseFrames(), QStreetViewDeviceMotion::kDragPauseFrames - 1) << "a long pause while dragging";
  window_->touchUp(1, {80, 240});
  frame();
  // 30 points a frame is 1800 a second: a fling, then the end of the drag.
  ASSERT_GE(delegate_->gestures.size(), 2u);
  EXPECT_EQ(delegate_->gestures[delegate_->gestures.size() - 2], 0);
  EXPECT_EQ(delegate_->gestures.back(), 1);
  EXPECT_TRUE(view_->world()->HasFling());
  EXPECT_LE(view_->deviceMotion().pauseFrames(), QStreetViewDeviceMotion::kShortPauseFrames);
  // The next touch stops the fling at once.
  window_->touchDown(2, {160, 240});
  // No frame has run since the touch, so the fling is stopped by the touch itself.
  EXPECT_FALSE(view_->world()->HasFling());
  window_->touchUp(2, {160, 240});
  frames(30);
}

TEST_F(ViewGestureTest, ADoubleTapRunsOnlyTheDoubleTapAction) {
  const float fov = view_->world()->GetCamera().FieldOfView();
  for (int tap = 0; tap < 2; ++tap) {
    window_->touchDown(3, {160, 100});
    frame();
    window_->touchUp(3, {160, 100});
    frames(3);
  }
  // Time for a delayed single tap to show itself before the checks say there was none.
  frames(40);
  ASSERT_TRUE(settle());
  // The whole list is compared, so any other gesture reported beside the double tap fails the
  // test.
  EXPECT_EQ(delegate_->gestures, std::vector<int32_t>{2});
  EXPECT_EQ(switchCount_, 0) << "no single tap";
  EXPECT_LT(view_->world()->GetCamera().FieldOfView(), fov) << "the double tap zooms in";
}

}  // namespace
