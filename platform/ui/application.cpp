/*
 * Drives the application through active, inactive and background, telling the delegate first and
 * the observers after it at each step. The transitions check the current state and build on each
 * other: going to the background resigns active first, and coming back passes through inactive.
 * Touches are bound to a window when they begin, and touchWindows_ keeps that binding until they
 * end, are cancelled or the application enters the background. Apart from the reset, the
 * operations that change the state or deliver input assert the main thread.
 */
#include "platform/ui/application.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {

Application& Application::sharedApplication() {
  // Built on the first call and shared by all later ones.
  static NeverDestroyed<Application> application;
  return *application;
}

void Application::post(std::string_view name) { NotificationCenter::defaultCenter().post(name, {}, {}, this); }

bool Application::launch(const Value& launchOptions) {
  assertMainThread("Application::launch");
  // A repeated launch reports true without asking the delegate again, even if the first one
  // returned false. The flag is set before the delegate runs, so a nested call returns here too.
  if (launched_) return true;
  launched_ = true;
  bool ok = delegate_ ? delegate_->applicationDidFinishLaunchingWithOptions(*this, launchOptions) : true;
  post(ApplicationDidFinishLaunchingNotification);
  // Started with a URL: the delegate is asked to open it once launched, before it becomes active.
  if (const Value& url = launchOptions[ApplicationLaunchOptionsURLKey]; ok && url.isString()) handleOpenURL(url.asString());
  // Runs even when the delegate returned false; a refusal skips only the URL.
  becomeActive();
  return ok;
}

void Application::resignActive() {
  assertMainThread("Application::resignActive");
  if (state_ != ApplicationState::Active) return;
  // The delegate still sees Active here, while the observers already see Inactive. becomeActive
  // differs: there the state changes before either is told.
  if (delegate_) delegate_->applicationWillResignActive(*this);
  state_ = ApplicationState::Inactive;
  post(ApplicationWillResignActiveNotification);
}

void Application::becomeActive() {
  assertMainThread("Application::becomeActive");
  if (state_ == ApplicationState::Active) return;
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(ApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
  assertMainThread("Application::enterBackground");
  if (state_ == ApplicationState::Background) return;
  // Does nothing when the application is already inactive, so resigning is not announced twice.
  resignActive();
  // Touches under way are cancelled while the state is not yet Background. With the map emptied,
  // later moves or ends of those touches find no window in sendTouches and are dropped.
  for (Window* window : Window::allWindows()) window->touchDispatcher().cancelAll();
  touchWindows_.clear();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  assertMainThread("Application::enterForeground");
  if (state_ != ApplicationState::Background) return;
  leaveBackground();
  becomeActive();
}

// Makes no check of its own: both callers first make sure that the state is Background, and both
// call becomeActive afterwards.
void Application::leaveBackground() {
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  post(ApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
  assertMainThread("Application::terminate");
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(ApplicationWillTerminateNotification);
}

// Goes depth first: the controller itself, then its children with their subtrees, then whatever it
// presents.
void Application::warnControllers(ViewController& controller) {
  controller.didReceiveMemoryWarning();
  for (auto& child : controller.childViewControllers()) warnControllers(*child);
  if (ViewController* presented = controller.presentedViewController()) warnControllers(*presented);
}

void Application::receiveMemoryWarning() {
  assertMainThread("Application::receiveMemoryWarning");
  // The caches go first, before the delegate, controllers or observers run code of their own.
  purgeNamedImageCache();
  purgeTextMeasurementCache();
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  for (Window* window : Window::allWindows()) {
    if (ViewController* root = window->rootViewController()) warnControllers(*root);
  }
  post(ApplicationDidReceiveMemoryWarningNotification);
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication, const Value& annotation) {
  assertMainThread("Application::handleOpenURL");
  // Remembered up front, because leaveBackground changes the state to Inactive and the later test
  // would fail. Becoming active does not depend on whether the URL was handled.
  const bool fromBackground = state_ == ApplicationState::Background;
  if (fromBackground) leaveBackground();
  const bool handled = delegate_ && delegate_->applicationOpenURL(*this, url, sourceApplication, annotation);
  if (fromBackground) becomeActive();
  return handled;
}

std::vector<Window*> Application::windows() const { return Window::allWindows(); }
Window* Application::keyWindow() const { return Window::keyWindow(); }

bool Application::openURL(std::string_view url) { return URLSchemeRegistry::shared().openURL(url); }
bool Application::canOpenURL(std::string_view url) const { return URLSchemeRegistry::shared().canOpenURL(url); }

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return Rect();
  Rect screen = Screen::mainScreen().bounds();
  // In landscape the screen's height serves as the bar's width: bounds of 320 by 480 give a bar
  // 480 wide.
  double width = isLandscape(statusBarOrientation_) ? screen.height() : screen.width();
  return Rect(0, 0, width, Screen::kStatusBarHeight);
}

// Sorts the batch by window first, so that a window receives all its touches of the batch in one
// call.
void Application::sendTouches(const std::vector<TouchInput>& inputs) {
  assertMainThread("Application::sendTouches");
  std::map<Window*, std::vector<TouchInput>> byWindow;
  for (const TouchInput& input : inputs) {
    Window* target = nullptr;
    if (input.phase == TouchPhase::Began) {
      // Only new touches are refused. Those that began before interaction was ignored continue to
      // their end.
      if (isIgnoringInteractionEvents()) continue;
      auto windows = Window::allWindows();
      // Walks from the back of the list, so the last window that is not hidden and has a view
      // under the point wins.
      for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        Point local = (*it)->convertPointFromView(input.location, nullptr);
        if ((*it)->hitTest(local, nullptr)) {
          target = *it;
          break;
        }
      }
      if (!target) continue;
      touchWindows_[input.identifier] = target;
    } else {
      auto found = touchWindows_.find(input.identifier);
      // No binding means that the touch was refused when it began or was dropped since.
      if (found == touchWindows_.end()) continue;
      target = found->second;
      // The target is copied out before the erase. Removing the entry at once lets the same
      // identifier begin again, even later in this batch.
      if (input.phase == TouchPhase::Ended || input.phase == TouchPhase::Cancelled) touchWindows_.erase(found);
    }
    auto windows = Window::allWindows();
    // The map holds plain pointers that may outlive their windows, so the pointer is only compared
    // with the current windows before it is used.
    if (std::find(windows.begin(), windows.end(), target) == windows.end()) continue;  // closed meanwhile
    byWindow[target].push_back(input);
  }
  // The map is ordered by pointer, so the order of delivery says nothing about which window is on
  // top.
  for (auto& [window, list] : byWindow) window->sendTouches(list);
}

void Application::sendMotionShake() {
  assertMainThread("Application::sendMotionShake");
  Responder* target = Responder::currentFirstResponder();
  if (!target) {
    // Without a root controller the key window itself gets the shake; with no key window either,
    // it is dropped.
    if (Window* key = keyWindow()) target = key->rootViewController() ? static_cast<Responder*>(key->rootViewController()) : key;
  }
  if (!target) return;
  target->motionBegan(EventSubtype::MotionShake, nullptr);
  target->motionEnded(EventSubtype::MotionShake, nullptr);
}

// Sets the fields directly: neither delegate nor observers hear of it.
void Application::resetForTesting() {
  delegate_.reset();
  state_ = ApplicationState::Inactive;
  launched_ = false;
  idleTimerDisabled_ = false;
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarHidden_ = false;
  statusBarOrientation_ = InterfaceOrientationPortrait;
  badgeNumber_ = 0;
  networkActivity_ = false;
  ignoringInteraction_ = 0;
  touchWindows_.clear();
}

}  // namespace platform
