#pragma once
// The street-view view's request thread. The engine's requests (task 0) become SvThreadTask
// objects in a list; a worker thread of its own walks the list every 0.16 s, starts at most a
// few downloads at a time on an operation queue (newest waiting request first), and hands
// finished and failed requests to its delegate, the view, which answers the engine (message 1).
//
// Limits: 4 downloads at once and 2 task changes a pass; 1 and 1 after processLowMemory.
// A cancel empties the list whatever the states; a download that ends after it finds no task and
// reports nothing. After exitThread (or the destructor) the delegate hears nothing more.
//
// Threads: addDownloadTask, cancelAllRequest, exitThread and processLowMemory on the main
// thread. The delegate is called on the worker thread while the task mutex is held (and on the
// calling thread by cancelAllRequest(true)); it must not call back into this object.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/operation_queue.hpp"
#include "platform/foundation/thread.hpp"
#include "platform/gl/gl_context.hpp"

// One request of the engine.
class SvThreadTask {
 public:
  enum State : int32_t { Waiting = 0, Running = 1, Finished = 2, Failed = 3 };

  SvThreadTask(std::string url, uintptr_t funCallBack, uintptr_t objectCallBack, bool zipFlag)
      : url_(std::move(url)), funCallBack_(funCallBack), objectCallBack_(objectCallBack), zipFlag_(zipFlag) {}

  const std::string& url() const { return url_; }
  // The engine's reply function and context, carried as machine words.
  uintptr_t funCallBack() const { return funCallBack_; }
  uintptr_t objectCallBack() const { return objectCallBack_; }
  bool zipFlag() const { return zipFlag_; }

  // The download writes data or error, then the state; the worker reads the state first.
  int32_t state() const { return state_.load(std::memory_order_acquire); }
  void setState(int32_t state) { state_.store(state, std::memory_order_release); }
  const platform::Data& data() const { return data_; }
  const std::optional<platform::Error>& error() const { return error_; }
  void didFinishWithData(platform::Data data);
  void didFailWithError(platform::Error error);

 private:
  std::string url_;
  uintptr_t funCallBack_;
  uintptr_t objectCallBack_;
  bool zipFlag_;
  platform::Data data_;
  std::optional<platform::Error> error_;
  std::atomic<int32_t> state_{Waiting};
};

// One synchronous GET of a task's URL with the client suffix.
class SvDownloadOperation final : public platform::Operation {
 public:
  static constexpr std::string_view kClientSuffix = "&from=ios&pf=ios";
  SvDownloadOperation(std::shared_ptr<SvThreadTask> task, std::string userAgent, double timeoutSeconds)
      : task_(std::move(task)), userAgent_(std::move(userAgent)), timeout_(timeoutSeconds) {}
  std::shared_ptr<SvThreadTask> task() const;
  // Forgets the task: whatever the download brings is dropped.
  void clearTask();

 protected:
  void main() override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<SvThreadTask> task_;
  std::string userAgent_;
  double timeout_;
};

class StreetViewDelegate {
 public:
  virtual ~StreetViewDelegate() = default;
  // The context whose share group the worker's own context joins (null: the worker has none).
  virtual std::shared_ptr<platform::GLContext> glContext() = 0;
  virtual void handleNetResponse(SvThreadTask& task) = 0;
  virtual void handleNetFailWithError(SvThreadTask& task) = 0;
  virtual void handleNetCancel(SvThreadTask& task) = 0;
};

class BackgroundThread {
 public:
  static constexpr int32_t kAllowConnectCount = 4;
  static constexpr int32_t kOneOperationCount = 2;
  static constexpr double kPassSeconds = 0.16;
  static constexpr double kDefaultTimeoutSeconds = 60;
  // The user agent of the requests, a setting ("StreetViewUserAgent").
  static constexpr std::string_view kUserAgentSetting = "StreetViewUserAgent";

  // A shared instance (the view makes its own).
  static BackgroundThread& defaultManager();

  BackgroundThread();
  ~BackgroundThread();
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  // The delegate is not owned; whoever goes first clears it (setDelegate(nullptr)).
  void setDelegate(StreetViewDelegate* delegate);
  // Seconds a download waits for the server (60 unless set).
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }

  void addDownloadTask(std::shared_ptr<SvThreadTask> task);
  // Empties the list; with notify every listed task is first reported as cancelled.
  void cancelAllRequest(bool notify);
  void handleCancelTask();
  // Cancels (as cancelAllRequest) and stops the worker, waiting for it once.
  void exitThread(bool notify);
  void processLowMemory();

  bool running() const { return running_.load(); }
  bool exitNow() const { return exitNow_.load(); }
  // For tests: tasks listed, downloads under way, the limits.
  size_t taskCount() const;
  int32_t connectingCount() const;
  int32_t allowConnectCount() const;
  int32_t oneOperationCount() const;

 private:
  void processThread(platform::Thread& thread);
  void pass();
  void cancelLocked(bool notify);

  mutable std::mutex theTaskMutex;
  StreetViewDelegate* delegate_ = nullptr;
  int32_t _taskAllowConnectCount = kAllowConnectCount;
  int32_t _taskConnectingCount = 0;
  int32_t _oneOperationCount = kOneOperationCount;
  std::atomic<bool> exitNow_{false};
  std::atomic<bool> running_{false};
  double timeout_ = kDefaultTimeoutSeconds;
  std::string userAgent_;
  std::vector<std::shared_ptr<SvThreadTask>> arrTasks;
  std::vector<std::shared_ptr<SvDownloadOperation>> operations_;
  platform::OperationQueue svDownloadQueue;
  std::unique_ptr<platform::Thread> _tid;
};
