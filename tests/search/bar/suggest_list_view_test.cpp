// The suggestion list as the user sees it: rows with their names, the prompt of an empty list,
// the clear row, and the arrow that hands its row to the host.
#include <gtest/gtest.h>

#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/suggest_view_controller.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Share of the pixels of a rectangle (points) that are darker than the list's background.
double inkIn(const Image& image, const Rect& area, double scale) {
  // Four bytes make a pixel, and the first of them, red, is compared with 160. Points become
  // pixels by the scale: Rect(60, 10, 200, 40) at scale 2 covers x 120 to 519 and y 20 to 99,
  // 32000 pixels, so a share of 0.01 is 320 dark ones.
  const Data pixels = image.rgbaPixels(true);
  int dark = 0, all = 0;
  for (int y = int(area.y() * scale); y < int(area.maxY() * scale) && y < image.pixelHeight(); ++y) {
    for (int x = int(area.x() * scale); x < int(area.maxX() * scale) && x < image.pixelWidth(); ++x) {
      const size_t i = (size_t(y) * image.pixelWidth() + x) * 4;
      dark += pixels[i] < 160;
      ++all;
    }
  }
  // An area beyond the image's right or bottom edge counts no pixels, and 0 avoids dividing by
  // zero.
  return all ? double(dark) / all : 0;
}

std::shared_ptr<GVPointInfo> point(const std::string& name, const std::string& addr = {}) {
  auto p = std::make_shared<GVPointInfo>();
  p->setName(name);
  p->setAddr(addr);
  return p;
}

class SuggestListView : public testing::Test {
 protected:
  void SetUp() override {
    history = std::make_shared<HistoryDataManager>(sandbox.root() / "history.dat");
    source = SuggestDataSource::create(history);
    list = std::make_shared<SuggestViewController>(source);
    list->view()->setFrame(Rect(0, 0, 320, 300));
    list->view()->layoutIfNeeded();
  }
  ImageRef picture() {
    list->view()->layoutIfNeeded();
    list->tableView()->layoutIfNeeded();
    return Renderer::snapshot(*list->view(), 2);
  }

  // Declared first and so destroyed last: the history is given a file inside this folder.
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<HistoryDataManager> history;
  std::shared_ptr<SuggestDataSource> source;
  std::shared_ptr<SuggestViewController> list;
};

TEST_F(SuggestListView, RowsShowTheirNamesAndTheEmptyListItsPrompt) {
  list->filter(std::nullopt);
  auto empty = picture();
  ASSERT_TRUE(empty);
  // The prompt is itself a row, so an empty list counts one row here, not none.
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 1) << "the prompt";
  EXPECT_GT(inkIn(*empty, Rect(60, 10, 200, 40), 2), 0.01) << "暂无最近搜索记录 is drawn";

  list->setMatch({SuggestItem::of(SuggestItemKind::Online, point("科学大道", "长江西路")),
                  SuggestItem::of(SuggestItemKind::Online, point("科学大道站"))});
  auto rows = picture();
  ASSERT_TRUE(rows);
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 2);
  EXPECT_GT(inkIn(*rows, Rect(46, 8, 120, 20), 2), 0.02) << "the first row's name";
  // This row has no address, so its name is looked for 17 points below the row's start at 52; the
  // first row, which has one, shows its name from 8.
  EXPECT_GT(inkIn(*rows, Rect(46, 52 + 17, 120, 20), 2), 0.02) << "the second row's name, in the middle";
}

}  // namespace
