/*
 * Runs HTTP transfers on a worker thread around one libcurl multi handle. start() and cancel()
 * only queue commands under mutex_ and wake the worker, which creates the Transfer, drives libcurl
 * and calls the sink from its own thread: the response before any data, and completion last. The
 * worker is started on demand and leaves after a spell without transfers or on a shutdown request.
 * mutex_ guards the command queue, the active count and the worker's state; the transfers
 * themselves belong to the worker and need no lock.
 */
#include "platform/net/transfer_engine.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/thread.hpp"
#include "platform/net/http_head_reader.hpp"
#include "platform/net/http_headers.hpp"
#include "platform/net/url_error.hpp"
#include "platform/security/crypto_library.hpp"

namespace platform::detail {

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A code not listed stays URLErrorUnknown. The transfer's error buffer gives the more exact text;
// when it is null or empty, libcurl's general phrase is used.
Error errorForCurlCode(CURLcode code, const char* detail, const std::string& url) {
  int urlCode = URLErrorUnknown;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: urlCode = URLErrorTimedOut; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: urlCode = URLErrorCannotFindHost; break;
    case CURLE_COULDNT_CONNECT: urlCode = URLErrorCannotConnectToHost; break;
    case CURLE_UNSUPPORTED_PROTOCOL: urlCode = URLErrorUnsupportedURL; break;
    case CURLE_URL_MALFORMAT: urlCode = URLErrorBadURL; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: urlCode = URLErrorNetworkConnectionLost; break;
    case CURLE_WEIRD_SERVER_REPLY: urlCode = URLErrorBadServerResponse; break;
    case CURLE_BAD_CONTENT_ENCODING: urlCode = URLErrorCannotDecodeContentData; break;
    case CURLE_PEER_FAILED_VERIFICATION: urlCode = URLErrorServerCertificateUntrusted; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: urlCode = URLErrorSecureConnectionFailed; break;
    default: break;
  }
  std::string description = (detail && *detail) ? detail : curl_easy_strerror(code);
  return urlError(urlCode, std::move(description), url);
}

// A field whose name or value could end the line early would let text of the value stand as
// fields of its own (or end the head): such a field is not sent.
bool isSafeHeaderField(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  }
  // The length 3 is given because the literal contains a NUL, at which a plain string_view would
  // stop after two characters.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

// One running transfer and the state its callbacks build up.
struct Transfer {
  TransferId id = 0;
  TransferSpec spec;
  std::shared_ptr<TransferSink> sink;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  // libcurl writes here through a raw pointer, and its callbacks are handed this as well, so a
  // Transfer must stay at one address; the worker's map keeps it behind a unique_ptr.
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  HTTPHeadReader head;
  bool responseDelivered = false;
  double lastActivity = 0;
  curl_off_t lastDownloaded = 0;
  curl_off_t lastUploaded = 0;

  ~Transfer() {
    // The easy handle goes first because it still refers to the header list.
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }

  void deliverResponseIfNeeded() {
    if (responseDelivered) return;
    responseDelivered = true;
    char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    sink->transferDidReceiveResponse(URLResponse(effective ? effective : spec.url, head.statusCode(), head.headers()));
  }

  static size_t onHeader(char* buffer, size_t size, size_t count, void* context) {
    auto* self = static_cast<Transfer*>(context);
    const size_t length = size * count;
    self->lastActivity = steadySeconds();
    if (self->head.addLine(std::string_view(buffer, length))) self->deliverResponseIfNeeded();
    return length;
  }

  static size_t onBody(char* buffer, size_t size, size_t count, void* context) {
    auto* self = static_cast<Transfer*>(context);
    const size_t length = size * count;
    self->lastActivity = steadySeconds();
    self->deliverResponseIfNeeded();
    if (length > 0) self->sink->transferDidReceiveData(Data(buffer, buffer + length));
    return length;
  }

  // libcurl calls this regularly even when nothing moves, so only a changed count is taken as
  // activity. That keeps a long upload alive while no header or body arrives. Returning 0 lets the
  // transfer go on.
  static int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* self = static_cast<Transfer*>(context);
    if (downloaded != self->lastDownloaded || uploaded != self->lastUploaded) {
      self->lastDownloaded = downloaded;
      self->lastUploaded = uploaded;
      self->lastActivity = steadySeconds();
    }
    return 0;
  }

  // Sets up the easy handle; false when libcurl refused an option.
  bool configure() {
    easy = curl_easy_init();
    if (!easy) return false;
    curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only web URLs: a caller's URL must never reach a file or another protocol.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed here: its 3xx answer goes to the sink as the response.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Loopback is never sent through a proxy named in the environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // At least 1 ms, since 0 would select libcurl's own default: 0.0004 s becomes 0.4, is cut to 0
    // and raised to 1. This limits connecting alone; the worker loop times silence.
    const long timeoutMs = std::max(1L, static_cast<long>(spec.timeoutSeconds * 1000.0));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);

    const std::string& method = spec.method;
    if (spec.body) {
      // POST is chosen for its way of sending a body; another method, such as PUT, only replaces
      // the word in the request line.
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body->size()));
      // libcurl keeps this pointer without copying, so spec.body must stay unchanged while the
      // transfer runs. The explicit size above lets the body contain zero bytes.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body->empty() ? "" : reinterpret_cast<const char*>(spec.body->data()));
      if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The caller's fields exactly; libcurl's own defaults are switched off unless the caller set
    // the same field.
    for (const auto& [name, value] : spec.headers.fields()) {
      if (!isSafeHeaderField(name, value)) {
        log(LogLevel::Warning, "URLLoading", "dropped a header field with a line break or a bad name");
        continue;
      }
      // libcurl reads "Name:" as an order to leave the field out and "Name;" as a field with an
      // empty value, so an empty X-Test goes in as "X-Test;" and out as "X-Test:".
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList = curl_slist_append(headerList, line.c_str());
    }
    // A bare name with a colon removes libcurl's default: its Accept, the Expect: 100-continue it
    // can add to larger bodies, and the form Content-Type of a POST.
    if (!spec.headers.contains("Accept")) headerList = curl_slist_append(headerList, "Accept:");
    if (!spec.headers.contains("Expect")) headerList = curl_slist_append(headerList, "Expect:");
    if (spec.body && !spec.headers.contains("Content-Type")) headerList = curl_slist_append(headerList, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    // A caller that accepts a content coding gets the body decoded, as it would from a browser;
    // the field itself still goes out as the caller wrote it.
    if (auto coding = spec.headers.value("Accept-Encoding"); coding && !trimHTTPWhitespace(*coding).empty()) {
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    }
    return true;
  }
};

struct TransferEngine::Worker {
  std::map<TransferId, std::unique_ptr<Transfer>> transfers;
};

TransferEngine& TransferEngine::shared() {
  static NeverDestroyed<TransferEngine> instance;
  return *instance;
}

TransferEngine::TransferEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libcurl initialises libcrypto; before it does, libcrypto is told to stay until the end.
    keepCryptoLibraryForTheProcess();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

// The flag takes effect once the worker is idle, so running transfers end first. It also keeps the
// worker from detaching itself, so after the released workers have closed down, thread_ is the one
// left to join.
TransferEngine::~TransferEngine() {
  {
    std::unique_lock lock(mutex_);
    shutdownRequested_ = true;
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
    stateChanged_.wait(lock, [&] { return releasedWorkersClosing_ == 0; });
  }
  if (thread_.joinable()) thread_.join();
}

TransferId TransferEngine::start(TransferSpec spec, std::shared_ptr<TransferSink> sink) {
  std::unique_lock lock(mutex_);
  TransferId id = nextId_++;
  // Queued before the worker is ensured: a leaving worker either sees the command or has already
  // cleared workerRunning_, and then a new one is started.
  commands_.push_back(Command{id, std::move(spec), std::move(sink)});
  ++active_;
  ensureWorkerLocked(lock);
  lock.unlock();
  // If a new worker has not published multi_ yet, no wake-up is sent and none is needed: it
  // publishes multi_ before it first reads the queue.
  wakeWorker();
  return id;
}

void TransferEngine::cancel(TransferId id) {
  if (id == 0) return;
  {
    std::lock_guard lock(mutex_);
    // start() returns with a worker running, and a worker leaves only when it has no transfers or
    // commands, so without one there is nothing to cancel.
    if (!workerRunning_) return;
    // A null sink marks a cancellation. The worker carries it out later, so callbacks may still
    // arrive after this returns; a transfer removed this way gets no completion call.
    commands_.push_back(Command{id, {}, nullptr});
  }
  wakeWorker();
}

size_t TransferEngine::activeTransferCount() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void TransferEngine::setIdleLingerSeconds(double seconds) {
  std::lock_guard lock(mutex_);
  lingerSeconds_ = seconds;
}

bool TransferEngine::shutDownIfIdle() {
  std::thread finished;
  {
    std::unique_lock lock(mutex_);
    // active_ is lowered only after the completion callback returns, so a call from inside a sink
    // callback is turned away here instead of waiting for its own thread.
    if (active_ > 0 || !commands_.empty()) return false;
    if (workerRunning_) {
      shutdownRequested_ = true;
      if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
      stateChanged_.wait(lock, [&] { return !workerRunning_; });
      shutdownRequested_ = false;
    }
    stateChanged_.wait(lock, [&] { return releasedWorkersClosing_ == 0 || workerRunning_; });
    // Another thread may have started a new worker meanwhile; only a finished one is joined.
    if (workerRunning_) return false;
    finished = std::move(thread_);
  }
  if (finished.joinable()) finished.join();
  return true;
}

void TransferEngine::wakeWorker() {
  std::lock_guard lock(mutex_);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void TransferEngine::ensureWorkerLocked(std::unique_lock<std::mutex>& lock) {
  if (workerRunning_) return;
  std::thread previous = std::move(thread_);
  if (previous.joinable()) {
    // The previous worker has announced its end; it only has its own clean-up left.
    lock.unlock();
    previous.join();
    lock.lock();
    // The lock was open during the join, so another start() may already have created the worker;
    // assigning over a joinable thread_ would terminate the process.
    if (workerRunning_) return;
  }
  workerRunning_ = true;
  thread_ = std::thread([this] { workerMain(); });
}

void TransferEngine::workerMain() {
  Thread::setCurrentName("url-loading");
  CURLM* multi = curl_multi_init();
  {
    std::lock_guard lock(mutex_);
    multi_ = multi;
  }
  Worker worker;
  double idleSince = steadySeconds();
  bool released = false;

  // Ends a transfer once: it leaves the map first, so a second call for the same id does nothing.
  // The sink is called without mutex_ held, which lets it call start() or cancel().
  auto finish = [&](TransferId id, std::optional<Error> error) {
    auto it = worker.transfers.find(id);
    if (it == worker.transfers.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    worker.transfers.erase(it);
    curl_off_t received = 0, sent = 0;
    long headerBytes = 0, requestBytes = 0;
    if (transfer->easy) {
    // Body and header bytes are added up, so 1000 bytes of body under a 200-byte head count as
    // 1200.
    curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(transfer->easy, CURLINFO_HEADER_SIZE, &headerBytes);
    curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(transfer->easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    bytesReceived_ += static_cast<uint64_t>(std::max<curl_off_t>(0, received) + std::max(0L, headerBytes));
    bytesSent_ += static_cast<uint64_t>(std::max<curl_off_t>(0, sent) + std::max(0L, requestBytes));
    curl_multi_remove_handle(multi, transfer->easy);
    }
    if (!error && transfer->easy) transfer->deliverResponseIfNeeded();
    transfer->sink->transferDidComplete(std::move(error));
    // Declared last, so the lock is released before the transfer and its sink reference are
    // destroyed.
    std::lock_guard lock(mutex_);
    --active_;
  };

  for (;;) {
    std::vector<Command> commands;
    {
      std::unique_lock lock(mutex_);
      commands.swap(commands_);
      const bool idle = worker.transfers.empty() && commands.empty();
      // Tested under the lock that start() queues under, so no command can slip in before
      // workerRunning_ is cleared. Clearing multi_ keeps wake-ups away from a handle about to be
      // cleaned up.
      if (idle && (shutdownRequested_ || steadySeconds() - idleSince >= lingerSeconds_)) {
        multi_ = nullptr;
        workerRunning_ = false;
        // A shutdown joins this thread; a worker that merely lingered out is joined by nobody.
        if (!shutdownRequested_ && thread_.get_id() == std::this_thread::get_id()) {
          thread_.detach();
          // Counted so that the destructor and shutDownIfIdle() can wait for the clean-up below,
          // which still uses the engine.
          ++releasedWorkersClosing_;
          released = true;
        }
        stateChanged_.notify_all();
        break;
      }
    }
    for (Command& command : commands) {
      if (!command.sink) {
        auto it = worker.transfers.find(command.id);
        if (it == worker.transfers.end()) continue;
        curl_multi_remove_handle(multi, it->second->easy);
        worker.transfers.erase(it);
        std::lock_guard lock(mutex_);
        --active_;
        continue;
      }
      auto transfer = std::make_unique<Transfer>();
      transfer->id = command.id;
      transfer->spec = std::move(command.spec);
      transfer->sink = std::move(command.sink);
      transfer->lastActivity = steadySeconds();
      Transfer* raw = transfer.get();
      worker.transfers.emplace(command.id, std::move(transfer));
      if (!raw->configure() || curl_multi_add_handle(multi, raw->easy) != CURLM_OK) {
        finish(command.id, urlError(URLErrorUnknown, "the request could not be set up", raw->spec.url));
      }
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
      if (!transfer) continue;
      std::optional<Error> error;
      if (message->data.result != CURLE_OK) {
        // Built before finish(), since removing the handle invalidates message, and the transfer's
        // error buffer goes with the transfer.
        error = errorForCurlCode(message->data.result, transfer->errorBuffer, transfer->spec.url);
      }
      finish(transfer->id, std::move(error));
    }

    // Silence beyond a transfer's time-out ends it.
    const double now = steadySeconds();
    double nextDeadline = now + 1.0;
    // Collected first because finish() erases from the map being walked; the URL is copied because
    // the transfer is destroyed there.
    std::vector<std::pair<TransferId, std::string>> timedOut;
    for (const auto& [id, transfer] : worker.transfers) {
      const double deadline = transfer->lastActivity + transfer->spec.timeoutSeconds;
      if (deadline <= now) timedOut.emplace_back(id, transfer->spec.url);
      else nextDeadline = std::min(nextDeadline, deadline);
    }
    for (const auto& [id, url] : timedOut) finish(id, urlError(URLErrorTimedOut, "The request timed out.", url));
    if (!worker.transfers.empty()) idleSince = steadySeconds();

    long curlTimeout = -1;
    curl_multi_timeout(multi, &curlTimeout);
    // With 30 s allowed and the last activity at 100, the deadline is 130, so at 129.6 the wait is
    // about 401 ms. The extra 1 ms avoids waking just short of it.
    long waitMs = static_cast<long>(std::max(0.0, nextDeadline - steadySeconds()) * 1000.0) + 1;
    if (worker.transfers.empty()) {
      double lingerLeft;
      {
        std::lock_guard lock(mutex_);
        lingerLeft = lingerSeconds_ - (steadySeconds() - idleSince);
      }
      waitMs = static_cast<long>(std::max(0.0, lingerLeft) * 1000.0) + 1;
    } else if (curlTimeout >= 0) {
      waitMs = std::min(waitMs, curlTimeout);
    }
    // curl_multi_wakeup ends this wait early. The cap of one second also bounds how long a changed
    // linger time goes unnoticed, as setIdleLingerSeconds() sends no wake-up.
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min(waitMs, 1000L)), nullptr);
  }

  worker.transfers.clear();
  curl_multi_cleanup(multi);
  if (released) {
    // The engine lives for the whole process, so this lock outlives the released thread.
    std::lock_guard lock(mutex_);
    --releasedWorkersClosing_;
    stateChanged_.notify_all();
  }
}

}  // namespace platform::detail
