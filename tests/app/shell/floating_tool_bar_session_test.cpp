// A headless session of the application that opens the floating tool bar with the more button,
// pictures it open over the map, and closes it again with a second tap.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/gl/gl_context.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Records at each frame whether the tool bar shows; frames wait for settled tiles.
class ToolBarSessionDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    BaseViewController* screen = baseViewController();
    shelltest::drawOnlySettledFrames(*screen, [this, screen] { shownAtFrames.push_back(!screen->popSettingView()->isHidden()); });
    return launched;
  }
  std::vector<bool> shownAtFrames;
};

TEST(FloatingToolBarSession, OpenedAndClosedWithTheMoreButton) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  auto app = std::make_shared<ToolBarSessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);

  const auto folder = sandbox.root() / "shots";
  // The more button's centre in window points: 20 under the right edge, below the status bar.
  ASSERT_EQ(shelltest::playSessionScript(
                "2.0 tap 300 46\n2.5 snapshot open.png\n3.0 tap 300 46\n3.5 snapshot closed.png\n", folder),
            0);

  BaseViewController* screen = app->baseViewController();
  ASSERT_TRUE(screen && screen->mapView());
  EXPECT_FALSE(screen->isFloatToolBarExpanded()) << "the second tap closed it";
  EXPECT_TRUE(screen->popSettingView()->isHidden());
  EXPECT_NE(std::find(app->shownAtFrames.begin(), app->shownAtFrames.end(), true), app->shownAtFrames.end())
      << "it was open in between";

  auto open = Image::fromFile(folder / "open.png");
  ASSERT_TRUE(open);
  // Map labels and text differ at glyph edges between machines; a tool bar out of place, not
  // grown to full size, or missing its switches differs far more.
  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  EXPECT_TRUE(ui_golden::matches(*open, "main_screen_tool_bar_open", kTolerance, "app"));
  EXPECT_TRUE(Image::fromFile(folder / "closed.png"));

  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace
