// The navigation manager over the real service on 127.0.0.1: a whole trip driven fix by fix on
// the hand-driven clock, with its prompts, the junction pictures fetched, a detour that makes
// the route be calculated again, and the arrival; and the ways a calculation fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/coordinate_transformer.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/location/track.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "route/nav/wide_string.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "route/route_search_data_manager.hpp"
#include "tests/route/navigation/navigation_test_support.hpp"
#include "tests/support/service_process.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
// "大蜀山国家森林公园" of the sample city, server units.
constexpr _RouteGuidanceMapPoint kDestination{13044311, 3743643};
constexpr _RouteGuidanceMapPoint kStationSquare{13059499, 3751470};  // "合肥站"

struct Heard {
  int32_t code;
  std::string text;
  int32_t distance;  // metres to the junction ahead when heard
  bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& h, std::ostream* os) { *os << "{" << h.code << ", \"" << h.text << "\", " << h.distance << "}"; }

// Plays the guidance screen's part: records what the engine says, answers every prompt as spoken,
// and asks for a new route when the car left the old one.
class RecordingScreen : public RouteNavigationDelegate {
 public:
  explicit RecordingScreen(RouteNavigationDataManager& manager) : manager_(manager) {}
  void didUpdateEvent(const _RouteGuidanceEventPoint& event, const _RouteGuidanceAccessoryPoint& accessory) override {
    for (size_t i = pendingFrom_; i < heard.size(); ++i) heard[i].distance = event.distance;
    pendingFrom_ = heard.size();
    lastEvent = event;
    if (accessory.type != 0) accessoriesSeen.push_back(accessory.type);
  }
  int32_t didCallback(int32_t code, void* param) override {
    std::string text;
    if (code == kRouteGuidancePrompt && param) text = stringFromUTF16Buffer(static_cast<const RGChar*>(param));
    heard.push_back({code, text, 0});
    if (code == kRouteGuidanceOffRoute) manager_.reCalculate();
    if (code == kRouteGuidanceArrival) manager_.setCanUpdateLocation(false);
    return 1;
  }
  void routeCalculateStart() override { events.push_back("calculate start"); }
  void routeCalculateFinished() override { events.push_back("calculate finished"); }
  void routeCalculateFailed() override { events.push_back("calculate failed"); }
  void routeReCalculateStart() override { events.push_back("recalculate start"); }
  void routeReCalculateFinished() override { events.push_back("recalculate finished"); }
  void routeReCalculateFailed() override { events.push_back("recalculate failed"); }
  void routeCalculateCanceled() override { events.push_back("canceled"); }
  void routeCalculateNoResult() override { events.push_back("no result"); }

  std::vector<Heard> heard;
  std::vector<std::string> events;
  std::vector<int32_t> accessoriesSeen;
  _RouteGuidanceEventPoint lastEvent{};

 private:
  RouteNavigationDataManager& manager_;
  size_t pendingFrom_ = 0;
};

class NavigationTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navtest::useProgramSandbox();
    platform::UserDefaults::resetStandardForTesting();
    clock_ = std::make_shared<platform::ManualClock>(1797207300.0);
    platform::Clock::setCurrent(clock_);
    manager_ = std::make_shared<RouteNavigationDataManager>();
    screen_ = std::make_unique<RecordingScreen>(*manager_);
    manager_->setDelegate(screen_.get());
    auto parameter = std::make_shared<RouteSearchParameter>();
    parameter->setDestPoint(GVPointInfo::initWithName(
        "大蜀山国家森林公园",
        {CoordinateTransformer::serverToClientX(kDestination.x), CoordinateTransformer::serverToClientY(kDestination.y)}));
    RouteSearchDataManager::defaultManager().setSearchParameter(parameter);
    RouteSearchDataManager::defaultManager().setResult(nullptr);
  }
  void TearDown() override {
    manager_->setDelegate(nullptr);
    manager_->resetForTesting();
    platform::RunLoop::main().runUntilIdle();
    platform::Settings::shared().clearOverridesForTesting();
    platform::Clock::setCurrent(nullptr);
  }
  void pointServiceAt(const std::string& address) {
    platform::Settings::shared().setOverrideForTesting(kNavigationServiceServerSetting, platform::Value(address));
  }

  // One fix at a server position; the matched position comes back in the pointers.
  bool feed(_RouteGuidanceMapPoint at, double course, double speed = 12) {
    clock_->advance(1.5);
    const platform::Location fix({CoordinateTransformer::serverYToLatitude(at.y), CoordinateTransformer::serverXToLongitude(at.x)},
                                 0, 10, -1, course, speed, clock_->date());
    double longitude = fix.coordinate().longitude, latitude = fix.coordinate().latitude, c = course;
    return manager_->writeLocation(fix, &longitude, &latitude, &c);
  }

  static double bearing(_RouteGuidanceMapPoint a, _RouteGuidanceMapPoint b) {
    double degrees = std::atan2(double(b.x) - a.x, double(b.y) - a.y) * 180 / kPi;
    return degrees < 0 ? degrees + 360 : degrees;
  }

  // Drives the loaded route from point `from` on, `step` units a fix, until `stop` says so.
  void drive(size_t from, int step, const std::function<bool(size_t segment)>& stop) {
    const auto points = manager_->result()->mapPoints();
    for (size_t k = from + 1; k < points.size(); ++k) {
      const auto a = points[k - 1], b = points[k];
      const double length = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
      for (double s = 0; s < length; s += step) {
        if (stop(k - 1)) return;
        feed({int32_t(a.x + (b.x - a.x) * s / length), int32_t(a.y + (b.y - a.y) * s / length)}, bearing(a, b));
      }
    }
    feed(points.back(), bearing(points[points.size() - 2], points.back()));
  }

  bool waitFor(const std::string& event) {
    return platform::RunLoop::main().runUntil(
        [&] { return std::find(screen_->events.begin(), screen_->events.end(), event) != screen_->events.end(); }, 20);
  }

  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<RouteNavigationDataManager> manager_;
  std::unique_ptr<RecordingScreen> screen_;
};

std::vector<std::string> promptsOf(const std::vector<Heard>& heard) {
  std::vector<std::string> texts;
  for (const Heard& h : heard) {
    if (h.code == kRouteGuidancePrompt) texts.push_back(h.text);
  }
  return texts;
}

TEST_F(NavigationTripTest, AWholeTripWithADetourAndTheArrival) {
  testsupport::ServiceProcess service;
  pointServiceAt(service.address());
  // The car waits at the station square: the first request starts there.
  EXPECT_FALSE(feed(kStationSquare, 0, 0)) << "not navigating yet";
  manager_->calculate();
  EXPECT_FALSE(manager_->canUpdateLocation()) << "no fix is matched while the route is asked for";
  ASSERT_TRUE(waitFor("calculate finished"));
  const auto first = manager_->result();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->totalDistance(), manager_->result()->totalDistance());
  EXPECT_TRUE(manager_->needsPlayTTs()) << "the first fix speaks at once";
  EXPECT_EQ(manager_->navigationURL().find("routeid"), std::string::npos);

  // The junction pictures of the first turn arrive and are cached.
  const auto picture = first->nextDownloadImageInfo();
  if (picture) {
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return picture->isPatternImageExist() && picture->isArrowImageExist(); }, 20));
    EXPECT_TRUE(picture->loadArrowImage());
  }

  // Drive to half-way along the second road, then leave it sideways.
  const int32_t secondJunction = first->eventPoints()[1].pointIndex;
  drive(0, 25, [&](size_t segment) { return int32_t(segment) >= secondJunction - 4; });
  ASSERT_FALSE(promptsOf(screen_->heard).empty());
  const auto& points = first->mapPoints();
  const _RouteGuidanceMapPoint off = points[size_t(secondJunction - 4)];
  for (int i = 1; i <= 4 && screen_->events.back() != "recalculate start"; ++i) {
    feed({off.x + 400 * i, off.y + 400 * i}, 45);
  }
  ASSERT_EQ(screen_->events.back(), "recalculate start");
  EXPECT_NE(manager_->navigationURL().find("&routeid=" + first->routeId()), std::string::npos);
  ASSERT_TRUE(waitFor("recalculate finished"));
  EXPECT_NE(manager_->result(), first);
  EXPECT_FALSE(manager_->isReCalculating());

  // Back on the new route to its end.
  drive(0, 25, [&](size_t) { return !manager_->canUpdateLocation(); });
  std::vector<int32_t> codes;
  for (const Heard& h : screen_->heard) codes.push_back(h.code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), kRouteGuidanceOffRoute), codes.end());
  EXPECT_EQ(codes.back(), kRouteGuidanceArrival);
  EXPECT_EQ(screen_->events,
            (std::vector<std::string>{"calculate finished", "recalculate start", "recalculate finished"}));
  // What was said, with the metres to the junction ahead at that fix: the first turn is spoken
  // at once; the detour leaves the ring road (2), and the new route leads round to the park.
  const std::vector<Heard> expected = {
      {kRouteGuidancePrompt, "1公里后，向左前方，驶入绕城高速方向", 947},
      {kRouteGuidancePrompt, "前方250米，固定测速照相，限速60", 947},
      {kRouteGuidancePrompt, "600米后，向左前方，驶入绕城高速方向", 716},
      {kRouteGuidancePrompt, "600米后，高速收费站，请减速慢行", 670},
      {kRouteGuidanceJunctionNear, "", 522},
      {kRouteGuidancePrompt, "前方，高速收费站，请减速慢行", 156},
      {kRouteGuidancePrompt, "前方，向左前方转弯", 114},
      {kRouteGuidanceJunctionPassed, "", 18120},
      {kRouteGuidancePrompt, "前方18点一公里，请保持顺行", 18120},
      {kRouteGuidancePrompt, "前方11点8公里，请保持顺行", 11858},
      {kRouteGuidancePrompt, "600米后，服务区，请检查燃油是否充足", 9855},
      {kRouteGuidancePrompt, "前方3点5公里，请保持顺行", 3568},
      {kRouteGuidanceOffRoute, "", 2637},
      {kRouteGuidancePrompt, "1点5公里后，向右转，驶入科学大道方向", 1515},
      {kRouteGuidancePrompt, "600米后，向右转，驶入科学大道方向", 707},
      {kRouteGuidancePrompt, "300米后，向右转，驶入科学大道方向", 365},
      {kRouteGuidanceJunctionNear, "", 214},
      {kRouteGuidancePrompt, "前方，向右转", 65},
      {kRouteGuidancePrompt, "前方500米，固定测速照相，限速60", 23},
      {kRouteGuidanceJunctionPassed, "", 864},
      {kRouteGuidancePrompt, "600米后，向右转，驶入长丰路方向", 707},
      {kRouteGuidanceJunctionNear, "", 516},
      {kRouteGuidancePrompt, "前方，向右转", 117},
      {kRouteGuidanceJunctionPassed, "", 2004},
      {kRouteGuidancePrompt, "前方500米，固定测速照相，限速60", 1687},
      {kRouteGuidancePrompt, "1公里后，向左转，驶入绕城高速方向", 1215},
      {kRouteGuidancePrompt, "600米后，向左转，驶入绕城高速方向", 715},
      {kRouteGuidancePrompt, "600米后，高速收费站，请减速慢行", 715},
      {kRouteGuidanceJunctionNear, "", 523},
      {kRouteGuidancePrompt, "前方，高速收费站，请减速慢行", 157},
      {kRouteGuidancePrompt, "前方，向左转", 115},
      {kRouteGuidanceJunctionPassed, "", 3232},
      {kRouteGuidancePrompt, "前方3点二公里，请保持顺行", 3232},
      {kRouteGuidancePrompt, "600米后，服务区，请检查燃油是否充足", 2411},
      {kRouteGuidancePrompt, "2公里后，向右转，驶入黄山路方向", 2221},
      {kRouteGuidancePrompt, "1公里后，向右转，驶入黄山路方向", 1218},
      {kRouteGuidancePrompt, "600米后，向右转", 708},
      {kRouteGuidanceJunctionNear, "", 517},
      {kRouteGuidancePrompt, "前方500米，固定测速照相，限速60", 219},
      {kRouteGuidancePrompt, "前方，向右转", 156},
      {kRouteGuidanceJunctionPassed, "", 1015},
      {kRouteGuidancePrompt, "1公里后，到达目的地附近，", 1015},
      {kRouteGuidancePrompt, "600米后，到达目的地附近，", 717},
      {kRouteGuidanceJunctionNear, "", 519},
      {kRouteGuidancePrompt, "前方，到达目的地附近，", 57},
      {kRouteGuidanceArrival, "", 57},

  };
  EXPECT_EQ(screen_->heard, expected);
  // The roadside items of the sample city were on the way: cameras, a toll station, a service area.
  for (int32_t kind : {2, 3, 4}) {
    EXPECT_NE(std::find(screen_->accessoriesSeen.begin(), screen_->accessoriesSeen.end(), kind),
              screen_->accessoriesSeen.end()) << kind;
  }
}

// The destination's name reaches the navigation service whole, whatever it holds.
TEST_F(NavigationTripTest, TheDestinationNameCannotSplitTheRequest) {
  auto parameter = std::make_shared<RouteSearchParameter>();
  parameter->setDestPoint(GVPointInfo::initWithName("A&notoll=1+", {0, 0}));
  RouteSearchDataManager::defaultManager().setSearchParameter(parameter);
  const std::string url = manager_->navigationURL();
  EXPECT_NE(url.find("&dest=2$$$$$$A%26notoll%3D1%2B&cond=0"), std::string::npos) << url;
  EXPECT_EQ(url.find("&notoll=1"), std::string::npos) << url;
}

// A calculation ends navigation in one of three ways, and says which.
TEST_F(NavigationTripTest, FailedAndUnusableAnswersEndNavigationAndSayWhy) {
  testsupport::HTTPTestServer server;
  server.setHandler([](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse response;
    response.body = "{\"info\": {\"error\": 0, \"type\": 44}, \"coors\": \"1,2,3";  // cut short
    return response;
  });
  struct Case {
    const char* what;
    std::string address;
    bool recalculate;
    const char* outcome;
  } cases[] = {
      {"a truncated answer", server.url("/"), false, "no result"},
      {"nobody listens", "http://127.0.0.1:1/", false, "calculate failed"},
      {"nobody listens on recalculating", "http://127.0.0.1:1/", true, "recalculate failed"},
  };
  for (const Case& c : cases) {
    screen_->events.clear();
    pointServiceAt(c.address);
    ASSERT_TRUE(manager_->startNavigationWithJson(navtest::sampleAnswer())) << c.what;
    bool shown = true;
    platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        kGVShowRouteNavigationNotification, [&](const platform::Notification& n) {
          shown = std::any_cast<platform::Value>(n.object).asBool();
        });
    if (c.recalculate) {
      manager_->reCalculate();
    } else {
      manager_->calculate();
    }
    ASSERT_TRUE(waitFor(c.outcome)) << c.what;
    EXPECT_FALSE(manager_->isNavigating()) << c.what;
    EXPECT_FALSE(manager_->isReCalculating()) << c.what;
    EXPECT_FALSE(shown) << c.what << ": the main screen leaves navigation";
    EXPECT_FALSE(manager_->canUpdateLocation()) << c.what << ": nothing stale is matched";
  }
}

// Each junction picture that does not come is asked for once more, then left missing.
TEST_F(NavigationTripTest, AMissingJunctionPictureIsAskedForTwiceAtMost) {
  testsupport::HTTPTestServer pictures;  // answers every picture with 404
  std::string answer = navtest::sampleAnswer();
  // Point the answer's pictures at the test server, under names no other test caches.
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = answer.find(from); at != std::string::npos; at = answer.find(from, at + to.size())) {
      answer.replace(at, from.size(), to);
    }
  };
  replaceAll("http://127.0.0.1:9/junction/pattern/", pictures.url("/pattern/missing-"));
  replaceAll("http://127.0.0.1:9/junction/arrow/", pictures.url("/arrow/missing-"));
  ASSERT_TRUE(manager_->startNavigationWithJson(answer));
  const auto info = manager_->result()->nextDownloadImageInfo();
  ASSERT_TRUE(info);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pictures.requestCount() >= 4; }, 20));
  platform::RunLoop::main().runUntil([&] { return false; }, 0.5);
  EXPECT_EQ(pictures.requestCount(), 4u) << "pattern and arrow, each once more";
  EXPECT_FALSE(info->isPatternImageExist());
  EXPECT_EQ(info->loadPatternImage(), nullptr);
}

// With "RecordGPSTrack" the device's fixes go, one line each, to a text track named by the local
// time the route was loaded, fixes of the calculation included, and the location replay reads it
// back fix for fix.
TEST_F(NavigationTripTest, RecordsTheDrivenFixesToATrackTheReplayReads) {
  platform::UserDefaults::standard().setBool(kRecordGPSTrackKey, true);
  ASSERT_TRUE(manager_->startNavigationWithJson(navtest::sampleAnswer()));
  ASSERT_TRUE(manager_->trackPath());
  const auto path = *manager_->trackPath();
  EXPECT_EQ(path.filename().string(), platform::formatDate(clock_->date(), "yyyyMMdd-HHmmss") + ".txt");
  EXPECT_EQ(path.parent_path(), std::filesystem::path(GVFileManager::defaultManager()->userDirectory()));
  const std::vector<_RouteGuidanceMapPoint> points = manager_->result()->mapPoints();  // a copy: cancel drops it
  for (size_t i = 0; i < 5; ++i) feed(points[i], 90, 10 + double(i));
  manager_->setCanUpdateLocation(false);  // as while a route is asked for: recorded, not matched
  feed(points[5], 90, 15);
  manager_->cancel();
  EXPECT_FALSE(manager_->trackPath() && manager_->canUpdateLocation());
  const auto text = platform::readFile(path);
  ASSERT_TRUE(text.ok());
  const std::string firstLine(text->begin(), std::find(text->begin(), text->end(), uint8_t('\n')));
  char expected[160];
  std::snprintf(expected, sizeof expected, "%lf, %lf, %lf, %lf, %lf, %lf",
                CoordinateTransformer::serverXToLongitude(points[0].x), CoordinateTransformer::serverYToLatitude(points[0].y),
                10.0, 90.0, 10.0, clock_->date().timeIntervalSince1970() - 7.5);
  EXPECT_EQ(firstLine, expected) << "longitude, latitude, accuracy, course, speed, time";
  const auto track = platform::readTrackFile(path);
  ASSERT_TRUE(track.ok()) << track.error().description;
  ASSERT_EQ(track->size(), 6u);
  EXPECT_NEAR((*track)[2].speedMetersPerSecond, 12, 1e-6);
  EXPECT_NEAR((*track)[2].coordinate.longitude, CoordinateTransformer::serverXToLongitude(points[2].x), 1e-6);
  EXPECT_NEAR((*track)[5].timeSeconds - (*track)[0].timeSeconds, 7.5, 1e-6);
}

}  // namespace
