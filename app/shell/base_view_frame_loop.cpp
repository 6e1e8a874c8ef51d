// The main screen's frame loop: one display link steps and draws the map and serves at most one
// relayout per frame; and the release of the map's drawing resources around another drawing view.
#include "app/shell/base_view_controller.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gles.hpp"
#include "platform/foundation/run_loop.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/poi_dot_overlay.hpp"

using namespace platform;

// Replaces a running link rather than adding a second one.
void BaseViewController::startAnimationTimer() {
  stopAnimationTimer();
  displayLink_ = DisplayLink::create([this](DisplayLink& link) { animationLoop(link.timestamp()); });
  displayLink_->setFrameInterval(1);
  displayLink_->addToRunLoop(RunLoop::current());
  if (baseView_) baseView_->setFirstDrawing(true);
}

void BaseViewController::stopAnimationTimer() {
  if (displayLink_) displayLink_->invalidate();
  displayLink_.reset();
}

void BaseViewController::animationLoop(double timestamp) {
  bool drawFrame = true;
  // A full-screen card or a tab page hides the map: it steps on but is drawn when uncovered.
  const bool placeCardFull = poiDetailContainerController_ && poiDetailContainerController_->isShowingFullscreen();
  const bool routeCardFull = routeDetailContainerController_ && routeDetailContainerController_->isShowingFullscreen();
  if ((fullscreenCard_ && fullscreenCard_()) || placeCardFull || routeCardFull || hasViewInTableBar()) {
    if (baseView_) baseView_->setNeedsDisplayGL();
    drawFrame = false;
  }
  if (baseView_) baseView_->animationLoop(timestamp, drawFrame);
  if (isChangeUI_) {
    changeUI();
    isChangeUI_ = false;
  }
}

void BaseViewController::hibernate(int level) {
  cancelDelayedLocationShareAccept();
  if (baseView_) baseView_->hibernate(level != 0);
}

void BaseViewController::closeBaseViewOpenGLResource() {
  // No dot request goes out behind the other view.
  if (poiDotOverlay_) poiDotOverlay_->stopTimer();
  if (baseView_) {
    finishDrawing();
    baseView_->hibernate(false);
  }
  isOpeningOfStreetView_ = true;
}

void BaseViewController::openBaseViewOpenGLResource() {
  isOpeningOfStreetView_ = false;
  if (baseView_) baseView_->backFromOtherOpenGLView();
  if (streetViewPresenterBlock_) {
    auto block = std::move(streetViewPresenterBlock_);
    streetViewPresenterBlock_ = nullptr;
    performOnMainThread(std::move(block), false);
  }
}

// No drawing command of the map is left pending (before hibernating or leaving the foreground).
void BaseViewController::finishDrawing() {
  if (!baseView_) return;
  platform::GLDriverLock driver;
  if (const auto& context = baseView_->glContext(); context && context->makeCurrent()) glFinish();
}
