// Views, controllers and the application are main-thread only: in debug builds a call from a
// worker aborts at once with a message naming the call.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/view_controller.hpp"

using namespace platform;

namespace {

// What the calls act on, built on the main thread.
struct Scene {
  std::shared_ptr<View> root = std::make_shared<View>(Rect(0, 0, 320, 480));
  std::shared_ptr<View> child = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::shared_ptr<View> spare = std::make_shared<View>();
  std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
  std::shared_ptr<NavigationController> navigation =
      std::make_shared<NavigationController>(std::make_shared<ViewController>());
  Scene() { root->addSubview(child); }
};

struct Case {
  const char* call;  // the name the message must carry
  std::function<void(Scene&)> run;
};

TEST(MainThreadChecksDeathTest, UICallsFromAWorkerThreadAbortNamingTheCall) {
  if (!kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case cases[] = {
      {"View::View", [](Scene&) { std::make_shared<View>(); }},
      {"View::addSubview", [](Scene& s) { s.root->addSubview(s.spare); }},
      {"View::removeFromSuperview", [](Scene& s) { s.child->removeFromSuperview(); }},
      {"View::setFrame", [](Scene& s) { s.child->setFrame(Rect(1, 1, 5, 5)); }},
      {"View::setNeedsDisplay", [](Scene& s) { s.child->setNeedsDisplay(); }},
      {"View::layoutIfNeeded", [](Scene& s) { s.root->layoutIfNeeded(); }},
      {"Layer::setOpacity", [](Scene& s) { s.child->setAlpha(0.5); }},
      {"ViewController::view", [](Scene& s) { s.controller->view(); }},
      {"ViewController::presentViewController",
       [](Scene& s) { s.controller->presentViewController(std::make_shared<ViewController>(), false); }},
      {"NavigationController::pushViewController",
       [](Scene& s) { s.navigation->pushViewController(std::make_shared<ViewController>(), false); }},
      {"Application::receiveMemoryWarning", [](Scene&) { Application::sharedApplication().receiveMemoryWarning(); }},
  };
  Scene scene;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    c.run(scene);  // on the main thread the call is fine
    EXPECT_DEATH(std::thread([&] { c.run(scene); }).join(),
                 std::string(c.call) + " must be called on the main thread");
  }
}

}  // namespace
