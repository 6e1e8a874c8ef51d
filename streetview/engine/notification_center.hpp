#pragma once

#include <cstdint>
#include <mutex>

#include "map/engine/cq_array.hpp"

namespace sv {

inline constexpr const char* SVNotificationStartStreetViewBySvid = "SVNotificationStartStreetViewBySvid";

using NotificationCallback = void (*)(void* observer, const void* payload);

struct _NotificationCallbackInfo {
  NotificationCallback callback = nullptr;
  void* observer = nullptr;
  char name[256] = {};
};

struct _NotificationTaskInfo {
  char name[256] = {};
  bool hasData = false;
  uint8_t* data = nullptr;
  int32_t length = 0;
};

// The engine's own notification centre: a post (any thread) queues a copy of the payload, and
// the World's per-frame message delivers one queued notification per frame on the main thread.
// Observers are registered and removed on the main thread. queueLock guards the queue only and
// is held while callbacks run, so a callback must not post.
class CNotificationCenter {
 public:
  CNotificationCenter() = default;
  CNotificationCenter(const CNotificationCenter&) = delete;
  CNotificationCenter& operator=(const CNotificationCenter&) = delete;
  virtual ~CNotificationCenter();

  // 0 when this observer is already registered for the name; else 1.
  int AddObserver(void* observer, NotificationCallback callback, const char* name);
  void RemoveObserver(void* observer, const char* name);
  // A length of 0 or less posts no payload; the observers then get null.
  void Post(const char* name, const void* data, int32_t length);
  void DeliverOne();

 private:
  CQArray<_NotificationCallbackInfo*> observers_;
  CQArray<_NotificationTaskInfo*> queue_;
  std::mutex queueLock_;
};

}  // namespace sv
