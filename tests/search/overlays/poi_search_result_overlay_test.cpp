// The numbered result markers on the real map view: the markers of a search manager's page with
// the centre place, the camera fitted after an answer, the selected marker's mini callout, and a
// keyword search against the running service shown on the map.
#include "search/poi_search_result_overlay.hpp"

#include <gtest/gtest.h>

#include "map/view/gv_user_location.hpp"
#include "tests/search/overlays/overlay_test_support.hpp"

namespace {

using overlaytest::answered;
using overlaytest::OverlayMapTest;
using overlaytest::placeAt;
using platform::Value;

// A list answer of the places (info type 6 with marks).
Value listAnswer(const std::vector<Value>& places) {
  Value pois = Value::array();
  for (const Value& place : places) pois.push(place);
  return Value::dictionary({{"info", Value::dictionary({{"type", 6}, {"error", 0}, {"marks", 1},
                                                       {"rnum", int64_t(places.size())}, {"total", int64_t(places.size())}})},
                            {"detail", Value::dictionary({{"pois", pois}})}});
}

class ResultOverlayTest : public OverlayMapTest {
 protected:
  void SetUp() override {
    OverlayMapTest::SetUp();
    POISearchEnvironment environment;
    environment.currentCity = [] { return std::string("合肥市"); };
    environment.visibleMapRect = [this] { return map_->visibleMapRect(); };
    manager_->setEnvironment(std::move(environment));
    overlay_ = std::make_shared<POISearchResultOverlay>(manager_);
    map_->addOverlay(overlay_);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name : {std::string_view(kGVStopTrackingLocationNotification), GVShowSearchListNotification}) {
      observers_.push_back(center.addObserver(name, [this](const platform::Notification& n) { posted.emplace_back(n.name); }));
    }
  }
  // The manager takes a page of places at these offsets from the middle, as from the server.
  void answer(const std::vector<std::pair<int32_t, int32_t>>& offsets) {
    std::vector<Value> places;
    for (size_t i = 0; i < offsets.size(); ++i) {
      places.push_back(overlaytest::placeContent(std::to_string(i + 1), "地点" + std::to_string(i + 1),
                                                 near(offsets[i].first, offsets[i].second)));
    }
    manager_->resultPager().resetResult();  // each answer a first page
    manager_->connectionItemDidFinish(answered(POISearchDataManager::kCommandSearch, listAnswer(places)));
  }
  std::vector<std::string> images() const {
    std::vector<std::string> names;
    for (const auto& view : overlay_->annotationViewSet()) names.push_back(view->imageName());
    return names;
  }
  bool visible(_ZGMapPoint p) {
    const GVRect r = map_->visibleMapRect();
    return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y && p.y <= r.origin.y + r.size.height;
  }

  std::shared_ptr<POISearchDataManager> manager_ = POISearchDataManager::create();
  std::shared_ptr<POISearchResultOverlay> overlay_;
  std::vector<platform::ObserverToken> observers_;
  std::vector<std::string> posted;
};

TEST_F(ResultOverlayTest, MarkersAreNumberedInPageOrderWithTheCentreLast) {
  auto centre = placeAt("c", near(0, 0));
  manager_->setCentrePOI(centre);
  std::vector<std::pair<int32_t, int32_t>> offsets;
  for (int i = 0; i < 10; ++i) offsets.emplace_back(100 * i, -50 * i);
  answer(offsets);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("marker_poi_" + std::to_string(i) + ".png");
  expected.push_back("marker_poi_center.png");
  EXPECT_EQ(images(), expected);
  const auto& views = overlay_->annotationViewSet();
  EXPECT_EQ(views.front()->itemIndex(), 1);
  EXPECT_EQ(views.front()->anchorPoint(), (platform::Point{16, 16}));
  EXPECT_EQ(overlaytest::shownPlaces(*overlay_).back(), centre);
  EXPECT_EQ(views.back()->anchorPoint(), (platform::Point{views.back()->bounds().size.width / 2,
                                                          views.back()->bounds().size.height / 2}));

  // Reloading reuses the views and keeps the numbers with the models.
  const auto firstView = views.front();
  const auto firstModel = firstView->annotation();
  overlay_->reload();
  EXPECT_EQ(images(), expected);
  EXPECT_EQ(overlay_->annotationViewSet().front()->annotation(), firstModel);
}

TEST_F(ResultOverlayTest, TheCentrePlaceIsLeftToTheFavouritesAndTheUserLocation) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<JsonPOIInfo>()> centre;
    bool favorite;
    bool shown;
  };
  for (const Case& c : {
           Case{"a favourite", [] { return placeAt("f", near(0, 0)); }, true, false},
           Case{"the user's location", [] { return std::shared_ptr<JsonPOIInfo>(std::make_shared<GVUserLocation>()); },
                false, false},
           Case{"a plain record named like it",
                [] {
                  auto place = placeAt("p", near(0, 0));
                  place->setCategory(std::string("我的位置"));
                  return place;
                },
                false, true},
       }) {
    SCOPED_TRACE(c.what);
    auto centre = c.centre();
    manager_->setCentrePOI(centre);
    POISearchResultOverlay::setFavoriteQuery(
        [&](const JsonPOIInfo& place) { return c.favorite && &place == centre.get(); });
    answer({{100, 100}});
    EXPECT_EQ(images(), c.shown ? (std::vector<std::string>{"marker_poi_1.png", "marker_poi_center.png"})
                                : std::vector<std::string>{"marker_poi_1.png"});
  }
  POISearchResultOverlay::setFavoriteQuery({});
}

TEST_F(ResultOverlayTest, TheCameraFitsTheResults) {
  // One result: centred on it at level 15.
  answer({{4000, -3000}});
  settle();
  EXPECT_EQ(map_->scale(), 15);
  EXPECT_NEAR(map_->centerCoordinate().x, near(4000, 0).x, 16);  // the places' server units are coarser
  EXPECT_NEAR(map_->centerCoordinate().y, near(0, -3000).y, 16);

  // Two results 200 apart across and 5000 apart down: the narrow side widens to 1000 around its
  // middle.
  answer({{-100, -2500}, {100, 2500}});
  settle();
  EXPECT_TRUE(visible(near(-480, 0)) && visible(near(480, 0)));
  EXPECT_TRUE(visible(near(0, -2500)) && visible(near(0, 2500)));
  EXPECT_NEAR(map_->centerCoordinate().x, centre().x, 64);

  // Around a centre place whose results all lie east: the view is centred on the centre place
  // and reaches as far west as the farthest result lies east.
  manager_->setCentrePOI(placeAt("c", near(-20000, 0)));
  answer({{-16000, 300}, {-12000, -300}});
  settle();
  EXPECT_NEAR(map_->centerCoordinate().x, near(-20000, 0).x, 64);
  EXPECT_TRUE(visible(near(-28000, 0)));
  EXPECT_TRUE(visible(near(-12000, -300)));
}

TEST_F(ResultOverlayTest, AnAnswerStopsTrackingThenOpensTheChosenMarker) {
  answer({{0, 0}, {600, 600}});
  settle();
  posted.clear();
  if (auto* open = GVMiniCalloutView::existingCalloutView()) open->doClear();

  // The list is to be shown: nothing opens.
  platform::NotificationCenter::defaultCenter().post(GVAnimateSearchResultNotification,
                                                     Value::dictionary({{"showList", true}, {"selected", 0}}));
  EXPECT_EQ(posted, std::vector<std::string>{kGVStopTrackingLocationNotification});  // before the camera step
  settle();
  EXPECT_EQ(posted.back(), GVShowSearchListNotification);
  EXPECT_FALSE(overlay_->needsAnimate());
  auto* mini = GVMiniCalloutView::existingCalloutView();
  EXPECT_TRUE(!mini || !mini->user());

  // On the map with the first marker chosen, after the given delay.
  posted.clear();
  platform::NotificationCenter::defaultCenter().post(
      GVAnimateSearchResultNotification, Value::dictionary({{"showList", false}, {"selected", 0}, {"delay", 0.5}}));
  EXPECT_EQ(posted, std::vector<std::string>{kGVStopTrackingLocationNotification});
  wait(0.4);
  mini = GVMiniCalloutView::existingCalloutView();
  EXPECT_TRUE(!mini || !mini->user());
  wait(0.2);
  mini = GVMiniCalloutView::existingCalloutView();
  ASSERT_TRUE(mini);
  EXPECT_EQ(mini->user(), overlay_->annotationViewSet().front().get());
  EXPECT_EQ(overlay_->highlightIndex(), 0);

  // An index past the markers, or a negative one, selects nothing.
  for (int selected : {2, -1}) {
    mini->doClear();
    overlay_->refreshSearchResultLayer(Value::dictionary({{"showList", false}, {"selected", selected}}));
    EXPECT_EQ(mini->user(), nullptr) << selected;
  }
}

TEST_F(ResultOverlayTest, AWipedSearchLeavesNoMarkersAndTheCameraStill) {
  answer({{0, 0}, {600, 600}});
  settle();
  const _ZGMapPoint before = map_->centerCoordinate();
  manager_->clear();
  EXPECT_TRUE(overlay_->annotationViewSet().empty());
  overlay_->refreshSearchResultLayer(Value::dictionary({{"showList", false}, {"selected", 0}}));
  EXPECT_EQ(map_->centerCoordinate(), before);
}

TEST_F(ResultOverlayTest, TheCalloutsLeftAccessoryAsksForStreetViewOfItsPlace) {
  answer({{0, 0}, {600, 600}});
  std::vector<std::shared_ptr<GVAnnotation>> asked;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVBaseStartStreetviewControllerFromPOINotification, [&](const platform::Notification& n) {
        asked.push_back(std::any_cast<std::shared_ptr<GVAnnotation>>(n.object));
      });
  const auto& callout = GVCalloutView::defaultCalloutView();
  auto entry = std::make_shared<platform::Button>();
  callout->addSubview(entry);
  // No owner: nothing asked.
  overlay_->clickLeftAccessory(*entry);
  EXPECT_TRUE(asked.empty());
  const auto second = overlay_->annotationViewSet().at(1);
  callout->setOwner(second.get());
  overlay_->clickLeftAccessory(*entry);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.front(), second->annotation());
  entry->removeFromSuperview();
}

}  // namespace
