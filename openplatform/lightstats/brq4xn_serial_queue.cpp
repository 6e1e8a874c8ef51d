#include "openplatform/lightstats/brq4xn_serial_queue.hpp"

#include <pthread.h>

#include <future>

BRQ4XNSerialQueue::BRQ4XNSerialQueue(std::string label) : state_(std::make_shared<State>()) {
  state_->label = std::move(label);
  thread_ = std::thread([state = state_] { run(state); });
}

BRQ4XNSerialQueue::~BRQ4XNSerialQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Blocks queued behind the one destroying us would run on a dead owner.
    if (isCurrent()) dropped.swap(state_->blocks);
  }
  state_->wake.notify_all();
  if (!thread_.joinable()) return;
  if (isCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void BRQ4XNSerialQueue::async(std::function<void()> block) {
  {
    std::lock_guard lock(state_->mutex);
    state_->blocks.push_back(std::move(block));
  }
  state_->wake.notify_one();
}

void BRQ4XNSerialQueue::sync(const std::function<void()>& block) {
  if (isCurrent()) {
    block();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  async([&] {
    block();
    done.set_value();
  });
  finished.wait();
}

bool BRQ4XNSerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void BRQ4XNSerialQueue::run(const std::shared_ptr<State>& state) {
  // Thread names are at most 15 characters.
  pthread_setname_np(pthread_self(), state->label.substr(0, 15).c_str());
  std::unique_lock lock(state->mutex);
  while (true) {
    state->wake.wait(lock, [&] { return state->stopping || !state->blocks.empty(); });
    if (state->blocks.empty()) return;  // stopping, and everything queued has run
    auto block = std::move(state->blocks.front());
    state->blocks.pop_front();
    lock.unlock();
    block();
    block = nullptr;  // what the block held goes before the next one is taken
    lock.lock();
  }
}
