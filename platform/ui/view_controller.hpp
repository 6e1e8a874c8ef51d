#pragma once
// A view controller: owns one screen's view, loaded on first use (from a registered layout when
// it has a layout name, else by loadView), hears when the view appears and disappears, answers
// rotation questions, contains child controllers and presents others modally.
//
// Appearance calls come in pairs: viewWillAppear then viewDidAppear (after the transition),
// viewWillDisappear then viewDidDisappear; a controller passes them to the children whose views
// are inside its own. Main thread only (checked in debug builds by view(), the containment,
// presentation and appearance calls).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/responder.hpp"
#include "platform/ui/ui_types.hpp"

namespace platform {

class View;
class NavigationController;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

// Which edges of the screen a controller's view extends under bars (0: none).
enum RectEdge : unsigned { RectEdgeNone = 0, RectEdgeTop = 1, RectEdgeLeft = 2, RectEdgeBottom = 4, RectEdgeRight = 8, RectEdgeAll = 15 };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  // Seconds the modal transitions take.
  static constexpr double kModalTransitionSeconds = 0.4;
  static constexpr double kFlipTransitionSeconds = 0.75;

  ViewController() = default;
  // A controller whose view the layout registered under `nibName` builds.
  explicit ViewController(std::string nibName) : nibName_(std::move(nibName)) {}
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The view, loaded (and viewDidLoad called, once) on first use.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  const std::string& nibName() const { return nibName_; }

  // Makes the view: the registered layout named nibName, else a plain view of the application
  // frame. Subclasses that build their views in code override it and call setView.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  // Rotation.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientationPortrait;
  }
  virtual bool shouldAutorotate() { return true; }
  virtual unsigned supportedInterfaceOrientations() { return InterfaceOrientationMaskAllButUpsideDown; }
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds) {}
  virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from) {}
  InterfaceOrientation interfaceOrientation() const { return orientation_; }
  // Turns the controller (and its children) to `orientation` when it allows it; true when it did.
  // `relayout` (the window taking its new size) runs between the will and the did calls.
  bool rotateToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds,
                                    const std::function<void()>& relayout = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
  void setEdgesForExtendedLayout(unsigned edges) { edgesForExtendedLayout_ = edges; }

  // Containment.
  void addChildViewController(std::shared_ptr<ViewController> child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}
  ViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  // The nearest navigation controller among this controller and its ancestors.
  virtual NavigationController* navigationController() const;

  // Appearance transitions, for containers that show and hide children themselves.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  // Modal presentation over the whole window of this controller's view.
  void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this controller presents or, when it presents nothing, itself.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_.get(); }
  ViewController* presentingViewController() const { return presenting_; }
  ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

  Responder* nextResponder() const override;

 private:
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  std::vector<ViewController*> appearanceChildren() const;
  ViewController* rootAncestor();

  std::string nibName_;
  std::string title_;
  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  InterfaceOrientation orientation_ = InterfaceOrientationPortrait;
  unsigned edgesForExtendedLayout_ = RectEdgeAll;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
};

}  // namespace platform
