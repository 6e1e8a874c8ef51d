#pragma once
// The search overlays' tests: the marker tests' window with the real map view over the sample
// city, place records around its middle, finished answers as the server sends them (deflated),
// and the usage-statistics keys counted meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/nsdata_gzip.hpp"
#include "markers/place_marker_overlay.hpp"
#include "platform/foundation/json.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace overlaytest {

// The service dictionary of a place at a client point.
inline platform::Value placeContent(const std::string& uid, const std::string& name, _ZGMapPoint point) {
  return platform::Value::dictionary({{"uid", uid},
                                      {"name", name},
                                      {"addr", "合肥"},
                                      {"pointx", CoordinateTransformer::clientToServerX(point.x)},
                                      {"pointy", CoordinateTransformer::clientToServerY(point.y)}});
}

inline std::shared_ptr<JsonPOIInfo> placeAt(const std::string& uid, _ZGMapPoint point) {
  return JsonPOIInfo::initWithContent(placeContent(uid, "地点" + uid, point));
}

// A finished item of the command whose body is the JSON deflated as the server sends it.
inline std::shared_ptr<GVConnectionItem> answered(int32_t cmd, const platform::Value& json, std::any context = {}) {
  const std::string text = *platform::writeJSON(json);
  auto item = GVConnectionItem::itemWithCmd(cmd, "http://127.0.0.1:1/", nullptr, std::move(context));
  item->setStatusCode(200);
  item->setResponseData(*deflateValue(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  return item;
}

// The record each marker of the overlay shows, in marker order.
inline std::vector<std::shared_ptr<JsonPOIInfo>> shownPlaces(const GVOverlay& overlay) {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  for (const auto& view : overlay.annotationViewSet()) places.push_back(PlaceMarkerOverlay::placeOf(view->annotation().get()));
  return places;
}

class OverlayMapTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter(nullptr);
    MapWindowTest::TearDown();
  }
  // A client point `dx`, `dy` map units from the sample city's middle.
  static _ZGMapPoint near(int32_t dx, int32_t dy) { return {centre().x + dx, centre().y + dy}; }

  std::vector<std::string> counted;
};

}  // namespace overlaytest
