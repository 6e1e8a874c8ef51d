#pragma once
// Shared pieces of the place-search tests: a manager with a recording environment, a delegate and
// notification observers that write one event line each into the same list, and finished answers
// deflated as the server sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/city_data_manager.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_search_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

namespace search_test {

using Events = std::vector<std::string>;

class RecordingDelegate : public POISearchDataManagerDelegate {
 public:
  explicit RecordingDelegate(Events& events) : events_(events) {}
  void dataManagerDidFinishResult(POISearchDataManager&, const std::any&) override { events_.push_back("didFinish"); }
  void dataManagerDidFailWithError(POISearchDataManager&, const std::optional<platform::Error>&) override {
    events_.push_back("didFail");
  }

 private:
  Events& events_;
};

// A place record at a server position.
inline std::shared_ptr<JsonPOIInfo> placeAt(int32_t serverX, int32_t serverY, const std::string& name = "中心") {
  platform::Value content = platform::Value::dictionary({{"name", name}, {"pointx", serverX}, {"pointy", serverY}});
  return JsonPOIInfo::initWithContent(content);
}

// The client rectangle whose corners are these server positions (west, north, east, south).
inline GVRect clientRectOf(int32_t west, int32_t north, int32_t east, int32_t south) {
  const int32_t x0 = CoordinateTransformer::serverToClientX(west);
  const int32_t y0 = CoordinateTransformer::serverToClientY(north);
  const int32_t x1 = CoordinateTransformer::serverToClientX(east);
  const int32_t y1 = CoordinateTransformer::serverToClientY(south);
  return GVRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// A manager of its own over a recording environment in the sample city, with its notifications,
// delegate calls, alerts, statistics, badges and map moves in one list.
class SearchFixture : public testing::Test {
 protected:
  SearchFixture() {
    platform::UserDefaults::resetStandardForTesting();
    manager = POISearchDataManager::create();
    POISearchEnvironment environment;
    environment.currentCity = [this] { return city; };
    environment.visibleMapRect = [this] { return visibleRect; };
    environment.userLocation = [this] { return userLocation; };
    environment.moveMap = [this](_ZGMapPoint centre, int32_t scale) {
      movedTo = centre;
      events.push_back("move to scale " + std::to_string(scale));
    };
    environment.commonQueryParameters = [] { return std::string("&pf=linux&fr=02000"); };
    environment.isNetworkUnreachable = [this] { return unreachable; };
    environment.showAlert = [this](const std::string& message) { events.push_back("alert " + message); };
    environment.accumulate = [this](std::string_view key) { events.push_back("count " + std::string(key)); };
    environment.turnOnBadgeChain = [this](std::string_view chain) { events.push_back("badge " + std::string(chain)); };
    environment.setBusLinesFirstPage = [this](const platform::Value&, int32_t total, const std::string& c) {
      events.push_back("bus lines " + std::to_string(total) + " " + c);
    };
    manager->setEnvironment(std::move(environment));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name : {GVWipeUpSearchResultNotification, GVPOIResultChangedNotification,
                                  GVAnimateSearchResultNotification, GVHandleBaseViewUIUpdateNotification,
                                  GVSetMainPOISearchControllerTextNoitification}) {
      observers.push_back(center.addObserver(name, [this](const platform::Notification& n) {
        std::string line(n.name);
        if (n.name == GVAnimateSearchResultNotification) {
          const auto* object = std::any_cast<platform::Value>(&n.object);
          line += object && (*object)["showList"].asBool() ? " list" : " map";
        }
        events.push_back(line);
      }));
    }
  }
  ~SearchFixture() override { platform::UserDefaults::resetStandardForTesting(); }

  // A finished item of the command with the JSON text deflated as the server sends it.
  static std::shared_ptr<GVConnectionItem> answered(int32_t cmd, std::string_view json) {
    auto item = GVConnectionItem::itemWithCmd(cmd, "http://127.0.0.1:1/", nullptr, {});
    item->setStatusCode(200);
    item->setResponseData(*deflateValue(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
    return item;
  }
  void deliver(std::string_view json) { manager->connectionItemDidFinish(answered(POISearchDataManager::kCommandSearch, json)); }
  // The events that begin with one of the prefixes, in their order.
  Events only(std::initializer_list<std::string_view> prefixes) const {
    Events kept;
    for (const std::string& event : events) {
      for (std::string_view prefix : prefixes) {
        if (event.starts_with(prefix)) {
          kept.push_back(event);
          break;
        }
      }
    }
    return kept;
  }

  testsupport::TemporarySandbox sandbox;
  Events events;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(events);
  std::shared_ptr<POISearchDataManager> manager;
  std::string city = "合肥市";
  GVRect visibleRect{};
  std::shared_ptr<JsonPOIInfo> userLocation;
  bool unreachable = false;
  _ZGMapPoint movedTo{0, 0};
  std::vector<platform::ObserverToken> observers;
};

}  // namespace search_test
