#pragma once
// A stack of controllers shown one at a time: pushing slides the new one in from the right,
// popping slides back. Each change tells the delegate before (will show) and after (did show)
// and gives the controllers their appearance calls in this order:
//   delegate will-show, old viewWillDisappear, new viewWillAppear, (the slide),
//   old viewDidDisappear, new viewDidAppear, delegate did-show.
// A change asked for while a slide runs first finishes that slide. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(NavigationController& navigationController,
                                                          ViewController& viewController, bool animated) {}
  virtual void navigationControllerDidShowViewController(NavigationController& navigationController,
                                                         ViewController& viewController, bool animated) {}
};

class NavigationController : public ViewController {
 public:
  static constexpr double kTransitionSeconds = 0.35;

  NavigationController() = default;
  explicit NavigationController(std::shared_ptr<ViewController> root);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // The top controller, or what it presents.
  ViewController* visibleViewController() const;

  virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
  // Pops the controllers above `controller`; returns them (nothing when it is not on the stack).
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
  virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  NavigationBar& navigationBar();

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // True while a slide runs.
  bool isTransitioning() const { return static_cast<bool>(finishTransition_); }

  void loadView() override;
  NavigationController* navigationController() const override;

 private:
  enum class Direction { Push, Pop };
  void transition(ViewController* from, const std::shared_ptr<ViewController>& to, Direction direction, bool animated,
                  std::vector<std::shared_ptr<ViewController>> leaving);
  void finishRunningTransition();
  Rect contentFrame();
  void adopt(const std::shared_ptr<ViewController>& controller);

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<View> container_;
  bool barHidden_ = false;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  std::function<void()> finishTransition_;
  uint64_t transitionSerial_ = 0;
};

}  // namespace platform
