// The bus lines and the company shuttles of the service, read back by the app's own records: the
// line search by keyword and page, a line's detail in both directions, the lines handed over with
// a place search, the shuttle company, its lines, and buses that move with the clock along their
// course; malformed requests.
#include <gtest/gtest.h>

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "search/busline/json_busline_info.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

using platform::Value;

// The city is already percent-encoded and search puts it into the query unchanged. The keyword, in
// contrast, is escaped there; escaping this text as well would encode its percent signs again.
const std::string kHefei = "%E5%90%88%E8%82%A5%E5%B8%82";

// Asks the sample service for a target at a given time and parses the answer, inflating it first
// when deflated is set. A body that does not inflate or parse records a failure and yields an
// empty Value, so the caller's checks fail without a crash.
Value answerJSON(const std::string& target, bool deflated, int64_t when = kMorningRush) {
  const ServiceAnswer answer = sampleService().answer(target, when);
  EXPECT_EQ(answer.status, 200) << target << " " << answer.error;
  std::string text(answer.body.begin(), answer.body.end());
  if (deflated) {
    const auto inflated = inflateValue(answer.body);
    EXPECT_TRUE(inflated) << target;
    text = inflated ? std::string(inflated->begin(), inflated->end()) : std::string();
  }
  const auto parsed = platform::parseJSON(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Value();
}

// Pages count from 0 and size is the number of entries on a page. Neither is checked here, so the
// tests can build refused queries such as page -1 or size 0 with it.
std::string search(std::string_view keyword, int page, int size, const std::string& city = kHefei) {
  return "/?qt=busls&s=2&fm=0&tp=1&c=" + city + "&wd=" + platform::escapeURLArgument(keyword) + "&pn=" +
         std::to_string(page) + "&rn=" + std::to_string(size) + "&pf=linux";
}

// Line details come compressed, hence the true below. The type and error are checked before the
// record is built, so an unknown uid shows up as a failed expectation here and not as an odd
// record in the caller.
JsonBuslineInfo detail(const std::string& uid) {
  const Value root = answerJSON("/?qt=dt&s=2&fm=1&enable_xp=1&uid=" + uid + "&tp=3&pf=linux", true);
  EXPECT_EQ(root["info"]["type"].asInt(), 18);
  EXPECT_EQ(root["info"]["error"].asInt(), 0) << uid;
  return JsonBuslineInfo(root["detail"]["poi"]);
}

TEST(ServiceBusLines, SearchFindsBothDirectionsOfEveryMatchingLinePageByPage) {
  const Value first = answerJSON(search("路", 0, 3), false);
  EXPECT_EQ(first["info"]["type"].asInt(), 16);
  // The total counts all matches, not the page: two lines in two directions make 4. With pages of
  // 3, page 0 holds three entries and page 1 the one left over.
  EXPECT_EQ(first["info"]["total"].asInt(), 4) << "1路 and 2路, each both ways";
  ASSERT_EQ(first["detail"]["pois"].size(), 3u);
  // The two directions of a line stand next to each other in the list, so entries 0 and 1 are a
  // pair. The size assertion above makes both indexes valid.
  const JsonBuslineInfo there(first["detail"]["pois"][0]), back(first["detail"]["pois"][1]);
  EXPECT_EQ(there.name(), "1路");
  EXPECT_EQ(there.reverseUid(), back.uid());
  EXPECT_EQ(there.fromToDescription(), "科学大道站 - 休宁路站");
  EXPECT_EQ(back.fromToDescription(), "休宁路站 - 科学大道站");
  EXPECT_FALSE(there.isSubway());
  EXPECT_EQ(answerJSON(search("路", 1, 3), false)["detail"]["pois"].size(), 1u);
  EXPECT_TRUE(JsonBuslineInfo(answerJSON(search("地铁", 0, 10), false)["detail"]["pois"][0]).isSubway());
  // A city without lines is still a valid question: the answer has status 200 and a total of 0,
  // unlike the malformed queries below, which get 400.
  EXPECT_EQ(answerJSON(search("路", 0, 10, "%E8%8A%9C%E6%B9%96%E5%B8%82"), false)["info"]["total"].asInt(), 0)
      << "another city has none";
  for (const std::string& bad : {search("路", -1, 10), search("路", 0, 0), std::string("/?qt=busls&wd=1")}) {
    EXPECT_EQ(sampleService().answer(bad, kMorningRush).status, 400) << bad;
  }
}

TEST(ServiceBusLines, DetailCarriesStationsAndCourseEachWay) {
  const JsonBuslineInfo there = detail("line1"), back = detail("line1-r");
  ASSERT_EQ(there.annotations().size(), 17u);
  ASSERT_EQ(back.annotations().size(), 17u);
  // The way back is the way there reversed, so the first station and the first course point of one
  // direction are the last of the other.
  EXPECT_EQ(there.annotations().front()->name(), back.annotations().back()->name());
  EXPECT_EQ(there.points().front(), back.points().back());
  // annotationIndexOnline gives each station's position in points. The last station must sit on
  // the last point: with 200 points, its index would be 199.
  EXPECT_EQ(there.annotationIndexOnline().back(), int32_t(there.points().size() - 1));
  EXPECT_GT(there.distance(), 5.0);
  EXPECT_GT(there.price(), 0.0);
  EXPECT_FALSE(there.startTime()->empty());
  // Every stop lies on its line, within 100 m of its course point.
  for (size_t s = 0; s < there.annotations().size(); ++s) {
    const RoutePoint& p = there.points()[size_t(there.annotationIndexOnline()[s])];
    EXPECT_LT(JsonBuslineInfo::distance2From(p, there.annotations()[s]->coordinate()), 100.0) << s;
  }
  // An unknown uid is not an HTTP failure. The service answers 200 and reports it by the value 1
  // in info.error.
  const Value unknown = answerJSON("/?qt=dt&s=2&fm=1&enable_xp=1&uid=line99&tp=3", true);
  EXPECT_EQ(unknown["info"]["error"].asInt(), 1);
}

TEST(ServiceBusLines, APlaceSearchHandsOverTheMatchingLines) {
  const Value root = answerJSON("/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=" + kHefei + "&wd=" +
                                    platform::escapeURLArgument("1路") +
                                    "&rl=10&b=13040000,3755000,13065000,3735000&cpos=0,0&nf=1&nj=0&pf=linux",
                                true);
  // This keyword matches one line, which counts twice for its two directions; the broader keyword
  // of the search test gave 4.
  EXPECT_EQ(root["info"]["linetotal"].asInt(), 2);
  ASSERT_EQ(root["detail"]["lines"].size(), 2u);
  EXPECT_EQ(root["detail"]["lines"][0]["uid"].asString(), "line1");
}

// Shuttle answers come uncompressed, unlike the line details, so the flag is false. The time can
// be set because the buses' positions depend on it.
Value shuttles(const std::string& query, int64_t when = kMorningRush) {
  return answerJSON("/rtbus?" + query + "&pf=linux", false, when);
}

TEST(ServiceShuttles, ACompanyWithTwoLinesWhoseBusesMoveWithTheClock) {
  const Value companies = shuttles("qt=comps");
  EXPECT_EQ(companies["info"]["type"].asInt(), 86);
  ASSERT_EQ(companies["detail"]["comp_list"].size(), 1u);
  const Value company = companies["detail"]["comp_list"][0];
  // The city and company numbers are taken from the first answer, which checks that the ids one
  // query gives out are accepted by the next.
  const Value lines = shuttles("qt=shuttles&c=" + company["city"].asString() + "&comp_id=" + company["comp_id"].asString());
  EXPECT_EQ(lines["info"]["type"].asInt(), 85);
  ASSERT_EQ(lines["detail"]["shuttle_list"].size(), 2u);
  // A company that does not exist gives an empty list with status 200, not an error.
  EXPECT_EQ(shuttles("qt=shuttles&c=9&comp_id=1")["detail"]["shuttle_list"].size(), 0u);

  for (const Value& line : lines["detail"]["shuttle_list"].asArray()) {
    for (const std::string& uid : {line["uid"].asString(), line["rev_uid"].asString()}) {
      const Value full = shuttles("qt=line2stop&uid=" + uid + "&c=5&refresh=0");
      EXPECT_EQ(full["info"]["type"].asInt(), 82);
      EXPECT_GE(full["detail"]["stations"].size(), 2u);
      EXPECT_TRUE(full["detail"]["points"].isString());
      // The same line is asked again with the clock 5 further on. Refresh 1 must leave out
      // stations and points, which the client has from the first answer.
      const Value later = shuttles("qt=line2stop&uid=" + uid + "&c=5&refresh=1", kMorningRush + 5);
      EXPECT_FALSE(later["detail"]["stations"].isArray()) << "a refresh carries the buses only";
      const Value& before = full["detail"]["rtbus_list"];
      const Value& after = later["detail"]["rtbus_list"];
      // Both lists are asserted to hold three buses before the loop indexes them, and the loop
      // compares them by position, so the order must not change between two answers.
      ASSERT_EQ(before.size(), 3u);
      ASSERT_EQ(after.size(), 3u);
      for (size_t b = 0; b < 3; ++b) {
        EXPECT_EQ(before[b]["busid"].asInt(), after[b]["busid"].asInt());
        // The answers give coordinates, which are converted to client points because the distance
        // function works on those.
        const _ZGMapPoint p0 = CoordinateTransformer::coordinateToClientPoint({before[b]["x"].asDouble(), before[b]["y"].asDouble()});
        const _ZGMapPoint p1 = CoordinateTransformer::coordinateToClientPoint({after[b]["x"].asDouble(), after[b]["y"].asDouble()});
        const double metres = CoordinateTransformer::distanceBetweenClientPoint1(p0, p1);
        // A bus must have moved between 25 and 60 m while the clock advanced by 5, which is 5 to
        // 12 m per step. The lower bound catches a bus that stands still, the upper one a jump
        // along the course.
        EXPECT_GT(metres, 25.0) << uid << " bus " << b;
        EXPECT_LT(metres, 60.0) << uid << " bus " << b;
      }
    }
  }
  EXPECT_EQ(shuttles("qt=line2stop&uid=nothing&c=5&refresh=0")["info"]["error"].asInt(), 1);
  // In turn these lack refresh, give it a value other than 0 or 1, have no query at all, and lack
  // the company number. They get 400, whereas the well-formed query for an unknown uid above gets
  // 200 with an error value.
  for (const char* bad : {"/rtbus?qt=line2stop&uid=shuttle1-a&c=5", "/rtbus?qt=line2stop&uid=shuttle1-a&c=5&refresh=2",
                          "/rtbus", "/rtbus?qt=shuttles&c=5"}) {
    EXPECT_EQ(sampleService().answer(bad, kMorningRush).status, 400) << bad;
  }
}

}  // namespace
