#pragma once
// The worker under URL loading: one thread that drives every HTTP transfer of the process through
// libcurl's multi interface. Callers hand it a transfer and a sink; the sink hears the answer's
// head, its body in pieces and the end, all on the worker thread, in that order. The layers above
// move those events to the thread that wants them.
//
// The worker starts with the first transfer and ends a short while after the last one (closing
// the connections it kept for reuse), so an idle process keeps no thread and no socket.
//
// Thread-safety: start, cancel and the statistics from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/net/http_headers.hpp"
#include "platform/net/url_response.hpp"

namespace platform::detail {

struct TransferSpec {
  std::string url;
  std::string method;  // "GET", "POST", "HEAD", ...
  HTTPHeaders headers;
  std::optional<Data> body;
  double timeoutSeconds = 60.0;  // silence allowed before the transfer fails as timed out
};

// Receives one transfer's events on the worker thread. After a cancel, at most a call already
// under way completes; nothing else follows.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  virtual void transferDidReceiveResponse(URLResponse response) = 0;
  virtual void transferDidReceiveData(Data data) = 0;
  // `error` is empty on success.
  virtual void transferDidComplete(std::optional<Error> error) = 0;
};

using TransferId = uint64_t;

class TransferEngine {
 public:
  static TransferEngine& shared();

  TransferEngine();
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  TransferId start(TransferSpec spec, std::shared_ptr<TransferSink> sink);
  void cancel(TransferId id);

  // Transfers started and not yet completed or cancelled.
  size_t activeTransferCount() const;
  // Ends the worker now when nothing runs, closing kept connections; returns whether it is gone.
  bool shutDownIfIdle();
  // How long the worker lingers without work before it ends by itself.
  void setIdleLingerSeconds(double seconds);

  // Every byte received (head and body, as sent on the wire) and sent, since the process began.
  uint64_t totalBytesReceived() const { return bytesReceived_.load(); }
  uint64_t totalBytesSent() const { return bytesSent_.load(); }

 private:
  struct Command {
    TransferId id = 0;
    TransferSpec spec;
    std::shared_ptr<TransferSink> sink;  // null: cancel
  };
  struct Worker;

  void ensureWorkerLocked(std::unique_lock<std::mutex>& lock);
  void workerMain();
  void wakeWorker();

  mutable std::mutex mutex_;
  std::condition_variable stateChanged_;
  std::vector<Command> commands_;
  std::thread thread_;
  bool workerRunning_ = false;
  bool shutdownRequested_ = false;
  // Workers that ended for want of work let themselves go (nobody joins them); until their
  // connections are closed they are counted here, so closeIdleConnections still waits for them.
  int releasedWorkersClosing_ = 0;
  size_t active_ = 0;
  void* multi_ = nullptr;  // the worker's CURLM*, for waking it
  TransferId nextId_ = 1;
  double lingerSeconds_ = 5.0;
  std::atomic<uint64_t> bytesReceived_{0};
  std::atomic<uint64_t> bytesSent_{0};
};

}  // namespace platform::detail
