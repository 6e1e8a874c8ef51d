// Overlays on the real map view: reloads reuse views and hand the engine one item per view,
// the marker that owns the mini callout survives a reload when the overlay asks, hiding an
// overlay hides its callout, and the drop-down selects the highlighted marker.
#include <set>
#include <thread>

#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "tests/markers/marker_test_support.hpp"

namespace {

using markertest::Place;
using markertest::PinOverlay;

// Builds overlays on the live map of the window fixture. Screen points become map points through
// at(), the overlay turns its places into views, and itemUnder() asks the engine what lies where a
// view is drawn, so a test can compare both sides. The bubble and the mini callout are shared
// objects, so their owner, read through user(), tells which marker was selected last.
class OverlayTest : public markertest::MapWindowTest {
 protected:
  // Places stand 40 points apart at a height of 200: three give x = 60, 100 and 140. The pin is 34
  // points wide, so neighbours do not overlap and a hit test finds one marker. Each call makes new
  // objects, so two calls with the same count give equal titles but different models; a count of 0
  // gives an empty list.
  std::vector<std::shared_ptr<GVAnnotation>> places(int count) {
    std::vector<std::shared_ptr<GVAnnotation>> list;
    for (int i = 0; i < count; ++i) {
      list.push_back(std::make_shared<Place>("地点" + std::to_string(i), "", at({60.0 + 40 * i, 200})));
    }
    return list;
  }
  // The places are set before the overlay joins the map, because adding it loads it at once. A
  // later change to places shows only after reload().
  std::shared_ptr<PinOverlay> addOverlay(int type, int count) {
    auto overlay = std::make_shared<PinOverlay>(type);
    overlay->places = places(count);
    map_->addOverlay(overlay);
    return overlay;
  }
  // The engine item under the marker of a view (hit-tested where the pin is drawn).
  void* itemUnder(const GVAnnotationView& view) {
    // The middle of the frame is used, not the marker's map point, which lies on the pin's bottom
    // edge. A pin at (60, 200) is 46 points high, so the test point is about (60, 177), well
    // inside the image.
    const platform::Rect f = view.frame();
    _GLMapTappedElement element{};
    GLMapHitTest(map_->engine(), static_cast<float>(f.midX()), static_cast<float>(f.midY()), &element);
    // The element starts zeroed, so a hit test that finds nothing gives null, as does an element
    // of another type.
    return element.type == 3 ? element.item : nullptr;
  }
};

TEST_F(OverlayTest, AddOverlayReloadsAtOnceAndEveryViewGetsItsEngineItem) {
  auto overlay = addOverlay(GVOverlayTypeRouteSearchResult, 3);
  ASSERT_EQ(overlay->annotationViewSet().size(), 3u);
  ASSERT_EQ(map_->overlays().size(), 1u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& view = overlay->annotationViewSet()[i];
    EXPECT_EQ(view->annotation(), overlay->places[i]) << "views in model order";
    EXPECT_EQ(view->overlay(), overlay.get());
    EXPECT_EQ(view->annotationType(), GVOverlayTypeRouteSearchResult);
    // This stops the test on null, since the next line hands the item to the engine.
    ASSERT_NE(view->itemId(), nullptr);
    EXPECT_EQ(GLMapItemGetPoint(view->itemId()), overlay->places[i]->coordinate());
    EXPECT_EQ(itemUnder(*view), view->itemId()) << "the engine draws and hit-tests it";
  }
}

TEST_F(OverlayTest, ReloadReusesViewsAndMakesOnlyTheMissingOnes) {
  auto overlay = addOverlay(GVOverlayTypeRouteSearchResult, 3);
  // The raw pointers serve for comparison alone. A new view could get the address of a freed one,
  // so the viewsCreated count is checked beside them.
  std::set<GVAnnotationView*> first;
  for (const auto& v : overlay->annotationViewSet()) first.insert(v.get());
  overlay->places = places(3);
  overlay->reload();
  EXPECT_EQ(overlay->viewsCreated, 3) << "the same count reuses every view";
  for (const auto& v : overlay->annotationViewSet()) EXPECT_TRUE(first.count(v.get()));
  // Three views are reused and two are made, which brings the total from 3 to 5.
  overlay->places = places(5);
  overlay->reload();
  EXPECT_EQ(overlay->viewsCreated, 5);
  overlay->places = places(1);
  overlay->reload();
  EXPECT_EQ(overlay->annotationViewSet().size(), 1u);
  // Of the five views one is in use; the other four wait in the cache for a later reload.
  EXPECT_EQ(overlay->cachedAnnotationViews().size(), 4u);
  // No models: the engine overlay is emptied too.
  overlay->places.clear();
  overlay->reload();
  EXPECT_TRUE(overlay->annotationViewSet().empty());
}

TEST_F(OverlayTest, ReloadClosesTheCalloutOfItsMarkers) {
  auto overlay = addOverlay(GVOverlayTypeRouteSearchResult, 2);
  overlay->annotationViewSet()[1]->showCallout();
  auto callout = GVCalloutView::defaultCalloutView();
  ASSERT_EQ(callout->user(), overlay->annotationViewSet()[1].get());
  overlay->reload();
  EXPECT_EQ(callout->user(), nullptr);
  EXPECT_EQ(callout->superview(), nullptr);
}

TEST_F(OverlayTest, ReloadKeepsTheSelectedMarkerWhenAskedAndClearsItOtherwise) {
  int resets = 0, hides = 0, shows = 0;
  std::vector<std::string> order;
  auto& center = platform::NotificationCenter::defaultCenter();
  // These observers write to locals of the test through references, so they must not outlive it.
  auto reset = center.addObserver(kGVResetPOIMiniDetailNotification, [&](const auto&) {
    ++resets;
    order.push_back("reset");
  });
  auto hide = center.addObserver(kGVHidePOIMiniDetailNotification, [&](const auto&) {
    ++hides;
    order.push_back("hide");
  });
  auto show = center.addObserver(kGVShowPOIMiniDetailNotification, [&](const auto&) { ++shows; });

  for (bool reserve : {true, false}) {
    SCOPED_TRACE(reserve ? "reserved" : "not reserved");
    // shows is left out on purpose of this reset: it runs over both passes and is checked after
    // the loop. Zeroing here also discards whatever the clean-up of the pass before posted.
    resets = hides = 0;
    order.clear();
    auto overlay = addOverlay(GVOverlayTypePOISearchResult, 3);
    overlay->setNeedsReserveMiniCalloutView(reserve);
    // A copy of the pointer, not a reference into the view set: the reload changes that set, and
    // the view must stay alive for the checks after it.
    const std::shared_ptr<GVAnnotationView> selected = overlay->annotationViewSet()[1];
    // With both flags false the callout opens during the call, so its owner can be checked without
    // stepping the engine.
    map_->selectAnnotation(*selected->annotation(), false, false);
    auto mini = GVMiniCalloutView::defaultCalloutView();
    ASSERT_EQ(mini->user(), selected.get());
    EXPECT_EQ(mini->markerView()->superview(), map_->superview());
    // The mark grows in, heading first for 1.05 across and 1.1 up.
    EXPECT_DOUBLE_EQ(mini->markerView()->transform().a, 1.05);
    EXPECT_DOUBLE_EQ(mini->markerView()->transform().d, 1.1);
    void* item = selected->itemId();

    // The new data has none of the old places.
    overlay->places = places(0);
    overlay->reload();
    if (reserve) {
      // The new list is empty, so the single view left can only be the reserved one.
      ASSERT_EQ(overlay->annotationViewSet().size(), 1u);
      EXPECT_EQ(overlay->annotationViewSet().back(), selected) << "kept as the last view";
      EXPECT_EQ(mini->user(), selected.get());
      EXPECT_NE(selected->itemId(), nullptr);
      EXPECT_EQ(GLMapItemGetPoint(selected->itemId()), selected->annotation()->coordinate())
          << "its marker stays in the engine";
      EXPECT_EQ(mini->markerView()->superview(), map_->superview());
      EXPECT_EQ(resets + hides, 0);
    } else {
      EXPECT_TRUE(overlay->annotationViewSet().empty());
      EXPECT_EQ(mini->user(), nullptr);
      EXPECT_EQ(mini->markerView()->superview(), nullptr);
      EXPECT_EQ(resets, 1);
      EXPECT_EQ(hides, 1);
      EXPECT_EQ(order, (std::vector<std::string>{"reset", "hide"})) << "the detail resets before it hides";
    }
    (void)item;
    // In the reserved pass the mini callout still has its owner here. Closing it before the
    // overlay goes lets the next pass start with nothing selected.
    closeCallouts();
    map_->removeOverlay(overlay.get());
  }
  // One card per pass; keeping the marker through the reload does not announce it again.
  EXPECT_EQ(shows, 2);
}

TEST_F(OverlayTest, HidingAnOverlayHidesTheCalloutItsMarkerOwns) {
  auto route = addOverlay(GVOverlayTypeRouteSearchResult, 1);
  auto search = addOverlay(GVOverlayTypePOISearchResult, 1);
  // The route marker opens the bubble and the search marker the mini callout, so both are open
  // together and each can be seen to follow its own overlay.
  route->annotationViewSet()[0]->showCallout();
  search->annotationViewSet()[0]->showCallout();
  auto callout = GVCalloutView::defaultCalloutView();
  auto mini = GVMiniCalloutView::defaultCalloutView();
  route->setHidden(true);
  EXPECT_TRUE(callout->isHidden());
  EXPECT_FALSE(mini->isHidden());
  // Both overlays have their place at (60, 200), so the search marker may answer the hit test once
  // the route is hidden. That is why the check is for a different item and not for null.
  EXPECT_NE(itemUnder(*route->annotationViewSet()[0]), route->annotationViewSet()[0]->itemId())
      << "hidden markers are not hit";
  route->setHidden(false);
  // The bubble was hidden, not closed, so it returns without a new selection.
  EXPECT_FALSE(callout->isHidden());
  search->setHidden(true);
  EXPECT_TRUE(mini->isHidden());
  EXPECT_TRUE(mini->markerView()->isHidden());
  // A hidden overlay's model cannot be selected.
  EXPECT_EQ(map_->viewForAnnotation(*search->places[0]), nullptr);
  search->setHidden(false);
  EXPECT_FALSE(mini->isHidden());
}

TEST_F(OverlayTest, DropDownSelectsTheHighlightedMarkerWhenItFinishes) {
  auto empty = addOverlay(GVOverlayTypeRouteSearchResult, 0);
  // Index 0 points at no marker here, as the overlay has no places.
  empty->setHighlight(0);
  empty->setNeedsAnimate(true);
  empty->animateDropDown();
  EXPECT_TRUE(empty->isAnimating());
  // Ninety steps of 1/60 make 1.5 seconds of engine time, so a drop that had started would be
  // over.
  stepEngine();
  EXPECT_TRUE(empty->isAnimating()) << "nothing to drop: no animation, no end";

  auto overlay = addOverlay(GVOverlayTypeStreetview, 3);
  overlay->setNeedsAnimate(true);
  overlay->animateDropDown();
  stepEngine();
  EXPECT_TRUE(overlay->isAnimating()) << "no highlight: the flags stay";
  EXPECT_EQ(GVMiniCalloutView::defaultCalloutView()->user(), nullptr);

  overlay->setHighlight(0);
  // The flags are still set from the first drop, and the overlay must drop again in that state.
  // This time there is a marker to select, so the end clears both flags.
  overlay->animateDropDown();
  stepEngine();
  EXPECT_FALSE(overlay->isAnimating());
  EXPECT_FALSE(overlay->needsAnimate());
  EXPECT_EQ(GVMiniCalloutView::defaultCalloutView()->user(), overlay->annotationViewSet()[0].get());
}

TEST_F(OverlayTest, CircleMarkerMovesAndItsCalloutFollows) {
  auto overlay = addOverlay(GVOverlayTypeCircle, 2);
  // A reference into the overlay's view set, so nothing in this test may reload the overlay while
  // it is in use.
  const auto& last = overlay->annotationViewSet().back();
  last->showCallout();
  auto callout = GVCalloutView::defaultCalloutView();
  ASSERT_EQ(callout->user(), last.get());
  const _ZGMapPoint to = at({200, 300});
  map_->setCircleMapPoint(to);
  EXPECT_EQ(GLMapItemGetPoint(last->itemId()), to);
  EXPECT_NE(GLMapItemGetPoint(overlay->annotationViewSet()[0]->itemId()), to) << "only the last marker moves";
  // The bubble's tip went with the marker.
  const platform::Rect marker = last->frame();
  // The callout's centre is its tip, which rests on the middle of the marker's top edge: for a pin
  // moved to (200, 300), about (200, 254).
  EXPECT_NEAR(callout->center().x, marker.midX(), 0.01);
  EXPECT_NEAR(callout->center().y, marker.y(), 0.01);
}

TEST_F(OverlayTest, AViewThatChangesItsModelOrGoesAwayClosesTheCalloutsItOwns) {
  auto route = addOverlay(GVOverlayTypeRouteSearchResult, 1);
  auto search = addOverlay(GVOverlayTypePOISearchResult, 1);
  auto callout = GVCalloutView::defaultCalloutView();
  auto mini = GVMiniCalloutView::defaultCalloutView();
  route->annotationViewSet()[0]->showCallout();
  route->annotationViewSet()[0]->setAnnotation(route->places[0]);
  EXPECT_NE(callout->user(), nullptr) << "the same model keeps it open";
  // The new place has the same title as the old one but is another object, so identity decides,
  // not content.
  route->annotationViewSet()[0]->setAnnotation(places(1)[0]);
  EXPECT_EQ(callout->user(), nullptr);

  search->annotationViewSet()[0]->showCallout();
  ASSERT_NE(mini->user(), nullptr);
  // The overlay and its views go: the mini callout does not keep a dangling owner.
  map_->removeOverlay(search.get());
  // The map is told first, since it needs the pointer to a living overlay; then the test lets go
  // of its own reference.
  search.reset();
  EXPECT_EQ(mini->user(), nullptr);
}

TEST(OverlayThreads, ReloadIsForTheMainThreadOnly) {
  if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The statement below starts a thread, so the child process runs the test afresh instead of
  // continuing from a fork. The style must be set before EXPECT_DEATH.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto overlay = std::make_shared<PinOverlay>(GVOverlayTypeFavorite);
  // The join is part of the statement, so the child waits for the thread to reach the check.
  EXPECT_DEATH(std::thread([&] { overlay->reload(); }).join(), "GVOverlay::reload must be called on the main thread");
}

TEST_F(OverlayTest, ItemCarriesImageAnchorAngleAndInteraction) {
  auto overlay = addOverlay(GVOverlayTypeRouteSearchResult, 1);
  GVAnnotationView view(std::make_shared<Place>("a", "", _ZGMapPoint{7, 9}));
  view.setImageName(std::string(200, 'n'));
  view.setAnchorPoint({2.4, 3.6});
  view.setAngle(30);
  view.setUserInteractionEnabled(false);
  const GLMapAnnotationItem item = overlay->itemForAnnotationView(view);
  EXPECT_EQ(std::string(item.imageName), std::string(127, 'n')) << "cut to fit with its terminator";
  EXPECT_EQ(item.point, (_ZGMapPoint{7, 9}));
  // Anchors are rounded to the nearest whole number: 2.4 gives 2 and 3.6 gives 4, where cutting
  // would give 3.
  EXPECT_EQ(item.anchorX, 2);
  EXPECT_EQ(item.anchorY, 4);
  EXPECT_EQ(item.angle, 30);
  EXPECT_FALSE(item.userInteractionEnabled);
  // The view was never loaded into the engine, so it has no item to pass on.
  EXPECT_EQ(item.item, nullptr);

  // An anchor of 0 means the image's centre; no image, no size.
  GVAnnotationView pin;
  pin.setImageName(markertest::kPin);
  pin.setAnchorPoint({0, 46});
  // Each axis is treated apart: x was 0 and becomes 34 / 2 = 17, while y keeps its 46.
  EXPECT_EQ(pin.anchorPoint(), (platform::Point{17, 46}));
  EXPECT_EQ(pin.bounds(), platform::Rect(0, 0, 34, 46));
  pin.setImageName("no_such_marker_image");
  EXPECT_EQ(pin.bounds(), platform::Rect());
}

}  // namespace
