// The widget gallery: a picture of each section against the expected one, the indexes its
// sheets report, and the launcher opening it with --gallery.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/version_launched_before.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/q_custom_action_sheet.hpp"

using namespace platform;

namespace {

// Text rasterised on another machine differs at glyph edges; a changed layout, colour or image
// moves far more pixels than this.
constexpr ui_golden::Tolerance kTolerance{48, 0.01};

class GalleryTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
    gallery_ = std::make_shared<WidgetGalleryViewController>();
    navigation_ = std::make_shared<NavigationController>(gallery_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
    wait(1.0);  // every sheet, alert and toast has come in
  }
  void TearDown() override {
    PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  View* section(const std::string& name) {
    for (const auto& s : gallery_->sections()) {
      if (s.name == name) return s.box;
    }
    return nullptr;
  }
  void tap(View& view) {
    Finger finger(*window_);
    finger.down(view.convertPointToView(view.bounds().center(), nullptr));
    finger.up();
    settle();
  }
  // Brings a section into the window, so that touches reach it.
  void scrollTo(View& box) {
    gallery_->scrollView()->setContentOffset({0, box.frame().y() - 40});
    settle();
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<WidgetGalleryViewController> gallery_;
  std::shared_ptr<NavigationController> navigation_;
};

TEST_F(GalleryTest, EverySectionMatchesItsPicture) {
  ASSERT_FALSE(gallery_->sections().empty());
  for (const auto& s : gallery_->sections()) {
    auto image = Renderer::snapshot(*s.box, 1);
    ASSERT_TRUE(image) << s.name;
    EXPECT_TRUE(ui_golden::matches(*image, "gallery_" + s.name, kTolerance, "widgets")) << s.name;
  }
}

TEST_F(GalleryTest, SheetButtonsReportTheirIndexes) {
  View* box = section("action_sheet");
  ASSERT_TRUE(box);
  auto* sheet = dynamic_cast<GVActionSheet*>(box->subviews().back().get());
  ASSERT_TRUE(sheet);
  scrollTo(*box);
  tap(*sheet->buttons()[1]);
  EXPECT_EQ(gallery_->statusLabel()->text(), "GVActionSheet: button 1");

  View* customBox = section("custom_action_sheet");
  ASSERT_TRUE(customBox);
  auto* custom = dynamic_cast<QCustomActionSheet*>(customBox->subviews().back().get());
  ASSERT_TRUE(custom);
  scrollTo(*customBox);
  tap(*custom->buttonItems()[0].button);
  EXPECT_EQ(gallery_->statusLabel()->text(), "QCustomActionSheet: operation 2");

  // The full-screen sheet's cancel button reports the not-found index.
  gallery_->showFullScreenSheet();
  wait(0.5);
  auto* full = dynamic_cast<GVActionSheet*>(gallery_->view()->subviews().back().get());
  ASSERT_TRUE(full);
  const std::shared_ptr<View> keepFull = full->retainedSelf();  // still asked about once it is dismissed
  tap(full->cancelButton());
  EXPECT_EQ(gallery_->statusLabel()->text(), "GVActionSheet: button not found (cancel)");
  wait(0.5);
  EXPECT_EQ(full->superview(), nullptr);
}

TEST_F(GalleryTest, CardPanelAndFilterListReport) {
  View* box = section("card_container");
  ASSERT_TRUE(box);
  scrollTo(*box);
  // Above the half card the panel takes the tap and drops to mini; then the map gets it.
  Finger finger(*window_);
  finger.down(box->convertPointToView({160, 20}, nullptr));
  finger.up();
  wait(0.5);
  EXPECT_EQ(gallery_->statusLabel()->text(), "Card panel: state 2 → 1");

  View* filterBox = section("filter_list");
  ASSERT_TRUE(filterBox);
  scrollTo(*filterBox);
  finger.down(filterBox->convertPointToView({240, 36 + 20}, nullptr));
  finger.up();
  wait(0.5);
  EXPECT_EQ(gallery_->statusLabel()->text(), "Filter list: 1, 0");
}

TEST_F(GalleryTest, TimerAlertFromTheGalleryDismissesItselfWithTheCancelIndex) {
  gallery_->showTimerAlert();
  wait(4.5);
  EXPECT_EQ(gallery_->statusLabel()->text(), "Tap a button of a sheet or alert");
  wait(1.0);
  EXPECT_EQ(gallery_->statusLabel()->text(), "GVTimerAlertView: dismissed with 0");
}

TEST(LauncherGalleryTest, GalleryOptionOpensTheGallery) {
  // Sanitizer builds: the programs' leak check skips fontconfig's tables, as the tests' own does.
  ::setenv("LSAN_OPTIONS", ("suppressions=" + std::string(VURN_SOURCE_DIR) + "/tests/platform/shell/lsan.supp").c_str(), 1);
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("vurn-gallery-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  testsupport::markVersionLaunchedBefore(folder / "sandbox");
  const fs::path shot = folder / "gallery.png";
  const std::string command = std::string(VURNMAP_PROGRAM) + " --headless --sandbox '" + (folder / "sandbox").string() +
                              "' --gallery widgets --snapshot '" + shot.string() + "' --duration 1.5 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto image = Image::fromFile(shot);
  ASSERT_TRUE(image);
  EXPECT_TRUE(ui_golden::matches(*image, "launcher_gallery", kTolerance, "widgets"));

  // An unknown gallery is refused like any bad option.
  const std::string bad = std::string(VURNMAP_PROGRAM) + " --headless --gallery maps >/dev/null 2>&1";
  const int status = std::system(bad.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  fs::remove_all(folder);
}

}  // namespace
