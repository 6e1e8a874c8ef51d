#pragma once
// The frame clock of the street-view view: a display link on the main run loop, one call a
// screen refresh, to its delegate. Main thread only.
#include <memory>

#include "platform/foundation/display_link.hpp"

class QOpenGLRenderTimerDelegate {
 public:
  virtual ~QOpenGLRenderTimerDelegate() = default;
  virtual void renderOpenGLEvent() {}
};

class QOpenGLRenderTimer {
 public:
  QOpenGLRenderTimer() = default;
  ~QOpenGLRenderTimer();
  QOpenGLRenderTimer(const QOpenGLRenderTimer&) = delete;
  QOpenGLRenderTimer& operator=(const QOpenGLRenderTimer&) = delete;

  // Not owned; cleared by its owner before it goes.
  void setDelegate(QOpenGLRenderTimerDelegate* delegate) { delegate_ = delegate; }
  QOpenGLRenderTimerDelegate* delegate() const { return delegate_; }
  // A new display link (every refresh) on the main run loop, in place of a running one.
  void startOpenGLRenderTimer();
  void stopOpenGLRenderTimer();
  bool isRunning() const { return displayLink_ != nullptr; }
  void renderOpenGL();

 private:
  QOpenGLRenderTimerDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::DisplayLink> displayLink_;
};
