#pragma once
// Shared pieces of the settings tests: a fresh sandbox and user defaults with counting switched
// on, a window with a root navigation controller to push pages on, and the statistics count of a
// key.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/window.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

class SettingsTest : public UiTest {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    // The statistics server switched counting on.
    platform::UserDefaults::standard().setBool("KKeyUserActionStatUpLoad", true);
    UiTest::SetUp();
    window_ = makeWindow();
    navigation_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window_->setRootViewController(navigation_);
    settle();
  }
  void TearDown() override {
    UiTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  // Pushes a page without animation and lets it load and appear.
  void push(std::shared_ptr<platform::ViewController> page) {
    navigation_->pushViewController(std::move(page), false);
    settle();
  }
  static int64_t countOf(std::string_view key) {
    const platform::Value* counts = UserOpDataManager::sharedInstance()->uploadDataSet();
    return counts ? (*counts)[std::string(key)].asInt() : 0;
  }
  // Runs the loop on real time (background queues, the service, the web engine) until it holds.
  static bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
    return platform::RunLoop::main().runUntil(predicate, seconds);
  }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::NavigationController> navigation_;
};
