// Alerts and action sheets: button indices as the delegate hears them, dismissal, showing over
// everything and dismissing every open one at once.
#include <gtest/gtest.h>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/picker_view.hpp"
#include "platform/ui/toolbar.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Drives alerts and action sheets from presentation to dismissal and checks what their delegates
// hear. Two recording delegates turn callbacks into strings, so a test can compare the order of
// events as one vector. The fixture supplies an ordinary window below the panels and taps buttons
// with touches sent to the window that holds them. Presentation and dismissal are animated, so
// tests call wait() between showing, tapping and checking unless they dismiss without animation.
// PanelPresenter keeps the list of open panels across tests, which is why the fixture empties it
// at the end.
struct AlertLog : AlertViewDelegate {
  std::vector<std::string> events;
  void alertViewClickedButtonAtIndex(AlertView&, int i) override { events.push_back("clicked " + std::to_string(i)); }
  void willPresentAlertView(AlertView&) override { events.push_back("willPresent"); }
  void didPresentAlertView(AlertView&) override { events.push_back("didPresent"); }
  void alertViewWillDismissWithButtonIndex(AlertView&, int i) override { events.push_back("willDismiss " + std::to_string(i)); }
  void alertViewDidDismissWithButtonIndex(AlertView&, int i) override { events.push_back("didDismiss " + std::to_string(i)); }
  void alertViewCancel(AlertView&) override { events.push_back("cancel"); }
};

// Records no willPresent and no cancel event, unlike the alert's log, so the history of a shown
// sheet starts with "didPresent".
struct SheetLog : ActionSheetDelegate {
  std::vector<std::string> events;
  void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { events.push_back("clicked " + std::to_string(i)); }
  void actionSheetWillDismissWithButtonIndex(ActionSheet&, int i) override { events.push_back("willDismiss " + std::to_string(i)); }
  void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override { events.push_back("didDismiss " + std::to_string(i)); }
  void didPresentActionSheet(ActionSheet&) override { events.push_back("didPresent"); }
};

class AlertSheetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
  }
  void TearDown() override {
    // The list of open panels belongs to PanelPresenter, not to the fixture, and some tests end
    // with a panel still showing. Closing them here, before the base class tears down, keeps them
    // out of the next test.
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  // Taps the centre of a button wherever it shows on the screen.
  void tapButton(Button& button) {
    Window* window = button.window();
    // A failed ASSERT in this helper returns from the helper, not from the test, so the caller
    // goes on and fails at its own checks.
    ASSERT_NE(window, nullptr);
    // The null target asks for window coordinates, which is what touchDown and touchUp are given
    // below. The button's own bounds would miss as soon as the panel is not at the origin.
    Point p = button.convertPointToView(button.bounds().center(), nullptr);
    // Down and up carry the same touch number, 9, so that they count as one tap.
    window->touchDown(9, p);
    window->touchUp(9, p);
    settle();
  }
  std::shared_ptr<Window> window_;
};

TEST_F(AlertSheetTest, AlertDelegateHearsTheIndexOfEachButton) {
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    // A new alert and a new log on every pass, so the expected vector holds the events of a single
    // showing.
    auto log = std::make_shared<AlertLog>();
    auto alert = std::make_shared<AlertView>("提示", "确定删除吗？", log, "取消", std::vector<std::string>{"删除", "全部删除"});
    // The cancel title takes index 0 and the other titles follow in order: 删除 is 1 and 全部删除 is 2.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "全部删除");
    alert->show();
    // Lets the presentation finish, so that "didPresent" is in the log before the tap adds
    // "clicked".
    wait(0.5);
    ASSERT_TRUE(alert->isVisible());
    tapButton(*alert->buttonAtIndex(index));
    wait(0.5);
    std::string i = std::to_string(index);
    // The click is reported before the dismissal starts, and "didDismiss" comes last. Index 0 is
    // the cancel button, and tapping it gives "clicked 0" like the others, without a "cancel"
    // event.
    EXPECT_EQ(log->events, (std::vector<std::string>{"willPresent", "didPresent", "clicked " + i, "willDismiss " + i,
                                                     "didDismiss " + i}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(PanelPresenter::openPanels().empty());
  }
}

TEST_F(AlertSheetTest, AlertShowsOverEverythingAndTakesTheTouches) {
  int tapsBelow = 0;
  auto below = std::make_shared<Button>(Rect(0, 0, 320, 480));
  below->addTarget(nullptr, ControlEventTouchUpInside, [&](Control&, const Event*) { ++tapsBelow; });
  window_->addSubview(below);
  // An empty weak pointer stands for no delegate; the alert has to show and dismiss without one.
  auto alert = std::make_shared<AlertView>("标题", "", std::weak_ptr<AlertViewDelegate>(), "好");
  alert->show();
  wait(0.5);
  Window* alertWindow = alert->window();
  ASSERT_NE(alertWindow, nullptr);
  EXPECT_EQ(alertWindow->windowLevel(), WindowLevelAlert);
  EXPECT_TRUE(alertWindow->isKeyWindow());
  // The list of windows ends with the topmost one, so the alert's window must be its last entry.
  EXPECT_EQ(Window::allWindows().back(), alertWindow);
  // Centred on the screen.
  EXPECT_EQ(alert->frame().midX(), 160);
  // Half of the screen's 568 points. The centre is taken from the screen, not from the 480 points
  // that the button below covers.
  EXPECT_EQ(alert->frame().midY(), 284);
  // Sent through the application rather than to a window, so the choice of window is tested too.
  // The point (20, 20) lies inside the button below, which would count a tap if the alert's window
  // let it through.
  Application::sharedApplication().sendTouches({{5, TouchPhase::Began, {20, 20}}});
  Application::sharedApplication().sendTouches({{5, TouchPhase::Ended, {20, 20}}});
  settle();
  EXPECT_EQ(tapsBelow, 0);
  // Without animation the dismissal is complete when the call returns, so the key window can be
  // checked with no wait.
  alert->dismissWithClickedButtonIndex(0, false);
  EXPECT_TRUE(window_->isKeyWindow());
}

TEST_F(AlertSheetTest, DismissByProgramSkipsTheClick) {
  auto log = std::make_shared<AlertLog>();
  auto alert = std::make_shared<AlertView>("", "", log, std::nullopt, std::vector<std::string>{"甲", "乙"});
  // With no cancel title there is no cancel button: its index is -1, and the other titles start at
  // 0 instead of 1.
  EXPECT_EQ(alert->cancelButtonIndex(), -1);
  EXPECT_EQ(alert->firstOtherButtonIndex(), 0);
  // The two titles given above hold indices 0 and 1, so the added button becomes 2.
  EXPECT_EQ(alert->addButtonWithTitle("丙"), 2);
  alert->setTag(42);
  alert->show();
  // Called straight after show(), with no wait, so the dismissal overtakes the presentation.
  alert->dismissWithClickedButtonIndex(1, true);
  // An animated dismissal leaves the alert visible until its animation has run.
  EXPECT_TRUE(alert->isVisible());
  wait(0.5);
  // There is no "clicked" because no button was tapped, and no "didPresent" because the
  // presentation was cut short.
  EXPECT_EQ(log->events, (std::vector<std::string>{"willPresent", "willDismiss 1", "didDismiss 1"}));
  EXPECT_EQ(alert->tag(), 42);
}

TEST_F(AlertSheetTest, AlertLayoutIsSubclassable) {
  struct Wide : AlertView {
    using AlertView::AlertView;
    void layoutSubviews() override {
      // The base layout has to run first, since it sets the button frames; run afterwards it would
      // overwrite the height of 60.
      AlertView::layoutSubviews();
      for (auto& b : buttons()) b->setFrame(Rect(b->frame().x(), b->frame().y(), b->frame().width(), 60));
    }
  };
  auto alert = std::make_shared<Wide>("", "", std::weak_ptr<AlertViewDelegate>(), "好");
  alert->show();
  // Forces the pending layout now, so the button can be measured without waiting for the
  // animation.
  alert->layoutIfNeeded();
  EXPECT_EQ(alert->buttonAtIndex(0)->frame().height(), 60);
}

TEST_F(AlertSheetTest, ActionSheetIndicesPutDestructiveFirstAndCancelLast) {
  auto log = std::make_shared<SheetLog>();
  auto sheet = std::make_shared<ActionSheet>("", log, "取消", "退出登录", std::vector<std::string>{"拍照", "从相册选择"});
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  // One destructive title (0) and two others (1 and 2) push the cancel button to index 3.
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消");
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    // The same sheet is shown four times, which also checks that a dismissed sheet can be
    // presented again. Its log is emptied so that earlier passes don't count.
    log->events.clear();
    sheet->showInView(*window_);
    wait(0.5);
    // The sheet rests on the bottom of the 568 point screen, even though the window passed in is
    // 480 points high.
    EXPECT_EQ(sheet->frame().maxY(), 568);
    tapButton(*sheet->buttonAtIndex(index));
    wait(0.5);
    std::string i = std::to_string(index);
    EXPECT_EQ(log->events, (std::vector<std::string>{"didPresent", "clicked " + i, "willDismiss " + i, "didDismiss " + i}));
    EXPECT_FALSE(sheet->isVisible());
  }
}

TEST_F(AlertSheetTest, ActionSheetSlidesUpFromTheBottomAndAwayAgain) {
  auto sheet = std::make_shared<ActionSheet>("选择", std::weak_ptr<ActionSheetDelegate>(), "取消", std::nullopt,
                                             std::vector<std::string>{"一"});
  sheet->showFromToolbar(*window_);
  double height = sheet->frame().height();
  EXPECT_EQ(height, sheet->contentHeightForWidth(320));
  wait(0.15);
  // The position is the centre of the sheet as drawn at this moment. It travels from 568 + height
  // / 2, just below the screen, to 568 - height / 2; for a height of 200 that is from 668 to 468,
  // and a running slide lies strictly between.
  double midway = sheet->layer().presentation().position.y;
  EXPECT_GT(midway, 568 - height / 2);
  EXPECT_LT(midway, 568 + height / 2);
  wait(0.3);
  EXPECT_EQ(sheet->frame().y(), 568 - height);
  // Cancel sits below the group of the others.
  EXPECT_GT(sheet->buttonAtIndex(1)->frame().y(), sheet->buttonAtIndex(0)->frame().maxY());
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
  wait(0.5);
  EXPECT_EQ(sheet->window(), nullptr);
}

TEST_F(AlertSheetTest, DismissAllClosesEveryOpenAlertAndSheetWithItsCancelIndex) {
  auto alertLog = std::make_shared<AlertLog>();
  auto sheetLog = std::make_shared<SheetLog>();
  auto alert = std::make_shared<AlertView>("", "", alertLog, "关闭", std::vector<std::string>{"好"});
  auto sheet = std::make_shared<ActionSheet>("", sheetLog, "取消", std::nullopt, std::vector<std::string>{"一", "二"});
  alert->show();
  sheet->showInView(*window_);
  wait(0.5);
  ASSERT_EQ(PanelPresenter::openPanels().size(), 2u);
  PanelPresenter::dismissAll();
  // Checked with no wait in between: dismissAll() has to close the panels at once, not by
  // animation.
  EXPECT_TRUE(PanelPresenter::openPanels().empty());
  EXPECT_FALSE(alert->isVisible());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(alertLog->events.back(), "didDismiss 0");
  // Two other buttons hold 0 and 1, so the sheet's cancel index is 2, while the alert's is 0.
  EXPECT_EQ(sheetLog->events.back(), "didDismiss 2");
  // Closing by dismissAll() counts as a cancel for the alert and is reported exactly once, in
  // contrast to a tap on its cancel button.
  EXPECT_EQ(std::count(alertLog->events.begin(), alertLog->events.end(), "cancel"), 1);
  EXPECT_TRUE(window_->isKeyWindow());
  settle();
  for (Window* w : Window::allWindows()) EXPECT_NE(w->windowLevel(), WindowLevelAlert);
}

TEST_F(AlertSheetTest, SubclassedSheetCarriesItsOwnContent) {
  struct Custom : ActionSheet {
    std::shared_ptr<View> content = std::make_shared<View>(Rect(0, 0, 320, 260));
    Custom() { addSubview(content); }
    void showInView(View& view) override {
      // The base call presents the sheet and gives it a frame of its own, so the custom frame has
      // to be set after it.
      ActionSheet::showInView(view);
      Rect area = presentationBounds();
      // On the 568 point screen the top edge is 568 - 260 = 308.
      setFrame(Rect(0, area.maxY() - 260, area.width(), 260));
    }
    // Leaves out the base layout on purpose of its content: there are no buttons to place, and the
    // content view fills the sheet.
    void layoutSubviews() override { content->setFrame(bounds()); }
  };
  auto sheet = std::make_shared<Custom>();
  EXPECT_EQ(sheet->numberOfButtons(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), -1);
  sheet->showInView(*window_);
  wait(0.5);
  sheet->layoutIfNeeded();
  EXPECT_EQ(sheet->frame(), Rect(0, 308, 320, 260));
  EXPECT_EQ(sheet->content->frame(), Rect(0, 0, 320, 260));
  // Index 0 is accepted as the dismissal index even though this sheet has no buttons.
  sheet->dismissWithClickedButtonIndex(0, false);
  EXPECT_FALSE(PanelPresenter::isPresented(*sheet));
}

// A sheet that carries a picker under a Cancel/Done toolbar, as choosing from a list does.
struct PickerSheet : ActionSheet, PickerViewDataSource, PickerViewDelegate {
  std::shared_ptr<PickerView> picker;
  std::vector<std::string> picked;
  bool cancelled = false;
  std::vector<std::string> cities{"北京", "上海", "广州", "深圳"};

  PickerSheet() = default;
  void showInView(View& view) override {
    ActionSheet::showInView(view);
    // shared_from_this() works only while a shared_ptr owns the sheet, so it has to be created
    // with make_shared and not on the stack.
    auto self = std::static_pointer_cast<PickerSheet>(shared_from_this());
    picker = std::make_shared<PickerView>();
    picker->setDataSource(std::static_pointer_cast<PickerViewDataSource>(self));
    picker->setDelegate(std::static_pointer_cast<PickerViewDelegate>(self));
    picker->setShowsSelectionIndicator(true);
    Rect area = view.frame();
    // The toolbar takes 44 points and the picker its own height; the total of 260 expected by the
    // test means 216 for the picker.
    double height = picker->frame().height() + 44;
    setFrame(Rect(0, area.maxY() - height, area.maxX(), height));
    picker->setFrame(Rect(0, 44, picker->frame().width(), picker->frame().height()));
    addSubview(picker);
    auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, area.maxX(), 44));
    // The sheet holds the toolbar as a subview, and the toolbar's items hold these handlers. A
    // strong pointer in them would close a cycle and keep the sheet alive for good.
    std::weak_ptr<PickerSheet> weak = self;
    toolbar->setItems({std::make_shared<BarButtonItem>(BarButtonSystemItemCancel,
                                                       [weak](BarButtonItem&) {
                                                         if (auto s = weak.lock()) {
                                                           s->cancelled = true;
                                                           s->dismissWithClickedButtonIndex(0, true);
                                                         }
                                                       }),
                       std::make_shared<BarButtonItem>(BarButtonSystemItemFlexibleSpace),
                       std::make_shared<BarButtonItem>(BarButtonSystemItemDone, [weak](BarButtonItem&) {
                         if (auto s = weak.lock()) {
                           // Looks up the title by the selected row, so a row must be selected by
                           // the time Done is tapped; selectRow() below sees to that.
                           s->picked.push_back(s->cities[static_cast<size_t>(s->picker->selectedRowInComponent(0))]);
                           s->dismissWithClickedButtonIndex(0, true);
                         }
                       })});
    addSubview(toolbar);
    // Needs the data source set above, which supplies the rows. Row 2 of component 0 is 广州.
    picker->selectRow(2, 0, false);
  }
  int numberOfComponentsInPickerView(PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(PickerView&, int) override { return static_cast<int>(cities.size()); }
  std::optional<std::string> pickerViewTitleForRow(PickerView&, int row, int) override {
    return cities[static_cast<size_t>(row)];
  }
};

TEST_F(AlertSheetTest, PickerUnderAToolbarInASheetReportsThePickedEntry) {
  auto log = std::make_shared<SheetLog>();
  auto sheet = std::make_shared<PickerSheet>();
  sheet->setDelegate(log);
  sheet->showInView(*window_);
  wait(0.5);
  // This sheet places itself by the frame of the view it was given, so it ends at 480 and starts
  // at 220, not at the bottom of the 568 point screen.
  EXPECT_EQ(sheet->frame(), Rect(0, 480 - 260, 320, 260));
  ASSERT_NE(sheet->window(), nullptr);
  // Done at the right end of the toolbar.
  Point done = sheet->convertPointToView({320 - 30, 22}, nullptr);
  sheet->window()->touchDown(3, done);
  sheet->window()->touchUp(3, done);
  settle();
  // The wheel was not moved, so Done reports the row selected when the sheet was shown.
  EXPECT_EQ(sheet->picked, (std::vector<std::string>{"广州"}));
  wait(0.5);
  EXPECT_EQ(log->events.back(), "didDismiss 0");
  EXPECT_FALSE(sheet->isVisible());
}

}  // namespace
