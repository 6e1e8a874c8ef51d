// The mini card: which places are looked up and how (a map label by its GB 18030 name and
// position, a place by its id, nothing for a long-pressed point or a plain place with rich data),
// what the answers do (a label's place replaces the card's record and is cached for the next card;
// an error or an answer without "info" lets the next card ask again; an answer that is no JSON
// keeps the placeholder), and the texts of the head.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "search/cards/poi_mini_card_view_controller.hpp"
#include "search/poi_detail.hpp"
#include "tests/search/cards/place_cards_test_support.hpp"

using platform::Value;

namespace {

// Builds a record that is looked up as a map label: it has a name and a position but no uid, and
// the category is set after construction because the content dictionary does not carry it. The
// position is the same for every call, so two labels of the same name lead to the same lookup.
std::shared_ptr<JsonPOIInfo> label(const std::string& name) {
  auto record = JsonPOIInfo::initWithContent(Value::dictionary({{"name", name}, {"pointx", 13053259}, {"pointy", 3745421}}));
  record->setCategory(std::string(kPOICategoryClickable));
  return record;
}

class MiniCard : public cardtest::CardServerTest {};

TEST_F(MiniCard, WhichPlacesAreLookedUpAndHow) {
  // This text is expected at the end of the lookup by id in the second row.
  PlaceCardServices::shared().commonQueryParameters = [] { return std::string("&pf=test"); };
  struct Case {
    const char* what;
    std::shared_ptr<JsonPOIInfo> place;
    const char* expected;  // a part of the URL; "" for no lookup
  };
  auto longPressed = JsonPOIInfo::initWithContent(Value::dictionary({{"uid", "x"}, {"name", "点"}}));
  longPressed->setCategory(std::string(kPOICategoryLongPressed));
  // The label's name is sent as percent-escaped GB 18030 bytes: 稻 is B5 BE, 香 is CF E3, 汤 is CC
  // C0. The & and # of the name must be escaped too (%26, %23), or they would end the wd parameter
  // or start a fragment. The two rows with rich data differ in poitype: the stop is looked up all
  // the same, the plain place is not.
  const Case cases[] = {
      {"a map label", label("稻香&汤#"), "?qt=mbase&ver=1&s=2&fm=1&output=jsonp&enable_xp=1&wd=%B5%BE%CF%E3%26%CC%C0%23&lo=117.2"},
      {"a place with an id", JsonPOIInfo::initWithContent(Value::dictionary({{"uid", "hf1"}, {"poitype", 1}})),
       "?qt=dt&s=2&fm=1&enable_xp=1&uid=hf1&tp=1&pf=test"},
      {"a long-pressed point", longPressed, ""},
      {"a place without id", JsonPOIInfo::initWithContent(Value::dictionary({{"name", "甲"}})), ""},
      {"a plain place with rich data",
       JsonPOIInfo::initWithContent(Value::dictionary({{"uid", "hf2"}, {"richInfo", Value::dictionary({{"price", 3}})}})), ""},
      {"a stop with rich data",
       JsonPOIInfo::initWithContent(
           Value::dictionary({{"uid", "hf3"}, {"poitype", 1}, {"richInfo", Value::dictionary({{"price", 3}})}})),
       "&uid=hf3&tp=1"},
  };
  for (const Case& c : cases) {
    const std::string url = POIMiniCardViewController::lookupURL(*c.place);
    if (*c.expected == 0) {
      EXPECT_EQ(url, "") << c.what;
    } else {
      EXPECT_NE(url.find(c.expected), std::string::npos) << c.what << ": " << url;
      // A reverse search limited to position 0 finds the text just at the start, so this checks
      // that the URL begins with the test server's address.
      EXPECT_EQ(url.rfind(server_.url("/"), 0), 0u) << c.what;
    }
  }
  // The first row's expected text stops inside the longitude, so the latitude is checked here.
  EXPECT_NE(POIMiniCardViewController::lookupURL(*label("甲")).find("&la=31."), std::string::npos);
}

TEST_F(MiniCard, ALabelsPlaceReplacesTheRecordAndIsCachedForTheNextCard) {
  // The answer's pointx and pointy differ from the label's on purpose; that makes it visible below
  // which position the card ends up with.
  answer = [](const testsupport::RecordedHTTPRequest&) {
    return cardtest::reply(
        cardtest::deflated(R"({"info": {"error": 0, "type": 77}, "detail": {"uid": "hf160", "name": "汤店", "addr": "舒城路",
            "pointx": "1", "pointy": "2", "richInfo": {"star_level": 80, "price": 30}}})"));
  };
  auto first = std::make_shared<POIMiniCardViewController>();
  first->view();
  first->setAnnotation(label("汤店"));
  // The record is replaced when the answer arrives, after setAnnotation has returned, so the test
  // has to run the loop until the new uid shows.
  ASSERT_TRUE(runUntil([&] { return first->annotation()->uid() == "hf160"; }));
  EXPECT_EQ(first->annotation()->addr(), "舒城路");
  EXPECT_EQ(first->annotation()->pointx().asInt(), 13053259) << "the label keeps its own position";
  EXPECT_FALSE(first->commentStarsPanel()->isHidden());
  EXPECT_EQ(first->priceLabel()->text(), "人均: ¥30");

  auto second = std::make_shared<POIMiniCardViewController>();
  second->setAnnotation(label("汤店"));
  // There is no wait between setAnnotation and this check, so the cached place must be taken over
  // within the call.
  EXPECT_EQ(second->annotation()->uid(), "hf160") << "from the cache";
  // Gives a second request time to reach the server; counted at once, it could be missed.
  settle();
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(MiniCard, FailedAndUnusableAnswers) {
  struct Case {
    const char* what;
    std::string body;
    bool keyStays;  // the placeholder stays: the place is not asked again
  };
  const Case cases[] = {
      {"an error", cardtest::deflated(R"({"info": {"error": 2, "type": 77}})"), false},
      {"another type", cardtest::deflated(R"({"info": {"error": 0, "type": 6}, "detail": {}})"), false},
      {"no info", cardtest::deflated(R"({"detail": {}})"), false},
      {"a detail of the wrong type", cardtest::deflated(R"({"info": {"error": 0, "type": 77}, "detail": [1]})"), false},
      {"no JSON", cardtest::deflated("<html>"), true},
      {"a JSON array", cardtest::deflated("[1, 2]"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows use the same label and so the same cache key. Without emptying the cache, the
    // placeholder left by the "no JSON" row would keep the next row's card from asking, and the
    // wait below would fail.
    GVCache::sharedCache()->handleMemoryWarningNotification();
    answer = [&](const testsupport::RecordedHTTPRequest&) { return cardtest::reply(c.body); };
    const size_t before = server_.requestCount();
    auto card = std::make_shared<POIMiniCardViewController>();
    auto record = label("某地");
    card->setAnnotation(record);
    ASSERT_TRUE(waitForRequests(before + 1));
    const std::string key = POIMiniCardViewController::lookupKey(*record);
    if (c.keyStays) {
      // The placeholder is also there before the answer comes, so the check means something only
      // after the answer has had time to be handled. In the other branch the disappearing entry is
      // itself the sign to wait for.
      settle();
      EXPECT_TRUE(isPlaceCardPending(GVCache::sharedCache()->cacheObjectForKey(key)));
    } else {
      EXPECT_TRUE(runUntil([&] { return !GVCache::sharedCache()->cacheObjectForKey(key).has_value(); }));
    }
    EXPECT_EQ(card->annotation()->name(), "某地") << "the record is unchanged";
  }
}

TEST(MiniCardTexts, DistanceAndPrice) {
  struct Distance {
    double metres;
    const char* text;
  };
  // Exactly 1000 is still given in metres; kilometres start above it. Fractions are cut, not
  // rounded: 999.9 gives 999米 and 1999 gives 1公里.
  for (const Distance& c : {Distance{0, "0米"}, Distance{999.9, "999米"}, Distance{1000, "1000米"}, Distance{1000.5, "1公里"},
                            Distance{1999, "1公里"}, Distance{25400, "25公里"}}) {
    EXPECT_EQ(POIMiniCardViewController::distanceText(c.metres), c.text) << c.metres;
  }
  auto hotel = JsonPOIInfo::initWithContent(
      Value::dictionary({{"classes", "酒店;酒店"}, {"richInfo", Value::dictionary({{"price", 268}})}}));
  auto food = JsonPOIInfo::initWithContent(
      Value::dictionary({{"classes", "美食;小吃"}, {"richInfo", Value::dictionary({{"price", 25}})}}));
  EXPECT_EQ(POIMiniCardViewController::priceText(*hotel), "起价: ¥268");
  EXPECT_EQ(POIMiniCardViewController::priceText(*food), "人均: ¥25");
}

}  // namespace
