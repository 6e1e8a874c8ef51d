// The text-message helper: the platform's composer over the caller's screen, with or without
// recipients, dismissed whatever the user did.
#include <gtest/gtest.h>

#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/window.hpp"
#include "share/gv_sms.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

// Presents the text-message composer over a bare window and view controller, then plays the user
// by calling send() or cancel() on it. The helper is a shared instance and takes the parent as a
// plain pointer, so each test keeps its parent alive until the composer has gone. An outbox in a
// temporary folder takes the place of real sending and shows what was sent. The first test lets
// the transitions run; the second switches them off and expects each change to be complete once
// the loop is idle.
TEST(GVSMS, PresentsTheComposerAndDismissesItWhenDone) {
  testsupport::TemporaryFolder folder;
  Settings::shared().setOverrideForTesting(kSMSOutboxFolderSetting, (folder / "outbox").string());
  ASSERT_TRUE(GVSMS::canSendText());
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto parent = std::make_shared<ViewController>();
  window->setRootViewController(parent);
  for (bool withRecipients : {false, true}) {
    GVSMS::sharedInstance()->shareBySMS("地图分享 http://127.0.0.1/s/a?m",
                                        withRecipients ? std::optional<std::vector<std::string>>({"13800138000"}) : std::nullopt,
                                        parent.get());
    auto* composer = dynamic_cast<SMSComposerViewController*>(parent->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->recipients().size(), withRecipients ? 1u : 0u);
    EXPECT_EQ(composer->body(), "地图分享 http://127.0.0.1/s/a?m");
    // The composer has come up: it covers the window in the parent's place.
    RunLoop::main().runUntil([&] { return composer->view()->superview() == window.get() && !parent->view()->superview(); }, 10);
    // One pass ends in each way: without recipients the composer is cancelled, with one recipient
    // it sends.
    if (withRecipients) composer->send(); else composer->cancel();
    // The parent's view must be back in place as well, because the next pass presents over the
    // same parent.
    RunLoop::main().runUntil([&] { return parent->presentedViewController() == nullptr && parent->view()->superview(); }, 10);
    EXPECT_EQ(parent->presentedViewController(), nullptr);
  }
  // Two composers were shown and only one sent, so a second message would mean that cancelling had
  // sent too.
  EXPECT_EQ(SMSOutbox(folder / "outbox").messages().size(), 1u);
  // The settings outlive the test while its folder does not, so the override is replaced with an
  // empty value.
  Settings::shared().setOverrideForTesting(kSMSOutboxFolderSetting, Value());
}

// While the application is in the background no modal screen animates: neither does the composer,
// coming or going.
TEST(GVSMS, PresentsAndDismissesThroughTheApplicationsModalSwitch) {
  testsupport::TemporaryFolder folder;
  Settings::shared().setOverrideForTesting(kSMSOutboxFolderSetting, (folder / "outbox").string());
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto parent = std::make_shared<ViewController>();
  window->setRootViewController(parent);
  // This switch is global: it has to be set before the composer is presented, stay set through the
  // dismissal, and be put back at the end for other tests.
  GVCompatibility::setModalViewTransitionAnimationDisable(true);
  GVSMS::sharedInstance()->shareBySMS("地图分享", parent.get());
  auto* composer = dynamic_cast<SMSComposerViewController*>(parent->presentedViewController());
  ASSERT_NE(composer, nullptr);
  // Runs only what is ready, without waiting for a condition as the first test does, so a
  // transition that needed time would leave the composer short of its place.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(composer->view()->superview(), window.get());
  EXPECT_FALSE(composer->view()->layer().hasRunningAnimations()) << "in place at once, without a slide";
  composer->cancel();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(parent->presentedViewController(), nullptr) << "gone at once, without a slide";
  EXPECT_EQ(parent->view()->superview(), window.get());
  GVCompatibility::setModalViewTransitionAnimationDisable(false);
  Settings::shared().setOverrideForTesting(kSMSOutboxFolderSetting, Value());
}
