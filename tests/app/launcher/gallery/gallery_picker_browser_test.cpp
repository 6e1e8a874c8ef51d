// The gallery's picker and browser buttons: the cascade sheet reports its pick in the status
// line, and the browser opens the repository's legal page with the page's own title.
#include <gtest/gtest.h>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/screen.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_picker_action_sheet.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {

// Two cases share one set-up: the gallery becomes the root of a navigation controller in a key
// window, built anew for each. A panel is looked up among the presenter's open panels and answers
// through the gallery's status label, while the browser is taken from the top of the navigation
// stack.
class GalleryPickerBrowserTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
    gallery_ = std::make_shared<WidgetGalleryViewController>();
    navigation_ = std::make_shared<NavigationController>(gallery_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    wait(1.0);
  }
  void TearDown() override {
    // Open panels belong to the presenter, not to this window, so they are dismissed here or the
    // next case would find them.
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<WidgetGalleryViewController> gallery_;
  std::shared_ptr<NavigationController> navigation_;
};

TEST_F(GalleryPickerBrowserTest, PickerSheetReportsTheCascadePick) {
  gallery_->showPickerSheet();
  wait(1);
  GVPickerActionSheet* sheet = nullptr;
  for (const auto& panel : PanelPresenter::openPanels()) {
    if (auto* found = dynamic_cast<GVPickerActionSheet*>(panel.get())) sheet = found;
  }
  ASSERT_NE(sheet, nullptr);
  // Nothing is selected first, so the expected text is the pick the sheet opens with.
  sheet->handleRightButton();
  wait(1);
  EXPECT_EQ(gallery_->statusLabel()->text(), "Picker: 酒店 快捷酒店");
}

TEST_F(GalleryPickerBrowserTest, BrowserOpensTheLegalPage) {
  gallery_->openLegalPage();
  wait(1);
  auto* browser = dynamic_cast<GVWebBrowser*>(navigation_->topViewController());
  ASSERT_NE(browser, nullptr);
  // The title comes from the loaded page, hence polling for up to 30 seconds.
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return browser->navigationBar()->title() == std::optional<std::string>("法律声明"); }, 30));
  EXPECT_EQ(browser->webView()->stringByEvaluatingJavaScriptFromString("document.querySelector('h1').textContent"),
            "法律声明");
}

}  // namespace
