// The shuttle manager on the hand-driven clock with a recording environment: the display switch,
// the saved line, the companies and lines answers, the poll of both directions every 5 s and each
// way it stops (switched off, a failed request, no bus running), and bad answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/shuttle/zg_shuttle_mgr.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;

namespace {

// Writes into the same list that showToast appends texts to, so the order of texts and hides can
// be read from one place.
class RecordedToast final : public ZGShuttleToast {
 public:
  explicit RecordedToast(std::vector<std::string>& log) : log_(log) {}
  void hide() override { log_.push_back("hide"); }

 private:
  std::vector<std::string>& log_;
};

// A finished item of the command with the text as its body and the request's context.
std::shared_ptr<GVConnectionItem> answered(const std::shared_ptr<GVConnectionItem>& request, std::string_view text) {
  // The request object itself is filled in and handed back, so the manager gets the very item it
  // sent. Answering one index twice reuses that item with a new body.
  request->setStatusCode(200);
  request->setResponseData(platform::Data(text.begin(), text.end()));
  return request;
}

// Builds a good line2stop answer (error 0, type 82). Without stops it carries the buses alone,
// like a refreshing answer, and points is then ignored; with stops, nullopt leaves the "points"
// key out.
std::string line2stop(const Value& buses, bool withStops, std::optional<std::string> points = "100,200;300,400") {
  Value detail = Value::dictionary({{"rtbus_list", buses}});
  if (withStops) {
    detail.set("stations", Value::array({Value::dictionary({{"uid", "s1"}, {"name", "东门"}, {"pointx", 1.5}, {"pointy", 2.5}}),
                                         Value::dictionary({{"uid", "s2"}, {"name", "西门"}, {"pointx", 3}, {"pointy", 4}})}));
    if (points) detail.set("points", *points);
  }
  return *platform::writeJSON(Value::dictionary(
      {{"info", Value::dictionary({{"error", 0}, {"type", 82}})}, {"detail", std::move(detail)}}));
}

// x is the longitude and y the latitude. The id is what matches a bus to its marker from one
// answer to the next.
Value bus(int id, double longitude, double latitude) {
  return Value::dictionary({{"busid", id}, {"direction", 0}, {"x", longitude}, {"y", latitude}});
}

// No request leaves the test: the environment collects items in sent, takeQueries moves them to
// lastSent, and answer delivers a body for one of those. A polling test therefore runs make,
// chooseLine, a forced poll, takeQueries, answer, and then tick for the next round.
class ShuttleMgrTest : public testing::Test {
 protected:
  ShuttleMgrTest() {
    platform::UserDefaults::resetStandardForTesting();
    // Installed before make is called, so the poll timer runs on this clock and moves only with
    // tick.
    platform::Clock::setCurrent(clock);
  }
  ~ShuttleMgrTest() override {
    // The timer is cancelled while the manual clock is still the current one.
    if (manager) manager->cancelRealTimeShuttleEvent();
    platform::Clock::setCurrent(nullptr);
    platform::UserDefaults::resetStandardForTesting();
  }

  // A second call plays the next launch: the manager starts with empty memory, while the user
  // defaults and the sandbox file stay as the test left them.
  std::shared_ptr<ZGShuttleMgr> make() {
    ZGShuttleEnvironment environment;
    environment.commonQueryParameters = [] { return std::string("&pf=linux"); };
    environment.addTask = [this](const std::shared_ptr<GVConnectionItem>& item) { sent.push_back(item); };
    // Both kinds of task go into one list, so the indexes given to answer follow the order of
    // sending, whichever queue was used.
    environment.addConcurrentTask = [this](const std::shared_ptr<GVConnectionItem>& item) { sent.push_back(item); };
    environment.showToast = [this](std::string_view text, double) -> std::shared_ptr<ZGShuttleToast> {
      toasts.emplace_back(text);
      return std::make_shared<RecordedToast>(toasts);
    };
    environment.addOverlay = [](const std::shared_ptr<ZGShuttleOverlay>&) { return true; };
    environment.centreMap = [this](_ZGMapPoint point) { centred.push_back(point); };
    environment.dataFilePath = [this] { return sandbox.root() / "Documents" / "shuttleLineInfo"; };
    manager = ZGShuttleMgr::create(std::move(environment));
    return manager;
  }

  // A chosen line with both directions, as the lines answer makes it.
  std::shared_ptr<ZGShuttleLineInfo> chooseLine() {
    // The manager keeps this same object and writes answers into it, which is why tests can check
    // the returned line. Its values give queries such as "uid=a&c=5".
    auto line = std::make_shared<ZGShuttleLineInfo>();
    line->uid = "a";
    line->reverseUid = "b";
    line->name = "班车1号线";
    line->cityCode = 5;
    manager->setShuttleLineInfo(line);
    return line;
  }

  // The queries of the requests sent since the last call, one per request.
  std::vector<std::string> takeQueries() {
    std::vector<std::string> queries;
    for (const auto& item : sent) {
      const std::string& url = item->urlString();
      // Keeps what follows "rtbus?", which is 6 characters long, so host and path play no part in
      // the comparisons.
      queries.push_back(url.substr(url.find("rtbus?") + 6));
    }
    // The indexes of answer refer to the batch taken here, so takeQueries must come before answer.
    // A call with nothing sent empties lastSent too, and at() would then throw. The clear makes
    // the moved-from vector surely empty.
    lastSent = std::move(sent);
    sent.clear();
    return queries;
  }
  void tick(double seconds) {
    clock->advance(seconds);
    // Work that the new time has put on the main loop must run before the test looks at the
    // result.
    platform::RunLoop::main().runUntilIdle();
  }
  void answer(size_t index, std::string_view text) { manager->connectionItemDidFinish(answered(lastSent.at(index), text)); }

  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<ZGShuttleMgr> manager;
  std::vector<std::shared_ptr<GVConnectionItem>> sent, lastSent;
  std::vector<std::string> toasts;
  std::vector<_ZGMapPoint> centred;
};

TEST_F(ShuttleMgrTest, FirstStartWritesTheSwitchOnAndALaterStartReadsIt) {
  make();
  EXPECT_TRUE(manager->showRealTimeShuttle());
  EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(kShowRealTimeShuttleKey).asBool());
  // Written behind the manager's back, so the false read below can come only from the stored
  // value.
  platform::UserDefaults::standard().setBool(kShowRealTimeShuttleKey, false);
  make();
  EXPECT_FALSE(manager->showRealTimeShuttle());
}

TEST_F(ShuttleMgrTest, SwitchingToTheSameValueDoesNothingAndAChangeToastsAndIsKept) {
  make();
  chooseLine();
  // The defaults were reset, so the switch is already on and this is no change.
  manager->setShowRealTimeShuttle(true);
  EXPECT_TRUE(toasts.empty());
  manager->setShowRealTimeShuttle(false);
  EXPECT_EQ(toasts, std::vector<std::string>{ZGShuttleMgr::kSwitchedOffText});
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kShowRealTimeShuttleKey));
  EXPECT_TRUE(manager->shuttleOverlay()->hidden());
  manager->setShowRealTimeShuttle(true);
  // Compares the last entry only, as a "hide" of the earlier toast may stand before it.
  EXPECT_EQ(toasts.back(), ZGShuttleMgr::kSwitchedOnText);
  EXPECT_TRUE(manager->isPolling()) << "switching on again restarts the timer";
}

TEST_F(ShuttleMgrTest, ForcedPollNeedsTheSwitchAndALine) {
  make();
  manager->forceUpdateRealTimeShuttleEvent();
  EXPECT_TRUE(takeQueries().empty()) << "no line";
  chooseLine();
  // The two conditions are tried one at a time: above, the switch was on without a line; here
  // there is a line but the switch is off. The new manager is needed to read the stored switch,
  // and it has no line until chooseLine runs again.
  platform::UserDefaults::standard().setBool(kShowRealTimeShuttleKey, false);
  make();
  chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  EXPECT_TRUE(takeQueries().empty()) << "switch off";
  EXPECT_FALSE(manager->isPolling());
}

TEST_F(ShuttleMgrTest, FirstPollBuildsStopsAndMarkersLaterPollsMoveKnownBuses) {
  make();
  auto line = chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  // refresh=0 asks for the stops as well, since the line has none yet. The uid goes first and the
  // reverse uid second, so index 0 is direction "a".
  EXPECT_EQ(takeQueries(), (std::vector<std::string>{"qt=line2stop&uid=a&c=5&refresh=0&pf=linux",
                                                     "qt=line2stop&uid=b&c=5&refresh=0&pf=linux"}));
  EXPECT_TRUE(manager->isPolling());
  answer(0, line2stop(Value::array({bus(1, 117.28, 31.86), bus(2, 117.29, 31.86)}), true));
  ASSERT_TRUE(line->stopList);
  EXPECT_EQ(line->stopList->size(), 2u);
  EXPECT_EQ((*line->stopList)[0]->stopName, "东门");
  EXPECT_EQ((*line->stopList)[0]->pointX, 1.5);
  EXPECT_EQ(line->pointNum(), 2u);
  // The second number of each pair comes first: "100,200" is kept as (200, 100).
  EXPECT_EQ(line->pointList()[0], std::make_pair(200.0, 100.0));
  ASSERT_EQ(manager->shuttleOverlay()->annotationSet().size(), 2u);
  EXPECT_EQ(centred.size(), 1u) << "the map goes to the first bus once";
  EXPECT_FALSE(manager->isForceShuttleOverlayCenter());

  tick(ZGShuttleMgr::kPollSeconds);
  // Only direction "a" has been answered, yet both ask with refresh=1: the flag follows the line's
  // stops, not each direction.
  EXPECT_EQ(takeQueries(), (std::vector<std::string>{"qt=line2stop&uid=a&c=5&refresh=1&pf=linux",
                                                     "qt=line2stop&uid=b&c=5&refresh=1&pf=linux"}));
  // Bus 1 is missing, bus 2 has moved and bus 3 is new. Markers keep their order, so index 0 is
  // still bus 1 at 117.28 and index 1 is bus 2, now at 117.30.
  answer(0, line2stop(Value::array({bus(2, 117.30, 31.87), bus(3, 117.31, 31.88)}), false));
  const auto& markers = manager->shuttleOverlay()->annotationSet();
  ASSERT_EQ(markers.size(), 3u) << "bus 1 keeps its place, bus 2 moves, bus 3 gets a marker";
  const auto* first = dynamic_cast<const ZGShuttleAnnotation*>(markers[0].get());
  const auto* second = dynamic_cast<const ZGShuttleAnnotation*>(markers[1].get());
  EXPECT_EQ(first->pointX, 117.28);
  EXPECT_EQ(second->pointX, 117.30);
  EXPECT_EQ(line->stopList->size(), 2u) << "a refreshing answer keeps the stops";
  EXPECT_EQ(centred.size(), 1u);
}

TEST_F(ShuttleMgrTest, PollStopsOnceNeitherDirectionRunsAndTheForegroundAsksNothing) {
  make();
  auto line = chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  takeQueries();
  // A valid answer with no buses clears the flag of the direction that was asked, here "a", and
  // leaves the other alone.
  answer(0, line2stop(Value::array(), true));
  EXPECT_FALSE(line->isUseUid);
  EXPECT_TRUE(line->isUseReverseUid);
  tick(ZGShuttleMgr::kPollSeconds);
  EXPECT_EQ(takeQueries(), std::vector<std::string>{"qt=line2stop&uid=b&c=5&refresh=1&pf=linux"});
  // The last batch held the request for "b" alone, so index 0 now means the reverse direction.
  answer(0, line2stop(Value::array(), false));
  EXPECT_FALSE(line->isUseReverseUid);
  EXPECT_TRUE(manager->isPolling()) << "until the next tick";
  tick(ZGShuttleMgr::kPollSeconds);
  EXPECT_TRUE(takeQueries().empty());
  EXPECT_FALSE(manager->isPolling());
  EXPECT_TRUE(manager->shuttleOverlay()->hidden());
  tick(ZGShuttleMgr::kPollSeconds * 3);
  EXPECT_TRUE(takeQueries().empty()) << "no timer left";

  // With both flags cleared there is nothing to ask, but the timer still starts and needs one tick
  // to find that out.
  manager->forceUpdateRealTimeShuttleEvent();  // back in the foreground
  EXPECT_TRUE(takeQueries().empty());
  tick(ZGShuttleMgr::kPollSeconds);
  EXPECT_FALSE(manager->isPolling()) << "the one tick of a forced poll stops it again";

  // The archive stores both directions as in use, so loading it brings back a line that can be
  // polled. The switch must be on here, or nothing would be saved.
  manager->saveShuttleLineInfo();
  make();  // the next launch
  manager->loadShuttleLineInfo();
  ASSERT_TRUE(manager->shuttleLineInfo());
  manager->forceUpdateRealTimeShuttleEvent();
  EXPECT_EQ(takeQueries().size(), 2u) << "the saved line polls both directions again";
}

TEST_F(ShuttleMgrTest, AFailedPollStopsTheTimerHidesTheBusesAndSaysWhy) {
  make();
  chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  takeQueries();
  answer(0, line2stop(Value::array({bus(1, 117.28, 31.86)}), true));
  // Direction "a" has already answered with a bus. One failed request of the pair is enough to
  // stop the timer and hide the markers.
  manager->connectionItemDidFailWithError(lastSent[1], platform::Error{"NSURLErrorDomain", -1004, "refused", Value()});
  EXPECT_FALSE(manager->isPolling());
  EXPECT_TRUE(manager->shuttleOverlay()->hidden());
  EXPECT_EQ(toasts.back(), ZGShuttleMgr::kFailureText);
  tick(ZGShuttleMgr::kPollSeconds * 2);
  EXPECT_TRUE(takeQueries().empty());
  manager->forceUpdateRealTimeShuttleEvent();  // the foreground or the next launch
  // Unlike an empty bus list, a failure leaves both direction flags set, so the next forced poll
  // asks for two directions again.
  EXPECT_EQ(takeQueries().size(), 2u);
  EXPECT_TRUE(manager->isPolling());
}

TEST_F(ShuttleMgrTest, SwitchingOffStopsThePollAndCancelingLeavesNoTimer) {
  make();
  chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  takeQueries();
  manager->setShowRealTimeShuttle(false);
  tick(ZGShuttleMgr::kPollSeconds * 2);
  EXPECT_TRUE(takeQueries().empty());
  EXPECT_FALSE(manager->isPolling());
  // Switching on starts the timer again, which gives the cancel something to remove. The empty
  // list below also shows that switching on sends no request by itself.
  manager->setShowRealTimeShuttle(true);
  manager->cancelRealTimeShuttleEvent();  // the background
  tick(ZGShuttleMgr::kPollSeconds * 2);
  EXPECT_TRUE(takeQueries().empty());
}

TEST_F(ShuttleMgrTest, BadAnswersAreDroppedWithoutHarm) {
  make();
  auto line = chooseLine();
  manager->forceUpdateRealTimeShuttleEvent();
  takeQueries();
  // In turn: text that does not parse, a top level that is no dictionary, an error code other than
  // 0, and a detail that is an array. None may count as "no buses", which would clear isUseUid.
  for (std::string_view text : {std::string_view("not json"), std::string_view("[1,2]"),
                                std::string_view(R"({"info":{"error":1,"type":82},"detail":{}})"),
                                std::string_view(R"({"info":{"error":0,"type":82},"detail":[]})")}) {
    answer(0, text);
    EXPECT_FALSE(line->stopList) << text;
    EXPECT_TRUE(line->isUseUid) << text;
  }
  // A line without a course: its stops, no course points.
  answer(0, line2stop(Value::array({bus(1, 117.28, 31.86)}), true, std::nullopt));
  ASSERT_TRUE(line->stopList);
  EXPECT_EQ(line->pointNum(), 0u);
  EXPECT_EQ(manager->shuttleOverlay()->annotationSet().size(), 1u);
  EXPECT_TRUE(manager->isPolling());
}

TEST_F(ShuttleMgrTest, CompaniesAndLinesAnswersAndTheOneCallback) {
  make();
  // Only the lifetime of this object matters: the manager calls back as long as it exists. The
  // number in it is not read.
  auto target = std::make_shared<int>(0);
  std::vector<std::string> heard;
  auto listen = [&] {
    // The callback is dropped once it has been called, so listen comes before each new round.
    // Success brings a Value; anything else is noted as "error".
    manager->setEvent(target, [&heard](const std::any& result) {
      const auto* number = std::any_cast<Value>(&result);
      heard.push_back(number ? "number " + number->asString() : "error");
    });
  };
  listen();
  manager->requestShuttleCity();
  EXPECT_EQ(takeQueries(), std::vector<std::string>{"qt=comps&pf=linux"});
  answer(0, R"({"info":{"error":0,"type":85},"detail":{"comp_list":[{"city":5,"comp_id":1,"name":"甲"}]}})");
  EXPECT_TRUE(manager->cityList().empty()) << "another type empties the list";
  EXPECT_TRUE(heard.empty()) << "and leaves the caller waiting";
  // The same callback is still waiting, so listen is not repeated. The entry 3 is no dictionary
  // and is skipped, which leaves one company.
  answer(0, R"({"info":{"error":0,"type":86},"detail":{"comp_list":[{"city":5,"comp_id":1,"name":"甲"},3]}})");
  ASSERT_EQ(manager->cityList().size(), 1u);
  EXPECT_EQ(heard, std::vector<std::string>{"number 0"});
  EXPECT_FALSE(manager->hasEvent());

  listen();
  // An index past the end sends nothing and keeps the callback, which the answer for company 0
  // then uses.
  manager->selectShuttleCityEvent(1);
  EXPECT_TRUE(takeQueries().empty()) << "no such company";
  manager->selectShuttleCityEvent(0);
  EXPECT_EQ(takeQueries(), std::vector<std::string>{"qt=shuttles&c=5&comp_id=1&pf=linux"});
  answer(0, R"({"info":{"error":0,"type":85},"detail":{"shuttle_list":[{"uid":"a","rev_uid":"b","name":"一号线","from":"东","to":"西"}]}})");
  ASSERT_EQ(manager->getShuttleLineTotalNum(), 1u);
  EXPECT_EQ(manager->getShuttleLineInfo(0)->reverseUid, "b");
  // The line record carries no city; the 5 comes from the chosen company.
  EXPECT_EQ(manager->getShuttleLineInfo(0)->cityCode, 5);
  EXPECT_FALSE(manager->getShuttleLineInfo(1));
  EXPECT_EQ(heard.size(), 2u);

  listen();
  answer(0, "<html>not json</html>");
  EXPECT_EQ(manager->getShuttleLineTotalNum(), 0u) << "an answer that is no JSON is a success without lines";
  EXPECT_EQ(heard.back(), "number 0");

  listen();
  manager->connectionItemDidFailWithError(lastSent[0], platform::Error{"NSURLErrorDomain", -1001, "timed out", Value()});
  EXPECT_EQ(heard.back(), "error");
  EXPECT_EQ(toasts.back(), ZGShuttleMgr::kFailureText);

  listen();
  target.reset();  // the screen went away: it hears nothing
  answer(0, R"({"info":{"error":0,"type":85},"detail":{"shuttle_list":[]}})");
  // The four entries are the companies, the lines, the answer that was no JSON, and the failure.
  // The last answer adds none.
  EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ShuttleMgrTest, TheLineIsSavedOnlyWhileTheDisplayIsOn) {
  make();
  const auto file = sandbox.root() / "Documents" / "shuttleLineInfo";
  manager->saveShuttleLineInfo();
  EXPECT_FALSE(std::filesystem::exists(file)) << "no line";
  chooseLine();
  manager->setShowRealTimeShuttle(false);
  manager->saveShuttleLineInfo();
  EXPECT_FALSE(std::filesystem::exists(file)) << "display off";
  manager->setShowRealTimeShuttle(true);
  manager->saveShuttleLineInfo();
  ASSERT_TRUE(std::filesystem::exists(file));
  // Switching off after saving leaves the file in place, so the next launch can still load it.
  manager->setShowRealTimeShuttle(false);
  make();  // the next launch, display still off: loaded but not polled
  manager->loadShuttleLineInfo();
  ASSERT_TRUE(manager->shuttleLineInfo());
  EXPECT_EQ(manager->shuttleLineInfo()->name, "班车1号线");
  manager->forceUpdateRealTimeShuttleEvent();
  EXPECT_TRUE(takeQueries().empty());

  // A damaged file is refused whole and leaves no line.
  ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view("bplist00garbage")).ok());
  // A fresh manager, so a line found after the load could not be left over from before. The text
  // starts like a binary property list but has no valid body.
  make();
  manager->loadShuttleLineInfo();
  EXPECT_FALSE(manager->shuttleLineInfo());
}

}  // namespace
