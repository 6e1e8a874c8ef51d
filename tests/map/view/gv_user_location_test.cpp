// The user's location as a place record: its texts by state and lookup, its position in the
// content, and the address lookup when its callout opens (against the real location service).
#include "map/view/gv_user_location.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/core/place/running_location_service.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Value;

// What the callout and the card hear: "updated" (the record changed), "reverse" (name or address).
class Log {
 public:
  // The observers are registered by notification name alone, so posts about any record land in the
  // log. The callbacks capture this, so a Log has to stay at one address while they are
  // registered.
  Log() {
    auto& center = platform::NotificationCenter::defaultCenter();
    updated_ = center.addObserver(GVJsonPOIInfoInfoDidUpdateNotification,
                                  [this](const platform::Notification&) { events.push_back("updated"); });
    reverse_ = center.addObserver(GVUserLocationDidUpdateReverseInfo,
                                  [this](const platform::Notification&) { events.push_back("reverse"); });
  }
  // Returns the events and leaves the list empty, so each check covers just what was posted since
  // the previous take.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  std::vector<std::string> events;

 private:
  // Declared after events and therefore destroyed before it, so the tokens go while the list that
  // the callbacks write to still exists.
  platform::ObserverToken updated_, reverse_;
};

class NameSink : public GVMyLocationNameSink {
 public:
  void setMyLocationName(const std::string& name) override { names.push_back(name); }
  std::vector<std::string> names;
};

// The content starts with the bare name, and setName then gives the place a longer one: 合肥站
// becomes 合肥站附近. The optional svid entry is what lets a test see hasStreetview turn true.
std::shared_ptr<JsonPOIInfo> foundPlace(const char* name, bool withStreetView) {
  Value content = Value::dictionary({{"uid", "hf24"}, {"name", name}, {"addr", "站前路"}});
  if (withStreetView) content.set("xpinfo", Value::dictionary({{"svid", "1001"}}));
  auto place = JsonPOIInfo::initWithContent(content);
  place->setName(std::string(name) + "附近");
  return place;
}

// Written in server units and converted once, because setMapPoint and coordinate work in client
// map units while the content holds server units.
const _ZGMapPoint kStation{CoordinateTransformer::serverToClientX(13059499),
                           CoordinateTransformer::serverToClientY(3751470)};

TEST(GVUserLocationTest, StartsAsMyLocationAtItsMapPoint) {
  auto user = std::make_shared<GVUserLocation>();
  EXPECT_EQ(user->userLocationType(), 0);
  EXPECT_EQ(user->name(), "我的位置");
  EXPECT_EQ(user->addr(), "正在检索...");
  EXPECT_EQ(user->title(), "我的位置");
  EXPECT_EQ(user->subtitle(), "正在检索...");
  EXPECT_EQ(user->category(), "我的位置");
  EXPECT_FALSE(user->content().contains("pointx")) << "no position before the first fix";

  // One call sets both forms of the position: coordinate returns the point as given, and the
  // content receives it converted to server units.
  user->setMapPoint(kStation);
  EXPECT_EQ(user->coordinate(), kStation);
  EXPECT_EQ(user->content()["pointx"], Value(CoordinateTransformer::clientToServerX(kStation.x)));
  EXPECT_EQ(user->content()["pointy"], Value(CoordinateTransformer::clientToServerY(kStation.y)));
}

// The texts of each state: as set, as cleared, after a found place, after a failed lookup.
TEST(GVUserLocationTest, TextsFollowTheStateTable) {
  struct Case {
    int state;
    const char* initialName;
    const char* initialAddr;
    const char* foundName;
    const char* foundAddr;
    const char* failedName;
    const char* failedAddr;
  };
  // State 0 puts a prefix before the found name and shows the address. State 1 builds a sentence
  // around the name and keeps the address empty. State 2 shows its fixed text whatever the lookup
  // brings.
  for (const Case& c : std::vector<Case>{
           {0, "我的位置", "正在检索...", "我的位置: 合肥站附近", "站前路", "我的位置", "检索失败"},
           {1, "正在查询当前位置...", "", "我在合肥站附近", "", "查询当前位置失败", ""},
           {2, "重播录音", "", "重播录音", "", "重播录音", ""},
       }) {
    SCOPED_TRACE(c.state);
    auto user = std::make_shared<GVUserLocation>();
    user->setMapPoint(kStation);
    // Created after the position is set, so the log begins with the state change.
    Log log;
    user->setUserLocationType(c.state);
    // 0 is the state a new record starts in, so setting it posts nothing. The other two are real
    // changes and post both notifications, in this order.
    EXPECT_EQ(log.take(), c.state == 0 ? std::vector<std::string>{}
                                       : (std::vector<std::string>{"updated", "reverse"}));
    EXPECT_EQ(user->name(), c.initialName);
    EXPECT_EQ(user->addr(), c.initialAddr);
    EXPECT_EQ(user->category(), "我的位置");
    EXPECT_EQ(user->coordinate(), kStation);
    EXPECT_EQ(user->content()["pointx"], Value(CoordinateTransformer::clientToServerX(kStation.x))) << "a new state keeps the position in the content";

    auto geocoder = GVReverseGeoCoder::initWithCoordinate(kStation);
    // The delegate methods are called directly, so both outcomes can be checked without waiting
    // for an answer.
    user->reverseGeocoderDidFindPOI(*geocoder, foundPlace("合肥站", true));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"updated", "reverse"}));
    EXPECT_EQ(user->name(), c.foundName);
    EXPECT_EQ(user->addr(), c.foundAddr);
    EXPECT_TRUE(user->hasStreetview()) << "street view comes with the found place";

    // Clearing goes back to the initial texts of the current state, not to those of state 0, and
    // posts the reverse notification alone.
    user->clearReversePOIInfo();
    EXPECT_EQ(log.take(), std::vector<std::string>{"reverse"});
    EXPECT_EQ(user->name(), c.initialName);
    EXPECT_EQ(user->addr(), c.initialAddr);
    EXPECT_FALSE(user->hasStreetview());

    user->reverseGeocoderDidFailWithError(*geocoder, std::nullopt);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"updated", "reverse"}));
    EXPECT_EQ(user->name(), c.failedName);
    EXPECT_EQ(user->addr(), c.failedAddr);
  }
}

TEST(GVUserLocationTest, StateChangesOnlyWhenDifferentAndBackToNormal) {
  auto user = std::make_shared<GVUserLocation>();
  Log log;
  user->setUserLocationType(0);
  EXPECT_TRUE(log.take().empty());
  user->setUserLocationType(2);
  user->setUserLocationType(0);
  // Two real changes, 0 to 2 and 2 to 0, post a pair each. The first call, 0 to 0, added nothing.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"updated", "reverse", "updated", "reverse"}));
  EXPECT_EQ(user->name(), "我的位置");
  EXPECT_EQ(user->addr(), "正在检索...");
}

TEST(GVUserLocationTest, FoundNamesGoToTheTaxiOrderExceptTheReplay) {
  auto sink = std::make_shared<NameSink>();
  // The sink is held by the class, not by one record, so it is replaced with an empty one at the
  // end to keep later tests from reaching this one.
  GVUserLocation::setMyLocationNameSink(sink);
  auto user = std::make_shared<GVUserLocation>();
  user->addReversePOIInfo(foundPlace("合肥站", false));
  user->addReversePOIInfo(foundPlace("重播录音", false));  // named "重播录音附近"
  // What is held back is the found place's own name, since the record stays in state 0 throughout.
  // The whole name has to match: 重播录音附近 reaches the sink, 重播录音 does not.
  auto replay = JsonPOIInfo::initWithContent(Value::dictionary({{"name", "重播录音"}}));
  user->addReversePOIInfo(replay);
  EXPECT_EQ(sink->names, (std::vector<std::string>{"合肥站附近", "重播录音附近"}));
  GVUserLocation::setMyLocationNameSink({});
}

TEST(GVUserLocationTest, ACopyIsAPlainPlaceAtTheUsersPosition) {
  auto user = std::make_shared<GVUserLocation>();
  user->setMapPoint(kStation);
  user->addReversePOIInfo(foundPlace("合肥站", false));
  user->setAngle(30);
  std::shared_ptr<JsonPOIInfo> copy = user->copy();
  // typeid looks at the object itself, so this shows that the copy is no longer a GVUserLocation.
  // It keeps the composed name as plain text, while the angle of 30 is not carried over.
  EXPECT_EQ(typeid(*copy), typeid(JsonPOIInfo));
  EXPECT_EQ(copy->name(), "我的位置: 合肥站附近");
  EXPECT_EQ(copy->category(), "我的位置");
  EXPECT_EQ(copy->angle(), 0);
  // The copy reads its position from the content, in whole server units.
  EXPECT_NEAR(copy->coordinate().x, kStation.x, 64);
  // The margin of 64 map units absorbs the rounding to whole server units on the way there and
  // back.
  EXPECT_NEAR(copy->coordinate().y, kStation.y, 64);
}

class GVUserLocationLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::UserDefaults::resetStandardForTesting(); }
  // Lets pending main-loop work finish while the service and the sandbox still exist, since the
  // fixture's members are destroyed after TearDown.
  void TearDown() override {
    platform::RunLoop::main().runUntilIdle();
    platform::UserDefaults::resetStandardForTesting();
  }
  // Counts the reverse geocoding tasks in the shared pool and passes over other commands. The pool
  // is not tied to one record, so lookups of any record are included.
  static size_t lookupsInFlight() {
    size_t count = 0;
    for (const auto& item : GVConnectionPool::defaultConnectionPool().tasks()) {
      if (item->cmd() == GVReverseGeoCoder::kReverseGeocodingCommand) ++count;
    }
    return count;
  }
  // Runs the main loop until the lookup ends or the time limit of 10 passes, and returns false in
  // the second case. The record needs a geocoder by then, so call it after calloutWillAppear.
  bool answered(const std::shared_ptr<GVUserLocation>& user) {
    return platform::RunLoop::main().runUntil([&] { return !user->reverseGeoCoder()->isQuerying(); }, 10);
  }

  // Built in this order and destroyed in reverse: the sandbox is in place before the service
  // starts and outlives it.
  testsupport::TemporarySandbox sandbox_;
  placetest::RunningLocationService service_;
  Log log_;
};

TEST_F(GVUserLocationLookupTest, OpeningTheCalloutLooksUpOnceAndReusesAtTheSamePlace) {
  auto user = std::make_shared<GVUserLocation>();
  user->setMapPoint(kStation);
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 1u);
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 1u) << "nothing new while the lookup runs";
  ASSERT_TRUE(answered(user));
  EXPECT_EQ(user->name(), "我的位置: 合肥站附近");
  EXPECT_FALSE(user->addr().empty());
  EXPECT_NE(user->addr(), "正在检索...");
  // Opening the callout clears the old texts and posts one reverse, then the answer posts updated
  // and reverse. The second opening, made while the lookup ran, adds nothing.
  EXPECT_EQ(log_.take(), (std::vector<std::string>{"reverse", "updated", "reverse"}));

  // Within 9 map units the place found is reused, named as the server named it.
  user->setMapPoint({kStation.x + 9, kStation.y - 9});
  // The limit applies to each axis separately: (9, −9) is about 12.7 units away in a straight line
  // and is still reused. The record keeps the user's new position and takes just the texts from
  // the place.
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 0u);
  EXPECT_EQ(user->name(), "合肥站");
  EXPECT_EQ(user->coordinate(), (_ZGMapPoint{kStation.x + 9, kStation.y - 9}));
  EXPECT_EQ(user->content()["pointx"].asInt(), CoordinateTransformer::clientToServerX(kStation.x + 9));
  EXPECT_EQ(log_.take(), (std::vector<std::string>{"updated", "reverse"}));

  // Farther away, a new lookup.
  user->setMapPoint({kStation.x + 10, kStation.y});
  // The distance is measured from where the lookup was made, not from the last reuse. This point
  // is 10 units from the station on x, but only 1 and 9 from the previous point, which would have
  // been close enough.
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 1u);
  EXPECT_EQ(user->name(), "我的位置");
  EXPECT_EQ(user->addr(), "正在检索...");
  ASSERT_TRUE(answered(user));
}

TEST_F(GVUserLocationLookupTest, AFailedLookupIsAskedAgainAtTheSamePlace) {
  auto user = std::make_shared<GVUserLocation>();
  // Longitude comes first. The service finds no place at this point, which gives the failed state
  // the test needs.
  user->setMapPoint(CoordinateTransformer::coordinateToClientPoint({116.39, 39.91}));
  user->calloutWillAppear();
  ASSERT_TRUE(answered(user));
  EXPECT_EQ(user->addr(), "检索失败");
  // A failure is not kept as a result, so opening again at the unchanged point sends another
  // lookup and brings back the searching text.
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 1u);
  EXPECT_EQ(user->addr(), "正在检索...");
  ASSERT_TRUE(answered(user));
}

TEST_F(GVUserLocationLookupTest, ReplayLooksNothingUpAndAGoneRecordWithdrawsItsLookup) {
  auto user = std::make_shared<GVUserLocation>();
  user->setMapPoint(kStation);
  user->setUserLocationType(2);
  // Discards the posts of the state change, so the next check sees just what opening the callout
  // posts.
  log_.take();
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 0u);
  EXPECT_EQ(log_.take(), std::vector<std::string>{"reverse"});

  user->setUserLocationType(1);
  user->calloutWillAppear();
  EXPECT_EQ(lookupsInFlight(), 1u);
  // Holding the geocoder keeps it alive after the record is gone, so its state can still be read.
  // The record's end has to take the task out of the pool and clear the delegate, which would
  // otherwise point to a destroyed object.
  const std::shared_ptr<GVReverseGeoCoder> lookup = user->reverseGeoCoder();
  user.reset();
  EXPECT_EQ(lookupsInFlight(), 0u);
  EXPECT_FALSE(lookup->isQuerying());
  EXPECT_EQ(lookup->delegate(), nullptr);
}

}  // namespace
