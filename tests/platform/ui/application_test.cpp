// The application's life cycle, URL schemes, shakes, status bar and device facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/device.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "platform/ui/view_controller.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// Checks the application object from launch to termination, along with URL opening, shakes, touch
// routing and screen and device values. The delegate and the notification observers write to one
// shared journal, so a single comparison shows both what happened and who heard it first. The
// application, notification centre, scheme registry, settings and device are shared objects that
// outlive a test, so changes made to them have to be undone.
struct RecordingDelegate : ApplicationDelegate {
  // A reference to the fixture's vector, so this delegate must not be called after the fixture is
  // gone.
  std::vector<std::string>& journal;
  explicit RecordingDelegate(std::vector<std::string>& j) : journal(j) {}
  // note() returns nothing; the comma operator runs it and then yields true, which lets the launch
  // succeed.
  bool applicationDidFinishLaunchingWithOptions(Application&, const Value&) override { return note("launch"), true; }
  void applicationWillResignActive(Application&) override { note("resign"); }
  void applicationDidEnterBackground(Application&) override { note("background"); }
  void applicationWillEnterForeground(Application&) override { note("foreground"); }
  void applicationDidBecomeActive(Application&) override { note("active"); }
  void applicationWillTerminate(Application&) override { note("terminate"); }
  void applicationDidReceiveMemoryWarning(Application&) override { note("memory"); }
  bool applicationOpenURL(Application&, const std::string& url, const std::string& source, const Value&) override {
    note("open " + url + " from " + source);
    return true;
  }
  void note(const std::string& s) { journal.push_back(s); }
};

class ApplicationTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (auto name : {ApplicationDidFinishLaunchingNotification, ApplicationWillResignActiveNotification,
                      ApplicationDidEnterBackgroundNotification, ApplicationWillEnterForegroundNotification,
                      ApplicationDidBecomeActiveNotification, ApplicationWillTerminateNotification,
                      ApplicationDidReceiveMemoryWarningNotification}) {
      // Registered under the fixture's address, the key by which TearDown() removes these
      // observers together.
      NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
        journal.push_back("posted " + n.name);
      });
    }
  }
  void TearDown() override {
    // The handlers capture this, so they have to go before the fixture is destroyed; a later
    // notification would otherwise write to a dead journal.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The application is shared, and its state would carry over into the next test.
    Application::sharedApplication().resetForTesting();
    UiTest::TearDown();
  }
  Application& app = Application::sharedApplication();
  std::vector<std::string> journal;
};

}  // namespace

TEST_F(ApplicationTest, LifeCycleTellsTheDelegateThenTheObservers) {
  app.setDelegate(std::make_shared<RecordingDelegate>(journal));
  // Launching also activates: one call accounts for the first four journal lines, "launch" to the
  // posted DidBecomeActive.
  EXPECT_TRUE(app.launch());
  // Leaving takes two steps, resigning active and then entering the background, and coming back
  // mirrors them with "foreground" and "active".
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  app.enterForeground();
  app.receiveMemoryWarning();
  app.terminate();
  std::vector<std::string> expected = {
      "launch", "posted ApplicationDidFinishLaunchingNotification",
      "active", "posted ApplicationDidBecomeActiveNotification",
      "resign", "posted ApplicationWillResignActiveNotification",
      "background", "posted ApplicationDidEnterBackgroundNotification",
      "foreground", "posted ApplicationWillEnterForegroundNotification",
      "active", "posted ApplicationDidBecomeActiveNotification",
      "memory", "posted ApplicationDidReceiveMemoryWarningNotification",
      "terminate", "posted ApplicationWillTerminateNotification"};
  EXPECT_EQ(journal, expected);
  // terminate() tells the delegate and the observers but leaves the state as it was.
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);
}

// As the system does for a link: started with one, the application opens it once launched and
// before it becomes active; in the background, it comes forward around the URL.
TEST_F(ApplicationTest, AUrlArrivesBeforeTheActivationItCausesAtLaunchAndFromTheBackground) {
  app.setDelegate(std::make_shared<RecordingDelegate>(journal));
  EXPECT_TRUE(app.launch(Value::dictionary({{std::string(ApplicationLaunchOptionsURLKey), Value("vurnpoi://a")}})));
  // The URL comes between the end of the launch and "active". No source was given, so the line
  // ends in "from " with nothing after it.
  EXPECT_EQ(journal, (std::vector<std::string>{"launch", "posted ApplicationDidFinishLaunchingNotification",
                                               "open vurnpoi://a from ", "active",
                                               "posted ApplicationDidBecomeActiveNotification"}));
  journal.clear();
  app.handleOpenURL("vurnpoi://b");
  EXPECT_EQ(journal, (std::vector<std::string>{"open vurnpoi://b from "})) << "an active application only opens it";
  app.enterBackground();
  // Drops the lines about resigning and entering the background, so that what remains was caused
  // by the URL alone.
  journal.clear();
  app.handleOpenURL("vurnpoi://c");
  // The delegate gets the URL after "foreground" and before "active", the same place before
  // activation as at launch.
  EXPECT_EQ(journal, (std::vector<std::string>{"foreground", "posted ApplicationWillEnterForegroundNotification",
                                               "open vurnpoi://c from ", "active",
                                               "posted ApplicationDidBecomeActiveNotification"}));
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);

  // A launch that failed opens nothing.
  struct Failing : RecordingDelegate {
    using RecordingDelegate::RecordingDelegate;
    // Returns false without writing to the journal; that false is what makes launch() fail.
    bool applicationDidFinishLaunchingWithOptions(Application&, const Value&) override { return false; }
  };
  // The application has already been launched above, so it is reset before it can stand for a
  // fresh start.
  app.resetForTesting();
  app.setDelegate(std::make_shared<Failing>(journal));
  journal.clear();
  EXPECT_FALSE(app.launch(Value::dictionary({{std::string(ApplicationLaunchOptionsURLKey), Value("vurnpoi://d")}})));
  // Looks for the word in each line instead of comparing the whole journal, so other entries would
  // not fail the test.
  for (const auto& line : journal) EXPECT_EQ(line.find("open"), std::string::npos) << line;
}

TEST_F(ApplicationTest, UrlsGoToTheirSchemesHandlersAndMalformedOnesNowhere) {
  std::vector<std::string> opened;
  // The handler holds a reference to the local vector, so it has to be unregistered before the
  // test returns.
  URLSchemeRegistry::shared().registerScheme("vurnmap", [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  URLSchemeRegistry::shared().registerScheme("https", [&](const std::string& url) {
    opened.push_back("browser " + url);
    return true;
  });
  // Schemes match without regard to case: "VurnMap" finds the handler of "vurnmap". The handler
  // still gets the URL with its capitals, as the comparison below shows.
  EXPECT_TRUE(app.canOpenURL("VurnMap://route?from=a"));
  EXPECT_TRUE(app.openURL("VurnMap://route?from=a"));
  // A space after the scheme does no harm, unlike the one inside the scheme in "a b:c" below.
  EXPECT_TRUE(app.openURL("https://example.org/a b"));
  EXPECT_FALSE(app.canOpenURL("telprompt://10086"));
  EXPECT_FALSE(app.openURL("telprompt://10086"));
  // In order: nothing at all, an empty scheme, a scheme that starts with a digit, no colon, and a
  // space within the scheme.
  for (const char* bad : {"", "://x", "1abc:x", "no scheme", "a b:c"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(app.canOpenURL(bad));
    EXPECT_FALSE(app.openURL(bad));
  }
  // Two entries for two successful openURL() calls: asking with canOpenURL() runs no handler, and
  // the malformed URLs reached none.
  EXPECT_EQ(opened, (std::vector<std::string>{"VurnMap://route?from=a", "browser https://example.org/a b"}));
  URLSchemeRegistry::shared().unregisterScheme("vurnmap");
  URLSchemeRegistry::shared().unregisterScheme("https");
  EXPECT_FALSE(app.canOpenURL("vurnmap://x"));
  EXPECT_TRUE(app.canOpenURL("http://x"));  // the desktop's browser

  app.setDelegate(std::make_shared<RecordingDelegate>(journal));
  // A URL coming in from outside goes to the delegate together with its source, not through the
  // registry, where "vurnpoi" was not registered by this test.
  EXPECT_TRUE(app.handleOpenURL("vurnpoi://x", "com.example.other"));
  EXPECT_EQ(journal.back(), "open vurnpoi://x from com.example.other");
}

TEST_F(ApplicationTest, ShakeReachesTheFirstResponderOrTheRootControllerUpTheChain) {
  struct Shaken : ViewController {
    int shakes = 0;
    void motionEnded(EventSubtype motion, const Event*) override {
      if (motion == EventSubtype::MotionShake) ++shakes;
    }
  };
  struct Focusable : View {
    using View::View;
    // Lets the plain view take first responder status, which the second shake depends on.
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto window = makeWindow();
  auto root = std::make_shared<Shaken>();
  window->setRootViewController(root);
  // Nothing is first responder yet, so the shake goes to the root controller of the window.
  app.sendMotionShake();
  EXPECT_EQ(root->shakes, 1);
  auto field = std::make_shared<Focusable>(Rect(0, 0, 10, 10));
  root->view()->addSubview(field);
  EXPECT_TRUE(field->becomeFirstResponder());
  app.sendMotionShake();  // the view passes it up to its controller
  // The field doesn't handle the motion itself. It travels up from the field through the root view
  // to the controller, which counts it once more.
  EXPECT_EQ(root->shakes, 2);
  // Leaving the view tree also gives up first responder status, so no detached view goes on
  // receiving events.
  field->removeFromSuperview();
  EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(ApplicationTest, TouchesGoToTheHighestWindowUnderTheFinger) {
  auto main = makeWindow();
  auto alert = std::make_shared<Window>(Rect(0, 0, 320, 480));
  // The higher level puts this window in front of the main one, though both cover the point that
  // is touched.
  alert->setWindowLevel(WindowLevelAlert);
  alert->setHidden(false);
  auto panel = std::make_shared<View>(Rect(50, 50, 100, 100));
  alert->addSubview(panel);
  alert->setUserInteractionEnabled(true);
  struct Counter : View {
    using View::View;
    int began = 0;
    void touchesBegan(const TouchSet&, const Event*) override { ++began; }
  };
  auto below = std::make_shared<Counter>(Rect(0, 0, 320, 480));
  main->addSubview(below);
  auto onPanel = std::make_shared<Counter>(Rect(0, 0, 100, 100));
  panel->addSubview(onPanel);
  // The panel starts at (50, 50), so (60, 60) on the screen is (10, 10) inside onPanel. The same
  // point also lies within the view below, which must not hear of it.
  app.sendTouches({{1, TouchPhase::Began, {60, 60}}});
  app.sendTouches({{1, TouchPhase::Ended, {60, 60}}});
  EXPECT_EQ(onPanel->began, 1);
  EXPECT_EQ(below->began, 0);
  app.beginIgnoringInteractionEvents();
  app.sendTouches({{2, TouchPhase::Began, {60, 60}}});
  // Still 1: the touch that began while events were ignored was dropped.
  EXPECT_EQ(onPanel->began, 1);
  // Ends the ignoring begun above; it is set on the shared application, so the two calls have to
  // be paired.
  app.endIgnoringInteractionEvents();
}

TEST_F(ApplicationTest, StatusBarScreenAndDeviceFacts) {
  EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 320, 20));
  // The screen's 568 points less the 20 of the status bar leave 548, starting at y = 20.
  EXPECT_EQ(Screen::mainScreen().applicationFrame(), Rect(0, 20, 320, 548));
  app.setStatusBarOrientation(InterfaceOrientationLandscapeLeft);
  // In landscape the bar runs along the long side, so its width is 568 while its height stays 20.
  EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 568, 20));
  app.setStatusBarHidden(true);
  EXPECT_TRUE(app.statusBarFrame().isEmpty());
  // A hidden status bar takes no room, so the application gets the whole screen.
  EXPECT_EQ(Screen::mainScreen().applicationFrame(), Screen::mainScreen().bounds());
  EXPECT_EQ(Screen::mainScreen().scale(), 2);

  EXPECT_EQ(Device::currentDevice().systemVersion(), "7.0");
  // The override takes effect on the next read, so the device looks the version up in the settings
  // instead of keeping the first answer.
  Settings::shared().setOverrideForTesting(Settings::kSystemVersion, Value("6.1"));
  EXPECT_EQ(Device::currentDevice().systemVersion(), "6.1");
  // The settings are shared as well; left in place, the override would change the version for
  // later tests.
  Settings::shared().clearOverridesForTesting();
  EXPECT_EQ(Device::currentDevice().model(), "iPhone");

  int changes = 0;
  NotificationCenter::defaultCenter().addObserver(this, DeviceOrientationDidChangeNotification,
                                                  [&](const Notification&) { ++changes; });
  Device::currentDevice().setOrientation(DeviceOrientation::LandscapeLeft);
  Device::currentDevice().setOrientation(DeviceOrientation::LandscapeLeft);
  Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
  // Three calls but two changes: setting LandscapeLeft a second time posts nothing.
  EXPECT_EQ(changes, 2);
}
