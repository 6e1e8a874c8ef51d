#include "platform/foundation/dispatch_queue.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/thread.hpp"

namespace platform {
namespace {

constexpr size_t kPriorities = 4;

// Workers are made on demand, when blocks wait and no worker is idle, up to the pool's size (large,
// because blocks may block on downloads or files), and then wait for work for the life of the
// process; the pool is never destroyed, so a block still running at exit touches live state.
class WorkerPool {
 public:
  WorkerPool() { pthread_atfork(&WorkerPool::beforeFork, &WorkerPool::afterForkInParent, &WorkerPool::afterForkInChild); }

  void submit(QueuePriority priority, std::function<void()> block) {
    std::lock_guard lock(mutex_);
    queues_[static_cast<size_t>(priority)].push_back(std::move(block));
    ++queued_;
    if (idle_ > 0) changed_.notify_one();
    if (queued_ > idle_ && workers_ < kMaxWorkers) {
      ++workers_;
      std::thread([this] { work(); }).detach();
    }
  }

 private:
  void work() {
    Thread::setCurrentName("global queue");
    std::unique_lock lock(mutex_);
    while (true) {
      auto queue = std::find_if(queues_.begin(), queues_.end(), [](const auto& q) { return !q.empty(); });
      if (queue == queues_.end()) {
        ++idle_;
        changed_.wait(lock);
        --idle_;
        continue;
      }
      auto block = std::move(queue->front());
      queue->pop_front();
      --queued_;
      lock.unlock();
      run(block);
      lock.lock();
    }
  }

  // A forked child keeps only the thread that forked: the pool's lock must not be held by a worker
  // that no longer exists there, and the child starts with no workers, so its next block makes one
  // (and runs whatever was still queued).
  static void beforeFork();
  static void afterForkInParent();
  static void afterForkInChild();

  static void run(const std::function<void()>& block) {
    try {
      block();
    } catch (const std::exception& e) {
      log(LogLevel::Error, "globalQueue", std::string("a block threw: ") + e.what());
    } catch (...) {
      log(LogLevel::Error, "globalQueue", "a block threw a non-standard exception");
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::deque<std::function<void()>>, kPriorities> queues_;
  int queued_ = 0;
  int workers_ = 0;
  int idle_ = 0;
  static constexpr int kMaxWorkers = 64;
};

WorkerPool& pool() {
  static NeverDestroyed<WorkerPool> instance;
  return *instance;
}

void WorkerPool::beforeFork() { pool().mutex_.lock(); }
void WorkerPool::afterForkInParent() { pool().mutex_.unlock(); }
void WorkerPool::afterForkInChild() {
  WorkerPool& p = pool();
  p.workers_ = 0;
  p.idle_ = 0;
  // The condition variable may record waiters that were never copied into this process.
  new (&p.changed_) std::condition_variable;
  p.mutex_.unlock();
}

}  // namespace

void DispatchQueue::async(std::function<void()> block) { pool().submit(priority_, std::move(block)); }

DispatchQueue& globalQueue(QueuePriority priority) {
  static NeverDestroyed<std::array<DispatchQueue, kPriorities>> queues(std::array<DispatchQueue, kPriorities>{
      DispatchQueue(QueuePriority::High), DispatchQueue(QueuePriority::Default), DispatchQueue(QueuePriority::Low),
      DispatchQueue(QueuePriority::Background)});
  return (*queues)[static_cast<size_t>(priority)];
}

}  // namespace platform
