// The shuttle screens: their views and the line rows come from their registered layouts, and the
// company screen's view is tiled with the shared background pattern behind the clear table.
#include <gtest/gtest.h>

#include "platform/graphics/image.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/shuttle/zg_shuttle_screens.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(ShuttleScreens, TheCompanyScreenIsTiledWithThePattern) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  ZGShuttleEnvironment environment;
  environment.addOverlay = [](const std::shared_ptr<ZGShuttleOverlay>&) { return true; };
  auto screen = std::make_shared<ZGShuttleViewController>(ZGShuttleMgr::create(std::move(environment)));
  const auto picture = platform::Renderer::snapshot(*screen->view(), 1, true);
  const auto tile = platform::imageNamedIfPresent("common_bg.png");
  ASSERT_TRUE(picture && tile);
  // Below the title bar, away from any row: every pixel is the tile's pixel at that place (the tile
  // may be the 2x picture: its pixels are read at its own scale).
  const int width = int(tile->size().width), height = int(tile->size().height);
  const double scale = tile->scale();
  for (const int y : {300, 301, 305, 309, 317}) {
    for (const int x : {0, 3, 8, 12, 100}) {
      EXPECT_EQ(picture->pixelAt(x, y), tile->pixelAt(int((x % width) * scale), int((y % height) * scale))) << x << "," << y;
    }
  }
  platform::UserDefaults::resetStandardForTesting();
}

TEST(ShuttleScreens, ScreensAndLineRowsComeFromTheirLayouts) {
  testsupport::TemporarySandbox sandbox;
  platform::UserDefaults::resetStandardForTesting();
  ZGShuttleEnvironment environment;
  environment.addOverlay = [](const std::shared_ptr<ZGShuttleOverlay>&) { return true; };
  auto manager = ZGShuttleMgr::create(std::move(environment));
  registerShuttleLayouts();
  auto& registry = platform::LayoutRegistry::shared();
  constexpr int kMarkTag = 4444;
  registry.registerLayoutFor<ZGShuttleViewController>("ZGShuttleViewController", [](ZGShuttleViewController* owner) {
    auto view = zgShuttleViewLayout(owner);
    view->setTag(kMarkTag);
    return view;
  });
  registry.registerLayoutFor<ZGShuttleLineViewController>("ZGShuttleLineViewController", [](ZGShuttleLineViewController* owner) {
    auto view = zgShuttleLineViewLayout(owner);
    view->setTag(kMarkTag);
    return view;
  });
  auto companies = std::make_shared<ZGShuttleViewController>(manager);
  auto lines = std::make_shared<ZGShuttleLineViewController>(manager);
  for (platform::ViewController* screen : {static_cast<platform::ViewController*>(companies.get()),
                                           static_cast<platform::ViewController*>(lines.get())}) {
    EXPECT_EQ(screen->view()->tag(), kMarkTag) << screen->nibName();
  }
  EXPECT_EQ(companies->nibName(), "ZGShuttleViewController");
  EXPECT_EQ(lines->nibName(), "ZGShuttleLineViewController");
  ASSERT_NE(companies->tableView(), nullptr);
  ASSERT_NE(lines->tableView(), nullptr);

  // A row of the line list is the cell layout's ZGShuttleLineCell, its stops in grey, laid out
  // edge to edge.
  manager->responseShuttleCity(
      R"({"info":{"error":0,"type":86},"detail":{"comp_list":[{"city":5,"comp_id":9,"name":"园区"}]}})");
  manager->selectShuttleCityEvent(0);
  manager->responseShuttleList(
      R"({"info":{"error":0,"type":85},"detail":{"shuttle_list":[{"uid":"a","rev_uid":"b","name":"班车1号线","from":"东门","to":"西门"}]}})");
  const auto cell = std::dynamic_pointer_cast<ZGShuttleLineCell>(
      lines->tableViewCellForRowAtIndexPath(*lines->tableView(), platform::IndexPath{0, 0}));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(cell->shuttleName() && cell->from() && cell->arrow() && cell->to());
  EXPECT_EQ(cell->shuttleName()->text(), "班车1号线");
  EXPECT_EQ(cell->from()->text(), "东门");
  EXPECT_EQ(cell->to()->text(), "西门");
  EXPECT_EQ(cell->from()->textColor(), (platform::Color{0.6, 0.6, 0.6, 1}));
  EXPECT_EQ(cell->to()->textColor(), (platform::Color{0.6, 0.6, 0.6, 1}));
  EXPECT_EQ(cell->arrow()->frame().x(), cell->from()->frame().maxX());
  EXPECT_EQ(cell->to()->frame().x(), cell->arrow()->frame().maxX());
  for (const char* name : {"ZGShuttleViewController", "ZGShuttleLineViewController"}) registry.unregisterLayout(name);
  platform::UserDefaults::resetStandardForTesting();
}

}  // namespace
