// The small pages around the end edit screen: the map point picker (one lookup 0.5 s after the
// map stops, the aimed point handed back, a failure keeping confirm disabled), the favourites
// list (newest first, the stars shown on a choice) and the preferences page (a bus choice closes
// it, the chosen row does nothing, the car switches count only when turned on).
#include <gtest/gtest.h>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/gv_favorite_dot_controller.hpp"
#include "route/search/gv_map_point_picker_view_controller.hpp"
#include "route/search/gv_route_search_option_view_controller.hpp"

using namespace platform;

namespace {

// Keeps what the picker reports, so a test can tell the two endings apart: picked stays null until
// a choice arrives, and cancels counts each cancel.
struct PickerDelegate : GVMapPointPickerViewControllerDelegate {
  std::shared_ptr<GVPointInfo> picked;
  int cancels = 0;
  void pickerViewControllerDidCancel(GVMapPointPickerViewController&) override { ++cancels; }
  void pickerViewControllerDidPickItem(GVMapPointPickerViewController&, const std::shared_ptr<GVPointInfo>& p) override {
    picked = p;
  }
};

// Puts a manual clock in place of the current one for each test, so that a delay such as the
// picker's half second passes without real waiting.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(clock_); }
  void TearDown() override {
    // Work still queued runs while the manual clock is current; resetting the clock first would
    // let that work see a different time.
    RunLoop::main().runUntilIdle();
    Clock::setCurrent(nullptr);
  }
  // The time moves first and the loop runs after it, so whatever has come due by the new time is
  // finished when this returns.
  void advance(double seconds) {
    clock_->advance(seconds);
    RunLoop::main().runUntilIdle();
  }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

// Builds the place from a dictionary with the fixed position 13055000, 3745000. That is far from
// the point 1000, 2000 the picker test aims at, so a mix-up of the two shows.
std::shared_ptr<JsonPOIInfo> poi(const std::string& name, const std::string& addr) {
  return JsonPOIInfo::initWithContent(Value::dictionary({{"name", name}, {"addr", addr}, {"pointx", 13055000}, {"pointy", 3745000}}));
}

using PickerTest = ClockTest;

TEST_F(PickerTest, LooksUpOnceHalfASecondAfterTheMapStops) {
  int conversions = 0;
  auto picker = std::make_shared<GVMapPointPickerViewController>();
  PickerDelegate delegate;
  picker->setDelegate(&delegate);
  // Stands in for the map: each call counts as one lookup begun, and the answer is the same point
  // wherever the centre is.
  picker->setCentreToMapPoint([&](Point) {
    ++conversions;
    return _ZGMapPoint{1000, 2000};
  });
  picker->view();
  // Each move comes 0.1 s after the one before, so a wait of 0.5 s has to start again every time.
  // If the first move's timer were left running, it would fire within these 20 steps and the count
  // would not be 0.
  for (int i = 0; i < 20; ++i) {  // two seconds of moves
    picker->mapPositionChanged(false);
    advance(0.1);
  }
  EXPECT_EQ(conversions, 0) << "no lookup while the map moves";
  EXPECT_FALSE(picker->buttonConfirm()->isEnabled());
  // The last move is already 0.1 s old here, so this brings the quiet time to 0.6 s, past the
  // limit.
  advance(0.5);
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(picker->mapPoint(), (_ZGMapPoint{1000, 2000}));

  // No request is answered by a server here: the test calls the geocoder callbacks itself, with a
  // geocoder made for the aimed point.
  GVReverseGeoCoder geocoder({1000, 2000});
  picker->reverseGeocoderDidFindPOI(geocoder, poi("双岗附近", "拱辰街"));
  EXPECT_TRUE(picker->buttonConfirm()->isEnabled());
  EXPECT_EQ(picker->labelName()->text(), "双岗附近");
  EXPECT_EQ(picker->labelAddress()->text(), "拱辰街");
  picker->handleSelectButton();
  ASSERT_TRUE(delegate.picked);
  EXPECT_EQ(delegate.picked->name(), "双岗附近");
  EXPECT_EQ(delegate.picked->mapPoint(), (_ZGMapPoint{1000, 2000})) << "the aimed point, not the place's";

  // A second move and lookup, now starting from a confirm button that the success above has
  // enabled. The failure has to disable it again and replace the old name.
  picker->mapPositionChanged(false);
  advance(0.6);
  picker->reverseGeocoderDidFailWithError(geocoder, std::nullopt);
  EXPECT_EQ(picker->labelName()->text(), "检索失败");
  EXPECT_FALSE(picker->buttonConfirm()->isEnabled()) << "nothing to confirm after a failure";
  // Forgets the first pick; otherwise the check after the next press would see the old place and
  // could not show that nothing was handed over.
  delegate.picked.reset();
  picker->handleSelectButton();
  EXPECT_FALSE(delegate.picked);
  picker->handleBackButton();
  EXPECT_EQ(delegate.cancels, 1);
}

// Favourites held in memory. The hidden flag is optional so that a call with false can be told
// from no call at all.
struct Places : GVFavoritePlaces {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  std::optional<bool> hidden;
  std::vector<std::shared_ptr<JsonPOIInfo>> POIs() override { return places; }
  void setHidden(bool h) override { hidden = h; }
};

struct Chooser : GVFavoriteDotDelegate {
  std::shared_ptr<GVPointInfo> chosen;
  void onSelectItem(const std::shared_ptr<GVPointInfo>& point) override { chosen = point; }
};

TEST(FavoriteDotController, NewestFirstAndTheChoiceShowsTheStars) {
  auto places = std::make_shared<Places>();
  auto list = std::make_shared<GVFavoriteDotController>(places);
  // A plain controller lies under the list, so closing the list leaves a stack of one.
  auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  navigation->pushViewController(list, false);
  auto chooser = std::make_shared<Chooser>();
  list->setDelegate(chooser);
  list->view();
  EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->favoriteTable(), 0), 0);
  EXPECT_FALSE(list->nonFavorite()->isHidden());

  // The places change behind the list's back, with no reload. The next row count has to read them
  // afresh, and the notice for an empty list is checked only after that count, as it was above.
  places->places = {poi("A", "a"), poi("B", "b"), poi("C", "")};
  // An assertion rather than an expectation, since the loop below asks for cells 0 to 2 and they
  // must exist.
  ASSERT_EQ(list->tableViewNumberOfRowsInSection(*list->favoriteTable(), 0), 3);
  EXPECT_TRUE(list->nonFavorite()->isHidden());
  std::vector<std::string> shown;
  for (int row = 0; row < 3; ++row) {
    auto cell = list->tableViewCellForRowAtIndexPath(*list->favoriteTable(), IndexPath::forRow(row, 0));
    auto* name = dynamic_cast<Label*>(cell->viewWithTag(101));
    shown.push_back(name->text());
    // Row 0 is C, the last place added and the one with an empty address.
    if (row == 0) {
      EXPECT_EQ(name->frame().height(), 60) << "no address: the name in the middle";
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"C", "B", "A"}));
  // Row 1 of C, B, A is B, so the row on screen and the place handed over must agree.
  list->tableViewDidSelectRowAtIndexPath(*list->favoriteTable(), IndexPath::forRow(1, 0));
  ASSERT_TRUE(chooser->chosen);
  EXPECT_EQ(chooser->chosen->name(), "B");
  EXPECT_EQ(places->hidden, std::optional<bool>(false));
  EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the list went";
}

// Keeps every call in order, so the test checks how often the page reports as well as what it
// reports.
struct Options : GVRouteSearchOptionDelegate {
  std::vector<std::tuple<int, bool, bool>> got;
  void getOption(int option, bool fee, bool free) override { got.emplace_back(option, fee, free); }
};

TEST(RouteSearchOptionPage, BusChoiceClosesAndCarSwitchesStayOpen) {
  auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  auto options = std::make_shared<Options>();
  {
    auto page = std::make_shared<GVRouteSearchOptionViewController>();
    // Kind 1 shows the bus table, and 2 is the row already chosen. Tapping row 2 must therefore
    // report nothing, while row 4 reports option 4 with both switches still false.
    page->setOption(1, 2, false, false);
    page->setDelegate(options);
    navigation->pushViewController(page, false);
    page->view();
    EXPECT_FALSE(page->busOptTable()->isHidden());
    EXPECT_TRUE(page->carOptTable()->isHidden());
    page->tableViewDidSelectRowAtIndexPath(*page->busOptTable(), IndexPath::forRow(2, 0));
    EXPECT_TRUE(options->got.empty()) << "the chosen row does nothing";
    page->tableViewDidSelectRowAtIndexPath(*page->busOptTable(), IndexPath::forRow(4, 0));
    ASSERT_EQ(options->got.size(), 1u);
    EXPECT_EQ(options->got[0], std::make_tuple(4, false, false));
  }
  // Both pages report to the same object, so the bus result is dropped before the car page's calls
  // are counted.
  options->got.clear();
  auto page = std::make_shared<GVRouteSearchOptionViewController>();
  page->setOption(2, 0, false, false);
  page->setDelegate(options);
  navigation->pushViewController(page, false);
  page->view();
  EXPECT_TRUE(page->busOptTable()->isHidden());
  // Section 0 holds the choice, and row 1 replaces the initial option 0. The taps in sections 1
  // and 2 turn on one switch each, both starting at false.
  page->tableViewDidSelectRowAtIndexPath(*page->carOptTable(), IndexPath::forRow(1, 0));
  page->tableViewDidSelectRowAtIndexPath(*page->carOptTable(), IndexPath::forRow(0, 1));
  page->tableViewDidSelectRowAtIndexPath(*page->carOptTable(), IndexPath::forRow(0, 2));
  EXPECT_TRUE(options->got.empty()) << "the car page stays open";
  // Going back is what delivers the car page's state: one call with option 1 and both switches
  // true, not one call per tap.
  page->handleBack();
  ASSERT_EQ(options->got.size(), 1u);
  EXPECT_EQ(options->got[0], std::make_tuple(1, true, true));
}

}  // namespace
