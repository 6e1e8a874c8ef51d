/*
 * Shows the head-picture screen in a window of the kit's own, or gives it to the host as a
 * controller. Both ways build it with makeScreen and leave the picture to handOver, which delivers
 * it from a timer once the screen exists. Later data and answers go to the window's screen first,
 * else to the one handed out. On closing, the host's windows are moved back before closeWindow
 * runs, because that clears the list of them without moving any.
 */
#include "openplatform/uikit/set_user_header_image_ui_kit.hpp"

#include <algorithm>

#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/web/pz_window_shifter.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

SetUserHeaderImageUiKit::SetUserHeaderImageUiKit(std::string appId) : appId_(std::move(appId)) {}

SetUserHeaderImageUiKit::~SetUserHeaderImageUiKit() {
  if (timer_) timer_->invalidate();
  if (window_) PzWindowShifter::MoveAllWindowIntoScreen(windowsArray_, false);
  closeWindow();
}

std::shared_ptr<SetHeadImageViewController> SetUserHeaderImageUiKit::makeScreen(setHeadImageDelegate* delegate,
                                                                                const std::string& fileName,
                                                                                const std::optional<std::string>& userNick) {
  auto screen = std::make_shared<SetHeadImageViewController>();
  // The same fallback name that the screen itself uses for an empty one.
  screen->setFileName(fileName.empty() ? std::string("kxPic") : fileName);
  if (userNick) screen->setNick(*userNick);
  screen->setDelegate(delegate);
  screen->setAppId(appId_);
  return screen;
}

// One delivery is pending at a time: a new call cancels the last. The target is looked up when the
// timer fires, so if the kit has let go of its screens by then, nothing is delivered. A screen
// whose view is not loaded yet just stores the picture.
void SetUserHeaderImageUiKit::handOver(double delaySeconds, ImageRef image, std::optional<std::string> nick) {
  if (timer_) timer_->invalidate();
  // The closure holds a bare this. alive_ goes away with the kit, so once the weak pointer has
  // expired no member may be touched.
  std::weak_ptr<bool> alive = alive_;
  timer_ = Timer::scheduledTimer(delaySeconds, false, [this, alive, image, nick](Timer&) {
    if (alive.expired()) return;
    SetHeadImageViewController* target = shownScreen();
    if (!target) target = headImageViewController_.get();
    if (target) {
      if (nick) target->setNick(*nick);
      if (image) target->setImage(image);
    }
    timer_.reset();
  });
}

bool SetUserHeaderImageUiKit::popSetHeadImageViewWnd(setHeadImageDelegate* delegate, ImageRef image,
                                                     const std::string& fileName,
                                                     const std::optional<std::string>& userNick) {
  assertMainThread("SetUserHeaderImageUiKit::popSetHeadImageViewWnd");
  if (!image || window_) return false;
  // The key window and the list are taken before the kit's own window exists, so neither can be
  // that window, and the host's windows move out without it.
  keywindow_ = Window::keyWindow();
  windowsArray_ = PzWindowShifter::windowsToLeave(nullptr);
  PzWindowShifter::MoveAllWindowOutOfScreen(windowsArray_, false);
  window_ = std::make_shared<Window>(Screen::mainScreen().bounds());
  window_->setWindowLevel(WindowLevelNormal);
  window_->makeKeyAndVisible();
  window_->setRootViewController(makeScreen(delegate, fileName, userNick));
  windowsArray_.push_back(window_.get());
  PZDataReport::reportData(0, Value("10653"), appId_, std::nullopt);
  handOver(0.01, std::move(image), userNick);
  return true;
}

std::shared_ptr<SetHeadImageViewController> SetUserHeaderImageUiKit::getHeadImageViewController(
    setHeadImageDelegate* delegate, ImageRef image, const std::string& fileName, const std::optional<std::string>& userNick) {
  if (!image) return nullptr;
  headImageViewController_ = makeScreen(delegate, fileName, userNick);
  PZDataReport::reportData(0, Value("10653"), appId_, std::nullopt);
  handOver(0.1, std::move(image), userNick);
  return headImageViewController_;
}

SetHeadImageViewController* SetUserHeaderImageUiKit::shownScreen() const {
  return window_ ? dynamic_cast<SetHeadImageViewController*>(window_->rootViewController()) : nullptr;
}

bool SetUserHeaderImageUiKit::setViewControllerData(const Value& data) {
  if (data.isNull()) return false;
  if (auto* screen = shownScreen()) return screen->setViewControllerData(data);
  if (headImageViewController_) return headImageViewController_->setViewControllerData(data);
  return false;
}

bool SetUserHeaderImageUiKit::setViewControllerResponse(const std::optional<APIResponse>& response) {
  if (!response) return false;
  if (auto* screen = shownScreen()) return screen->setViewControllerResponse(response);
  if (headImageViewController_) return headImageViewController_->setViewControllerResponse(response);
  return false;
}

void SetUserHeaderImageUiKit::doClose() {
  if (window_) {
    PzWindowShifter::MoveAllWindowIntoScreen(windowsArray_, false);
    windowsArray_.clear();
    closeWindow();
  }
  // The host may still hold the screen it was given; this drops only the kit's share.
  headImageViewController_.reset();
}

void SetUserHeaderImageUiKit::closeWindow() {
  if (!window_) return;
  // Read while the window still has its root controller. With the delegate cleared, a screen that
  // outlives the window no longer calls it.
  if (auto* screen = shownScreen()) {
    PZDataReport::reportData(0, Value(screen->nick().empty() ? "10661" : "10659"), appId_, std::nullopt);
    screen->setDelegate(nullptr);
  }
  const auto all = Window::allWindows();
  // keywindow_ is a bare pointer to a window the kit does not own and may be gone by now, so it is
  // looked up among the existing windows before it is used.
  if (keywindow_ && std::find(all.begin(), all.end(), keywindow_) != all.end()) keywindow_->makeKeyWindow();
  keywindow_ = nullptr;
  window_->setRootViewController(nullptr);
  window_->setHidden(true);
  window_.reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
  // The list holds bare pointers, the kit's own window among them, so it must not outlast window_.
  windowsArray_.clear();
}
