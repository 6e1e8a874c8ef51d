// The topic page's requests to the app: the query it is read from, the share request's texts per
// channel (without picture when none is named), the title change, and a normal load.
#include <gtest/gtest.h>

#include "streetview/screens/share_channels.hpp"
#include "streetview/screens/topic_view_controller.hpp"

namespace {

TEST(TopicPageTest, QueryPieces) {
  struct Case {
    const char* url;
    std::map<std::string, std::string> parameters;
  };
  const Case cases[] = {
      {"http://h/p?id=a&title=b", {{"id", "a"}, {"title", "b"}}},
      {"http://h/p?flag&id=a", {{"id", "a"}}},                   // a piece without "=" is skipped
      {"http://h/p?url=http%3A%2F%2Fx&x=1=2", {{"url", "http%3A%2F%2Fx"}, {"x", "1=2"}}},  // values keep "="
      {"http://h/p?id=a&id=b", {{"id", "b"}}},                   // a later key wins
      {"http://h/p", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TopicViewController::parseURLParameters(c.url), c.parameters) << c.url;
}

TEST(TopicPageTest, RequestsToTheApp) {
  auto page = std::make_shared<TopicViewController>();
  EXPECT_FALSE(page->shouldLoadURL("http://h/svtopic?id=namechange&title=%E6%96%B0%E6%A0%87%E9%A2%98"));
  EXPECT_EQ(page->barTitle(), "新标题");
  EXPECT_EQ(page->shareRequests(), 0);

  EXPECT_FALSE(page->shouldLoadURL(
      "http://h/svtopic?id=diaoyudaofenxiang&title=%E6%A0%87%E9%A2%98&desc=%E6%96%87%E5%AD%97&HJdesc=%E8%81%8A%E5%A4%A9"
      "&url=http%3A%2F%2Fh%2Fsvtopic%3Froad%3Dx"));
  EXPECT_EQ(page->shareRequests(), 1);
  EXPECT_EQ(page->shareURLForChannel(GVShareChannelSMS), "http://h/svtopic?road=x");
  struct Case {
    std::string_view channel;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {GVShareChannelPelorySession, "标题", "聊天"},
      {GVShareChannelMobileKX, "标题", "聊天"},
      {GVShareChannelPeloryTimeline, "标题 \n聊天", "文字"},
      {GVShareChannelMail, "", "文字"},
      {GVShareChannelSMS, "", "文字"},
      {GVShareChannelFenlo, "", "文字"},
      {GVShareChannelMarfo, "", "文字"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page->shareTitleForChannel(c.channel), c.title) << c.channel;
    EXPECT_EQ(page->shareTextForChannel(c.channel), c.text) << c.channel;
  }
  EXPECT_EQ(page->shareImageForChannel(GVShareChannelMail), nullptr) << "no picture was named";

  EXPECT_TRUE(page->shouldLoadURL("http://h/svtopic?road=x"));
  EXPECT_TRUE(page->shouldLoadURL("http://h/svtopic?id=other"));
}

}  // namespace
