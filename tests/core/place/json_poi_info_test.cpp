/*
 * Tests JsonPOIInfo, a place record whose getters read a server answer on demand. The record is an
 * outer dictionary that holds the answer under `content` beside its own name, favourite id and
 * edit stamp, and much of the testing is about which of the two layers a call reads or writes. The
 * init calls may write into the Value they are given, so the tests pass named variables and look
 * at them afterwards. The later tests cover equality, JSON text, copying, storage in an array and
 * the change notification.
 */
#include "core/place/json_poi_info.hpp"

#include <gtest/gtest.h>

#include <any>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/gv_json_serialization.hpp"
#include "platform/foundation/notification_center.hpp"

namespace {

using platform::Value;

Value parse(std::string_view text) {
  std::optional<Value> value = GVJSONSerialization::objectWithString(text);
  // A non-fatal check: unreadable text marks the test as failed, and the test goes on with a null
  // Value instead of reading an empty optional.
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Value());
}

// One place as the place search answers it.
constexpr std::string_view kRestaurant = R"json({
  "uid": "9217423189357614012", "name": "老乡鸡(长江路店)", "addr": "长江中路 88 号",
  "phone": "0551-62811234", "poitype": 0, "pointx": "13052101.31", "pointy": "3720155.62",
  "classes": "美食:中餐馆", "pic_url_prefix": "http://pic.example/",
  "richInfo": {"comment_num": 128, "star_level": "4", "price": 32, "m_middle1": "人均 32",
               "m_has_rich": 1, "m_poi_info": "营业中", "m_best_comment": {"text": "好吃"},
               "m_coupon": {"num": 2, "title": "满 50 减 10"}},
  "xpinfo": {"svid": "10011022120607101544", "src": 3, "x": "13052110.0", "y": "3720160.0"}
})json";

TEST(JsonPOIInfoTest, ReadsARealAnswerOnDemand) {
  Value content = parse(kRestaurant);
  auto poi = JsonPOIInfo::initWithContent(content);
  EXPECT_EQ(poi->uid(), "9217423189357614012");
  EXPECT_EQ(poi->name(), "老乡鸡(长江路店)");
  EXPECT_EQ(poi->title(), poi->name());
  EXPECT_EQ(poi->keyword(), poi->name());
  EXPECT_EQ(poi->addr(), "长江中路 88 号");
  EXPECT_EQ(poi->subtitle(), "长江中路 88 号");
  EXPECT_EQ(poi->address(), "长江中路 88 号");
  EXPECT_EQ(poi->phone(), "0551-62811234");
  // Kind 0 has no type name, which is why the empty string is expected although the place has a
  // class.
  EXPECT_EQ(poi->typeName(), "");
  EXPECT_EQ(poi->classTypePath(), Value("美食:中餐馆"));
  EXPECT_EQ(poi->pic_url_prefix(), Value("http://pic.example/"));
  EXPECT_EQ(poi->cmtNum(), 128);
  // Numeric getters take text as well as numbers: star_level "4" reads as 4 and comment_num 128 as
  // 128. Getters that return a Value hand over what was sent, so the street view x below is still
  // the text "13052110.0".
  EXPECT_EQ(poi->cmtLevel(), 4);
  EXPECT_EQ(poi->avPrice(), 32);
  EXPECT_EQ(poi->m_middle1(), Value("人均 32"));
  EXPECT_EQ(poi->m_has_rich(), 1);
  EXPECT_EQ(poi->m_poiInfo(), "营业中");
  EXPECT_EQ(poi->m_best_comment()["text"], Value("好吃"));
  EXPECT_EQ(poi->discountNumber(), Value(2));
  EXPECT_EQ(poi->discountInfo(), Value("满 50 减 10"));
  EXPECT_TRUE(poi->isRich());
  EXPECT_TRUE(poi->isSpecialPoi());
  EXPECT_EQ(poi->svid(), "10011022120607101544");
  EXPECT_EQ(poi->svsrc(), 3);
  EXPECT_EQ(poi->svPointx(), Value("13052110.0"));
  EXPECT_TRUE(poi->hasStreetview());
  EXPECT_TRUE(poi->identify().isNull());
  EXPECT_FALSE(poi->category().has_value());
  // Reading must not change the answer. This one already has a uid, so nothing had to be added to
  // it either.
  EXPECT_EQ(poi->content(), content);
}

// Missing, null and wrong-typed values of a malformed answer read as nil, 0 or the default.
TEST(JsonPOIInfoTest, MalformedValuesReadAsDefaults) {
  // The rows go from absent to null to wrong types at the top level. The last row has the right
  // containers with bad values inside, so the nested getters must check their own values too.
  for (const char* text : {
           R"({})",
           R"({"name": null, "addr": null, "richInfo": null, "xpinfo": null, "phone": null})",
           R"({"name": "", "addr": [], "richInfo": "rich", "xpinfo": 7, "phone": {}})",
           R"({"name": [1], "richInfo": [{"price": 9}], "xpinfo": ["svid"], "poitype": "x"})",
           R"({"richInfo": {"m_poi_info": "", "m_best_comment": "nice", "m_coupon": "coupon"},
               "xpinfo": {"svid": ""}})",
       }) {
    SCOPED_TRACE(text);
    Value content = parse(text);
    auto poi = JsonPOIInfo::initWithContent(content);
    EXPECT_EQ(poi->name(), "未知地点");
    EXPECT_EQ(poi->addr(), "");
    EXPECT_EQ(poi->uid(), "");
    // Two kinds of default exist: phone and m_poiInfo report no value, while name, addr and uid
    // fall back to a string that can be shown.
    EXPECT_FALSE(poi->phone().has_value());
    EXPECT_EQ(poi->poitype(), 0);
    EXPECT_EQ(poi->cmtNum(), 0);
    EXPECT_EQ(poi->avPrice(), 0);
    EXPECT_FALSE(poi->m_poiInfo().has_value());
    EXPECT_TRUE(poi->m_best_comment().isNull());
    EXPECT_TRUE(poi->discountNumber().isNull());
    EXPECT_TRUE(poi->discountInfo().isNull());
    // An xpinfo that is present but has an empty svid does not count as a street view.
    EXPECT_FALSE(poi->hasStreetview());
    EXPECT_EQ(poi->svsrc(), 0);
    EXPECT_FALSE(poi->isSpecialPoi());
    // Absent coordinates read as server point (0, 0), which still goes through the transformer, so
    // the expected value is not simply client point (0, 0).
    EXPECT_EQ(poi->coordinate(),
              (_ZGMapPoint{CoordinateTransformer::serverToClientX(0), CoordinateTransformer::serverToClientY(0)}));
  }
}

TEST(JsonPOIInfoTest, TypeNameAndAddressFollowThePlaceKind) {
  struct Case {
    int poitype;
    const char* addr;
    const char* typeName;
    const char* address;
  };
  // address() prefers a non-empty addr and falls back to the type name: kind 2 gives 地铁站 without
  // an addr but 1 号线 with one. Kind 4 has no name, so both results are empty.
  for (const Case& c : std::vector<Case>{{1, "", "公交站", "公交站"},
                                         {2, "", "地铁站", "地铁站"},
                                         {3, "", "公交线路", "公交线路"},
                                         {2, "1 号线", "地铁站", "1 号线"},
                                         {4, "", "", ""}}) {
    Value content = Value::dictionary({{"poitype", c.poitype}, {"addr", c.addr}});
    auto poi = JsonPOIInfo::initWithContent(content);
    EXPECT_EQ(poi->typeName(), c.typeName) << c.poitype;
    EXPECT_EQ(poi->address(), c.address) << c.poitype;
  }
}

TEST(JsonPOIInfoTest, ContentWithoutUidGainsAnEmptyOneInTheCallersDictionary) {
  // id and last_edit_time are decoys here: they sit in the content, where the record must not take
  // them for its own favourite data.
  Value content = Value::dictionary({{"name", "大蜀山"}, {"id", 5}, {"last_edit_time", 9}});
  auto poi = JsonPOIInfo::initWithContent(content);
  // The uid is added to the Value passed in, so the caller sees its own dictionary change.
  EXPECT_EQ(content["uid"], Value(""));
  EXPECT_EQ(poi->content()["uid"], Value(""));
  EXPECT_EQ(poi->uid(), "");
  // Only the outer dictionary carries the favourite's id; content keys never count as one.
  EXPECT_TRUE(poi->identify().isNull());
  // The outer dictionary gets its own copy of the name, and the decoys are not lifted out of the
  // content.
  EXPECT_EQ(poi->dictionary().asDictionary().keys(), (std::vector<std::string>{"content", "name"}));

  poi->setIdentify(7);
  Value other = Value::dictionary({{"uid", "u"}});
  // New content replaces the outer state as well. It has no name, so the outer name has to go
  // along with the id, or the record would show the old place's name.
  poi->updateWithContent(other);
  EXPECT_TRUE(poi->identify().isNull()) << "a new content drops the old favourite id";
  EXPECT_FALSE(poi->dictionary().contains("name"));
}

TEST(JsonPOIInfoTest, SettersIgnoreNilAndRemoveServerInformationKeepsNameAndContent) {
  Value content = Value::dictionary({{"name", "合肥站"}, {"addr", "站前路"}});
  auto poi = JsonPOIInfo::initWithContent(content);
  // nullopt means "leave it alone", not "clear it".
  poi->setName(std::nullopt);
  poi->setAddr(std::nullopt);
  EXPECT_EQ(poi->name(), "合肥站");
  EXPECT_EQ(poi->addr(), "站前路");

  poi->setName("我的家");
  poi->setAddr("新站区");
  EXPECT_EQ(poi->name(), "我的家");
  // The two setters write to different layers: setName changes the outer name and leaves the
  // content as it was, while setAddr writes into the content.
  EXPECT_EQ(poi->content()["name"], Value("合肥站")) << "renaming keeps the server's name";
  EXPECT_EQ(poi->content()["addr"], Value("新站区"));

  poi->setIdentify(42);
  poi->setLastEditTime(1700000000);
  poi->setCategory("分享进来的点");
  EXPECT_EQ(poi->identify(), Value(42));
  EXPECT_EQ(poi->lastEditTime(), Value(1700000000));
  // A null Value removes the key instead of storing a null under it.
  poi->setLastEditTime(Value());
  EXPECT_FALSE(poi->dictionary().contains("last_edit_time"));

  // Before a place is stored again as a new favourite, its id, edit stamp and the category key
  // that saving left in the outer dictionary all go.
  poi->setIdentify(42);
  poi->setLastEditTime(1);
  Value array;
  // Saving is needed for its side effect: it leaves the category key in the record's own
  // dictionary, so there is something for removeServerInformation to clear.
  poi->saveToArray(array);
  poi->removeServerInformation();
  EXPECT_EQ(poi->dictionary().asDictionary().keys(), (std::vector<std::string>{"content", "name"}));
}

// The server's coordinates pass through a 32-bit float before they are cut to integers.
TEST(JsonPOIInfoTest, CoordinateReadsServerUnitsAsThirtyTwoBitFloats) {
  struct Case {
    Value pointx;
    Value pointy;
    int32_t serverX;
    int32_t serverY;
  };
  // A 32-bit float has 24 significant bits, so its step is 1 above 8388608 and 0.5 above 4194304.
  // Thus 12958159.7 becomes 12958160, 4439504.7 becomes 4439504.5 and is cut to 4439504, and
  // 4439504.8 becomes 4439505. The cut goes towards zero, so -120.9 gives -120. Text that is no
  // number, a value beyond the float range and an array all give 0.
  for (const Case& c : std::vector<Case>{
           {"12958159.7", "4439504.7", 12958160, 4439504},
           {"12958159.2", "4439504.8", 12958159, 4439505},
           {12958159.7, 4439504.7, 12958160, 4439504},
           {13052101, 3720155, 13052101, 3720155},
           {"-120.9", "abc", -120, 0},
           {"1e40", Value::array(), 0, 0},
       }) {
    Value content = Value::dictionary({{"pointx", c.pointx}, {"pointy", c.pointy}});
    auto poi = JsonPOIInfo::initWithContent(content);
    EXPECT_EQ(poi->coordinate(), (_ZGMapPoint{CoordinateTransformer::serverToClientX(c.serverX),
                                              CoordinateTransformer::serverToClientY(c.serverY)}))
        << c.pointx.asString() << "," << c.pointy.asString();
  }
}

TEST(JsonPOIInfoTest, EqualityByFavouriteIdElseByIntegerPoint) {
  // The name also serves as uid, so records with different names differ in uid too, and a match
  // shows that neither is compared. An empty id leaves the record without a favourite id.
  auto make = [](Value x, Value y, const char* name, Value id) {
    Value content = Value::dictionary({{"name", name}, {"pointx", x}, {"pointy", y}, {"uid", name}});
    auto poi = JsonPOIInfo::initWithContent(content);
    poi->setIdentify(id);
    return poi;
  };
  struct Case {
    std::shared_ptr<JsonPOIInfo> a, b;
    bool equal;
    const char* why;
  };
  // Equal ids settle the matter, whatever the points are. Otherwise the points decide, and
  // differing ids alone do not make two records unequal. In the first row, cutting "3720155.9"
  // directly gives 3720155, the other record's value, while a 32-bit float would hold 3720156.
  for (const Case& c : std::vector<Case>{
           {make("13052101.2", "3720155.9", "甲", {}), make(13052101, 3720155, "乙", {}), true,
            "same integer point, other names"},
           {make("1", "2", "甲", 5), make("100", "200", "甲", 5), true, "same favourite id"},
           {make("1", "2", "甲", 5), make("1", "2", "甲", 6), true, "ids differ, point decides"},
           {make("1", "2", "甲", 5), make("1", "3", "甲", {}), false, "one id only, points differ"},
           {make("1", "2", "甲", 5), make("100", "2", "甲", 6), false, "different ids and points"},
       }) {
    EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.why;
    // Asked both ways round, because a comparison that looked at one side's id alone could give
    // two answers.
    EXPECT_EQ(c.b->isEqual(*c.a), c.equal) << c.why;
  }
}

TEST(JsonPOIInfoTest, JsonStringEscapesEveryAmpersand) {
  // The doubled && catches a replacement that stops after the first hit or skips its neighbour.
  Value content = parse(R"({"uid": "1", "name": "A&B", "richInfo": {"m_intro": "c&&d"}})");
  auto poi = JsonPOIInfo::initWithContent(content);
  std::optional<std::string> text = poi->jsonString();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find('&'), std::string::npos);
  EXPECT_NE(text->find(R"("A\u0026B")"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("c\u0026\u0026d")"), std::string::npos) << *text;
  // The escaped text reads back as the same content.
  EXPECT_EQ(parse(*text), content);

  // A record without content has no text at all, rather than "null" or "{}".
  JsonPOIInfo empty;
  EXPECT_FALSE(empty.jsonString().has_value());
}

// A subclass with a fixed coordinate, so that a copy which kept the subclass would give itself
// away.
class UserPlace : public JsonPOIInfo {
 public:
  _ZGMapPoint coordinate() const override { return {1, 2}; }
};

TEST(JsonPOIInfoTest, CopyIsAPlainIndependentRecord) {
  auto source = std::make_shared<UserPlace>();
  source->updateWithContent(parse(kRestaurant));
  source->setCategory("我的位置");
  source->setImageFileName("marker.png");
  source->setAngle(45);
  source->setIdentify(3);

  std::shared_ptr<JsonPOIInfo> copy = source->copy();
  // typeid of the dereferenced pointer gives the dynamic type, so the copy of a UserPlace must be
  // a plain JsonPOIInfo.
  EXPECT_EQ(typeid(*copy), typeid(JsonPOIInfo));
  EXPECT_EQ(copy->content(), source->content());
  EXPECT_EQ(copy->identify(), Value(3));
  EXPECT_EQ(copy->category(), "我的位置");
  EXPECT_EQ(copy->imageFileName(), "marker.png");
  // The angle is left behind, 45 in the source and 0 in the copy, although the category and the
  // image name go along.
  EXPECT_EQ(copy->angle(), 0);
  EXPECT_NE(copy->coordinate(), source->coordinate());

  // Changes the copy at three depths: the outer name, the content, and richInfo inside the
  // content. A shallow copy would let the price of 99 reach the source.
  copy->setName("改名");
  copy->mutableContent().set("addr", "别处");
  copy->mutableContent().mutableValue("richInfo")->set("price", 99);
  EXPECT_EQ(source->name(), "老乡鸡(长江路店)");
  EXPECT_EQ(source->addr(), "长江中路 88 号");
  EXPECT_EQ(source->avPrice(), 32);
}

TEST(JsonPOIInfoTest, StoredDictionaryWithTextContentIsParsedWithoutNulls) {
  Value stored = Value::dictionary(
      {{"content", R"({"uid": "1", "name": "公司", "phone": null, "pointx": 5})"}, {"name", "公司"}, {"id", 12}});
  auto poi = JsonPOIInfo::initWithDictionary(stored);
  EXPECT_TRUE(stored["content"].isDictionary()) << "the text is replaced in the caller's dictionary";
  // The null phone is dropped while the text is parsed, so the key is gone and not merely null.
  EXPECT_FALSE(poi->content().contains("phone"));
  EXPECT_EQ(poi->pointx(), Value(5));
  EXPECT_EQ(poi->identify(), Value(12));

  Value broken = Value::dictionary({{"content", "{not json"}, {"name", "旧收藏"}});
  auto kept = JsonPOIInfo::initWithDictionary(broken);
  EXPECT_EQ(kept->content(), Value("{not json")) << "unreadable text is kept, not dropped";
  // The content is still plain text here, so the name comes from the outer dictionary and addr()
  // has nothing to read.
  EXPECT_EQ(kept->name(), "旧收藏");
  EXPECT_EQ(kept->addr(), "");
}

TEST(JsonPOIInfoTest, SaveAndLoadFromArrayKeepCategoryAside) {
  Value array;
  Value content = parse(kRestaurant);
  auto tapped = JsonPOIInfo::initWithContent(content);
  tapped->setCategory("可点POI");
  tapped->setIdentify(77);
  tapped->saveToArray(array);
  Value plainContent = Value::dictionary({{"name", "无类别"}});
  auto plain = JsonPOIInfo::initWithContent(plainContent);
  plain->saveToArray(array);
  ASSERT_EQ(array.size(), 2U);
  EXPECT_EQ(array[0][POICategoryPersistentStoreKey], Value("可点POI"));
  // A record without a category stores no key, which is how loading can tell the two apart.
  EXPECT_FALSE(array[1].contains(POICategoryPersistentStoreKey));

  JsonPOIInfo loaded;
  ASSERT_TRUE(loaded.loadFromArray(array, 0));
  EXPECT_EQ(loaded.category(), "可点POI");
  // Loading moves the category out of the stored entry into the record, so the loaded dictionary
  // is free of the storage key.
  EXPECT_FALSE(loaded.dictionary().contains(POICategoryPersistentStoreKey));
  EXPECT_EQ(loaded.content(), tapped->content());
  EXPECT_EQ(loaded.identify(), Value(77));
  EXPECT_TRUE(loaded.isEqual(*tapped));

  // Uses the same record again on purpose: the category of entry 0 must not survive loading entry
  // 1.
  ASSERT_TRUE(loaded.loadFromArray(array, 1));
  EXPECT_FALSE(loaded.category().has_value());
  EXPECT_EQ(loaded.name(), "无类别");

  // Nothing at the index, or not a dictionary: the record stays as it was.
  array.push("garbage");
  // Index 2 holds a string and index 9 lies past the three entries; neither may disturb what was
  // loaded before.
  EXPECT_FALSE(loaded.loadFromArray(array, 2));
  EXPECT_FALSE(loaded.loadFromArray(array, 9));
  EXPECT_EQ(loaded.name(), "无类别");
}

TEST(JsonPOIInfoTest, SetChangedPostsTheRecord) {
  Value content = Value::dictionary({{"name", "x"}});
  auto poi = JsonPOIInfo::initWithContent(content);
  std::vector<std::shared_ptr<JsonPOIInfo>> posted;
  platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
      GVJsonPOIInfoInfoDidUpdateNotification, [&](const platform::Notification& n) {
        // The cast must name the exact stored type; a notification that carried a raw pointer or
        // another shared_ptr type would throw std::bad_any_cast.
        posted.push_back(std::any_cast<std::shared_ptr<JsonPOIInfo>>(n.object));
      });
  // Each call posts, with false as well as with true. The posts are checked without running a
  // loop, so observers must be called before setChanged returns.
  poi->setChanged(false);
  poi->setChanged(true);
  ASSERT_EQ(posted.size(), 2U);
  EXPECT_EQ(posted[0], poi);
  EXPECT_EQ(posted[1], poi);
}

}  // namespace
