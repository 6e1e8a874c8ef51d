// What the place cards ask of the service, read back by the app's own detail kinds: a place's
// detail by kind (an ordinary place, a bus stop with its lines, a subway station with lines and
// exits), the place of a map label by name and position (the name in GB 18030), a place's
// comments, a place's street-view thumbnail, and malformed requests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/graphics/image.hpp"
#include "search/bus_stop.hpp"
#include "search/subway_stop.hpp"
#include "service/place_details.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

using platform::Value;

// Places come from the same catalog that the service answers from, so the expected names, uids and
// counts are read from it and not written into the tests.
const PlaceCatalog& catalog() { return sampleService().placeSearch()->catalog(); }

// Uses EXPECT with early returns because ASSERT cannot be used in a function that returns a value.
// Most answers are compressed; pass false for those that come as plain JSON, or inflating them
// would fail.
Value answerJSON(const std::string& target, bool deflated = true) {
  const ServiceAnswer answer = sampleService().answer(target, kMorningRush);
  EXPECT_EQ(answer.status, 200) << target << " " << answer.error;
  if (answer.status != 200) return Value();
  std::string text(answer.body.begin(), answer.body.end());
  if (deflated) {
    const auto inflated = inflateValue(answer.body);
    EXPECT_TRUE(inflated) << target;
    if (!inflated) return Value();
    text.assign(inflated->begin(), inflated->end());
  }
  auto parsed = platform::parseJSON(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Value();
}

// Gives the inflated text unparsed, since the app's own stop classes read it themselves. If
// inflating fails the text is empty, and the caller's checks on lines and exits report it.
std::string detailAnswerText(const std::string& target) {
  const auto inflated = inflateValue(sampleService().answer(target, kMorningRush).body);
  return inflated ? std::string(inflated->begin(), inflated->end()) : std::string();
}

// The first place that satisfies the test.
template <typename Test>
const CatalogPlace* findPlace(Test test) {
  // The result points into the catalog and is null when nothing matches, so each test asserts it
  // before use. That also tells a gap in the sample data from a fault in the handler.
  for (const CatalogPlace& place : catalog().places()) {
    if (test(place)) return &place;
  }
  return nullptr;
}

// The uid and kind both come from the place, so the request asks for a bus stop or station as
// such.
std::string detailTarget(const CatalogPlace& place) {
  return "/?qt=dt&s=2&fm=1&enable_xp=1&uid=" + place.uid + "&tp=" + std::to_string(place.poitype) + "&pf=iPhone";
}

// Builds the record that a search would have delivered for this place. The stop classes start from
// it and then add the detail answer.
std::shared_ptr<JsonPOIInfo> recordOf(const CatalogPlace& place) { return JsonPOIInfo::initWithContent(PlaceCatalog::content(place)); }

TEST(PlaceDetailHandler, AnOrdinaryPlaceGetsItsRichDetailsAndPhone) {
  // Comments are required because the best comment and the star level checked below need them.
  const CatalogPlace* food = findPlace([](const CatalogPlace& p) { return p.category == "美食" && p.commentCount > 0; });
  ASSERT_NE(food, nullptr);
  const Value root = answerJSON(detailTarget(*food));
  EXPECT_EQ(root["info"]["error"].asInt(), 0);
  EXPECT_EQ(root["info"]["type"].asInt(), 7);
  const Value& rich = root["detail"]["richInfo"];
  EXPECT_EQ(rich["m_has_rich"].asInt(), 1);
  EXPECT_FALSE(rich["m_intro"].asString().empty());
  EXPECT_TRUE(rich["m_best_comment"]["comment_content"].isString());
  // Only whole stars are allowed: 80 is four stars, 90 would fail. Zero also divides by 20, so the
  // next line rules it out.
  EXPECT_EQ(rich["star_level"].asInt() % 20, 0) << "ratings count 20 a star";
  EXPECT_GT(rich["star_level"].asInt(), 0);

  // The search record itself carries the same rich details and a phone number.
  const auto record = recordOf(*food);
  EXPECT_EQ(record->m_has_rich(), 1);
  EXPECT_TRUE(record->phone().has_value());
  EXPECT_GT(record->cmtLevel(), 0);

  // A place without comment figures still has its introduction, and no phone without a category.
  const CatalogPlace* plain = findPlace([](const CatalogPlace& p) { return p.category.empty() && p.poitype == 0; });
  // Kind 0 keeps stops and stations out, which may have no category either.
  ASSERT_NE(plain, nullptr);
  const Value plainRoot = answerJSON(detailTarget(*plain));
  EXPECT_EQ(plainRoot["detail"]["richInfo"]["m_has_rich"].asInt(), 1);
  EXPECT_FALSE(recordOf(*plain)->phone().has_value());
}

TEST(PlaceDetailHandler, StopsCarryTheirLinesAndStationsTheirExits) {
  // At least two lines are needed for the row count below: one header and two lines make 3, which
  // is more than 2.
  const CatalogPlace* busStop = findPlace([](const CatalogPlace& p) {
    return p.poitype == 1 && linesThroughStop(*sampleService().roads(), p).size() > 1;
  });
  ASSERT_NE(busStop, nullptr);
  const std::string busAnswer = detailAnswerText(detailTarget(*busStop));
  // The stop is made from the search record first, and parseDetail then fills in its lines from
  // the service's answer.
  BusStop bus(recordOf(*busStop));
  bus.parseDetail(busAnswer);
  EXPECT_GT(bus.numberOfRowsInFlexSection(), 2) << "a header row and the lines";
  // The address must hold the words for "lines pass here", text that tells how many lines serve
  // the stop.
  EXPECT_NE(bus.address().find("条线路经过"), std::string::npos) << bus.address();

  const CatalogPlace* station = findPlace([](const CatalogPlace& p) {
    return p.poitype == 2 && linesThroughStop(*sampleService().roads(), p).size() > 0;
  });
  ASSERT_NE(station, nullptr);
  SubwayStop subway(recordOf(*station));
  subway.parseDetail(detailAnswerText(detailTarget(*station)));
  EXPECT_GE(subway.lines().size(), 1u);
  EXPECT_EQ(subway.exits().size(), 4u);
  EXPECT_TRUE(subway.hasLandmarks());
  EXPECT_EQ(subway.numberOfRowsInFlexSection(), 5);
  // rfind from position 0 is a test for a prefix: the first line's name must begin with the word
  // for metro.
  EXPECT_EQ(subway.lines()[0]["name"].asString().rfind("地铁", 0), 0u) << "a station lies on metro lines only";
}

TEST(PlaceDetailHandler, AMapLabelIsFoundByNameAndPosition) {
  const CatalogPlace* place = findPlace([](const CatalogPlace& p) { return p.category == "美食"; });
  ASSERT_NE(place, nullptr);
  // The catalog keeps positions in Mercator metres while the request wants degrees. One degree of
  // longitude is about 111319.49 metres.
  const double longitude = place->point.x / 111319.49077777778;
  // Undoes the Mercator stretch of the latitude. At y = 0, exp gives 1, atan gives a quarter of
  // pi, and that times 360 / pi is 90, less 90 is the equator's 0.
  const double latitude = std::atan(std::exp(place->point.y / 111319.49077777778 * M_PI / 180)) * 360 / M_PI - 90;
  // The name must be escaped from its GB 18030 bytes, not from UTF-8, since that is how the
  // service reads wd.
  const std::string name =
      *platform::addingPercentEscapes(place->name, platform::TextEncoding::GB18030, {}, platform::kURLArgumentCharactersToEscape);
  char position[96];
  std::snprintf(position, sizeof position, "&lo=%lf&la=%lf", longitude + 0.001, latitude);  // about 100 m off
  // Although the request says output=jsonp, the answer is read as compressed plain JSON like the
  // others.
  const Value root = answerJSON("/?qt=mbase&ver=1&s=2&fm=1&output=jsonp&enable_xp=1&wd=" + name + position + "&pf=iPhone");
  EXPECT_EQ(root["info"]["type"].asInt(), 77);
  EXPECT_EQ(root["detail"]["name"].asString(), place->name);
  EXPECT_EQ(root["detail"]["uid"].asString(), place->uid);

  // Another name, or the same name far away: no place.
  for (const std::string& target :
       {"/?qt=mbase&wd=" + name + "&lo=116.4&la=39.9", "/?qt=mbase&wd=%C4%FE&lo=" + std::to_string(longitude) + "&la=" +
                                                            std::to_string(latitude)}) {
    // The first target has the right name far away, the second another name at the right place, so
    // name and position must both agree. A miss is still a 200 answer, with error 1 and a null
    // detail.
    const Value missing = answerJSON(target);
    EXPECT_EQ(missing["info"]["error"].asInt(), 1) << target;
    EXPECT_TRUE(missing["detail"].isNull()) << target;
  }
}

TEST(PlaceDetailHandler, CommentsAreAsManyAsThePlaceCounts) {
  // More than 60 comments puts this place clearly above the 50 that one answer holds, while the
  // other stays below it and must get its exact number.
  const CatalogPlace* many = findPlace([](const CatalogPlace& p) { return p.commentCount > 60; });
  const CatalogPlace* few = findPlace([](const CatalogPlace& p) { return p.commentCount > 0 && p.commentCount < 20; });
  ASSERT_TRUE(many && few);
  struct Case {
    std::string uid;
    size_t expected;
  };
  // The limit of 50, the true count, and an unknown uid, which gets an empty list and no failure
  // status.
  for (const Case& c : {Case{many->uid, 50}, Case{few->uid, size_t(few->commentCount)}, Case{"nosuchplace", 0}}) {
    const Value root = answerJSON("/rich?type=json&fields=dt:comments&ids=" + c.uid, false);
    EXPECT_EQ(root["comments"]["source_name"].asString(), kPlaceCommentSourceName);
    EXPECT_EQ(root["comments"]["comment_info"].size(), c.expected) << c.uid;
  }
  // Kept by value, because the answer it is taken from is a temporary that ends with this
  // statement.
  const Value first = answerJSON("/rich?type=json&fields=dt:comments&ids=" + many->uid, false)["comments"]["comment_info"][0];
  for (const char* key : {"comment_user", "comment_content", "comment_time", "comment_detail_url"}) {
    EXPECT_TRUE(first[key].isString()) << key;
  }
}

TEST(PlaceDetailHandler, APlaceNearAPanoramaHasItsStreetViewAndThumbnail) {
  const PanoramaSites* sites = &sampleService().streetView()->sites();
  // streetViewOf gives a dictionary only where a panorama belongs to the place, so this picks one
  // whose detail must carry an svid.
  const CatalogPlace* place = findPlace([&](const CatalogPlace& p) { return streetViewOf(sites, p).isDictionary(); });
  ASSERT_NE(place, nullptr);
  const Value root = answerJSON(detailTarget(*place));
  const std::string svid = root["detail"]["xpinfo"]["svid"].asString();
  ASSERT_FALSE(svid.empty());
  // The id from the detail answer goes straight into the thumbnail request, as the place card
  // would use it, so the two answers must agree on it.
  const ServiceAnswer thumb = sampleService().answer("/mmthumb?from=iOS&svid=" + svid + "&width=450&height=150", kMorningRush);
  ASSERT_EQ(thumb.status, 200) << thumb.error;
  EXPECT_EQ(thumb.contentType, "image/jpeg");
  // The content type alone proves little; the bytes must also decode as an image.
  EXPECT_NE(platform::Image::fromData(thumb.body), nullptr);
}

TEST(PlaceDetailHandler, MalformedRequestsAreRefused) {
  struct Case {
    const char* target;
    int status;
  };
  // Missing, empty or unreadable parameters give 400: no uid, a longitude of "x", a latitude of 95
  // beyond the pole, no name, a type other than json, no fields, a width that is absent or 0. A
  // well-formed thumbnail request for an unknown panorama gives 404 instead.
  for (const Case& c : {Case{"/?qt=dt&s=2", 400}, Case{"/?qt=dt&uid=", 400}, Case{"/?qt=mbase&wd=a&lo=x&la=31", 400},
                        Case{"/?qt=mbase&wd=a&lo=117&la=95", 400}, Case{"/?qt=mbase&lo=117&la=31", 400},
                        Case{"/rich?type=xml&fields=dt:comments&ids=hf1", 400}, Case{"/rich?type=json&ids=hf1", 400},
                        Case{"/mmthumb?from=iOS&svid=nosuch&width=450&height=150", 404},
                        Case{"/mmthumb?from=iOS&svid=0100HF0004&height=150", 400},
                        Case{"/mmthumb?from=iOS&svid=0100HF0004&width=0&height=150", 400}}) {
    EXPECT_EQ(sampleService().answer(c.target, kMorningRush).status, c.status) << c.target;
  }
  // An unknown place is an answer with an error, as the server gives it.
  EXPECT_EQ(answerJSON("/?qt=dt&uid=nosuchplace&tp=0")["info"]["error"].asInt(), 1);
}

}  // namespace

namespace {

TEST(PlaceDetailHandler, ThePlacePagesOfTheMobileWebServer) {
  // One place with coupons and one without are needed, since the coupon page exists only for the
  // first.
  const CatalogPlace* withDeals = findPlace([](const CatalogPlace& p) { return p.couponCount > 0; });
  const CatalogPlace* without = findPlace([](const CatalogPlace& p) { return p.couponCount == 0 && p.category == "美食"; });
  ASSERT_TRUE(withDeals && without);
  const ServiceAnswer page = sampleService().answer("/app/poi/detail.html?pid=" + withDeals->uid, kMorningRush);
  ASSERT_EQ(page.status, 200) << page.error;
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  const std::string html(page.body.begin(), page.body.end());
  EXPECT_NE(html.find("<h1>" + withDeals->name + "</h1>"), std::string::npos);
  const ServiceAnswer deals = sampleService().answer("/app/poi/couponv1.html?pid=" + withDeals->uid, kMorningRush);
  ASSERT_EQ(deals.status, 200);
  // The deals page must show this place's own coupon title, not just any page.
  EXPECT_NE(std::string(deals.body.begin(), deals.body.end()).find(withDeals->couponTitle), std::string::npos);
  // This place exists, yet its coupon page is 404 because it has no coupons. An unknown pid gives
  // 404 as well, while leaving the pid out is a malformed request and gives 400.
  EXPECT_EQ(sampleService().answer("/app/poi/couponv1.html?pid=" + without->uid, kMorningRush).status, 404);
  EXPECT_EQ(sampleService().answer("/app/poi/detail.html?pid=nosuch", kMorningRush).status, 404);
  EXPECT_EQ(sampleService().answer("/app/poi/detail.html", kMorningRush).status, 400);
}

}  // namespace
