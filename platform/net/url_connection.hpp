#pragma once
// URL loading with delegate callbacks, and synchronous loading for worker threads.
//
// Asynchronous: URLConnection::create(request, delegate) starts at once (or on start()), and every
// callback arrives on the run loop of the thread that started it, in this order:
// connectionWillSendRequest (before the first request and for each redirect), then
// connectionDidReceiveResponse, connectionDidReceiveData for each piece of the body as it
// arrives, connectionWillCacheResponse when the answer may be stored, and one of
// connectionDidFinishLoading or connectionDidFailWithError. After cancel() nothing more is
// delivered, even from events that were already on their way. The connection keeps itself and
// its delegate alive until it finishes, fails or is cancelled.
//
// Redirects are never followed silently: the delegate is offered the request that would follow
// (POST turned into GET for 301, 302 and 303, kept for 307 and 308) and returns it, a changed one
// (to post again), or nothing to take the redirect answer itself as the result.
//
// Requests go out with exactly the caller's header fields (see URLRequest). Answers of every HTTP
// status are delivered as finished; only transport failures fail.
//
// Thread-safety: create and start on the thread whose loop delivers; cancel from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_cache.hpp"
#include "platform/net/url_error.hpp"
#include "platform/net/url_request.hpp"
#include "platform/net/url_response.hpp"

namespace platform {

class URLConnection;

class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;

  // `redirectResponse` is null before the first request. The default passes the first request
  // unchanged and follows a redirect only when the original request asked for it.
  virtual std::optional<URLRequest> connectionWillSendRequest(URLConnection& connection, const URLRequest& request,
                                                              const URLResponse* redirectResponse);
  virtual void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) {}
  virtual void connectionDidReceiveData(URLConnection& connection, ByteView data) {}
  // What to store; nothing stores nothing. The default stores the proposal.
  virtual std::optional<CachedURLResponse> connectionWillCacheResponse(URLConnection& connection,
                                                                       const CachedURLResponse& proposed) {
    return proposed;
  }
  virtual void connectionDidFinishLoading(URLConnection& connection) {}
  virtual void connectionDidFailWithError(URLConnection& connection, const Error& error) {}
};

// The result of a synchronous load: the answer's head and whole body.
struct URLLoadResult {
  URLResponse response;
  Data data;
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
  struct Passkey {};

 public:
  static constexpr int kMaximumRedirects = 16;
  // The bound of a synchronous load's body when its caller names none.
  static constexpr uint64_t kDefaultMaximumBodyBytes = 16u << 20;

  static std::shared_ptr<URLConnection> create(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate,
                                               bool startImmediately = true);
  URLConnection(Passkey, URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate);
  ~URLConnection();

  // Starts loading, delivering to the calling thread's run loop. Later calls do nothing.
  void start();
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

  const URLRequest& originalRequest() const { return originalRequest_; }
  // The request being loaded now: after a followed redirect, the one the delegate returned.
  URLRequest currentRequest() const;
  // Body bytes received so far (all responses of this connection, redirects included).
  uint64_t countOfBytesReceived() const { return bytesReceived_.load(); }

  // Loads on the calling thread, waiting at most the request's time-out for each sign of
  // progress. Redirects are followed only when the request asks for it. `isCancelled`, when
  // given, is asked about every 20 ms; a load it cancels fails with URLErrorCancelled. The body
  // is kept whole in memory, so it is bounded: an answer that announces or sends more than
  // `maximumBodyBytes` is cut off and fails with URLErrorDataLengthExceedsMaximum. Callers pass
  // a bound suited to what they load; what may be larger streams to a file instead.
  static Result<URLLoadResult> sendSynchronousRequest(const URLRequest& request,
                                                      const std::function<bool()>& isCancelled = {},
                                                      uint64_t maximumBodyBytes = kDefaultMaximumBodyBytes);

  // Ends the loading worker and closes kept connections when nothing is loading (tests use it
  // to leave no thread or socket behind); returns false while loads are running.
  static bool closeIdleConnections();
  // Loads in flight on the loading worker (an answer is handed to its loop before it stops counting).
  static size_t loadsInFlight();
  // Bytes received and sent by all loading since the process started (heads and bodies).
  static uint64_t totalBytesReceived();
  static uint64_t totalBytesSent();

 private:
  class Sink;
  friend class Sink;

  void load(URLRequest request, std::optional<URLResponse> redirectResponse);
  void answerFromCache(const CachedURLResponse& cached);
  void handleResponse(URLResponse response);
  void handleData(Data data);
  void handleCompletion(std::optional<Error> error);
  void finish();
  void fail(const Error& error);
  void deliverBufferedRedirect();
  void release();

  URLRequest originalRequest_;
  mutable std::mutex requestMutex_;
  URLRequest currentRequest_;
  std::shared_ptr<URLConnectionDelegate> delegate_;
  std::shared_ptr<URLConnection> keepAlive_;
  RunLoop loop_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint64_t> transferId_{0};
  std::atomic<uint64_t> bytesReceived_{0};
  std::shared_ptr<Sink> sink_;

  // State of the current transfer, touched only on the loop's thread.
  std::shared_ptr<URLCache> cache_;
  std::optional<CachedURLResponse> revalidating_;
  std::optional<URLResponse> response_;
  bool responseIsRedirect_ = false;
  bool responseIsNotModified_ = false;
  Data redirectBody_;
  std::optional<Data> bodyForCache_;
  double requestTime_ = 0;
  double responseTime_ = 0;
  int redirectCount_ = 0;
};

}  // namespace platform
