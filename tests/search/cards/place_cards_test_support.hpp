#pragma once
// For the place card tests: a stand-in server on 127.0.0.1 for the route and place server, the
// rich-information server and the thumbnail server, answering by path and "qt"; the shared cache
// and the cards' services emptied around each test.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/gv_cache.hpp"
#include "core/nsdata_gzip.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_connection.hpp"
#include "search/cards/place_card_services.hpp"

namespace cardtest {

// A body deflated as the route and place server sends its JSON.
inline std::string deflated(const std::string& text) {
  auto bytes = deflateValue(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

inline testsupport::HTTPTestResponse reply(std::string body, int status = 200) {
  testsupport::HTTPTestResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

class CardServerTest : public ::testing::Test {
 protected:
  CardServerTest() {
    for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kStreetViewThumbnailServerSetting}) {
      platform::Settings::shared().setOverrideForTesting(key, platform::Value(server_.url("/")));
    }
    GVCache::sharedCache()->handleMemoryWarningNotification();
    PlaceCardServices::resetForTesting();
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      return answer ? answer(request) : reply("", 404);
    });
  }
  ~CardServerTest() override {
    server_.setHandler({});
    platform::URLConnection::closeIdleConnections();
    platform::Settings::shared().clearOverridesForTesting();
    GVCache::sharedCache()->handleMemoryWarningNotification();
    PlaceCardServices::resetForTesting();
  }
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }
  // Runs the main loop (which starts the requests) until the server has taken `count` requests.
  bool waitForRequests(size_t count) { return runUntil([&] { return server_.requestCount() >= count; }); }
  // Lets answers in flight arrive.
  void settle() { runUntil([] { return platform::URLConnection::loadsInFlight() == 0; }); platform::RunLoop::main().runUntilIdle(); }

  std::function<testsupport::HTTPTestResponse(const testsupport::RecordedHTTPRequest&)> answer;
  testsupport::HTTPTestServer server_;
};

}  // namespace cardtest
