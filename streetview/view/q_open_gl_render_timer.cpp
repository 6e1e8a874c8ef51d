/*
 * Relays display-link ticks to the delegate; starting first stops a running link, so one timer has
 * at most one.
 */
#include "streetview/view/q_open_gl_render_timer.hpp"

#include "platform/foundation/run_loop.hpp"

QOpenGLRenderTimer::~QOpenGLRenderTimer() {
  delegate_ = nullptr;
  stopOpenGLRenderTimer();
}

void QOpenGLRenderTimer::startOpenGLRenderTimer() {
  stopOpenGLRenderTimer();
  displayLink_ = platform::DisplayLink::create([this](platform::DisplayLink&) { renderOpenGL(); });
  displayLink_->setFrameInterval(1);
  displayLink_->addToRunLoop(platform::RunLoop::main());
}

void QOpenGLRenderTimer::stopOpenGLRenderTimer() {
  if (!displayLink_) return;
  // The link's callback holds a bare this, so it is invalidated before the reference goes.
  displayLink_->invalidate();
  displayLink_.reset();
}

void QOpenGLRenderTimer::renderOpenGL() {
  if (delegate_) delegate_->renderOpenGLEvent();
}
