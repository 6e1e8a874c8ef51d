// What a place card shares: the link (escaped fields, the id or "0", the reverse flag), the text
// (the my-location prefix, a point whose address is still being looked up, the slogan), the stars
// of the chat's text, each channel's title and text, and the map picture with its marker.
#include <gtest/gtest.h>

#include "app/share/place_share_content.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "share/channels/gv_share_channels.hpp"

using platform::Value;

namespace {

// Builds a place from the few content keys a test varies. Phone and star level are set only when
// given, so a place without them lacks the key instead of holding an empty value. There is no uid
// either, which is why the first link below expects i=0; a test that needs other keys adds them
// through mutableContent.
std::shared_ptr<JsonPOIInfo> place(const std::string& name, const std::string& addr, const std::string& phone,
                                   int starLevel = 0) {
  // Every place shares this one point. Its pointx of 13053259 comes out in the link as degrees
  // starting with 117, which the c and m checks look for.
  Value content = Value::dictionary({{"name", name}, {"addr", addr}, {"pointx", 13053259}, {"pointy", 3745421}});
  if (!phone.empty()) content.set("phone", phone);
  if (starLevel) content.set("richInfo", Value::dictionary({{"star_level", starLevel}}));
  return JsonPOIInfo::initWithContent(std::move(content));
}

TEST(PlaceShare, TheLinkEscapesItsFieldsAndMarksPointsOfTheUser) {
  // The name mixes an ampersand, a space and a Chinese character, and the phone a semicolon.
  // Unescaped, the ampersand would end the n field early; the expected link has %26, %20 and %3B,
  // while the hyphen stays as it is.
  auto point = place("A&B 店", "", "0551-1;2");
  point->setCategory("长按选择的点");
  point->mutableContent().set("poitype", 1);
  const std::string url = PlaceShareContent::forPlace(*point).sharedURL;
  // The search starts at the page name, so the server address in front of it is free to change.
  const size_t query = url.find("loc/d.jsp?");
  ASSERT_NE(query, std::string::npos) << url;
  const std::string rest = url.substr(query + std::string("loc/d.jsp?").size());
  // The exact comparison ends before the coordinates, which are checked by their whole degrees
  // only, so their decimals are not pinned here.
  EXPECT_EQ(rest.substr(0, rest.find("&c=")),
            "n=A%26B%20%E5%BA%97&a=%E5%85%AC%E4%BA%A4%E7%AB%99&p=0551-1%3B2&i=0&s=1&pt=1&rvs=1")
      << "no address: the kind's name; no id: 0";
  EXPECT_NE(rest.find("&c=117."), std::string::npos);
  EXPECT_NE(rest.find("&m=117."), std::string::npos);

  // The counterpart has an address, an id and a panorama: pano goes in front of n, the uid
  // replaces the 0, and rvs turns to 0.
  auto withPano = place("店", "路", "");
  withPano->mutableContent().set("uid", "u1");
  withPano->mutableContent().set("xpinfo", Value::dictionary({{"svid", "sv1"}}));
  const std::string pano = PlaceShareContent::forPlace(*withPano).sharedURL;
  EXPECT_NE(pano.find("loc/d.jsp?pano=sv1&n="), std::string::npos) << pano;
  EXPECT_NE(pano.find("&i=u1&"), std::string::npos);
  EXPECT_NE(pano.find("&rvs=0&"), std::string::npos);
}

TEST(PlaceShare, TextsTitlesAndStarsByChannel) {
  struct Case {
    const char* what;
    std::shared_ptr<JsonPOIInfo> place;
    const char* content;      // sharedContent
    const char* chat;         // the chat's and the messenger's text
    const char* chatTitle;
    const char* mailTitle;
  };
  const std::string slogan(kPlaceShareSlogan);
  // The expected stars fit twenty points a star, rounded up: 70 gives four, 1 gives one, 100 gives
  // five, and no level gives no star line. A pending address counts as none, and with no phone
  // either the content falls back to the slogan and the titles drop the name.
  const Case cases[] = {
      {"a place with address and phone", place("稻香", "舒城路", "0551-1", 70), "稻香\n舒城路\n0551-1\n",
       "★★★★☆\n0551-1\n舒城路\n", "稻香", "[Corvath地图分享]稻香"},
      {"the user's own position", place("我的位置: 长江路", "长江路1号", ""), "我在长江路\n长江路1号\n", "长江路1号\n",
       "我在长江路", "[Corvath地图分享]我在长江路"},
      {"an address still being looked up", place("地图上的点", "正在检索地址…", "", 100),
       "Corvath地图\n掌上看中国，感受身临其境，我在这里，你也来看看吧", "★★★★★\n", "[Corvath地图]", "[Corvath地图分享]"},
      {"one star", place("店", "", "", 1), "Corvath地图\n掌上看中国，感受身临其境，我在这里，你也来看看吧",
       "★☆☆☆☆\n", "[Corvath地图]", "[Corvath地图分享]"},
      {"nothing but a name", place("店", "路", ""), "店\n路\n", "路\n", "店", "[Corvath地图分享]店"},
  };
  for (const Case& c : cases) {
    const PlaceShareContent content = PlaceShareContent::forPlace(*c.place);
    EXPECT_EQ(content.sharedContent, c.content) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelPelorySession), c.chat) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelMobileKX), c.chat) << c.what;
    EXPECT_EQ(content.titleForChannel(GVShareChannelPelorySession), c.chatTitle) << c.what;
    EXPECT_EQ(content.titleForChannel(GVShareChannelMobileKX), c.chatTitle) << c.what;
    EXPECT_EQ(content.titleForChannel(GVShareChannelMail), c.mailTitle) << c.what;
    // The timeline gets the whole content as its title and no text at all, which is nullopt and
    // not an empty string.
    EXPECT_EQ(content.titleForChannel(GVShareChannelPeloryTimeline), c.content) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelPeloryTimeline), std::nullopt) << c.what;
    // Each line break becomes one space, the last one included, so "店\n路\n" is expected as "店 路 "
    // with a trailing space.
    std::string oneLine = c.content;
    for (char& ch : oneLine) ch = ch == '\n' ? ' ' : ch;
    EXPECT_EQ(content.textForChannel(GVShareChannelFenlo), oneLine) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelMarfo), oneLine) << c.what;
    EXPECT_EQ(content.titleForChannel(GVShareChannelFenlo), std::nullopt) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelMail), c.content) << c.what;
    EXPECT_EQ(content.textForChannel(GVShareChannelSMS), c.content) << c.what;
    EXPECT_EQ(content.titleForChannel(GVShareChannelSMS), std::nullopt) << c.what;
  }
  for (auto channel : {GVShareChannelFenlo, GVShareChannelMarfo, GVShareChannelMail}) {
    EXPECT_TRUE(PlaceShareContent::takesMapPicture(channel)) << channel;
  }
  for (auto channel : {GVShareChannelSMS, GVShareChannelPelorySession, GVShareChannelPeloryTimeline}) {
    EXPECT_FALSE(PlaceShareContent::takesMapPicture(channel)) << channel;
  }
}

// The marker stands with its foot on the centre of the snapshot; the rest is the map as it was.
TEST(PlaceShare, TheMapPictureCarriesTheMarkerOnItsCentre) {
  auto context = platform::BitmapContext::create(platform::Size(256, 256));
  ASSERT_TRUE(context);
  // One flat colour makes any pixel that differs afterwards part of the marker.
  context->setFillColor(platform::Color::rgb255(10, 200, 30));
  context->fillRect(platform::Rect(0, 0, 256, 256));
  const auto snapshot = context->makeImage();
  const auto picture = PlaceShareContent::markedMapPicture(*snapshot);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size(), platform::Size(256, 256));
  // The reference colour is read back from the snapshot, so the comparisons don't depend on how
  // the bitmap stores it.
  const auto green = snapshot->pixelAt(0, 0);
  EXPECT_EQ(picture->pixelAt(5, 5), green) << "a corner stays the map";
  // Rows count downwards: 200 lies 72 pixels below the centre row 128, and 118 lies 10 above it.
  EXPECT_EQ(picture->pixelAt(128, 200), green) << "under the centre stays the map";
  EXPECT_NE(picture->pixelAt(128, 118), green) << "just above the centre: the marker";
}

}  // namespace
