#pragma once
// Fences for presented frames, so that a drawing thread need not wait for its frame to be
// rasterised before it goes on. A frame handed to the driver may still sample textures of its
// share group; instead of the drawing thread finishing the frame, every other thread that takes
// the driver lock waits first for the frames other threads presented (GLDriverLock calls
// awaitFramesOfOtherThreads). A texture write therefore still never lands on a frame in flight,
// and the drawing thread's own later commands are ordered after the frame by its context.
//
// Internal to platform/gl; every function is called under the driver lock, which guards the state.

namespace platform::detail {

// Puts a fence after the current context's commands (flushed by the caller) as the calling
// thread's last presented frame. False when the display has no fences: the caller must finish.
bool fencePresentedFrame();

// Waits for the last frame each other thread presented, and forgets those fences.
void awaitFramesOfOtherThreads();

// How many threads other than the calling one presented a frame that no thread has waited for
// since (tests).
int unawaitedFramesOfOtherThreads();

}  // namespace platform::detail
