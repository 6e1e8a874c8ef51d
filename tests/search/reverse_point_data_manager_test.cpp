/*
 * Drives the shared manager of the long-pressed point against a running location service and
 * checks both the held record and the notifications sent about it. A search puts a placeholder in
 * place at once; the answer arrives later through the main run loop and either fills that record
 * in or drops it with an alert. The log collects the notifications in order, so each test can
 * compare the whole sequence. Manager, notification center, user defaults and open panels outlive
 * a test, which is why the fixture resets or clears them.
 */
#include "search/reverse_point_data_manager.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "tests/core/place/running_location_service.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Value;

// Converts server coordinates to the client units that search() takes, one axis at a time.
_ZGMapPoint clientOf(int32_t serverX, int32_t serverY) {
  return {CoordinateTransformer::serverToClientX(serverX), CoordinateTransformer::serverToClientY(serverY)};
}

// Places of the sample city, a little off their exact positions.
const _ZGMapPoint kNearStation = clientOf(13059520, 3751450);    // 合肥站
const _ZGMapPoint kNearSouthStation = clientOf(13055160, 3734620);  // 合肥南站

// What the point's overlay hears, in order: "changed animated", "changed", "finished", and the
// record's own "updated".
class NotificationLog {
 public:
  // The observers capture this object, so the log must not be copied or moved while they are
  // registered.
  NotificationLog() {
    auto& center = platform::NotificationCenter::defaultCenter();
    changed_ = center.addObserver(GVReversePointChangedNotification, [this](const platform::Notification& n) {
      // The pointer form of any_cast gives null instead of throwing when the notification carries
      // no Value, and such a change is logged as plain "changed".
      const Value* object = std::any_cast<Value>(&n.object);
      events.push_back(object && (*object)["animated"].asBool() ? "changed animated" : "changed");
    });
    finished_ = center.addObserver(GVReversePointFinishedNotification,
                                   [this](const platform::Notification&) { events.push_back("finished"); });
    updated_ = center.addObserver(GVJsonPOIInfoInfoDidUpdateNotification,
                                  [this](const platform::Notification&) { events.push_back("updated"); });
  }
  std::vector<std::string> events;

 private:
  platform::ObserverToken changed_, finished_, updated_;
};

class ReversePointDataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    // The log already exists at this point. Clearing a held point would add an event, but the
    // previous teardown has left none, so each test starts with an empty log.
    manager_->clear();
  }
  void TearDown() override {
    // A lookup still under way is cancelled first, so that its answer can't arrive while the run
    // loop is drained below or during the next test.
    if (manager_->reverseGeoCoder()) manager_->reverseGeoCoder()->cancel();
    manager_->setReverseGeoCoder(nullptr);
    manager_->clear();
    platform::PanelPresenter::dismissAll();
    platform::RunLoop::main().runUntilIdle();
    platform::UserDefaults::resetStandardForTesting();
  }
  // Runs the main loop until the lookup has ended, and returns false on timeout. The event posted
  // by search() itself isn't enough: success ends with "finished", while a failed lookup ends with
  // a plain "changed".
  bool finishedOrCleared() {
    return platform::RunLoop::main().runUntil(
        [&] { return log_.events.size() > 1 && (log_.events.back() == "finished" || log_.events.back() == "changed"); },
        10);
  }

  // Members are built in this order and destroyed in reverse, so the sandbox is there before the
  // service starts and goes after it has stopped.
  testsupport::TemporarySandbox sandbox_;
  placetest::RunningLocationService service_;
  std::shared_ptr<ReversePointDataManager> manager_ = ReversePointDataManager::defaultManager();
  NotificationLog log_;
};

TEST_F(ReversePointDataManagerTest, PlaceholderFirstThenTheFoundPlaceAtTheSamePosition) {
  manager_->search(kNearStation);
  ASSERT_TRUE(manager_->isReversePointValid());
  // Kept so that the test can later prove that the same object was filled in.
  const std::shared_ptr<JsonPOIInfo> held = manager_->reversePoint();
  EXPECT_EQ(held->name(), "长按选择的点");
  EXPECT_EQ(held->addr(), "正在检索...");
  EXPECT_EQ(held->category(), "长按选择的点");
  EXPECT_EQ(held->pointx(), Value(CoordinateTransformer::clientToServerX(kNearStation.x)));
  EXPECT_EQ(held->pointy(), Value(CoordinateTransformer::clientToServerY(kNearStation.y)));
  // Taken before the answer arrives, for the comparison at the end of the test.
  const _ZGMapPoint position = held->coordinate();
  EXPECT_EQ(log_.events, std::vector<std::string>{"changed animated"});

  ASSERT_TRUE(finishedOrCleared());
  EXPECT_EQ(log_.events, (std::vector<std::string>{"changed animated", "updated", "changed", "finished"}));
  EXPECT_EQ(manager_->reversePoint(), held) << "the held record is filled in, not replaced";
  EXPECT_EQ(held->name(), "合肥站附近");
  EXPECT_NE(held->addr(), "正在检索...");
  EXPECT_FALSE(held->addr().empty());
  // The suffix "附近" belongs to the displayed name only; the content keeps the plain name of the
  // found place.
  EXPECT_EQ(held->content()["name"], Value("合肥站"));
  EXPECT_FALSE(held->uid().empty());
  EXPECT_EQ(held->coordinate(), position) << "the found place does not move the point";
}

TEST_F(ReversePointDataManagerTest, ALaterLongPressWithdrawsTheFirstLookup) {
  manager_->search(kNearStation);
  // Holds on to the first lookup, which the second search replaces in the manager, so that its
  // state can still be examined.
  const auto first = manager_->reverseGeoCoder();
  manager_->search(kNearSouthStation);
  EXPECT_FALSE(first->isQuerying());
  EXPECT_EQ(first->delegate(), nullptr);

  ASSERT_TRUE(finishedOrCleared());
  // Gives a late answer of the withdrawn lookup time to show up; it would add events to the single
  // sequence expected below.
  platform::RunLoop::main().runFor(0.3);
  EXPECT_EQ(log_.events,
            (std::vector<std::string>{"changed animated", "changed animated", "updated", "changed", "finished"}));
  EXPECT_EQ(manager_->reversePoint()->name(), "合肥南站附近");
  EXPECT_EQ(first->poi(), nullptr);
}

TEST_F(ReversePointDataManagerTest, AFailedLookupAlertsAndDropsThePoint) {
  // This position is far from the sample city's places, so the lookup finds nothing. The second
  // event is the removal of the placeholder, and no "finished" follows.
  manager_->search(CoordinateTransformer::coordinateToClientPoint({116.39, 39.91}));
  ASSERT_TRUE(finishedOrCleared());
  EXPECT_EQ(log_.events, (std::vector<std::string>{"changed animated", "changed"}));
  EXPECT_FALSE(manager_->isReversePointValid());
  const auto panels = platform::PanelPresenter::openPanels();
  ASSERT_EQ(panels.size(), 1u);
  auto alert = std::dynamic_pointer_cast<platform::AlertView>(panels[0]);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "获取当前点信息失败");
  EXPECT_EQ(alert->message(), "");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
}

TEST_F(ReversePointDataManagerTest, ClearAndReplaceTellTheOverlay) {
  manager_->clear();
  EXPECT_TRUE(log_.events.empty()) << "nothing held, nothing posted";

  Value content = Value::dictionary({{"name", "分享的地方"}, {"pointx", 13055000}, {"pointy", 3745000}});
  auto shared = JsonPOIInfo::initWithContent(content);
  // A ready record needs no lookup: all three events are there as soon as the call returns,
  // without running the loop, and the change isn't animated.
  manager_->replaceReversePointWithPOI(shared);
  EXPECT_EQ(manager_->reversePoint(), shared);
  EXPECT_EQ(log_.events, (std::vector<std::string>{"updated", "changed", "finished"}));

  manager_->clear();
  EXPECT_FALSE(manager_->isReversePointValid());
  EXPECT_EQ(log_.events.back(), "changed");
}

}  // namespace
