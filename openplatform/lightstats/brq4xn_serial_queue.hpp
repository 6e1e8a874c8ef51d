#pragma once
// A named serial queue on a thread of its own: blocks run one after another in the order queued.
// sync() waits for its block, and runs it directly when called on the queue itself (a block may
// ask its own queue without waiting for itself). The thread lives as long as the queue; a queue
// destroyed by one of its own blocks (its owner's last reference let go there) drops what is still
// queued and lets its thread end after that block.
// Any thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class BRQ4XNSerialQueue {
 public:
  explicit BRQ4XNSerialQueue(std::string label);
  ~BRQ4XNSerialQueue();
  BRQ4XNSerialQueue(const BRQ4XNSerialQueue&) = delete;
  BRQ4XNSerialQueue& operator=(const BRQ4XNSerialQueue&) = delete;

  const std::string& label() const { return state_->label; }
  void async(std::function<void()> block);
  void sync(const std::function<void()>& block);
  bool isCurrent() const;

 private:
  // Shared with the thread, which may outlive the queue by the block that destroyed it.
  struct State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> blocks;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};
