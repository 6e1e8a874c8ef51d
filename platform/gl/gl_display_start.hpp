#pragma once
// Starting the process's EGL display ahead of its first use. Making it loads the driver (with
// Mesa's software rasteriser, its compiler library too): well over a hundred milliseconds that
// the launch would otherwise spend waiting on the main thread before the map's first context.
// Started on a thread of its own, it overlaps the rest of the launch. The thread also makes the
// first context (tens of milliseconds more), which the first GLContext::create takes; whatever
// uses GL first waits for the thread there and gets the same answer as without the head start (a
// context of its own share group, or the reason none can be made).
//
// Any thread. A process that forks (without exec) while the display is being made must not use
// GL in the child.
#include <functional>

#include "platform/gl/gl_framebuffer.hpp"

namespace platform {

// What the thread prepares on the first context beyond making it, so that the first frames of
// the view that takes it do not pay for it on the main thread.
struct GLStartUpWork {
  // Framebuffers of this size in pixels and depth, kept with the context for the first views
  // that ask for the same (GLContext::takePreparedFramebuffer). None when a side is 0.
  int framebufferWidth = 0;
  int framebufferHeight = 0;
  GLDrawableDepth framebufferDepth = GLDrawableDepth::Depth16;
  int framebufferCount = 0;
  // Draws once with each state combination the view's first frames draw with, so that the driver
  // builds its code for them here and not in the first frame (tens of milliseconds with the
  // software rasteriser). Runs with the context current and a small framebuffer of the depth
  // above bound; it leaves the context's state as it found it. Its GL errors and exceptions go no
  // further than the thread.
  std::function<void()> warmDrawing;
  // A second context of the first one's share group, made ahead for the first
  // GLContext::createSharing with it (the view's own drawing thread).
  bool sharingContext = false;
  // The process's own work that needs no GL, run by the first thread that asks for the context
  // while this thread is still at it, before it waits: the time it would otherwise stand still.
  // Not run when the context is ready by then (it is then done where it is first needed). Its
  // exceptions go no further than that thread's log.
  std::function<void()> whileAwaited;
};

// Starts making the display on a new thread, once; later calls, and calls once the display was
// made, do nothing. The framebuffers' memory and the second context are made on a second thread
// while the first context draws ahead, so the first context comes as soon as the longer of the two
// is done. The process waits for the threads when it exits. Whatever of `work` fails is left
// undone: the view then makes its own, as without it.
void startGLDisplayInBackground(GLStartUpWork work = {});

// Waits until the thread has done its work (at once when none was started). A run that ends
// before its first GL use waits here before it tears anything down.
void waitForGLDisplayStart();

}  // namespace platform
