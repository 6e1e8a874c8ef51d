// Golden pictures of the list and sheet widgets: a grouped table with titles, styles and
// accessories, and an action sheet over a screen.
#include <gtest/gtest.h>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/table_view.hpp"
#include "golden_image.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Small differences in text rasterisation between machines stay within this.
constexpr ui_golden::Tolerance kTolerance{40, 0.01};

// Fixed content for the table picture: three value-style rows in section 0 and two subtitle rows
// in section 1, so several cell styles and accessories share one image. Changing a text or
// accessory here changes the picture, and the expected image must then be written again.
struct SettingsList : TableViewDataSource {
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) override {
    if (path.section == 0) {
      auto cell = std::make_shared<TableViewCell>(TableViewCellStyleValue1);
      static const char* names[] = {"地图显示", "离线地图", "语音播报"};
      static const char* values[] = {"2D", "已下载 3 个", "标准"};
      // The row indexes both arrays unchecked, so their length must stay equal to the 3 rows
      // reported for section 0.
      cell->textLabel().setText(names[path.row]);
      cell->detailTextLabel()->setText(values[path.row]);
      cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
      return cell;
    }
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle);
    cell->textLabel().setText(path.row == 0 ? "北京大学" : "中关村");
    cell->detailTextLabel()->setText(path.row == 0 ? "海淀区颐和园路5号" : "海淀区中关村大街");
    cell->setAccessoryType(path.row == 0 ? TableViewCellAccessoryCheckmark : TableViewCellAccessoryDetailDisclosureButton);
    return cell;
  }
  int numberOfSectionsInTableView(TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(TableView&, int section) override { return section == 0 ? 3 : 2; }
  std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int section) override {
    return section == 0 ? std::optional<std::string>("设置") : std::optional<std::string>("收藏的地点");
  }
  // Only section 1 has a footer; nullopt for section 0 covers the case without one.
  std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int section) override {
    return section == 1 ? std::optional<std::string>("收藏会同步到账户") : std::nullopt;
  }
};

class ListGoldenTest : public UiTest {
 protected:
  // The action sheet test leaves its sheet showing, so panels are dismissed here, before the base
  // fixture tears down, and none is left for the next test.
  void TearDown() override {
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
};

TEST_F(ListGoldenTest, GroupedTable) {
  auto window = makeWindow();
  // This local pointer keeps the source alive through layout and rendering, whatever the table
  // itself holds.
  auto source = std::make_shared<SettingsList>();
  auto table = std::make_shared<TableView>(window->bounds(), TableViewStyle::Grouped);
  table->setDataSource(source);
  window->addSubview(table);
  table->layoutIfNeeded();
  // Selects the second row of the first section without animation, so the selected look is part of
  // the picture.
  table->selectRowAtIndexPath(IndexPath::forRow(1, 0), false, TableViewScrollPositionNone);
  auto image = Renderer::renderWindow(*window, 1);
  ASSERT_TRUE(image);
  // Up to 1% of the pixels may differ by more than 40 in a channel: in a 320 × 480 picture that is
  // 1536 pixels. A different image size fails whatever the tolerance.
  EXPECT_TRUE(ui_golden::matches(*image, "grouped_table", kTolerance));
}

TEST_F(ListGoldenTest, ActionSheet) {
  auto window = std::make_shared<Window>(Screen::mainScreen().bounds());
  window->makeKeyAndVisible();
  window->setBackgroundColor(Color::rgb255(220, 230, 240));
  // The empty delegate means no one is told of a choice; only the look of the sheet matters here.
  auto sheet = std::make_shared<ActionSheet>("导航中", std::weak_ptr<ActionSheetDelegate>(), "取消", "退出导航",
                                             std::vector<std::string>{"查看全程", "路况设置"});
  sheet->showInView(*window);
  // Gives the sheet time to come to rest, since a picture taken while it moves would not be
  // repeatable.
  wait(1.0);
  // Renders the whole screen rather than `window` alone, so the sheet is included even if it is
  // shown outside that window.
  auto image = Renderer::renderScreen(1);
  ASSERT_TRUE(image);
  EXPECT_TRUE(ui_golden::matches(*image, "action_sheet", kTolerance));
}

}  // namespace
