/*
 * Queues named notifications and hands them, oldest first and one per DeliverOne call, to the
 * observers registered under the same name. Post puts a private copy of the payload in the queue,
 * so the poster may free its own at once. DeliverOne runs the matching callbacks and then frees
 * the task with that copy.
 */
#include "streetview/engine/notification_center.hpp"

#include <cstring>

#include "streetview/engine/sv_string.hpp"

namespace sv {

namespace {
void freeTask(_NotificationTaskInfo* task) {
  delete[] task->data;
  delete task;
}
}  // namespace

CNotificationCenter::~CNotificationCenter() {
  {
    std::lock_guard lock(queueLock_);
    for (int32_t i = 0; i < queue_.size(); ++i) freeTask(queue_[i]);
    queue_.SetSize(0);
  }
  for (int32_t i = 0; i < observers_.size(); ++i) delete observers_[i];
  observers_.SetSize(0);
}

int CNotificationCenter::AddObserver(void* observer, NotificationCallback callback, const char* name) {
  char key[256];
  SVCopyField(key, name);
  for (int32_t i = 0; i < observers_.size(); ++i) {
    if (observers_[i]->observer == observer && std::strcmp(observers_[i]->name, key) == 0) return 0;
  }
  auto* info = new _NotificationCallbackInfo;
  info->callback = callback;
  info->observer = observer;
  SVCopyField(info->name, key);
  observers_.SetAtGrow(observers_.size(), info);
  return 1;
}

void CNotificationCenter::RemoveObserver(void* observer, const char* name) {
  char key[256];
  SVCopyField(key, name);
  // Runs backward because RemoveAt moves later entries down, and a forward loop would step over
  // the one that lands on i.
  for (int32_t i = observers_.size() - 1; i >= 0; --i) {
    if (observers_[i]->observer == observer && std::strcmp(observers_[i]->name, key) == 0) {
      delete observers_[i];
      observers_.RemoveAt(i);
    }
  }
}

void CNotificationCenter::Post(const char* name, const void* data, int32_t length) {
  auto* task = new _NotificationTaskInfo;
  SVCopyField(task->name, name);
  if (data && length > 0) {
    task->data = new uint8_t[static_cast<size_t>(length)];
    std::memcpy(task->data, data, static_cast<size_t>(length));
    task->length = length;
    task->hasData = true;
  }
  // Taken only now, so the allocation and the payload copy don't hold up a delivery.
  std::lock_guard lock(queueLock_);
  queue_.SetAtGrow(queue_.size(), task);
}

void CNotificationCenter::DeliverOne() {
  std::lock_guard lock(queueLock_);
  if (queue_.size() == 0) return;
  _NotificationTaskInfo* task = queue_[0];
  const void* payload = task->hasData ? task->data : nullptr;
  for (int32_t i = observers_.size() - 1; i >= 0; --i) {
    // With three observers, if the callback at index 2 removes itself and one other, the size is
    // 1, so index 1 is skipped and index 0 still runs.
    if (i >= observers_.size()) continue;  // a callback removed observers
    _NotificationCallbackInfo* info = observers_[i];
    if (std::strcmp(info->name, task->name) == 0 && info->callback) info->callback(info->observer, payload);
  }
  // The payload dies here, so a callback must copy whatever it wants to keep.
  freeTask(task);
  queue_.RemoveAt(0);
}

}  // namespace sv
