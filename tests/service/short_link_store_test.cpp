// The short-link service: links kept under codes, bounded, resolved back; links that are not
// http(s) refused.
#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "service/short_link_store.hpp"

TEST(ShortLinkStore, ShortensResolvesAndKeepsTheSameCode) {
  ShortLinkStore store;
  const std::string link = "http://127.0.0.1:8620/loc/d.jsp?c=a&b=1#top";
  // The link is percent-encoded because its own ampersand would otherwise end the url parameter
  // and leave b=1 as a parameter of the request. The second argument is the base that the short
  // URL starts with.
  auto answer = store.answer(*ServiceRequest::parse("/api/shorten?url=" + std::string("http%3A%2F%2F127.0.0.1%3A8620%2Floc%2Fd.jsp%3Fc%3Da%26b%3D1%23top")),
                             "http://127.0.0.1:8620/");
  ASSERT_EQ(answer.status, 200);
  auto json = platform::parseJSON(answer.body);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["error"].asInt(-1), 0);
  const std::string shortURL = (*json)["short_url"].asString();
  // Must hold before the prefix is cut off below, since substr throws when the text is shorter
  // than the prefix.
  ASSERT_TRUE(shortURL.starts_with("http://127.0.0.1:8620/s/")) << shortURL;
  const std::string code = shortURL.substr(std::string("http://127.0.0.1:8620/s/").size());
  EXPECT_EQ(store.shorten(link), code);

  // The code alone finds the link, so the base can be empty here.
  auto redirect = store.answer(*ServiceRequest::parse("/s/" + code), "");
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.location, link);
  EXPECT_EQ(store.answer(*ServiceRequest::parse("/s/nosuch"), "").status, 404);
}

TEST(ShortLinkStore, RefusesWhatIsNoWebLink) {
  ShortLinkStore store;
  // The line break matters because an accepted link is sent back as a redirect location, where it
  // could begin a new header. The last link is seven characters over the limit, the length of its
  // scheme prefix.
  for (const std::string& link : std::vector<std::string>{"", "javascript:alert(1)", "file:///etc/passwd", "http://a\r\nLocation: x",
                                 "http://" + std::string(ShortLinkStore::kLongestLink, 'a')}) {
    EXPECT_EQ(store.shorten(link), std::nullopt) << link.substr(0, 40);
  }
  auto answer = store.answer(*ServiceRequest::parse("/api/shorten"), "");
  EXPECT_EQ((*platform::parseJSON(answer.body))["error"].asInt(), 1);
  // Refused links take up no room in the store.
  EXPECT_EQ(store.size(), 0u);
}

TEST(ShortLinkStore, KeepsAtMostItsCapacityOldestFirst) {
  ShortLinkStore store(3);
  std::vector<std::string> codes;
  // Five links go into three places, so links 0 and 1 are pushed out and 2, 3 and 4 remain.
  for (int i = 0; i < 5; ++i) codes.push_back(*store.shorten("http://127.0.0.1/" + std::to_string(i)));
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(store.resolve(codes[0]), std::nullopt);
  EXPECT_EQ(store.resolve(codes[1]), std::nullopt);
  EXPECT_EQ(store.resolve(codes[4]), "http://127.0.0.1/4");
  // A forgotten link gets a new code, and resolves again.
  auto again = store.shorten("http://127.0.0.1/0");
  ASSERT_TRUE(again);
  EXPECT_EQ(store.resolve(*again), "http://127.0.0.1/0");
}
