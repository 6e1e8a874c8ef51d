/*
 * Checks when a load is answered from the cache, when the server is asked, and what the cache
 * keeps on disk. The fixture puts a manual clock in place of the platform's clock, so a test ages
 * an answer with advance() instead of waiting, and the server's request count shows whether the
 * network was used. Some tests work on URLCache objects of their own to check reopening, damaged
 * files and capacity, and the last one calls the freshness functions directly. Writes may still be
 * pending after a load or a store, so waitForPendingWrites() has to come before a look at the
 * folder.
 */
#include "platform/net/url_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/clock.hpp"
#include "platform/net/http_caching_rules.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/platform/net/net_test_support.hpp"

namespace {

using nettest::RecordingDelegate;
using platform::URLCache;
using platform::URLConnection;
using platform::URLRequest;
using platform::URLRequestCachePolicy;
using testsupport::HTTPTestResponse;
using testsupport::HTTPTestServer;

class URLCacheTest : public nettest::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    platform::Clock::setCurrent(clock);
  }
  void TearDown() override {
    // The base class finishes first, so whatever it winds down still sees the manual clock. Only
    // then is the replacement taken away, so that it does not reach into other tests.
    NetworkTest::TearDown();
    platform::Clock::setCurrent(nullptr);
  }

  std::shared_ptr<RecordingDelegate> load(const URLRequest& request) {
    auto delegate = std::make_shared<RecordingDelegate>();
    URLConnection::create(request, delegate);
    // An ASSERT cannot be used here, since it returns without a value and this function has to
    // return the delegate.
    EXPECT_TRUE(runUntilDone(*delegate));
    return delegate;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

// Answers with a validator, and with 304 when the client shows it.
HTTPTestServer::Handler revalidatingHandler(std::string body, std::string cacheControl) {
  // Both texts are captured by copy, because the handler is called long after this function and
  // its parameters are gone.
  return [body, cacheControl](const testsupport::RecordedHTTPRequest& request) {
    HTTPTestResponse response;
    // The quotes belong to the entity tag, so the client has to send it back with them.
    if (request.headers.value("If-None-Match") == std::optional<std::string>("\"v1\"")) {
      response.status = 304;
      // The 304 repeats Cache-Control, which gives the stored answer a new lifetime without
      // sending the body again.
      response.headers = {{"Cache-Control", cacheControl}, {"ETag", "\"v1\""}};
      return response;
    }
    response.headers = {{"Cache-Control", cacheControl}, {"ETag", "\"v1\""}, {"Content-Type", "text/plain"}};
    response.body = body;
    return response;
  };
}

// The answer lives for 60 seconds. At 30 it is fresh and no request is made; at 90 it is stale and
// a 304 renews it; at 120 only 30 seconds have passed since the renewal, so it is fresh again. The
// server is asked twice in all.
TEST_F(URLCacheTest, FreshAnswersComeFromTheCacheAndStaleOnesAreRevalidated) {
  HTTPTestServer server;
  server.setHandler(revalidatingHandler("cached body", "max-age=60"));
  const URLRequest request(server.url("/poi"));

  auto first = load(request);
  EXPECT_EQ(first->body, "cached body");
  EXPECT_EQ(server.requestCount(), 1u);

  clock->advance(30);
  auto fresh = load(request);
  EXPECT_EQ(server.requestCount(), 1u) << "a fresh answer needs no request";
  EXPECT_EQ(fresh->body, "cached body");
  EXPECT_EQ(fresh->response.statusCode(), 200);
  // There is no "cache" event in this list, because an answer that came out of the cache is not
  // offered for storing again.
  EXPECT_EQ(nettest::collapsed(fresh->events), (std::vector<std::string>{"send", "response 200", "data", "finish"}));

  clock->advance(60);
  auto revalidated = load(request);
  ASSERT_EQ(server.requestCount(), 2u) << "a stale answer is asked about again";
  EXPECT_EQ(server.requests()[1].headers.value("If-None-Match"), std::optional<std::string>("\"v1\""));
  EXPECT_EQ(revalidated->response.statusCode(), 200) << "a 304 gives the stored answer";
  EXPECT_EQ(revalidated->body, "cached body");

  clock->advance(30);
  load(request);
  EXPECT_EQ(server.requestCount(), 2u) << "revalidation made the answer fresh again";
}

TEST_F(URLCacheTest, PoliciesDecideWhetherTheNetworkIsAsked) {
  HTTPTestServer server;
  server.setHandler(revalidatingHandler("body", "max-age=600"));
  const std::string url = server.url("/cfg");

  // With nothing stored, a cache-only load has to fail by itself and must not turn to the server.
  auto cacheOnlyMiss = load(URLRequest(url, URLRequestCachePolicy::ReturnCacheDataDontLoad));
  ASSERT_TRUE(cacheOnlyMiss->error);
  EXPECT_EQ(cacheOnlyMiss->error->code, platform::URLErrorResourceUnavailable);
  EXPECT_EQ(server.requestCount(), 0u);

  load(URLRequest(url));
  EXPECT_EQ(server.requestCount(), 1u);

  auto ignoring = load(URLRequest(url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData));
  EXPECT_EQ(server.requestCount(), 2u) << "ignoring the cache asks the server although the answer is fresh";
  // The stored entry has a tag that could be sent, but then the server might answer 304. Ignoring
  // the cache has to fetch the whole answer.
  EXPECT_FALSE(server.requests()[1].headers.contains("If-None-Match"));
  EXPECT_EQ(ignoring->body, "body");

  clock->advance(3600);  // long stale
  auto cacheOnly = load(URLRequest(url, URLRequestCachePolicy::ReturnCacheDataDontLoad));
  EXPECT_EQ(cacheOnly->body, "body") << "cache-only takes a stale answer too";
  // The count below stays at 2 although the answer is 3600 seconds old and lives for 600: this
  // policy asks the server only when nothing is stored at all.
  auto elseLoad = load(URLRequest(url, URLRequestCachePolicy::ReturnCacheDataElseLoad));
  EXPECT_EQ(elseLoad->body, "body");
  EXPECT_EQ(server.requestCount(), 2u);
}

// Each path is kept out for a reason of its own: no-store outweighs max-age, the delegate refuses,
// and a 500 is not kept even with a lifetime. The POST shares its path with the refused GET and
// must not leave an entry there either.
TEST_F(URLCacheTest, WhatMayNotBeStoredIsNot) {
  HTTPTestServer server;
  server.route("/nostore", HTTPTestResponse{200, "", {{"Cache-Control", "no-store, max-age=60"}}, "secret"});
  server.route("/refused", HTTPTestResponse{200, "", {{"Cache-Control", "max-age=60"}}, "package"});
  server.route("/error", HTTPTestResponse{500, "", {{"Cache-Control", "max-age=60"}}, "oops"});

  load(URLRequest(server.url("/nostore")));
  auto refusing = std::make_shared<RecordingDelegate>();
  refusing->refuseCaching = true;
  URLConnection::create(URLRequest(server.url("/refused")), refusing);
  ASSERT_TRUE(runUntilDone(*refusing));
  load(URLRequest(server.url("/error")));
  URLRequest post(server.url("/refused"));
  // Setting a body is enough to turn the request into a POST.
  post.setHTTPBody(platform::dataFromString("x"));
  load(post);

  // A ranged request is neither stored nor answered from a stored whole.
  URLRequest ranged(server.url("/ranged"));
  ranged.setValue("bytes=0-1", "Range");
  server.route("/ranged", HTTPTestResponse{200, "", {{"Cache-Control", "max-age=60"}}, "whole", false, 0, 0, 0, true});
  EXPECT_EQ(load(ranged)->body, "wh");
  // This plain load may store all five bytes. The ranged load after it must still reach the
  // server, which the count shows by growing by exactly one.
  load(URLRequest(server.url("/ranged")));
  const size_t asked = server.requestCount();
  EXPECT_EQ(load(ranged)->body, "wh");
  EXPECT_EQ(server.requestCount(), asked + 1);

  // The ranged path is missing here on purpose, since its plain load is allowed to leave an entry.
  for (const char* path : {"/nostore", "/refused", "/error"}) {
    EXPECT_FALSE(cache->cachedResponseForRequest(URLRequest(server.url(path)))) << path;
  }
}

TEST_F(URLCacheTest, EntriesSurviveOnDiskAndBadFilesAreMisses) {
  HTTPTestServer server;
  server.route("/kept", HTTPTestResponse{200, "", {{"Cache-Control", "max-age=60"}, {"Content-Type", "text/plain; charset=gbk"}}, "kept body"});
  load(URLRequest(server.url("/kept")));
  cache->waitForPendingWrites();

  // A second object on the same folder starts with nothing in memory, as after a restart, so what
  // it finds must come from the files.
  URLCache reopened(folder / "URLCache");
  auto entry = reopened.cachedResponseForRequest(URLRequest(server.url("/kept")));
  ASSERT_TRUE(entry);
  EXPECT_EQ(platform::stringView(entry->data), "kept body");
  // The encoding name is taken from the Content-Type field, so this shows that the header fields
  // were restored along with the body.
  EXPECT_EQ(entry->response.textEncodingName(), std::optional<std::string>("gbk"));
  EXPECT_EQ(entry->response.statusCode(), 200);

  // Damage every entry file: the next reader treats it as a miss and drops it.
  for (const auto& file : std::filesystem::directory_iterator(folder / "URLCache")) {
    std::ofstream(file.path(), std::ios::trunc) << "VURNURLCACHE1\nnot json";
  }
  // Another new object is needed, because the earlier ones may still hold the entry in memory and
  // never look at the damaged file.
  URLCache damaged(folder / "URLCache");
  // The lookup itself discovers the damage and starts the removal, so the wait and the checks on
  // the folder have to follow it.
  EXPECT_FALSE(damaged.cachedResponseForRequest(URLRequest(server.url("/kept"))));
  damaged.waitForPendingWrites();
  EXPECT_EQ(damaged.currentDiskUsage(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "URLCache"));
}

// Forty entries of 800 bytes make 32000 bytes of data against a limit of 20000. At most 25 could
// fit even if headers took no room, so older entries must go.
TEST_F(URLCacheTest, StaysWithinItsCapacityDroppingTheLeastRecentlyUsed) {
  URLCache small(folder / "small", 20'000);  // entries up to 1000 bytes
  auto entryOf = [](size_t size) {
    platform::CachedURLResponse cached;
    // Each entry has the same response URL, so a lookup can only tell them apart by the request
    // they were stored under.
    cached.response = platform::URLResponse("http://127.0.0.1/x", 200, {{"Cache-Control", "max-age=60"}});
    cached.data.assign(size, 'z');
    return cached;
  };
  auto url = [](int i) { return URLRequest("http://127.0.0.1/e" + std::to_string(i)); };
  for (int i = 0; i < 40; ++i) {
    small.storeCachedResponse(entryOf(800), url(i));
    if (i >= 1) {
      // The lookup is also what counts as use: entry 0 becomes recent again in each round, which
      // leaves entry 1 as the one unused for longest.
      EXPECT_TRUE(small.cachedResponseForRequest(url(0))) << "kept alive by use, round " << i;
    }
  }
  small.waitForPendingWrites();
  EXPECT_LE(small.currentDiskUsage(), 20'000u);
  EXPECT_TRUE(small.cachedResponseForRequest(url(39)));
  EXPECT_FALSE(small.cachedResponseForRequest(url(1))) << "the oldest unused entry went first";

  // The file sizes are added up separately, so the limit is checked against the disk and not only
  // against the cache's own count.
  uint64_t onDisk = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder / "small")) onDisk += file.file_size();
  EXPECT_LE(onDisk, 20'000u);

  // A twentieth of 20000 is 1000 bytes. An entry of 5000 is turned away although it would fit into
  // the whole cache.
  small.storeCachedResponse(entryOf(5000), url(100));
  EXPECT_FALSE(small.cachedResponseForRequest(url(100))) << "one answer may not take more than a twentieth";
}

TEST(HTTPCachingRulesTest, FreshnessFollowsTheAnswersFields) {
  struct Case {
    platform::HTTPHeaders headers;
    double lifetime;
  };
  // no-cache gives 0 even beside a max-age. Without max-age the lifetime is Expires minus Date,
  // here ten minutes or 600 seconds, and an Expires that is no date counts as already past. With
  // only Last-Modified it is a tenth of the age at sending: one hour, 3600 seconds, gives 360.
  // With none of these fields it is 0.
  const Case cases[] = {
      {{{"Cache-Control", "public, max-age=120"}}, 120},
      {{{"Cache-Control", "max-age=120, no-cache"}}, 0},
      {{{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "Sun, 06 Nov 1994 08:59:37 GMT"}}, 600},
      {{{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Expires", "0"}}, 0},
      {{{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Last-Modified", "Sun, 06 Nov 1994 07:49:37 GMT"}}, 360},
      {{{"Pragma", "no-cache"}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(platform::freshnessLifetime(platform::URLResponse("http://h/", 200, c.headers)), c.lifetime);
  }
  // HTTP's two older date forms must give the same second as the usual one. The year 94 is read as
  // 1994.
  EXPECT_EQ(platform::parseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::optional<double>(784111777));
  EXPECT_EQ(platform::parseHTTPDate("Sun Nov  6 08:49:37 1994"), std::optional<double>(784111777));
  EXPECT_FALSE(platform::parseHTTPDate("yesterday"));

  // Age counts the server's Age field and the time since arrival.
  platform::URLResponse aged("http://h/", 200, {{"Age", "50"}, {"Cache-Control", "max-age=60"}});
  // The 55 seconds are 50 from the Age field, 1 between 1000 and 1001 while the answer was on its
  // way, and 4 more until 1005.
  EXPECT_DOUBLE_EQ(platform::currentAge(aged, 1000, 1001, 1005), 55);
}

}  // namespace
