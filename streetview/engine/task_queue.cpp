/*
 * Keeps tasks and callbacks as heap records in two lists, each under its own mutex. The queue
 * frees a task when it is popped and a callback after its call; the destructor frees what is left
 * without running it.
 */
#include "streetview/engine/task_queue.hpp"

#include <cstring>

#include "streetview/engine/notification_center.hpp"

namespace {
void freeTask(_LibToAppTaskInfo* task) {
  delete[] task->data;
  delete task;
}
}  // namespace

SVTaskQueue::~SVTaskQueue() {
  {
    std::lock_guard lock(callbackLock_);
    for (int32_t i = 0; i < callbacks_.size(); ++i) delete callbacks_[i];
    callbacks_.SetSize(0);
  }
  std::lock_guard lock(taskLock_);
  for (int32_t i = 0; i < tasks_.size(); ++i) freeTask(tasks_[i]);
  tasks_.SetSize(0);
}

void SVTaskQueue::PostTask(int32_t code, const void* data, int32_t length) {
  auto* task = new _LibToAppTaskInfo;
  task->code = code;
  // A null pointer or a length of 0 or less leaves hasData false and the length 0.
  if (data && length > 0) {
    task->data = new uint8_t[static_cast<size_t>(length)];
    std::memcpy(task->data, data, static_cast<size_t>(length));
    task->length = length;
    task->hasData = true;
  }
  std::lock_guard lock(taskLock_);
  tasks_.SetAtGrow(tasks_.size(), task);
}

_LibToAppTaskInfo* SVTaskQueue::PeekTask() {
  std::lock_guard lock(taskLock_);
  return tasks_.size() > 0 ? tasks_[0] : nullptr;
}

// Frees the record, so a pointer from PeekTask is dead after this.
void SVTaskQueue::PopTask() {
  std::lock_guard lock(taskLock_);
  if (tasks_.size() == 0) return;
  freeTask(tasks_[0]);
  tasks_.RemoveAt(0);
}

int32_t SVTaskQueue::TaskCount() {
  std::lock_guard lock(taskLock_);
  return tasks_.size();
}

void SVTaskQueue::PostCallback(void (*function)(void*), void* argument) {
  auto* info = new _Callback_Info;
  info->function = function;
  info->argument = argument;
  std::lock_guard lock(callbackLock_);
  callbacks_.SetAtGrow(callbacks_.size(), info);
}

void SVTaskQueue::RunNextCallback(sv::CNotificationCenter* notifications) {
  if (notifications) notifications->DeliverOne();
  _Callback_Info* info = nullptr;
  {
    std::lock_guard lock(callbackLock_);
    if (callbacks_.size() == 0) return;
    // Taken off the list before the call: the lock is free by then, so a function that posts again
    // does not deadlock, and its new record waits for a later run.
    info = callbacks_[0];
    callbacks_.RemoveAt(0);
  }
  if (info->function) info->function(info->argument);
  delete info;
}
