/*
 * Loads URL requests in two ways: as events to a delegate on the run loop where start was called,
 * or as one blocking call. For the first, load asks the delegate, plans against the cache and
 * starts a transfer; Sink carries the worker's events back to the loop, where the handlers hold
 * back 304 and redirect answers. Completion then refreshes the cached answer, calls load again for
 * a redirect, or stores and finishes. The per-load state belongs to the loop, while cancel and
 * currentRequest allow for other threads. The blocking call walks the same steps in a loop of its
 * own.
 */
#include "platform/net/url_connection.hpp"

#include <chrono>
#include <condition_variable>

#include "platform/foundation/clock.hpp"
#include "platform/net/cache_plan.hpp"
#include "platform/net/http_caching_rules.hpp"
#include "platform/net/redirect_request.hpp"
#include "platform/net/transfer_engine.hpp"

namespace platform {

namespace {

// A redirect answer's body is kept only in case the caller refuses the redirect; it is bounded.
constexpr size_t kMaximumRedirectBody = 1024 * 1024;

detail::TransferSpec specFor(const URLRequest& request) {
  detail::TransferSpec spec;
  spec.url = request.url();
  spec.method = request.effectiveMethod();
  spec.headers = request.allHTTPHeaderFields();
  spec.body = request.httpBody();
  // Zero or a negative interval means the default, not an endless wait.
  spec.timeoutSeconds = request.timeoutInterval() > 0 ? request.timeoutInterval() : kDefaultRequestTimeoutSeconds;
  return spec;
}

// Wall time, because these times are stored with cache entries and compared again in later runs of
// the process.
double wallNow() { return Clock::current()->wallTime(); }

}  // namespace

// The default policy. A first request goes out as it is. A redirect is followed only if the
// original request allows it; an empty result makes load deliver the redirect answer itself.
std::optional<URLRequest> URLConnectionDelegate::connectionWillSendRequest(URLConnection& connection,
                                                                           const URLRequest& request,
                                                                           const URLResponse* redirectResponse) {
  if (!redirectResponse) return request;
  if (connection.originalRequest().followsRedirects()) return request;
  return std::nullopt;
}

// Moves the worker's events to the connection's loop, where a cancelled connection drops them.
class URLConnection::Sink final : public detail::TransferSink {
 public:
  // Holds the connection weakly: the connection owns its sink, so a strong pointer back would keep
  // both alive for good.
  Sink(std::weak_ptr<URLConnection> connection, RunLoop loop) : connection_(std::move(connection)), loop_(std::move(loop)) {}

  void transferDidReceiveResponse(URLResponse response) override {
    post([response = std::move(response)](URLConnection& c) mutable { c.handleResponse(std::move(response)); });
  }
  void transferDidReceiveData(Data data) override {
    post([data = std::move(data)](URLConnection& c) mutable { c.handleData(std::move(data)); });
  }
  void transferDidComplete(std::optional<Error> error) override {
    post([error = std::move(error)](URLConnection& c) mutable { c.handleCompletion(std::move(error)); });
  }

 private:
  void post(std::function<void(URLConnection&)> event) {
    loop_.perform([weak = connection_, event = std::move(event)] {
      auto connection = weak.lock();
      // Tested when the event runs, not when it is posted, so events already queued at a cancel or
      // at the end are dropped. The locked pointer keeps the connection alive during the handler.
      if (connection && !connection->cancelled_ && !connection->done_) event(*connection);
    });
  }

  std::weak_ptr<URLConnection> connection_;
  RunLoop loop_;
};

std::shared_ptr<URLConnection> URLConnection::create(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate,
                                                     bool startImmediately) {
  auto connection = std::make_shared<URLConnection>(Passkey{}, std::move(request), std::move(delegate));
  // Cannot move into the constructor: start uses shared_from_this, which works only once a
  // shared_ptr owns the object.
  if (startImmediately) connection->start();
  return connection;
}

// The request is copied first and moved second. Members are initialised in the order of their
// declaration, so originalRequest_ must stay declared ahead of currentRequest_.
URLConnection::URLConnection(Passkey, URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate)
    : originalRequest_(request), currentRequest_(std::move(request)), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() {
  // Zero means no transfer, as the engine's ids start at 1. Completion and cancel both reset the
  // id, so only a transfer still running is cancelled here.
  if (uint64_t id = transferId_.load()) detail::TransferEngine::shared().cancel(id);
}

URLRequest URLConnection::currentRequest() const {
  // load replaces the request on the loop while other threads may ask for it, hence the lock and
  // the copy.
  std::lock_guard lock(requestMutex_);
  return currentRequest_;
}

void URLConnection::start() {
  // The exchange lets one call through; a second start, or one after a cancel, does nothing.
  if (cancelled_ || started_.exchange(true)) return;
  loop_ = RunLoop::current();
  // The connection owns itself until release, so the caller may drop its pointer during the load.
  keepAlive_ = shared_from_this();
  sink_ = std::make_shared<Sink>(weak_from_this(), loop_);
  // Goes through the loop, so that the first delegate callback does not come from inside start.
  loop_.perform([weak = weak_from_this(), request = originalRequest_] {
    auto self = weak.lock();
    if (!self) return;
    if (self->cancelled_) self->release();  // cancelled from another thread while starting
    else self->load(request, std::nullopt);
  });
}

void URLConnection::cancel() {
  // Only the first cancel passes.
  if (cancelled_.exchange(true)) return;
  // Taking the id out with an exchange keeps the destructor from cancelling the same transfer
  // again.
  if (uint64_t id = transferId_.exchange(0)) detail::TransferEngine::shared().cancel(id);
  // Without a start there is no loop to post to and no self-ownership to undo.
  if (!started_) return;
  // Released on the loop: the delegate may be in the middle of one of its own callbacks.
  loop_.perform([self = shared_from_this()] { self->release(); });
}

// Final step of each ending. Dropping the delegate breaks a cycle when the delegate owns the
// connection. Resetting keepAlive_ may give up the last reference, so callers hold a shared
// pointer of their own across this call.
void URLConnection::release() {
  done_ = true;
  delegate_.reset();
  keepAlive_.reset();
}

// Runs once for the original request and again for each redirect; a null redirectResponse tells
// the delegate which case it is. The local `self` keeps the object alive through whatever the
// delegate does.
void URLConnection::load(URLRequest request, std::optional<URLResponse> redirectResponse) {
  auto self = shared_from_this();
  std::optional<URLRequest> next = request;
  if (delegate_) next = delegate_->connectionWillSendRequest(*this, request, redirectResponse ? &*redirectResponse : nullptr);
  if (cancelled_) return;
  // A refused redirect still ends with an answer, the redirect's own. A refused first request ends
  // quietly, with neither a finish nor a failure callback.
  if (!next) {
    if (redirectResponse) deliverBufferedRedirect();
    else release();
    return;
  }
  {
    std::lock_guard lock(requestMutex_);
    currentRequest_ = *next;
  }
  // Clears what the previous hop left behind. redirectCount_ and bytesReceived_ are left alone, as
  // they add up over the whole chain.
  revalidating_.reset();
  response_.reset();
  responseIsRedirect_ = false;
  responseIsNotModified_ = false;
  redirectBody_.clear();
  bodyForCache_.reset();
  cache_ = URLCache::sharedURLCache();
  requestTime_ = wallNow();

  detail::CachePlan plan = detail::planRequest(*next, cache_, requestTime_);
  switch (plan.action) {
    case detail::CachePlan::Action::AnswerFromCache:
      answerFromCache(*plan.cached);
      return;
    case detail::CachePlan::Action::FailNotCached:
      fail(urlError(URLErrorResourceUnavailable, "The requested resource is not in the cache.", next->url()));
      return;
    case detail::CachePlan::Action::Load:
      // The stale answer is kept for handleResponse and handleCompletion, which need it if the
      // server replies 304.
      if (plan.revalidating) revalidating_ = std::move(plan.cached);
      // What is sent is the plan's request, while currentRequest_ keeps the one the delegate
      // approved; stores use the latter. One sink serves all hops, since the next transfer starts
      // only after the previous one has completed.
      transferId_ = detail::TransferEngine::shared().start(specFor(plan.requestToSend), sink_);
      return;
  }
}

// Plays a stored answer as if it had just arrived, for a cache hit and after a 304 alike. The
// delegate may cancel in either callback, hence the check after each. An empty body brings no data
// callback.
void URLConnection::answerFromCache(const CachedURLResponse& cached) {
  auto self = shared_from_this();
  response_ = cached.response;
  if (delegate_) delegate_->connectionDidReceiveResponse(*this, cached.response);
  if (cancelled_) return;
  if (!cached.data.empty() && delegate_) delegate_->connectionDidReceiveData(*this, cached.data);
  if (cancelled_) return;
  finish();
}

void URLConnection::handleResponse(URLResponse response) {
  auto self = shared_from_this();
  responseTime_ = wallNow();
  // Only a 304 to our own revalidation is held back. One that answers the caller's own conditional
  // request has no revalidating_ and reaches the delegate like any other answer.
  if (revalidating_ && response.statusCode() == 304) {
    responseIsNotModified_ = true;
    response_ = std::move(response);
    return;
  }
  // Held back until completion, when it is clear whether the redirect is followed. A redirect
  // status without Location is passed on as an ordinary answer.
  if (detail::isRedirectStatus(response.statusCode()) && response.valueForHTTPHeaderField("Location")) {
    responseIsRedirect_ = true;
    response_ = std::move(response);
    return;
  }
  response_ = response;
  // An engaged but empty buffer means "collect the body"; no buffer means "do not store". An
  // answer with an empty body can thus still be stored.
  if (cache_ && isStorableResponse(currentRequest(), response)) bodyForCache_ = Data();
  if (delegate_) delegate_->connectionDidReceiveResponse(*this, response);
}

void URLConnection::handleData(Data data) {
  auto self = shared_from_this();
  // Counts bodies the delegate does not see too, such as those of redirects.
  bytesReceived_ += data.size();
  if (responseIsNotModified_) return;
  if (responseIsRedirect_) {
    if (redirectBody_.size() + data.size() <= kMaximumRedirectBody) redirectBody_.insert(redirectBody_.end(), data.begin(), data.end());
    return;
  }
  if (bodyForCache_) {
    // The same twentieth that storeCachedResponse enforces: 1048576 bytes at the default capacity.
    // Past it the copy is given up and its memory freed, while the delegate goes on receiving the
    // data.
    if (bodyForCache_->size() + data.size() <= cache_->diskCapacity() / 20) {
      bodyForCache_->insert(bodyForCache_->end(), data.begin(), data.end());
    } else {
      bodyForCache_.reset();
    }
  }
  if (delegate_) delegate_->connectionDidReceiveData(*this, data);
}

void URLConnection::handleCompletion(std::optional<Error> error) {
  auto self = shared_from_this();
  // The transfer is over, so a later cancel or the destructor has nothing to stop. This comes
  // before load, which may set a new id.
  transferId_ = 0;
  if (error) {
    fail(*error);
    return;
  }
  if (responseIsNotModified_ && revalidating_ && response_) {
    // The 304 has no body for the caller: its head is merged with the stored answer, the result is
    // stored again and then delivered as a cache hit. The delegate's connectionWillCacheResponse
    // is not asked on this path.
    CachedURLResponse refreshed = detail::refreshedEntry(*revalidating_, *response_, requestTime_, responseTime_);
    cache_->storeCachedResponse(refreshed, currentRequest());
    answerFromCache(refreshed);
    return;
  }
  if (responseIsRedirect_ && response_) {
    auto next = detail::redirectedRequest(currentRequest(), *response_);
    if (!next) {
      deliverBufferedRedirect();
      return;
    }
    // redirectCount_ holds the redirects followed so far, so kMaximumRedirects of them are
    // followed and the next one fails.
    if (redirectCount_ >= kMaximumRedirects) {
      fail(urlError(URLErrorHTTPTooManyRedirects, "too many HTTP redirects", next->url()));
      return;
    }
    ++redirectCount_;
    // A copy, because response_ must stay intact: if the delegate refuses the redirect, load calls
    // deliverBufferedRedirect, which reads it.
    URLResponse redirect = *response_;
    load(std::move(*next), std::move(redirect));
    return;
  }
  if (bodyForCache_ && response_ && cache_) {
    // The varying fields stay empty, since storeCachedResponse fills them in from the request.
    CachedURLResponse proposed{*response_, std::move(*bodyForCache_), requestTime_, responseTime_, {}};
    bodyForCache_.reset();
    // Without a delegate the answer is stored as proposed. A delegate may change it, or return
    // nothing to keep it out of the cache.
    std::optional<CachedURLResponse> decided = proposed;
    if (delegate_) decided = delegate_->connectionWillCacheResponse(*this, proposed);
    if (cancelled_) return;
    if (decided) cache_->storeCachedResponse(*decided, currentRequest());
  }
  finish();
}

// Hands over the head and body that were held back, when the redirect is refused or gives no
// request to follow.
void URLConnection::deliverBufferedRedirect() {
  auto self = shared_from_this();
  responseIsRedirect_ = false;
  if (response_ && delegate_) delegate_->connectionDidReceiveResponse(*this, *response_);
  if (cancelled_) return;
  if (!redirectBody_.empty() && delegate_) delegate_->connectionDidReceiveData(*this, redirectBody_);
  if (cancelled_) return;
  finish();
}

void URLConnection::finish() {
  auto self = shared_from_this();
  if (done_) return;
  auto delegate = delegate_;
  // Set before the callback, so that nothing the delegate does there can lead to a second ending.
  // The local copy keeps the delegate alive even if it is released meanwhile.
  done_ = true;
  if (delegate) delegate->connectionDidFinishLoading(*this);
  release();
}

void URLConnection::fail(const Error& error) {
  auto self = shared_from_this();
  if (done_) return;
  auto delegate = delegate_;
  done_ = true;
  if (delegate) delegate->connectionDidFailWithError(*this, error);
  release();
}

namespace {

// Collects one transfer for a thread that waits for it, up to a bound on the body.
class WaitingSink final : public detail::TransferSink {
 public:
  explicit WaitingSink(uint64_t maximumBodyBytes) : maximumBodyBytes(maximumBodyBytes) {}

  void transferDidReceiveResponse(URLResponse response) override {
    std::lock_guard lock(mutex);
    // Read before the move empties the argument. An announced length over the bound stops the load
    // before any body is collected; an unknown length is left to the count in
    // transferDidReceiveData.
    const int64_t announced = response.expectedContentLength();
    this->response = std::move(response);
    if (announced > 0 && static_cast<uint64_t>(announced) > maximumBodyBytes) stopTooLarge();
  }
  void transferDidReceiveData(Data data) override {
    std::lock_guard lock(mutex);
    if (tooLarge) return;
    // With a bound of 100 and 80 bytes held, a piece of 20 still fits and one of 30 stops the
    // load.
    if (body.size() + data.size() > maximumBodyBytes) {
      stopTooLarge();
      return;
    }
    body.insert(body.end(), data.begin(), data.end());
  }
  void transferDidComplete(std::optional<Error> error) override {
    std::lock_guard lock(mutex);
    this->error = std::move(error);
    done = true;
    changed.notify_all();
  }

  const uint64_t maximumBodyBytes;
  // Guards the fields below until `done` is set. Completion is the last event, so the waiting
  // thread may read them without the lock after that.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<URLResponse> response;
  Data body;
  std::optional<Error> error;
  bool done = false;
  bool tooLarge = false;

 private:
  // Called with the mutex held. The swap frees the body's memory, which clear() would keep. The
  // transfer itself is cancelled by the waiting thread once it wakes.
  void stopTooLarge() {
    tooLarge = true;
    Data().swap(body);
    changed.notify_all();
  }
};

}  // namespace

Result<URLLoadResult> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                            const std::function<bool()>& isCancelled,
                                                            uint64_t maximumBodyBytes) {
  auto cache = URLCache::sharedURLCache();
  URLRequest current = request;
  // One round per request sent or answered from the cache; `hop` equals the number of redirects
  // followed so far.
  for (int hop = 0;; ++hop) {
    const double requestTime = wallNow();
    detail::CachePlan plan = detail::planRequest(current, cache, requestTime);
    if (plan.action == detail::CachePlan::Action::AnswerFromCache) return URLLoadResult{plan.cached->response, plan.cached->data};
    if (plan.action == detail::CachePlan::Action::FailNotCached) {
      return urlError(URLErrorResourceUnavailable, "The requested resource is not in the cache.", current.url());
    }

    auto sink = std::make_shared<WaitingSink>(maximumBodyBytes);
    auto& engine = detail::TransferEngine::shared();
    const detail::TransferId id = engine.start(specFor(plan.requestToSend), sink);
    {
      std::unique_lock lock(sink->mutex);
      while (!sink->done && !sink->tooLarge) {
        // The short wait exists for isCancelled, which has no way to wake this thread. It is asked
        // about every 20 ms with the sink's lock held, so it should return quickly.
        sink->changed.wait_for(lock, std::chrono::milliseconds(20));
        // Checked again after the wait, so an answer that has just completed wins over a cancel.
        if (!sink->done && !sink->tooLarge && isCancelled && isCancelled()) {
          // Unlocked first, so that a sink call waiting for this mutex on the worker thread can go
          // on while the engine cancels.
          lock.unlock();
          engine.cancel(id);
          return urlError(URLErrorCancelled, "cancelled", current.url());
        }
      }
      if (sink->tooLarge) {
        lock.unlock();
        engine.cancel(id);
        return urlError(URLErrorDataLengthExceedsMaximum,
                        "the answer is larger than " + std::to_string(maximumBodyBytes) + " bytes", current.url());
      }
    }
    if (sink->error) return *sink->error;
    if (!sink->response) return urlError(URLErrorBadServerResponse, "no answer", current.url());
    const double responseTime = wallNow();
    URLResponse response = *sink->response;

    if (plan.revalidating && response.statusCode() == 304 && plan.cached) {
      CachedURLResponse refreshed = detail::refreshedEntry(*plan.cached, response, requestTime, responseTime);
      if (cache) cache->storeCachedResponse(refreshed, current);
      return URLLoadResult{refreshed.response, refreshed.data};
    }
    if (current.followsRedirects() && detail::isRedirectStatus(response.statusCode())) {
      // If no request can be made from the redirect, control falls through and the redirect answer
      // is returned as the result.
      if (auto next = detail::redirectedRequest(current, response)) {
        if (hop >= kMaximumRedirects) return urlError(URLErrorHTTPTooManyRedirects, "too many HTTP redirects", next->url());
        current = std::move(*next);
        continue;
      }
    }
    if (cache && isStorableResponse(current, response)) {
      // Must come before the return below, which moves the body out of the sink.
      cache->storeCachedResponse(CachedURLResponse{response, sink->body, requestTime, responseTime, {}}, current);
    }
    return URLLoadResult{std::move(response), std::move(sink->body)};
  }
}

// These four ask the shared engine, so they speak for the whole process and not for one
// connection.
bool URLConnection::closeIdleConnections() { return detail::TransferEngine::shared().shutDownIfIdle(); }
size_t URLConnection::loadsInFlight() { return detail::TransferEngine::shared().activeTransferCount(); }
uint64_t URLConnection::totalBytesReceived() { return detail::TransferEngine::shared().totalBytesReceived(); }
uint64_t URLConnection::totalBytesSent() { return detail::TransferEngine::shared().totalBytesSent(); }

}  // namespace platform
