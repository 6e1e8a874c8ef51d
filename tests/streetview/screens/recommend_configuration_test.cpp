// The street-view recommendation configuration: parsing (server units, refusals, lookups past
// the end), the launch's file-or-resource choice, and the channel's replies, which replace the
// held configuration only when strictly newer and never leave a bad one on disk.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Every spot gets the same position and angles, so spots differ just in svid and the name made
// from it. A non-empty scenics takes the place of the whole city array and the svids are then
// ignored: configuration(5, {"A", "B"}) gives one city, 北京, with two spots, while configuration(6,
// {}, false, "...") carries exactly the scenics text given.
std::string configuration(int version, const std::vector<std::string>& svids, bool notify = false,
                          const std::string& scenics = {}) {
  std::string spots;
  for (const auto& svid : svids) {
    if (!spots.empty()) spots += ",";
    // The position is written in degrees, as the channel sends it; the conversion to server units
    // belongs to the parser and is what the first test checks.
    spots += R"({"svid":")" + svid + R"(","name":"景点)" + svid + R"(","pointx":116.397,"pointy":39.908,"photo":"","ha":90,"va":-5})";
  }
  return R"({"detail":{"version":)" + std::to_string(version) + R"(,"notify":)" + (notify ? "true" : "false") +
         R"(,"ad":"广告","slogan":"口号","topics":[{"title":"专题","list":[{"weburl":"http://t/1","image":"","subtitle":"副题"}]}],"scenics":)" +
         (scenics.empty() ? R"([{"city":"北京","list":[)" + spots + "]}]" : scenics) + "}}";
}

// The channel of the statistics as the reply handler sees it: the payload, or nothing.
class FakeChannel : public StreetviewConfigChannel {
 public:
  // Nothing is fetched: a test delivers each reply itself through reply().
  void getConfigData(GVConnectionItem&) override {}
  // Overwrites whatever the item already carries, so the payload alone decides what the manager
  // gets to parse.
  void parseConfigData(GVConnectionItem& item) override { item.setResponseData(payload); }
  Data payload;
};

// Replies and the file on disk are GB18030, while the literals here are not, so each text is
// encoded before it is handed over. The value() call takes for granted that the text can be
// encoded.
Data gb18030(const std::string& text) { return encodeText(text, TextEncoding::GB18030).value(); }

class RecommendConfigurationTest : public ::testing::Test {
 protected:
  // The standard defaults are shared by the whole process; without a reset on both sides, the
  // version and the new-spot flags of one test would show up in the next.
  void SetUp() override { UserDefaults::resetStandardForTesting(); }
  void TearDown() override { UserDefaults::resetStandardForTesting(); }

  // Each call builds a separate manager over the same sandbox and channel. A second manager
  // therefore stands for the next launch: it finds the file that was written at the first one's
  // configFile().
  std::shared_ptr<StreetviewConfigDataManager> makeManager() {
    StreetviewConfigDataManager::Environment environment;
    environment.channel = channel_;
    environment.images = std::make_shared<GVImageManager>("svconfig", sandbox_.root() / "downloads");
    environment.turnOnRecommendBadge = [this] { ++badges_; };
    return StreetviewConfigDataManager::create(environment);
  }
  // A reply of the channel carrying `text` as its payload.
  void reply(StreetviewConfigDataManager& manager, const std::string& text) {
    channel_->payload = gb18030(text);
    auto item = std::make_shared<GVConnectionItem>();
    // The content of this byte does not matter, because FakeChannel::parseConfigData replaces it
    // with the payload.
    item->setResponseData(Data{1});
    manager.connectionItemDidFinish(item);
  }
  static bool isNew(const std::string& svid) { return UserDefaults::standard().boolForKey(newRecommendedPOIKey(svid)); }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<FakeChannel> channel_ = std::make_shared<FakeChannel>();
  int badges_ = 0;
};

TEST_F(RecommendConfigurationTest, ParsingTurnsDegreesIntoServerUnitsAndAnswersLookups) {
  StreetviewRecommendSource source;
  ASSERT_TRUE(source.loadRecommendation(configuration(4, {"A", "B"})));
  EXPECT_EQ(source.version(), 4);
  EXPECT_EQ(source.adWords(), "广告");
  EXPECT_EQ(source.numberOfRecommendedCity(), 1);
  EXPECT_EQ(source.numberOfPOIAtCityIndex(0), 2);
  EXPECT_EQ(source.numberOfPOIAtCityIndex(1), StreetviewRecommendSource::kNotFound);
  EXPECT_EQ(source.indexOfCity("北京"), 0);
  EXPECT_EQ(source.indexOfCity("上海"), StreetviewRecommendSource::kNotFound);
  // forRow takes the row first and the section second. (2, 0) is one past the last spot of the
  // single city and (0, 1) names a city that does not exist; both give null, not a neighbouring
  // spot.
  EXPECT_EQ(source.poiAtIndex(IndexPath::forRow(2, 0)), nullptr);
  EXPECT_EQ(source.poiAtIndex(IndexPath::forRow(0, 1)), nullptr);
  const auto spot = source.poiAtIndex(IndexPath::forRow(1, 0));
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->svid(), "B");
  // The expected value comes from the transformer itself, so the test fixes which conversion is
  // used for each axis without repeating its scale.
  EXPECT_EQ(spot->pointx().asString(), std::to_string(CoordinateTransformer::longitudeToServerX(116.397)));
  EXPECT_EQ(spot->pointy().asString(), std::to_string(CoordinateTransformer::latitudeToServerY(39.908)));
  EXPECT_FLOAT_EQ(spot->horizontalAngle(), 90);
  EXPECT_FLOAT_EQ(spot->verticalAngle(), -5);
  EXPECT_EQ(source.urlAtContentIndex(0, 0), "http://t/1");
  EXPECT_EQ(source.subtitleAtContentIndex(0, 0), "副题");
}

TEST_F(RecommendConfigurationTest, RefusedTexts) {
  struct Case {
    const char* why;
    std::string text;
    // The version is kept even when the scenics are then refused, as the last two cases show with
    // 6 and 7. A caller must go by the result of loadRecommendation, not by version().
    int version;  // what is taken even so
  };
  const Case cases[] = {
      {"not JSON", "{\"detail\":", 0},
      {"an array", "[1,2]", 0},
      {"scenics an object", configuration(6, {}, false, R"({"city":"北京"})"), 6},
      {"scenics missing", R"({"detail":{"version":7}})", 7},
  };
  for (const Case& c : cases) {
    // A new source for each case, so that a version taken from an earlier text cannot pass for
    // this one's.
    StreetviewRecommendSource source;
    EXPECT_FALSE(source.loadRecommendation(c.text)) << c.why;
    EXPECT_EQ(source.version(), c.version) << c.why;
    EXPECT_EQ(source.numberOfRecommendedCity(), 0) << c.why;
  }
}

TEST_F(RecommendConfigurationTest, LaunchReadsTheStoredFileElseTheShippedResource) {
  auto shipped = makeManager();
  // Checked as a lower bound, so that the shipped resource can be updated without touching this
  // test.
  EXPECT_GE(shipped->recommendSource()->version(), 1) << "the resource shipped with the application";
  EXPECT_GT(shipped->recommendSource()->numberOfRecommendedCity(), 0);
  EXPECT_EQ(UserDefaults::standard().integerForKey(KStreetViewNewVersion), shipped->recommendSource()->version());

  ASSERT_TRUE(writeFileAtomically(shipped->configFile(), gb18030(configuration(9, {"S"}))).ok());
  // The file is read while a manager is being created, so a new one is needed to see what was just
  // written.
  auto stored = makeManager();
  EXPECT_EQ(stored->recommendSource()->version(), 9);
  EXPECT_EQ(UserDefaults::standard().integerForKey(KStreetViewNewVersion), 9);

  // A damaged file is read as it is: nothing loads, version 0 is asked for.
  ASSERT_TRUE(writeFileAtomically(shipped->configFile(), gb18030("{\"detail\":{")).ok());
  // There is no fall-back to the shipped resource here: that is for a file that is absent, not for
  // one that cannot be parsed.
  auto damaged = makeManager();
  EXPECT_EQ(damaged->recommendSource()->version(), 0);
  EXPECT_EQ(damaged->recommendSource()->numberOfRecommendedCity(), 0);
}

TEST_F(RecommendConfigurationTest, ANewerConfigurationIsStoredAnnouncedAndMarksOnlyItsNewSpots) {
  auto manager = makeManager();
  reply(*manager, configuration(5, {"A", "B"}));
  // Holds just as long as the shipped resource is older than version 5; a newer one would make the
  // manager turn this reply down, and the rest of the test would mean nothing.
  ASSERT_EQ(manager->recommendSource()->version(), 5);
  int changes = 0;
  // Registered after the first reply, so the count covers the second swap alone.
  auto observer = NotificationCenter::defaultCenter().addObserver(GVStreetviewRecommendSourceChanged,
                                                                  [&](const Notification&) { ++changes; });
  // Something has to be chosen before the swap, or the null check below would hold without any
  // clearing.
  manager->setSelectedPOI(manager->recommendSource()->poiAtIndex(IndexPath::forRow(0, 0)));
  reply(*manager, configuration(6, {"B", "C"}, true));
  EXPECT_EQ(manager->recommendSource()->version(), 6);
  EXPECT_EQ(changes, 1);
  // This counter has run since the first reply. That one had notify false and this one true, so a
  // total of 1 also shows that the first raised no badge.
  EXPECT_EQ(badges_, 1);
  EXPECT_EQ(manager->selectedPOI(), nullptr) << "the choice is cleared at each swap";
  EXPECT_FALSE(isNew("B")) << "held before";
  EXPECT_TRUE(isNew("C"));
  EXPECT_EQ(UserDefaults::standard().integerForKey(KStreetViewNewVersion), 6);
  const auto stored = readFile(manager->configFile());
  ASSERT_TRUE(stored.ok());
  // The whole text is compared, so the reply must be stored as received and not written anew from
  // the parsed spots.
  EXPECT_EQ(decodeText(*stored, TextEncoding::GB18030).value(), configuration(6, {"B", "C"}, true));
}

TEST_F(RecommendConfigurationTest, RepliesThatChangeNothing) {
  auto manager = makeManager();
  reply(*manager, configuration(5, {"A"}));
  const Data before = readFile(manager->configFile()).value();
  // Lowered by hand so that a flag raised again by a refused reply would be seen; the same-version
  // case lists A once more for this purpose.
  UserDefaults::standard().setBool(newRecommendedPOIKey("A"), false);
  int changes = 0;
  auto observer = NotificationCenter::defaultCenter().addObserver(GVStreetviewRecommendSourceChanged,
                                                                  [&](const Notification&) { ++changes; });
  struct Case {
    const char* why;
    std::string payload;
  };
  // The case with bad scenics has a newer version, 8, and notify true, so its shape is the one
  // reason to refuse it. It must neither reach the disk nor raise the badge.
  const Case cases[] = {
      {"the same version", configuration(5, {"A", "Z"})},
      {"an older version", configuration(4, {"Z"})},
      {"not JSON", "detail"},
      {"scenics not an array", configuration(8, {}, true, R"({"city":"北京"})")},
      {"no payload", ""},
  };
  // The cases run on one manager in turn; a reply wrongly taken would also disturb the cases after
  // it, so read the first failure first.
  for (const Case& c : cases) {
    reply(*manager, c.payload);
    EXPECT_EQ(manager->recommendSource()->version(), 5) << c.why;
    EXPECT_FALSE(isNew("Z")) << c.why;
    EXPECT_FALSE(isNew("A")) << c.why;
    EXPECT_EQ(readFile(manager->configFile()).value(), before) << c.why;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(badges_, 0);
}

TEST_F(RecommendConfigurationTest, ChoosingTheSameSpotAgainAnnouncesNothing) {
  auto manager = makeManager();
  int selections = 0;
  auto observer = NotificationCenter::defaultCenter().addObserver(GVStreetviewRecommendPOISelected,
                                                                  [&](const Notification&) { ++selections; });
  // Needs at least one spot in the first city of the shipped resource, since no reply has been
  // delivered.
  auto spot = manager->recommendSource()->poiAtIndex(IndexPath::forRow(0, 0));
  ASSERT_TRUE(spot);
  manager->setSelectedPOI(spot);
  manager->setSelectedPOI(spot);
  manager->setSelectedPOI(nullptr);
  // The first choice and the clearing to null are announced; the repeated choice between them is
  // not.
  EXPECT_EQ(selections, 2);
}

}  // namespace
