// The recommendations list against its pictures: a spot's picture, a city's cover or the topic's
// picture may arrive at any moment after the list shows, and each reloads part or all of the
// table. A tap on a spot that spans such an arrival still chooses that spot.
#include <gtest/gtest.h>

#include <any>
#include <optional>

#include "core/gv_image_manager.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "streetview/screens/streetview_recommend_view_controller.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Two cities of two spots each, no pictures named (nothing is fetched).
constexpr const char* kConfiguration = R"({"detail":{"version":3,"notify":false,"ad":"广告","slogan":"口号",
  "topics":[{"title":"专题","list":[{"weburl":"http://t/1","image":"","subtitle":"副题"}]}],
  "scenics":[{"city":"北京","list":[
      {"svid":"A","name":"景点A","pointx":116.397,"pointy":39.908,"photo":"","ha":90,"va":-5},
      {"svid":"B","name":"景点B","pointx":116.398,"pointy":39.909,"photo":"","ha":90,"va":-5}]},
    {"city":"上海","list":[
      {"svid":"C","name":"景点C","pointx":121.47,"pointy":31.23,"photo":"","ha":90,"va":-5},
      {"svid":"D","name":"景点D","pointx":121.48,"pointy":31.24,"photo":"","ha":90,"va":-5}]}]}})";

// Counts the calls as well as keeping the svid, since a null spot leaves the svid empty, just as
// no call at all would.
class ChosenSpot : public StreetviewRecommendViewControllerDelegate {
 public:
  void streetviewRecommendControllerDidFinishWithPOI(StreetviewRecommendViewController&,
                                                     std::shared_ptr<JsonStreetviewPOIInfo> poi) override {
    ++calls;
    svid = poi ? poi->svid() : std::nullopt;
  }
  int calls = 0;
  std::optional<std::string> svid;
};

class RecommendListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    StreetviewConfigDataManager::Environment environment;
    environment.images = std::make_shared<GVImageManager>("svconfig", sandbox_.root() / "downloads");
    StreetviewConfigDataManager::setEnvironment(environment);
    auto source = std::make_shared<StreetviewRecommendSource>();
    // A failure here ends SetUp and skips the test body, but TearDown still runs. It can, because
    // window_ is created with the fixture and not in SetUp.
    ASSERT_TRUE(source->loadRecommendation(kConfiguration));
    // Put in place before the controller is created, so that the list shows these four spots from
    // the start and the rows the test touches are known.
    StreetviewConfigDataManager::defaultManager()->setRecommendSource(source);

    list_ = std::make_shared<StreetviewRecommendViewController>();
    list_->setDelegate(chosen_);
    navigation_ = std::make_shared<NavigationController>(list_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    // Lets the work queued by the appearance finish before a test measures rows or counts reloads.
    RunLoop::main().runUntilIdle();
  }
  void TearDown() override {
    // The window lets go of the controllers first, and the loop then runs what this has queued
    // while the fixture's members still exist.
    window_->setRootViewController(nullptr);
    RunLoop::main().runUntilIdle();
  }

  // Gives the centre of a row in window coordinates, which sendTouches expects, whereas the table
  // reports its rows in its own. The result holds only for the current scroll position, so it must
  // be asked for again after the list has moved.
  Point pointOnRow(const IndexPath& path) {
    TableView& table = *list_->tableView();
    const Rect row = table.rectForRowAtIndexPath(path);
    return table.convertPointToView(Point(row.midX(), row.midY()), window_.get());
  }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<ChosenSpot> chosen_ = std::make_shared<ChosenSpot>();
  std::shared_ptr<StreetviewRecommendViewController> list_;
  std::shared_ptr<NavigationController> navigation_;
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
};

TEST_F(RecommendListTest, ATapSpanningAPicturesArrivalChoosesTheSpotItTouched) {
  struct Case {
    const char* arrival;
    std::any object;  // what the configuration manager posts for it
  };
  // The object tells how much changed: none means the whole list, a section one city's cover, an
  // indexPath one spot. Section 0 with row 1 is spot B, the one touched in each case; section 1
  // with row 0 is C, in the other city.
  const Case cases[] = {
      {"the topic's picture (the whole list)", std::any()},
      {"the touched city's cover", Value::dictionary({{"section", 0}})},
      {"the other city's cover", Value::dictionary({{"section", 1}})},
      {"the touched spot's picture", Value::dictionary({{"indexPath", Value::dictionary({{"section", 0}, {"row", 1}})}})},
      {"another spot's picture", Value::dictionary({{"indexPath", Value::dictionary({{"section", 1}, {"row", 0}})}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrival);
    *chosen_ = ChosenSpot();
    // The count keeps growing over the cases, so each one measures from its own start.
    const int reloads = list_->reloadCount();
    const Point at = pointOnRow(IndexPath::forRow(1, 0));
    // Began and Ended share touch id 1 and the same point, so they form one tap, and the
    // notification is posted while the finger is still down.
    window_->sendTouches({{1, TouchPhase::Began, at}});
    NotificationCenter::defaultCenter().post(GVStreetviewRecommendSourceChanged, c.object);
    window_->sendTouches({{1, TouchPhase::Ended, at}});
    RunLoop::main().runUntilIdle();
    // Without this check a case could pass because the notification was ignored and the tap was
    // never disturbed.
    EXPECT_EQ(list_->reloadCount(), reloads + 1) << "the arrival reached the list";
    // Exactly one call: the reload must neither swallow the tap nor make it count twice.
    EXPECT_EQ(chosen_->calls, 1);
    EXPECT_EQ(chosen_->svid, std::optional<std::string>("B"));
    list_->tableView()->setContentOffset(Point(0, 0));  // choosing a spot scrolls the list
    RunLoop::main().runUntilIdle();
  }
}

}  // namespace
