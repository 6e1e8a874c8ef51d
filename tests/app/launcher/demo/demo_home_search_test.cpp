// The demonstration's search entry against the real vurnmap-service on 127.0.0.1: a name typed in
// the field shows numbered markers on the map, and a long press on the map shows the pressed
// point, first as a placeholder and then under the name of the nearest place.
#include <gtest/gtest.h>

#include "app/launcher/demo/demo_home_view_controller.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "tests/app/launcher/demo/located_demo_home.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(DemoHomeSearchTest, ATypedNameShowsMarkersAndALongPressNamesThePoint) {
  std::string reason;
  if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::ServiceProcess service;
  ASSERT_NE(service.port(), 0);
  const platform::Value address(service.address());
  auto& settings = platform::Settings::shared();
  settings.setOverrideForTesting(kRouteServiceServerSetting, address);
  settings.setOverrideForTesting(kLocationServiceServerSetting, address);

  demotest::LocatedDemoHome demo;
  ASSERT_TRUE(demo.open());
  auto& window = demo.window;
  auto& home = demo.home;
  GVMapView* map = demo.map;
  auto& loop = platform::RunLoop::main();

  // Typing a name and returning: the places show as numbered markers in the engine.
  DemoSearchEntry* entry = home->searchEntry();
  ASSERT_NE(entry, nullptr);
  entry->field()->setText("银行");
  entry->textFieldShouldReturn(*entry->field());
  POISearchResultOverlay* results = entry->resultOverlay();
  ASSERT_TRUE(loop.runUntil([&] { return !results->annotationViewSet().empty(); }, 10));
  const auto& views = results->annotationViewSet();
  EXPECT_EQ(views.front()->imageName(), "marker_poi_1.png");
  for (const auto& view : views) {
    EXPECT_NE(view->itemId(), nullptr);
    EXPECT_NE(view->annotation()->title().find("银行"), std::string::npos) << view->annotation()->title();
  }

  // A long press on the map: the placeholder at once, then the nearest place's name.
  const platform::Point pressAt = map->convertPointToView({160, 150}, nullptr);
  window->touchDown(1, pressAt);
  ReversePointResultOverlay* point = entry->reversePointOverlay();
  ASSERT_TRUE(loop.runUntil([&] { return !point->annotationViewSet().empty(); }, 5));
  window->touchUp(1, pressAt);
  const auto pressed = point->annotationViewSet().front();
  EXPECT_EQ(pressed->annotation()->title(), ReversePointDataManager::kPlaceholderName);
  ASSERT_TRUE(loop.runUntil([&] { return pressed->annotation()->title() != ReversePointDataManager::kPlaceholderName; }, 10));
  const std::string name = pressed->annotation()->title();
  EXPECT_EQ(name.substr(name.size() - std::string("附近").size()), "附近") << name;
  EXPECT_EQ(point->annotationViewSet().front(), pressed);

  ReversePointDataManager::defaultManager()->clear();
  POISearchDataManager::defaultManager()->clear();
  EXPECT_TRUE(results->annotationViewSet().empty());
  home.reset();
  window.reset();
  settings.setOverrideForTesting(kRouteServiceServerSetting, platform::Value());
  settings.setOverrideForTesting(kLocationServiceServerSetting, platform::Value());
  loop.runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
  service.process().stop();
}

}  // namespace
