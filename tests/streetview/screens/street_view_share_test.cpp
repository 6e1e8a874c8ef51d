// What street view shares: the link (and that the app's own street-view link made from it opens
// the same panorama, heading and pitch), the title and text per channel, and the pictures.
#include <gtest/gtest.h>

#include "app/urls/shared_entry_link.hpp"
#include "core/coordinate_transformer.hpp"
#include "streetview/screens/street_view_share.hpp"

using namespace platform;

namespace {

constexpr const char* kPage = "http://sv.example/page";

// An empty phone leaves the key out of the record altogether instead of storing a blank. The uid
// and poitype set here come back in the link as i=u1 and pt=3.
std::shared_ptr<JsonPOIInfo> place(const std::string& name, const std::string& addr, const std::string& phone,
                                   std::optional<std::string> category = std::nullopt) {
  Value content = Value::dictionary({{"name", name}, {"addr", addr}, {"uid", "u1"}, {"poitype", 3},
                                     {"pointx", 13053220}, {"pointy", 3745391}});
  if (!phone.empty()) content.set("phone", phone);
  auto record = JsonPOIInfo::initWithContent(content);
  record->setCategory(std::move(category));
  return record;
}

StreetViewShareState viewOf(std::string svid, std::string road = "长江中路") {
  StreetViewShareState state;
  // 127.5 and -10.25 are exact in a float, so the link prints them as 127.500000 and -10.250000
  // with no rounding to allow for.
  state.view = {127.5f, -10.25f, 0, std::move(svid), std::move(road)};
  return state;
}

// Heading and road are filled in as usual, so the empty svid alone is what prevents the link.
TEST(StreetViewShareTest, NoPanoramaNoLink) { EXPECT_FALSE(generateURLToShare(viewOf(""), kPage)); }

TEST(StreetViewShareTest, LinkOfAPlace) {
  StreetViewShareState state = viewOf("0100HF0003");
  state.poi = place("三孝口", "长江中路1号", "0551-1234");
  state.displayPOIName = "三孝口";
  const auto link = generateURLToShare(state, kPage);
  ASSERT_TRUE(link);
  // The prefix fixes the order of the parameters as well as their values. It stops at rn= because
  // the encoded road name follows.
  EXPECT_TRUE(link->urlToShare.starts_with(std::string(kPage) +
                                           "#pano=0100HF0003&heading=127.500000&pitch=-10.250000&zoom=1&ref=ios&p=0551-1234&rn="))
      << link->urlToShare;
  // The name is percent-encoded as UTF-8, three bytes for each character: 三 becomes %E4%B8%89.
  EXPECT_NE(link->urlToShare.find("&i=u1&pt=3&n=%E4%B8%89%E5%AD%9D%E5%8F%A3&a="), std::string::npos) << link->urlToShare;
  // The record has no category here, as place() was called without one.
  EXPECT_EQ(link->urlToShare.find("&rvs=1"), std::string::npos) << "a searched place is not reverse-geocoded";
  EXPECT_EQ(link->roadNameToShare, "长江中路");
}

TEST(StreetViewShareTest, LinkWithoutPlaceOrSpotCarriesZeroCoordinates) {
  const auto link = generateURLToShare(viewOf("X", ""), kPage);
  ASSERT_TRUE(link);
  // The same pair appears twice in different forms: coord encodes its comma as %2C, while m, at
  // the end, keeps it plain.
  EXPECT_NE(link->urlToShare.find("&coord=0.000000%2C0.000000"), std::string::npos) << link->urlToShare;
  EXPECT_TRUE(link->urlToShare.ends_with("&m=0.000000,0.000000")) << link->urlToShare;
  // With an empty road the application's title takes its place, so the shared road name is not
  // blank.
  EXPECT_EQ(link->roadNameToShare, "Corvath地图");
}

// The web page hands the fragment to the app as its street-view link: the same view opens.
TEST(StreetViewShareTest, TheLaunchLinkMadeFromTheShareOpensTheSameView) {
  StreetViewShareState state = viewOf("0100HF0005");
  state.poi = place("我的位置: 长江中路", "合肥市长江中路", "", std::string("我的位置"));
  state.displayPOIName = "长江中路";
  const auto link = generateURLToShare(state, kPage);
  ASSERT_TRUE(link);
  // kPage has no # of its own, so the first one found is where the parameters begin.
  const std::string fragment = link->urlToShare.substr(link->urlToShare.find('#') + 1);
  const auto entry = streetViewEntryFromURL("vurnsv://" + fragment);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->panoramaId, "0100HF0005");
  // The link carries six decimals, which the tolerance matches; an angle cut to fewer digits on
  // the way would fail.
  EXPECT_NEAR(entry->heading, 127.5, 1e-6);
  EXPECT_NEAR(entry->pitch, -10.25, 1e-6);
  ASSERT_TRUE(entry->place);
  // The name comes back without the 我的位置 prefix that the record has: the link carries the
  // displayed name.
  EXPECT_EQ(entry->place->content["name"].asString(), "长江中路");
}

TEST(StreetViewShareTest, TitlesAndTextsPerChannel) {
  StreetViewShareState state = viewOf("S");
  state.poi = place("我的位置: 长江中路", "合肥市长江中路", "0551-1");
  state.displayPOIName = "长江中路";
  // Dereferenced without a check, which is fine as long as the state has an svid; with an empty
  // one there would be no link to read.
  const auto link = *generateURLToShare(state, kPage);
  struct Case {
    std::string_view channel;
    const char* title;
    const char* text;
  };
  // SMS repeats the title as the first line of its text, while mail and the session leave it out
  // of theirs. The timeline puts all three lines into the title, and the last two channels join
  // them with spaces on a single line.
  const Case cases[] = {
      {GVShareChannelSMS, "我在长江中路", "我在长江中路\n合肥市长江中路\n0551-1"},
      {GVShareChannelMail, "我在长江中路", "合肥市长江中路\n0551-1"},
      {GVShareChannelPelorySession, "我在长江中路", "合肥市长江中路\n0551-1"},
      {GVShareChannelPeloryTimeline, "我在长江中路\n合肥市长江中路\n0551-1", "合肥市长江中路\n0551-1"},
      {GVShareChannelFenlo, "我在长江中路", "我在长江中路 合肥市长江中路 0551-1"},
      {GVShareChannelMarfo, "我在长江中路", "我在长江中路 合肥市长江中路 0551-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streetViewShareTitle(state, link, c.channel), c.title) << c.channel;
    EXPECT_EQ(streetViewShareText(state, link, c.channel), c.text) << c.channel;
  }
  // Without place or address the text is the invitation.
  StreetViewShareState bare = viewOf("S", "");
  const auto bareLink = *generateURLToShare(bare, kPage);
  // With neither place nor road, the title falls back to the link's road name, which is already
  // the application's title.
  EXPECT_EQ(streetViewShareTitle(bare, bareLink, GVShareChannelMail), "Corvath地图");
  EXPECT_EQ(streetViewShareText(bare, bareLink, GVShareChannelMail), kStreetViewShareDefaultText);
}

TEST(StreetViewShareTest, PicturesStandUprightAndSMSHasNone) {
  // Two rows from the bottom up: red at the bottom, blue on top.
  const std::vector<uint8_t> pixels = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // Pixels read from OpenGL start at the bottom row, so the rows must be turned over: the last
  // eight bytes, blue, become row 0.
  const auto full = streetViewShareImage(pixels, 2, 2, GVShareChannelFenlo);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->pixelAt(0, 0).b, 255) << "the top row is the last one read";
  EXPECT_EQ(full->pixelAt(0, 1).r, 255);
  const auto thumb = streetViewShareImage(pixels, 2, 2, GVShareChannelPelorySession);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->size().width, 150);
  // The two source rows fill the thumbnail's height, so a point ten pixels from the top still lies
  // in the blue half.
  EXPECT_EQ(thumb->pixelAt(75, 10).b, 255);
  EXPECT_FALSE(streetViewShareImage(pixels, 2, 2, GVShareChannelSMS));
  // A 3 by 2 picture needs 3 * 2 * 4 = 24 bytes and the buffer has 16, so it is refused instead of
  // being read past its end.
  EXPECT_FALSE(streetViewShareImage(pixels, 3, 2, GVShareChannelMail)) << "too few pixels for the size";
  EXPECT_EQ(streetViewShareChannelKey(GVShareChannelMarfo), "I_SV_SH_MARFO");
  // Not every channel has a key to count under; mail gives none, so a caller must test the result
  // before using it.
  EXPECT_FALSE(streetViewShareChannelKey(GVShareChannelMail));
}

}  // namespace
