/*
 * Downloads street-view data for the engine through a task list that one worker thread polls.
 * addDownloadTask queues a task and starts the worker if none runs; pass() turns waiting tasks
 * into operations on the download queue and hands ended ones to the delegate, on the worker thread
 * with theTaskMutex held. An operation writes its result into its task, and the task's state tells
 * the pass that it ended. Cancelling takes the tasks away from their operations, so late replies
 * reach nobody.
 */
#include "streetview/view/background_thread.hpp"

#include <algorithm>

#include "core/gv_connection_pool.hpp"
#include "core/net_state.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"

namespace {

// Street information, photo lists and tile batches are small; anything past this is no answer.
constexpr uint64_t kMaxReplyBytes = uint64_t(16) << 20;

}  // namespace

void SvThreadTask::didFinishWithData(platform::Data data) {
  data_ = std::move(data);
  error_.reset();
  // The state changes last, because pass() hands the task to the delegate as soon as it reads
  // Finished.
  setState(Finished);
}

void SvThreadTask::didFailWithError(platform::Error error) {
  data_.clear();
  error_ = std::move(error);
  setState(Failed);
}

std::shared_ptr<SvThreadTask> SvDownloadOperation::task() const {
  std::lock_guard lock(mutex_);
  return task_;
}

// Waits for a delivery in progress, since main() holds the same mutex while it writes; afterwards
// the operation cannot touch the task.
void SvDownloadOperation::clearTask() {
  std::lock_guard lock(mutex_);
  task_.reset();
}

void SvDownloadOperation::main() {
  if (isCancelled()) return;
  // A local reference is used and the mutex released during the request; otherwise clearTask()
  // would block until the network answered.
  const auto task = this->task();
  if (!task) return;
  // The engine's URLs are already escaped; they go out as they are.
  platform::URLRequest request{task->url() + std::string(kClientSuffix)};
  request.setValue(userAgent_, "User-Agent");
  request.setTimeoutInterval(timeout_);
  // A cancel (the view going, a new panorama) ends the wait at once rather than after the time-out.
  auto result = platform::URLConnection::sendSynchronousRequest(request, [this] { return isCancelled(); }, kMaxReplyBytes);
  // A cancelled operation no longer has its task: nothing reaches the engine.
  std::lock_guard lock(mutex_);
  if (!task_) return;
  if (!result.ok()) {
    task_->didFailWithError(result.error());
  } else if (!isCancelled()) {
    // Any HTTP status: the engine judges the body.
    task_->didFinishWithData(std::move(result.value().data));
  }
}

BackgroundThread& BackgroundThread::defaultManager() {
  static std::mutex classLock;
  std::lock_guard lock(classLock);
  static platform::NeverDestroyed<BackgroundThread> instance;
  return *instance;
}

BackgroundThread::BackgroundThread()
    : userAgent_(platform::Settings::shared().string(kUserAgentSetting, kGVConnectionUserAgent)) {
  // This limit belongs to the queue. pass() applies its own, _taskAllowConnectCount, which
  // processLowMemory() can lower.
  svDownloadQueue.setMaxConcurrentOperationCount(kAllowConnectCount);
  svDownloadQueue.setName("streetview downloads");
}

BackgroundThread::~BackgroundThread() {
  // The delegate goes first, so nothing is reported during the shutdown. Then the worker is
  // joined, so it adds no more operations while the queue drains.
  setDelegate(nullptr);
  exitThread(false);
  svDownloadQueue.cancelAllOperations();
  svDownloadQueue.waitUntilAllOperationsAreFinished();
}

void BackgroundThread::setDelegate(StreetViewDelegate* delegate) {
  std::lock_guard lock(theTaskMutex);
  delegate_ = delegate;
}

void BackgroundThread::addDownloadTask(std::shared_ptr<SvThreadTask> task) {
  if (!task) return;
  std::lock_guard lock(theTaskMutex);
  arrTasks.push_back(std::move(task));
  // Balanced by one NetStateEndActivity for the task, when pass() removes it or cancelLocked()
  // empties the list.
  NetStateBeginActivity();
  if (!running_.load()) {
    // The last worker (stopped by exitThread) is joined before a new one starts.
    _tid.reset();
    // Both flags are set before the thread exists: a second task then starts no second worker, and
    // the new loop does not see an old exit request.
    running_ = true;
    exitNow_ = false;
    _tid = std::make_unique<platform::Thread>("streetview requests", [this](platform::Thread& thread) { processThread(thread); });
  }
}

void BackgroundThread::processThread(platform::Thread& thread) {
  // Textures that the engine makes in its reply functions must be shared with the view's context.
  std::shared_ptr<platform::GLContext> context;
  {
    // The context is chosen once, as the worker starts; a delegate set later does not change it.
    std::lock_guard lock(theTaskMutex);
    if (delegate_) {
      if (auto viewContext = delegate_->glContext()) context = platform::GLContext::createSharing(*viewContext);
    }
  }
  if (context && !context->makeCurrent()) context.reset();
  while (!exitNow_.load()) {
    pass();
    if (!thread.waitFor(kPassSeconds)) break;
  }
  if (context) platform::GLContext::clearCurrent();
  running_ = false;
}

// Starts and delivers at most _oneOperationCount tasks, newest first. With both limits at 1 and A,
// B, C waiting, one pass starts C; a pass after C ends delivers it and stops, and the next starts
// B.
void BackgroundThread::pass() {
  std::lock_guard lock(theTaskMutex);
  int32_t changes = 0;
  // Runs backwards so that erasing entry i shifts just the entries already visited.
  for (size_t i = arrTasks.size(); i-- > 0;) {
    const std::shared_ptr<SvThreadTask> task = arrTasks[i];
    const int32_t state = task->state();
    if (state == SvThreadTask::Waiting) {
      if (_taskConnectingCount < _taskAllowConnectCount) {
        task->setState(SvThreadTask::Running);
        ++_taskConnectingCount;
        auto operation = std::make_shared<SvDownloadOperation>(task, userAgent_, timeout_);
        operations_.push_back(operation);
        svDownloadQueue.addOperation(operation);
        ++changes;
      }
    } else if (state == SvThreadTask::Finished || state == SvThreadTask::Failed) {
      if (exitNow_.load()) continue;
      if (delegate_) {
        if (state == SvThreadTask::Finished) {
          delegate_->handleNetResponse(*task);
        } else {
          delegate_->handleNetFailWithError(*task);
        }
      }
      arrTasks.erase(arrTasks.begin() + static_cast<std::ptrdiff_t>(i));
      NetStateEndActivity();
      // The slot is freed here, not when the download ends, so undelivered replies also hold back
      // new requests.
      --_taskConnectingCount;
      ++changes;
    }
    if (changes >= _oneOperationCount) break;
  }
  // Operations that ended are forgotten (their task went with them).
  std::erase_if(operations_, [](const auto& operation) { return operation->isFinished(); });
}

void BackgroundThread::cancelAllRequest(bool notify) {
  std::lock_guard lock(theTaskMutex);
  cancelLocked(notify);
}

// Tells the delegate about the listed tasks but leaves them queued and running.
void BackgroundThread::handleCancelTask() {
  std::lock_guard lock(theTaskMutex);
  if (!delegate_) return;
  for (size_t i = arrTasks.size(); i-- > 0;) delegate_->handleNetCancel(*arrTasks[i]);
}

// The caller must hold theTaskMutex.
void BackgroundThread::cancelLocked(bool notify) {
  if (notify && delegate_) {
    for (size_t i = arrTasks.size(); i-- > 0;) delegate_->handleNetCancel(*arrTasks[i]);
  }
  for (size_t i = 0; i < arrTasks.size(); ++i) NetStateEndActivity();
  // Tasks are taken away before the cancel, because a cancelled wait may return an error, which
  // main() would otherwise write into the task.
  for (const auto& operation : operations_) operation->clearTask();
  for (const auto& operation : operations_) operation->cancel();
  operations_.clear();
  _taskConnectingCount = 0;
  arrTasks.clear();
}

void BackgroundThread::exitThread(bool notify) {
  cancelAllRequest(notify);
  if (exitNow_.exchange(true)) return;
  // Joined without theTaskMutex, which the worker's pass() needs in order to finish. A later
  // addDownloadTask can start a new worker.
  if (_tid) {
    _tid->requestStop();
    _tid->join();
  }
  _tid.reset();
  running_ = false;
}

void BackgroundThread::processLowMemory() {
  // Called before the lock below, as it takes theTaskMutex itself.
  cancelAllRequest(false);
  std::lock_guard lock(theTaskMutex);
  _oneOperationCount = 1;
  _taskAllowConnectCount = 1;
}

size_t BackgroundThread::taskCount() const {
  std::lock_guard lock(theTaskMutex);
  // Includes ended tasks that pass() has not delivered yet.
  return arrTasks.size();
}

int32_t BackgroundThread::connectingCount() const {
  std::lock_guard lock(theTaskMutex);
  return _taskConnectingCount;
}

int32_t BackgroundThread::allowConnectCount() const {
  std::lock_guard lock(theTaskMutex);
  return _taskAllowConnectCount;
}

int32_t BackgroundThread::oneOperationCount() const {
  std::lock_guard lock(theTaskMutex);
  return _oneOperationCount;
}
