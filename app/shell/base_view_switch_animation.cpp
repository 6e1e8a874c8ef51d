// The main screen's sliding transition: a picture of the screen as it was covers the change the
// requester makes, and the main view slides in beside it.
#include "app/shell/base_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

namespace {
constexpr double kViewSwitchSeconds = 0.3;
}  // namespace

std::shared_ptr<ImageView> BaseViewController::getCaptureView() {
  const Rect bounds = view()->bounds();
  auto capture = std::make_shared<ImageView>(Renderer::snapshot(*view(), Screen::mainScreen().scale(), true));
  capture->setFrame(Rect(0, 0, bounds.width(), bounds.height()));
  return capture;
}

void BaseViewController::handleViewSwitchAnimationNotification(const GVViewSwitchAnimation* request) {
  if (!request) return;
  View& main = *view();
  const Rect frame = main.frame();
  const double width = frame.width();
  // The picture lies beside the view, where the screen is once the view has moved aside.
  auto capture = getCaptureView();
  capture->setFrame(Rect(request->enter ? -width : width, frame.y(), width, frame.height()));
  main.addSubview(capture);
  if (request->perform) RunLoop::main().perform(request->perform);
  main.setFrame(Rect(request->enter ? width : -width, frame.y(), width, frame.height()));
  View::animateWithDuration(
      kViewSwitchSeconds, 0, AnimationOptionLayoutSubviews,
      [this, frame] { setBaseViewFrame(Rect(0, frame.y(), frame.width(), frame.height())); },
      [capture](bool) { capture->removeFromSuperview(); });
}
