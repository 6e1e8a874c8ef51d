#pragma once
// One lock for the GL work of every thread of the process. Mesa's software rasteriser, whenever
// a texture's pixels are written, looks through the queued drawing of every context of the
// process for a use of that texture, without any lock against the thread that owns the context
// and may at that moment be queueing drawing or retiring a finished frame's queue (whose memory
// it frees). So GL calls of two threads must not overlap there:
//   - a thread that writes textures beside a drawing thread (the map's textures thread, street
//     view's request thread) holds this lock around each write;
//   - a thread that draws holds it while it queues drawing (a frame's draws and clears; the
//     first of a frame frees the queues of the frames before) and hands it to the driver (a
//     flush, a framebuffer change, letting a context go). A presented frame is not waited for
//     by the thread that drew it: any other thread, on taking this lock, first waits for the
//     frames the others presented to be rasterised (gl_frame_fence.hpp), so a texture write never
//     changes a frame in flight, while the drawing thread goes on with its next frame.
//   - a thread that only makes new textures (and deletes ones no frame has drawn yet) takes it
//     with `NewTexturesOnly`: nothing a presented frame samples changes, so it does not wait for
//     those frames. Under load a frame's rasterising takes tens of milliseconds, and a drawing
//     thread queued behind such a wait lost as much from its next frame.
// Recursive, so a frame may call code that takes it again (an inner hold that may change textures
// in place still waits for the frames, once); taken in turn (first come, first served), so a thread
// drawing frames back to back does not starve an upload. A thread that holds it never waits for a
// thread that may be waiting for it (no join under it); a writing thread takes it with no other
// lock held, or only locks that no drawing thread waits for under it.

namespace platform {

class GLDriverLock {
 public:
  struct NewTexturesOnly {};

  GLDriverLock();
  explicit GLDriverLock(NewTexturesOnly);
  ~GLDriverLock();
  GLDriverLock(const GLDriverLock&) = delete;
  GLDriverLock& operator=(const GLDriverLock&) = delete;

  // Whether the calling thread holds it (for checks in tests).
  static bool heldByThisThread();
};

}  // namespace platform
