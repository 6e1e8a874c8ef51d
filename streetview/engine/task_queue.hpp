#pragma once

#include <cstdint>
#include <mutex>

#include "map/engine/cq_array.hpp"

namespace sv {
class CNotificationCenter;
}

// One engine-to-app task with its own copy of the payload.
struct _LibToAppTaskInfo {
  int32_t code = 0;
  bool hasData = false;
  uint8_t* data = nullptr;
  int32_t length = 0;
};

// A deferred call, run on the main thread at a later frame.
struct _Callback_Info {
  void (*function)(void*) = nullptr;
  void* argument = nullptr;
};

// The World's task queue (first in, first out; any thread, under taskLock) and its deferred
// callbacks, run on the main thread one per frame. Callbacks are posted from the main thread and
// also from the view's request thread (a refreshed park panorama asks for its cached photo list),
// so their list has a lock of its own; a callback runs outside it and may post another. The view
// sees one task per frame: it peeks, handles it and pops it.
class SVTaskQueue {
 public:
  SVTaskQueue() = default;
  SVTaskQueue(const SVTaskQueue&) = delete;
  SVTaskQueue& operator=(const SVTaskQueue&) = delete;
  ~SVTaskQueue();

  // Copies length bytes of data when length is above 0; otherwise the task has no payload.
  void PostTask(int32_t code, const void* data, int32_t length);
  // The first task, still owned by the queue; null when empty.
  _LibToAppTaskInfo* PeekTask();
  void PopTask();
  int32_t TaskCount();

  void PostCallback(void (*function)(void*), void* argument);
  // Delivers one engine notification, then runs the first deferred callback.
  void RunNextCallback(sv::CNotificationCenter* notifications);

 private:
  CQArray<_LibToAppTaskInfo*> tasks_;
  std::mutex taskLock_;
  CQArray<_Callback_Info*> callbacks_;
  std::mutex callbackLock_;
};
