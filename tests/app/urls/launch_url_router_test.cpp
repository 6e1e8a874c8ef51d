// The launch-URL router and the shared-entry links, as tables of URL → what the main screen is
// told to do, or a logged refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/urls/launch_url_router.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/log.hpp"

namespace {

// Writes down every call as one line.
class RouterRecordingReceiver : public LaunchURLReceiver {
 public:
  std::vector<std::string> calls;
  std::optional<StreetViewEntry> streetView;
  std::optional<SharedPlace> place;
  std::optional<RouteEntry> route;
  RouteEnd start, end;

  void hideIntroduceView() override { calls.push_back("hideIntro"); }
  void stopAutomaticLocating() override { calls.push_back("stopLocating"); }
  void closeOtherUI() override { calls.push_back("close"); }
  void openStreetViewEntry(const StreetViewEntry& entry) override {
    calls.push_back("streetView " + entry.panoramaId);
    streetView = entry;
  }
  void showSharedPlace(const SharedPlace& shared) override {
    calls.push_back("place " + shared.content["name"].asString(""));
    place = shared;
  }
  void searchRoute(const RouteEntry& entry, const RouteEnd& from, const RouteEnd& to) override {
    calls.push_back("route " + entry.calculateRouteMode + " " + from.name + " -> " + to.name);
    route = entry;
    start = from;
    end = to;
  }
  void joinLocationShare(const std::string& sessionId) override { calls.push_back("share " + sessionId); }
  void handleMessagingAppURL(const std::string& url) override { calls.push_back("messaging " + url); }
  void handleBackFromMessenger() override { calls.push_back("messenger"); }
  bool handleOpenPlatformURL(const std::string& url) override {
    calls.push_back("openplatform " + url);
    return true;
  }
};

std::vector<std::string> counted;
void countKey(std::string_view key) { counted.emplace_back(key); }

struct Routed {
  std::vector<std::string> calls;
  std::string log;
};

Routed route(const std::string& url, RouterRecordingReceiver* keep = nullptr) {
  RouterRecordingReceiver local;
  RouterRecordingReceiver& receiver = keep ? *keep : local;
  testing::internal::CaptureStderr();
  bool answer = LaunchURLRouter(receiver, countKey).openURL(url);
  std::string log = testing::internal::GetCapturedStderr();
  // The answer tells a sending process whether the link was taken: exactly when it led somewhere.
  EXPECT_EQ(answer, receiver.calls.size() > 2) << url;
  // Whatever the URL, the introduction goes and the map stays where the link puts it.
  EXPECT_GE(receiver.calls.size(), 2u);
  if (receiver.calls.size() >= 2) {
    EXPECT_EQ(receiver.calls[0], "hideIntro");
    EXPECT_EQ(receiver.calls[1], "stopLocating");
  }
  return {std::vector<std::string>(receiver.calls.begin() + std::min<size_t>(2, receiver.calls.size()), receiver.calls.end()),
          log};
}

class LaunchURLRouterTest : public testing::Test {
 protected:
  void SetUp() override {
    savedLevel_ = platform::logLevel();
    platform::setLogLevel(platform::LogLevel::Debug);
    counted.clear();
  }
  void TearDown() override { platform::setLogLevel(savedLevel_); }
  platform::LogLevel savedLevel_ = platform::LogLevel::Warning;
};

TEST(SharedEntryParameters, ParsesTheQueryStringAsTheLinksAreWritten) {
  struct Case {
    std::string url;
    SharedEntryParameters expected;
  };
  const std::vector<Case> cases = {
      {"vurnpoi://a=1&b=2=3&c=", {{"a", "1"}, {"c", ""}}},
      {"vurnpoi://?a=1&&/b=2", {{"a", "1"}, {"b", "2"}}},
      {"vurnpoi:a=1&b=2", {}},  // no "//": nothing
      {"vurnpoi://n=%E5%8C%97%E4%BA%AC%E7%AB%99&a=x", {{"n", "北京站"}, {"a", "x"}}},
      {"vurnpoi://n=first&n=second", {{"n", "second"}}},  // a later duplicate replaces
      {"vurnpoi://n=%E5%8C&a=ok&p=%zz&%ff=1", {{"a", "ok"}}},  // bad escapes, invalid UTF-8
      {"vurnpoi://novalue&=&x=%20y", {{"", ""}, {"x", " y"}}},
      {"vurnpoi://" + std::string(kMaxLaunchURLLength, 'a') + "=1", {}},
      // Exactly at the limit a link is read; one byte more and it is refused whole.
      {"vurnpoi://a=" + std::string(kMaxLaunchURLLength - 12, 'x'), {{"a", std::string(kMaxLaunchURLLength - 12, 'x')}}},
      {"vurnpoi://a=" + std::string(kMaxLaunchURLLength - 11, 'x'), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parametersOfSharedEntryURL(c.url), c.expected) << c.url.substr(0, 80);
  }
}

TEST_F(LaunchURLRouterTest, RoutesEachPrefixToItsReceiver) {
  const std::string kx = LaunchURLSchemes::messengerCallbackScheme();
  struct Case {
    std::string url;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"vurnsv://pano=10011&heading=90", {"close", "streetView 10011"}},
      {"vurnpoi://coord=116.4,39.9&n=Station", {"close", "place Station"}},
      {"vurnmap://from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8", {"close", "route Bus A -> B"}},
      {std::string(LaunchURLSchemes::kMessagingAppIdentifier) + "://oauth?code=1",
       {"messaging " + std::string(LaunchURLSchemes::kMessagingAppIdentifier) + "://oauth?code=1"}},
      {LaunchURLSchemes::openPlatformDecimalScheme() + "://back", {"messenger"}},
      {kx + "://response", {"messenger"}},
      {"vurnta://sessionId=abc123", {"close", "share abc123"}},
      // The open platform's sign-in return and app-to-app requests go whole to its facade; an
      // invitation whose scheme merely begins with the same letters is still an invitation.
      {"corvath100378214://qzapp/mqzone/0?generalpastboard=1", {"openplatform corvath100378214://qzapp/mqzone/0?generalpastboard=1"}},
      {"corvath100378214:#access_token=x", {"openplatform corvath100378214:#access_token=x"}},
      {"corvathapi.vurnmap.reqContent://kCorvthReqContent/kCorvathReqContent?kPastboardName=p",
       {"openplatform corvathapi.vurnmap.reqContent://kCorvthReqContent/kCorvathReqContent?kPastboardName=p"}},
      {"corvath1003782140://sessionId=s3", {"close", "share s3"}},
      {"corvathapi.vurnmap.reqContentX://sessionId=s4", {"close", "share s4"}},
      {"corvathapi.kx.reqContent://sessionId=s5", {"close", "share s5"}},
      // Prefixes are case-sensitive: an upper-case place link is a location-share invitation.
      {"VURNPOI://coord=116.4,39.9&n=Station", {}},
      {"VURNPOI://coord=116.4,39.9&sessionId=s1", {"close", "share s1"}},
      {"https://example.org/x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(route(c.url).calls, c.calls) << c.url;
  EXPECT_EQ(counted, std::vector<std::string>{"I_SV_WAP"});
}

TEST_F(LaunchURLRouterTest, MalformedLinksOpenNothingAndSayWhy) {
  struct Case {
    std::string url;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"vurnsv://heading=90", "no panorama id"},
      {"vurnsv:pano=1", "no parameters"},
      {"vurnpoi://n=Station", "no coordinate"},
      {"vurnpoi://coord=116.4&n=Station", "no coordinate"},
      {"vurnpoi://coord=1,2,3&n=Station", "no coordinate"},
      {"vurnpoi://coord=181,30&n=Station", "out of range"},
      {"vurnpoi://coord=116,-90.5&n=Station", "out of range"},
      {"vurnpoi://coord=%E5%8C,30&n=Station", "no coordinate"},  // the escape does not decode
      {"vurnmap://from=A&fromcoord=116.3,39.9", "neither a name nor a coordinate"},
      // Links no entry takes: the location-share entry gets them last and says what they are.
      {"vurnta://session=abc", "no entry of the application takes \"vurnta:\" links"},
      {"foo://bar", "no entry of the application takes \"foo:\" links"},
      {"http://example.com/", "no entry of the application takes \"http:\" links"},
      {"vurnpoi://coord=116.4,39.9&n=" + std::string(kMaxLaunchURLLength, 'x'), "refusing a launch URL"},
  };
  for (const auto& c : cases) {
    Routed routed = route(c.url);
    EXPECT_TRUE(routed.calls.empty()) << c.url.substr(0, 60) << ": " << routed.calls.front();
    EXPECT_NE(routed.log.find(c.logged), std::string::npos) << c.url.substr(0, 60) << " logged " << routed.log;
  }
}

// A coordinate that does not read as a finite number names no place, in each kind of link that
// carries one: the place link opens nothing, the street-view link opens without its place, the
// route link resolves no end (before, "nan" and text read as 0, a place on the equator).
TEST_F(LaunchURLRouterTest, CoordinatesThatAreNoFiniteNumberNameNoPlace) {
  const std::vector<std::string> coordinates = {
      "nan,nan", "NaN,39.9", "116.4,nan", "-nan,39.9", "inf,39.9", "116.4,-inf", "infinity,39.9",
      "1e309,39.9", "116.4,-1e309", "x,39.9", "116.4,", ",39.9", "+,39.9", ".,39.9", "%20,39.9",
  };
  for (const std::string& coordinate : coordinates) {
    Routed place = route("vurnpoi://m=" + coordinate + "&n=Station");
    EXPECT_TRUE(place.calls.empty()) << coordinate << ": " << place.calls.front();
    EXPECT_NE(place.log.find("place link opens nothing"), std::string::npos) << coordinate << " logged " << place.log;

    RouterRecordingReceiver streetView;
    route("vurnsv://pano=P&n=Tower&coord=" + coordinate, &streetView);
    ASSERT_TRUE(streetView.streetView) << coordinate;
    EXPECT_FALSE(streetView.streetView->place) << coordinate;

    const std::vector<std::string> closedOnly = {"close"};
    EXPECT_EQ(route("vurnmap://from=A&fromcoord=" + coordinate + "&to=B&tocoord=116.4,39.8").calls, closedOnly)
        << coordinate;
  }
  // The same links with finite numbers (signs, blanks, exponents) still open.
  for (const std::string coordinate : {"116.4,39.9", "+116.4,%2039.9", "1.164e2,3.99E1"}) {
    const std::vector<std::string> opened = {"close", "place Station"};
    EXPECT_EQ(route("vurnpoi://m=" + coordinate + "&n=Station").calls, opened) << coordinate;
  }
}

TEST_F(LaunchURLRouterTest, StreetViewLinksCarryAPlaceOnlyWithAValidCoordinateAndName) {
  struct Case {
    std::string query;
    bool hasPlace;
  };
  const std::vector<Case> cases = {
      {"pano=P&n=Tower&coord=180,90", true},  // bounds are inclusive
      {"pano=P&n=Tower&coord=-180,-90", true},
      {"pano=P&n=Tower&coord=200,30", false},
      {"pano=P&n=Tower&m=116.4,39.9", true},
      {"pano=P&n=Tower", false},
      {"pano=P&coord=116.4,39.9", false},  // no name
      {"pano=P&n=&coord=116.4,39.9", false},
  };
  for (const auto& c : cases) {
    RouterRecordingReceiver receiver;
    route("vurnsv://" + c.query, &receiver);
    ASSERT_TRUE(receiver.streetView) << c.query;
    EXPECT_EQ(receiver.streetView->place.has_value(), c.hasPlace) << c.query;
  }
}

TEST_F(LaunchURLRouterTest, StreetViewLinkBuildsTheRecordOfItsPlace) {
  RouterRecordingReceiver receiver;
  route("vurnsv://pano=10011002&coord=116.397,39.908&n=%E5%A4%A9%E5%AE%89%E9%97%A8&a=Addr&p=010&i=uid9&pt=2&rvs=1"
        "&detail=YES&heading=45.5&pitch=-10",
        &receiver);
  ASSERT_TRUE(receiver.streetView && receiver.streetView->place);
  const StreetViewEntry& entry = *receiver.streetView;
  EXPECT_EQ(entry.panoramaId, "10011002");
  EXPECT_DOUBLE_EQ(entry.heading, 45.5);
  EXPECT_DOUBLE_EQ(entry.pitch, -10);
  EXPECT_TRUE(entry.showDetailAfterLoad);
  const platform::Value& content = entry.place->content;
  EXPECT_EQ(content["pointx"].asInt(0), CoordinateTransformer::longitudeToServerX(116.397));
  EXPECT_EQ(content["pointy"].asInt(0), CoordinateTransformer::latitudeToServerY(39.908));
  EXPECT_EQ(content["name"].asString(""), "天安门");
  EXPECT_EQ(content["addr"].asString(""), "Addr");
  EXPECT_EQ(content["phone"].asString(""), "010");
  EXPECT_EQ(content["uid"].asString(""), "uid9");
  EXPECT_EQ(content["poitype"].type(), platform::Value::Type::Integer);
  EXPECT_EQ(content["poitype"].asInt(-1), 2);
  EXPECT_EQ(content["xpinfo"]["svid"].asString(""), "10011002");
  EXPECT_EQ(content["xpinfo"]["src"].asInt(0), 1);
  EXPECT_EQ(entry.place->category, kLongPressPlaceCategory);
}

TEST_F(LaunchURLRouterTest, PlaceLinkKeepsOnlyWhatItWasGiven) {
  struct Case {
    std::string query;
    bool hasPano;
    std::string poitype;  // empty: absent
    std::string_view category;
  };
  const std::vector<Case> cases = {
      {"coord=121.47,31.23&n=A", false, "", kSharedPlaceCategory},
      {"m=121.47,31.23&n=A&pano=PP&pt=7&rvs=0", true, "7", kSharedPlaceCategory},
      {"coord=121.47,31.23&m=0,0&n=A&rvs=true", false, "", kLongPressPlaceCategory},
  };
  for (const auto& c : cases) {
    RouterRecordingReceiver receiver;
    route("vurnpoi://" + c.query, &receiver);
    ASSERT_TRUE(receiver.place) << c.query;
    const platform::Value& content = receiver.place->content;
    EXPECT_EQ(content["pointx"].asInt(0), CoordinateTransformer::longitudeToServerX(121.47)) << c.query;
    EXPECT_EQ(content.contains("xpinfo"), c.hasPano) << c.query;
    EXPECT_FALSE(content.contains("addr")) << c.query;
    if (c.poitype.empty()) {
      EXPECT_FALSE(content.contains("poitype")) << c.query;
    } else {
      EXPECT_EQ(content["poitype"].type(), platform::Value::Type::String);
      EXPECT_EQ(content["poitype"].asString(""), c.poitype);
    }
    EXPECT_EQ(receiver.place->category, c.category) << c.query;
  }
}

TEST_F(LaunchURLRouterTest, RouteLinksResolveTheirEnds) {
  const _ZGMapPoint a = CoordinateTransformer::coordinateToClientPoint({116.3, 39.9});
  struct Case {
    std::string query;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"type=drive&from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8", {"close", "route Car A -> B"}},
      {"type=Car&fromcoord=116.3,39.9&tocoord=116.4,39.8", {"close", "route Car  -> "}},
      {"type=Drive&from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8", {"close", "route Bus A -> B"}},
      {"type=walk&from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8", {"close", "route Walk A -> B"}},
      // Names travel escaped twice: "%25E6%2588%2591..." is "我的位置" after both decodings.
      {"from=%25E6%2588%2591%25E7%259A%2584%25E4%25BD%258D%25E7%25BD%25AE&to=B&tocoord=116.4,39.8",
       {"close", "route Bus 我的位置 -> B"}},
      {"from=%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE&to=B&tocoord=116.4,39.8", {"close", "route Bus 我的位置 -> B"}},
      // An end that resolves to nothing closes the open screens and stops.
      {"from=%E5%AE%B6&to=B&tocoord=116.4,39.8", {"close"}},
      {"from=A&fromcoord=116.3&to=B&tocoord=116.4,39.8", {"close"}},
      {"from=A&fromcoord=116.3,39.9&to=B&tocoord=116.4,39.8,1", {"close"}},
      {"from=A&fromcoord=&to=B&tocoord=116.4,39.8", {"close"}},
      // No range check on route ends, and nothing overflows.
      {"from=A&fromcoord=1e300,-90&to=B&tocoord=-1e300,90", {"close", "route Bus A -> B"}},
      // Numbers are read as far as they go; an end whose coordinate is no finite number resolves
      // to nothing (the non-finite table below has the rest).
      {"from=A&fromcoord=116.3abc,39.9&to=B&tocoord=116.4,39.8", {"close", "route Bus A -> B"}},
      {"from=A&fromcoord=nan,inf&to=B&tocoord=x,", {"close"}},
  };
  for (const auto& c : cases) EXPECT_EQ(route("vurnmap://" + c.query).calls, c.calls) << c.query;

  RouterRecordingReceiver receiver;
  route("vurnmap://from=A&fromcoord=116.3,39.9&to=%E6%88%91%E7%9A%84%E4%BD%8D%E7%BD%AE", &receiver);
  ASSERT_TRUE(receiver.route);
  EXPECT_FALSE(receiver.start.isCurrentLocation);
  EXPECT_EQ(receiver.start.mapPoint, a);
  EXPECT_TRUE(receiver.end.isCurrentLocation);
}

}  // namespace
