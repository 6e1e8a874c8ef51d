#pragma once
// One request of the shared connection pool and its answer: an integer command code chosen by the
// caller, the URL, a delegate and an opaque context, optionally a POST body. The pool fills in the
// answer (encoding name, HTTP status, body) and hands the item back to the delegate on the main
// thread.
//
// Main thread only (items are built, added, cancelled and read there).
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/answer_limits.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {
class URLConnection;
}

class GVConnectionItem;

// Hears the outcome of an item. The pool never retains a delegate: a delegate that goes away
// first calls GVConnectionPool::removeTask with itself, or keeps a GVScopedRequester that does.
class GVConnectionItemDelegate {
 public:
  virtual ~GVConnectionItemDelegate() = default;
  // The request completed (whatever its HTTP status); the body is in responseData().
  virtual void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) = 0;
  // The transfer failed (no network, time-out, refused connection).
  virtual void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                              const platform::Error& error) = 0;
};

class GVConnectionItem {
 public:
  enum class State {
    Created,    // not handed to the pool yet
    Running,    // in flight
    Finished,   // the delegate was told of the answer
    Failed,     // the delegate was told of the failure
    Cancelled,  // cancelled or replaced by a newer item of its code; its delegate heard nothing
  };

  static constexpr int kDefaultTimeoutSeconds = 80;

  static std::shared_ptr<GVConnectionItem> itemWithCmd(int32_t cmd, std::string url,
                                                       const std::shared_ptr<GVConnectionItemDelegate>& delegate,
                                                       std::any context, bool noCache = false);

  GVConnectionItem() = default;

  // The body as text: GB 18030 when the answer named "gbk", "gb2312" or "gb18030" (exactly, in
  // lower case), UTF-8 otherwise; with `inflate` the body is inflated first. Nothing when the
  // bytes do not decode.
  std::optional<std::string> responseString(bool inflate) const;

  int32_t cmd() const { return cmd_; }
  void setCmd(int32_t cmd) { cmd_ = cmd; }
  const std::string& urlString() const { return urlString_; }
  void setUrlString(std::string url) { urlString_ = std::move(url); }
  // Nil once the delegate went away or the item was cancelled.
  std::shared_ptr<GVConnectionItemDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GVConnectionItemDelegate>& delegate);
  // The delegate's identity, for GVConnectionPool::removeTask (valid even while it is destroyed).
  const GVConnectionItemDelegate* delegateIdentity() const { return delegateIdentity_; }
  const std::any& context() const { return context_; }
  void setContext(std::any context) { context_ = std::move(context); }
  int32_t timeout() const { return timeout_; }
  void setTimeout(int32_t seconds) { timeout_ = seconds; }
  // The most body bytes the pool keeps for this item (answer_limits.hpp); an answer that announces
  // or sends more fails with URLErrorDataLengthExceedsMaximum. JSON answers unless set.
  size_t maximumResponseBytes() const { return maximumResponseBytes_; }
  void setMaximumResponseBytes(size_t bytes) { maximumResponseBytes_ = bytes; }
  const std::optional<platform::Data>& dataHttpPost() const { return dataHttpPost_; }
  void setDataHttpPost(std::optional<platform::Data> body) { dataHttpPost_ = std::move(body); }
  bool gzipInHttpHeader() const { return gzipInHttpHeader_; }
  void setGzipInHttpHeader(bool on) { gzipInHttpHeader_ = on; }
  bool noCache() const { return noCache_; }
  void setNoCache(bool on) { noCache_ = on; }
  const std::optional<std::string>& encodingType() const { return encodingType_; }
  void setEncodingType(std::optional<std::string> name) { encodingType_ = std::move(name); }
  const platform::Data& responseData() const { return responseData_; }
  platform::Data& mutableResponseData() { return responseData_; }
  void setResponseData(platform::Data data) { responseData_ = std::move(data); }
  const std::shared_ptr<platform::URLConnection>& connection() const { return connection_; }
  void setConnection(std::shared_ptr<platform::URLConnection> connection) { connection_ = std::move(connection); }
  int32_t iVersion() const { return iVersion_; }
  void setIVersion(int32_t version) { iVersion_ = version; }

  // The HTTP status of the answer (0 before an answer arrived). The pool delivers answers of
  // every status as finished; delegates that care judge the status here.
  int statusCode() const { return statusCode_; }
  void setStatusCode(int status) { statusCode_ = status; }
  State state() const { return state_; }
  void setState(State state) { state_ = state; }
  bool isCancelled() const { return state_ == State::Cancelled; }
  bool isRunning() const { return state_ == State::Running; }

 private:
  int32_t cmd_ = 0;
  std::string urlString_;
  std::weak_ptr<GVConnectionItemDelegate> delegate_;
  const GVConnectionItemDelegate* delegateIdentity_ = nullptr;
  std::any context_;
  int32_t timeout_ = kDefaultTimeoutSeconds;
  size_t maximumResponseBytes_ = kGVMaximumAnswerBytes;
  std::optional<platform::Data> dataHttpPost_;
  bool gzipInHttpHeader_ = false;
  bool noCache_ = false;
  std::optional<std::string> encodingType_;
  platform::Data responseData_;
  std::shared_ptr<platform::URLConnection> connection_;
  int32_t iVersion_ = -1;
  int statusCode_ = 0;
  State state_ = State::Created;
};
