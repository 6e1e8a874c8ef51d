/*
 * Keeps the process-wide list of windows and the key window, and fits a root controller's view
 * into its window. The list and the key pointer are raw and do not keep a window alive; the
 * destructor removes the window from both. Replacing the root controller runs paired, unanimated
 * appearance calls, and a rotation is decided by the topmost presented controller before the
 * window is resized.
 */
#include "platform/ui/window.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {
namespace {

std::vector<Window*>& registry() {
  static std::vector<Window*> windows;
  return windows;
}

Window*& key() {
  static Window* window = nullptr;
  return window;
}

}  // namespace

Window::Window() : Window(Screen::mainScreen().bounds()) {}

Window::Window(const Rect& frame) : View(frame) {
  setHidden(true);
  registry().push_back(this);
}

Window::~Window() {
  auto& list = registry();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  if (key() == this) key() = nullptr;
  // isViewLoaded() comes first because view() would otherwise load a view only to remove it.
  if (rootViewController_ && rootViewController_->isViewLoaded()) rootViewController_->view()->removeFromSuperview();
}

std::vector<Window*> Window::allWindows() {
  std::vector<Window*> windows = registry();
  // The stable sort keeps creation order within a level: windows A, B and C with levels 0, 1 and 0
  // come out as A, C, B.
  std::stable_sort(windows.begin(), windows.end(), [](Window* a, Window* b) { return a->level_ < b->level_; });
  return windows;
}

Window* Window::keyWindow() { return key(); }

void Window::makeKeyWindow() { key() = this; }

void Window::makeKeyAndVisible() {
  assertMainThread("Window::makeKeyAndVisible");
  makeKeyWindow();
  setHidden(false);
  layoutIfNeeded();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  assertMainThread("Window::setRootViewController");
  if (controller == rootViewController_) return;
  if (rootViewController_ && rootViewController_->isViewLoaded()) {
    // The will call runs while the old view is still in the window, and the did call after it has
    // left.
    rootViewController_->beginAppearanceTransition(false, false);
    rootViewController_->view()->removeFromSuperview();
    rootViewController_->endAppearanceTransition();
  }
  rootViewController_ = std::move(controller);
  if (!rootViewController_) return;
  std::shared_ptr<View> view = rootViewController_->view();
  view->setFrame(bounds());
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  rootViewController_->beginAppearanceTransition(true, false);
  addSubview(view);
  rootViewController_->endAppearanceTransition();
}

bool Window::rotateToInterfaceOrientation(InterfaceOrientation orientation, double durationSeconds) {
  if (!rootViewController_) return false;
  ViewController* deciding = rootViewController_.get();
  while (deciding->presentedViewController()) deciding = deciding->presentedViewController();
  Rect screen = Screen::mainScreen().bounds();
  // The screen bounds count as the upright size, so 320 by 480 becomes 480 by 320 for landscape.
  Size size = isLandscape(orientation) ? Size{screen.height(), screen.width()} : screen.size;
  auto relayout = [this, size] {
    setFrame(Rect(Point{}, size));
    layoutIfNeeded();
  };
  if (!deciding->rotateToInterfaceOrientation(orientation, durationSeconds, relayout)) return false;
  // The root controller follows without relayout, because the presented controller's turn has
  // already dealt with the window's size.
  if (deciding != rootViewController_.get()) rootViewController_->rotateToInterfaceOrientation(orientation, durationSeconds);
  Application::sharedApplication().setStatusBarOrientation(orientation);
  return true;
}

Responder* Window::nextResponder() const { return &Application::sharedApplication(); }

}  // namespace platform
