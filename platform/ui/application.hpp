#pragma once
// The application object: its delegate hears the life cycle (launch, resign active, background,
// foreground, become active, terminate, memory warnings) and the same moments are posted as
// notifications, after the delegate. It keeps the application-wide flags (idle timer, status bar,
// badge, network activity), opens URLs through the scheme registry, routes touches to windows
// and shakes to the first responder.
//
// The front end (or a test) drives the life cycle: launch(), enterBackground(), enterForeground(),
// terminate(), receiveMemoryWarning(). Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/value.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/ui/responder.hpp"
#include "platform/ui/touch_dispatcher.hpp"
#include "platform/ui/ui_types.hpp"

namespace platform {

class Application;
class Window;
class ViewController;

// Launch options: the URL the application was started with (a string). The delegate hears it
// in its launch handler's options and then, once launching succeeded, as an openURL before the
// application becomes active.
inline constexpr std::string_view ApplicationLaunchOptionsURLKey = "ApplicationLaunchOptionsURLKey";

enum class ApplicationState { Active, Inactive, Background };

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& launchOptions) { return true; }
  virtual void applicationWillResignActive(Application& application) {}
  virtual void applicationDidEnterBackground(Application& application) {}
  virtual void applicationWillEnterForeground(Application& application) {}
  virtual void applicationDidBecomeActive(Application& application) {}
  virtual void applicationWillTerminate(Application& application) {}
  virtual void applicationDidReceiveMemoryWarning(Application& application) {}
  // A URL another application (or the system) asks this one to open.
  virtual bool applicationOpenURL(Application& application, const std::string& url, const std::string& sourceApplication,
                                  const Value& annotation) {
    return false;
  }
};

class Application : public Responder {
 public:
  static Application& sharedApplication();

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

  // Life cycle.
  bool launch(const Value& launchOptions = {});
  void resignActive();
  void becomeActive();
  // Resigns active first when active.
  void enterBackground();
  // Comes back and becomes active.
  void enterForeground();
  void terminate();
  // Tells the delegate, every controller in the windows and the observers; purges image caches.
  void receiveMemoryWarning();
  ApplicationState applicationState() const { return state_; }
  // A URL another application (or the system) opens with this one. A background application comes
  // to the foreground for it: it hears will-enter-foreground, then the URL, then becomes active.
  bool handleOpenURL(const std::string& url, const std::string& sourceApplication = {}, const Value& annotation = {});

  // Windows.
  std::vector<Window*> windows() const;
  Window* keyWindow() const;

  // URLs, through URLSchemeRegistry.
  bool openURL(std::string_view url);
  bool canOpenURL(std::string_view url) const;

  // Flags.
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false) { statusBarStyle_ = style; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false) { statusBarHidden_ = hidden; }
  InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation, bool animated = false) { statusBarOrientation_ = orientation; }
  // The status bar across the top of the screen in its orientation; empty when hidden.
  Rect statusBarFrame() const;
  long applicationIconBadgeNumber() const { return badgeNumber_; }
  void setApplicationIconBadgeNumber(long number) { badgeNumber_ = number; }
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }

  // Input from the front end. Touches go to the highest visible window with a view under the
  // first touch, and stay with it until they end.
  void sendTouches(const std::vector<TouchInput>& inputs);
  void beginIgnoringInteractionEvents() { ++ignoringInteraction_; }
  void endIgnoringInteractionEvents() { if (ignoringInteraction_ > 0) --ignoringInteraction_; }
  bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }
  // A shake: motion began and ended sent to the first responder (or the key window's root
  // controller when nothing is first responder), passing up the responder chain.
  void sendMotionShake();

  // Restores the state of a fresh process (tests).
  void resetForTesting();

 private:
  void post(std::string_view name);
  // Background → inactive, telling the delegate and the observers.
  void leaveBackground();
  void warnControllers(ViewController& controller);

  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  bool launched_ = false;
  bool idleTimerDisabled_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  InterfaceOrientation statusBarOrientation_ = InterfaceOrientationPortrait;
  long badgeNumber_ = 0;
  bool networkActivity_ = false;
  int ignoringInteraction_ = 0;
  std::map<uint64_t, Window*> touchWindows_;
};

}  // namespace platform
