#pragma once
// A window: the root of a view tree shown on the screen, at a level (normal windows under the
// status bar, alerts above both). The key window is the one that gets shake and keyboard
// events. A window delivers the touches it is sent to its views and gesture recognisers.
// Windows are hidden until made visible. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/touch_dispatcher.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class ViewController;

inline constexpr double WindowLevelNormal = 0;
inline constexpr double WindowLevelStatusBar = 1000;
inline constexpr double WindowLevelAlert = 2000;

class Window : public View {
 public:
  // A window as large as the main screen.
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  // Every window that exists, from the lowest level to the highest (older first within a level).
  static std::vector<Window*> allWindows();
  static Window* keyWindow();

  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const { return keyWindow() == this; }

  ViewController* rootViewController() const { return rootViewController_.get(); }
  // The controller's view fills the window and follows its size.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Turns the window's content when its root controller (or what that presents) allows the
  // orientation: the window takes the screen's size in that orientation and the status bar
  // follows. True when it turned.
  bool rotateToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds = 0.3);

  // Touches in the window's coordinates.
  void sendTouches(const std::vector<TouchInput>& inputs) { dispatcher_.dispatch(inputs); }
  void touchDown(uint64_t identifier, Point location) { sendTouches({{identifier, TouchPhase::Began, location}}); }
  void touchMove(uint64_t identifier, Point location) { sendTouches({{identifier, TouchPhase::Moved, location}}); }
  void touchUp(uint64_t identifier, Point location) { sendTouches({{identifier, TouchPhase::Ended, location}}); }
  void touchCancel(uint64_t identifier, Point location) { sendTouches({{identifier, TouchPhase::Cancelled, location}}); }
  TouchDispatcher& touchDispatcher() { return dispatcher_; }
  void cancelTouchesInViewFor(GestureRecognizer& recognizer) { dispatcher_.cancelTouchesInViewFor(recognizer); }
  void recognizerStateChanged() { dispatcher_.recognizerStateChanged(); }

  Responder* nextResponder() const override;

 private:
  double level_ = WindowLevelNormal;
  std::shared_ptr<ViewController> rootViewController_;
  TouchDispatcher dispatcher_{*this};
};

}  // namespace platform
