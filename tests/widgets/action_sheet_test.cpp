// Action sheets: panel heights for 0 to 8 titles, the index each button reports (the cancel
// button's not-found index), dismissal with and without animation, showing again and turning;
// the custom sheet's heights, items and operation types; the convenience sheet's eight titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/panel_presenter.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/q_custom_action_sheet.hpp"
#include "widgets/ui_action_sheet_convenience.hpp"

using namespace platform;

namespace {

// Titles count from 1 while button indexes count from 0, so the button at index 3 carries "选项4".
std::vector<std::string> numberedTitles(size_t count) {
  std::vector<std::string> titles;
  for (size_t i = 0; i < count; ++i) titles.push_back("选项" + std::to_string(i + 1));
  return titles;
}

// Notes at the moment of the callback whether the sheet still has a superview. Indexes add up over
// calls, while the flag holds the answer of the latest call only.
struct IndexRecorder : GVActionSheetDelegate {
  std::vector<int32_t> indexes;
  bool sheetInSuperviewWhenTold = false;
  void gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t index) override {
    indexes.push_back(index);
    sheetInSuperviewWhenTold = sheet.superview() != nullptr;
  }
};

class ActionSheetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
  }
  // Panels still presented are dismissed before the base class tears down the UI they sit in.
  void TearDown() override {
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  // Finger works in window coordinates, so the view's centre is converted first. The view
  // therefore has to be at its final place: tests wait for the slide-in to end before they tap.
  void tap(View& view) {
    Finger finger(*window_);
    finger.down(view.convertPointToView(view.bounds().center(), nullptr));
    finger.up();
    settle();
  }
  std::shared_ptr<Window> window_;
};

TEST_F(ActionSheetTest, PanelHeightsAndButtonFramesForZeroToEightTitles) {
  for (size_t count = 0; count <= 8; ++count) {
    auto sheet = std::make_shared<GVActionSheet>(numberedTitles(count));
    sheet->showInView(*window_);
    wait(0.4);
    // Each title takes 48 points, a 44 point button and a gap of 4. The other 88 are 16 above the
    // first button, the cancel button's 44 and 16 below it, less the last gap, plus 16 between the
    // groups. For 2 titles the panel is 184 high: buttons at 16 and 64, cancel at 124, ending at
    // 168. Eight titles give 472, which still fits the 480 point window.
    const double height = 48.0 * count + 88;
    EXPECT_EQ(sheet->frame(), window_->bounds());
    EXPECT_EQ(sheet->actionsPanel().frame(), Rect(0, 480 - height, 320, height)) << count << " titles";
    ASSERT_EQ(sheet->buttons().size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(sheet->buttons()[i]->frame(), Rect(8, 48.0 * i + 16, 304, 44)) << count << " titles";
      EXPECT_EQ(sheet->buttons()[i]->superview(), &sheet->actionsPanel());
    }
    EXPECT_EQ(sheet->cancelButton().frame(), Rect(8, height - 60, 304, 44));
    EXPECT_EQ(sheet->cancelButton().superview(), &sheet->actionsPanel());
    EXPECT_DOUBLE_EQ(sheet->backgroundView().alpha(), 0.5);
    // Removed without animation, so the next count starts in a window that holds no earlier sheet.
    sheet->dismissWithClickedButtonIndex(0, false);
  }
}

TEST_F(ActionSheetTest, EachButtonReportsItsIndexAndCancelTheNotFoundIndex) {
  auto delegate = std::make_shared<IndexRecorder>();
  const std::vector<std::string> titles{"查看全程", "路况设置", "退出导航"};
  // Runs one pass beyond the titles: when i equals titles.size() the cancel button is tapped. Each
  // pass has a new sheet but shares the delegate, so its list ends with one index per pass.
  for (size_t i = 0; i <= titles.size(); ++i) {
    auto sheet = std::make_shared<GVActionSheet>(titles);
    // The index the sheet states for its cancel button, -1, differs from the one a tap on that
    // button reports, kNotFoundIndex. Code handling the callback has to compare with the latter.
    EXPECT_EQ(sheet->cancelButtonIndex(), -1);
    sheet->setDelegate(delegate);
    sheet->showInView(*window_);
    wait(0.4);
    tap(i < titles.size() ? *sheet->buttons()[i] : sheet->cancelButton());
    EXPECT_TRUE(delegate->sheetInSuperviewWhenTold) << "told before it slides away";
    wait(0.4);
    EXPECT_EQ(sheet->superview(), nullptr);
  }
  EXPECT_EQ(delegate->indexes, (std::vector<int32_t>{0, 1, 2, GVActionSheet::kNotFoundIndex}));
  // The largest int32_t, so it cannot be mistaken for the position of a title.
  EXPECT_EQ(GVActionSheet::kNotFoundIndex, 2147483647);
}

TEST_F(ActionSheetTest, WarningTitlesAreRed) {
  auto sheet = std::make_shared<GVActionSheet>(std::vector<std::string>{"退出导航", "退出登录", "收藏"});
  // Builds the buttons without showing the sheet, which is enough to read their colours.
  sheet->buildButtons();
  auto colour = [&](size_t i) { return *sheet->buttons()[i]->titleColorForState(ControlStateNormal); };
  EXPECT_EQ(colour(0), Color::rgb255(246, 52, 70));
  EXPECT_EQ(colour(1), Color::rgb255(246, 52, 70));
  EXPECT_EQ(colour(2), Color::rgb255(46, 123, 228));
  EXPECT_EQ(*sheet->cancelButton().titleColorForState(ControlStateNormal), Color::rgb255(46, 123, 228));
  EXPECT_EQ(sheet->cancelButton().currentTitle(), "取消");
}

TEST_F(ActionSheetTest, DismissWithoutAnimationRemovesAtOnceAfterTheDelegate) {
  auto delegate = std::make_shared<IndexRecorder>();
  auto sheet = std::make_shared<GVActionSheet>(numberedTitles(2));
  sheet->setDelegate(delegate);
  sheet->showInView(*window_);
  // Called right after showing, with no wait. Without animation the delegate call and the removal
  // both happen inside this call, so the checks below need no wait either.
  sheet->dismissWithClickedButtonIndex(1, false);
  EXPECT_EQ(delegate->indexes, (std::vector<int32_t>{1}));
  EXPECT_TRUE(delegate->sheetInSuperviewWhenTold);
  EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(ActionSheetTest, ShowingAgainRebuildsFromTheTitles) {
  auto sheet = std::make_shared<GVActionSheet>(numberedTitles(2));
  sheet->showInView(*window_);
  wait(0.4);
  sheet->dismissWithClickedButtonIndex(0, true);
  wait(0.4);
  // New titles reach the buttons at the next showInView(), which builds them again.
  sheet->setTitles(numberedTitles(4));
  sheet->showInView(*window_);
  // Only settles instead of waiting, so that the presentation layer is read at the start of the
  // slide. Four titles make a panel of 280, whose centre then lies at 480 + 140 = 620.
  settle();
  // On screen the panel starts below the bottom edge (its centre half its height lower).
  EXPECT_NEAR(sheet->actionsPanel().layer().presentation().position.y, 480 + (48 * 4 + 88) / 2.0, 1)
      << "slides in again from below";
  wait(0.4);
  ASSERT_EQ(sheet->buttons().size(), 4u);
  EXPECT_EQ(sheet->buttons()[3]->currentTitle(), "选项4");
  size_t titleButtons = 0;
  // Counts the panel's real subviews, because buttons() alone would not reveal old buttons still
  // attached to the panel. The cancel button is a Button too and is left out by its address.
  for (const auto& view : sheet->actionsPanel().subviews()) {
    if (auto* button = dynamic_cast<Button*>(view.get()); button && button != &sheet->cancelButton()) ++titleButtons;
  }
  EXPECT_EQ(titleButtons, 4u) << "the old buttons left";
  EXPECT_EQ(sheet->actionsPanel().frame(), Rect(0, 480 - (48 * 4 + 88), 320, 48 * 4 + 88));
}

TEST_F(ActionSheetTest, TurningKeepsThePanelAtTheBottomAndStretchesItsButtons) {
  // The sheet goes into a host view whose frame the test can swap from portrait to landscape,
  // leaving the window as it is.
  auto host = std::make_shared<View>(Rect(0, 0, 320, 480));
  window_->addSubview(host);
  auto sheet = std::make_shared<GVActionSheet>(numberedTitles(2));
  sheet->showInView(*host);
  wait(0.4);
  host->setFrame(Rect(0, 0, 480, 320));
  EXPECT_EQ(sheet->frame(), Rect(0, 0, 480, 320));
  EXPECT_EQ(sheet->backgroundView().frame(), Rect(0, 0, 480, 320));
  // The height stays 48 * 2 + 88 = 184 and only the top moves, to 320 - 184 = 136. The buttons
  // keep their 8 point side margins, so their width grows from 304 to 480 - 16 = 464.
  EXPECT_EQ(sheet->actionsPanel().frame(), Rect(0, 320 - 184, 480, 184));
  EXPECT_EQ(sheet->buttons()[1]->frame(), Rect(8, 64, 464, 44));
  EXPECT_EQ(sheet->cancelButton().frame().width(), 464);
}

// The responds flag plays a delegate that lacks the optional method: the sheet has to ask before
// it reports a type.
struct OperationRecorder : QCustomActionSheetDelegate {
  bool responds = true;
  std::vector<int32_t> types;
  bool respondsToActionSheetOperationType() const override { return responds; }
  void actionSheetOperationType(QCustomActionSheet&, int32_t type) override { types.push_back(type); }
};

TEST_F(ActionSheetTest, CustomSheetHeightsItemsAndLayout) {
  // The height is 50 for the title area plus 58 for each button, 50 of it the button and 8 the
  // gap. Two buttons give 50 + 116 = 166, and so does the case with an empty title between two
  // others, since an empty title adds no button.
  const struct { std::vector<std::string> titles; double height; } cases[] = {
      {{}, 50}, {{"确定"}, 108}, {{"确定", "取消"}, 166}, {{"确定", "", "取消"}, 166}, {{"甲", "乙", "丙", "丁"}, 282},
  };
  for (const auto& c : cases) {
    auto sheet = std::make_shared<QCustomActionSheet>(Rect(0, 0, 320, 100));
    int type = 1;
    for (const auto& title : c.titles) sheet->addButtonWithTitle(title, type++);
    EXPECT_EQ(sheet->totalHeight(), c.height);
    sheet->showInView(*window_);
    wait(0.3);
    EXPECT_EQ(sheet->frame(), Rect(0, 480 - c.height, 320, c.height));
    EXPECT_EQ(sheet->titleLabel().frame(), Rect(20, 10, 280, 30));
    // Goes over the items and not the titles, as an empty title has no item and leaves no hole in
    // the layout.
    for (size_t i = 0; i < sheet->buttonItems().size(); ++i) {
      EXPECT_EQ(sheet->buttonItems()[i].button->frame(), Rect(8, 50 + 58.0 * i, 304, 50));
    }
    // The frame is in the sheet's own coordinates: it runs from 460 above the sheet's top to 20
    // below it. With three buttons the sheet's top is at 480 - 224 = 256, so the dimming reaches
    // from -204 to 276 in the window.
    EXPECT_EQ(sheet->dimmingView().frame(), Rect(0, 20 - 480, 320, 480));
    EXPECT_DOUBLE_EQ(sheet->dimmingView().alpha(), 1);
    sheet->removeFromSuperview();
  }
}

TEST_F(ActionSheetTest, CustomSheetReportsOperationTypesAndSwallowsTouchesAbove) {
  auto delegate = std::make_shared<OperationRecorder>();
  auto sheet = std::make_shared<QCustomActionSheet>(Rect(0, 0, 320, 100));
  sheet->setDelegate(delegate);
  sheet->setTitleName("是否收藏该线路");
  sheet->addButtonWithTitle("收藏", QCustomActionSheetOperationConfirm);
  sheet->addButtonWithTitle("取消", QCustomActionSheetOperationCancel);
  sheet->addButtonWithTitle("分享", 7);
  // Confirm is 2, and cancel is 1, as the tap further down reports. The 7 is a type of the
  // caller's own; its button gets no background image.
  EXPECT_EQ(sheet->buttonItems()[0].optTye, 2);
  EXPECT_TRUE(sheet->buttonItems()[0].button->backgroundImageForState(ControlStateNormal));
  EXPECT_FALSE(sheet->buttonItems()[2].button->backgroundImageForState(ControlStateNormal));
  sheet->showInView(*window_);
  wait(0.3);

  // A tap on the dimmed screen above does nothing.
  EXPECT_EQ(window_->hitTest({160, 100}, nullptr), &sheet->dimmingView());
  Finger finger(*window_);
  finger.down({160, 100});
  finger.up();
  settle();
  EXPECT_TRUE(delegate->types.empty());
  EXPECT_EQ(sheet->superview(), window_.get());

  tap(*sheet->buttonItems()[1].button);
  wait(0.3);
  EXPECT_EQ(delegate->types, (std::vector<int32_t>{1}));
  EXPECT_EQ(sheet->superview(), nullptr);

  // A delegate without the method hears nothing; the sheet still goes.
  delegate->responds = false;
  // The same sheet is shown a second time and still has its button items. The type 7 of the button
  // tapped now must not join the 1 recorded earlier.
  sheet->showInView(*window_);
  wait(0.3);
  tap(*sheet->buttonItems()[2].button);
  wait(0.3);
  EXPECT_EQ(delegate->types, (std::vector<int32_t>{1}));
  EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(ActionSheetTest, ConvenienceSheetKeepsTheFirstEightTitles) {
  // The counts lie on both sides of the limit of eight, including none at all.
  for (size_t count : {0u, 3u, 8u, 9u, 12u}) {
    auto sheet = UIActionSheetConvenience::initWithTitle("分享到", std::weak_ptr<ActionSheetDelegate>(), "取消", "删除",
                                                         numberedTitles(count));
    const size_t kept = std::min<size_t>(count, 8);
    // The two extra buttons are the destructive one at index 0 and the cancel button at the end,
    // so titles start at index 1. Twelve titles keep 8, which makes 10 buttons with cancel at
    // index 9.
    ASSERT_EQ(sheet->numberOfButtons(), static_cast<int>(kept + 2)) << count;
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<int>(i + 1)), "选项" + std::to_string(i + 1));
    EXPECT_EQ(sheet->cancelButtonIndex(), static_cast<int>(kept + 1));
    EXPECT_EQ(sheet->title(), "分享到");
  }
}

}  // namespace
