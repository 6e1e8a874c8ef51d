#pragma once
// A main screen with its view loaded over an empty map data folder (so without a map), on the
// hand-driven clock of the UI tests and the phone's 320×568 screen.
#include <memory>

#include "app/shell/base_view_controller.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/screen.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace shelltest {

class MainScreenWithoutMap : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::UserDefaults::resetStandardForTesting();
    platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
    screen = std::make_shared<BaseViewController>(sandbox.root().string() + "/");
    screen->view();
  }
  void TearDown() override {
    screen.reset();
    UiTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<BaseViewController> screen;
};

}  // namespace shelltest
