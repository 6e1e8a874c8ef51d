/*
 * Runs an exchange as a small state machine driven by callbacks. The start call builds the post
 * bytes, arms the timer and opens the connection; the nested connection delegate then forwards
 * each event to the response, data, finish, failure or redirect method. Those methods and the
 * timer share the idle counters, the reply buffer and the flags under one mutex. The mutex is
 * recursive because they call clearTimer and clearState, which lock it again, and because the
 * outcome is told to the delegate while it is held.
 */
#include "analytics/net/communicate_interface.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "platform/foundation/clock.hpp"

namespace {

// Fixed amounts added to the body sizes in the traffic counts: posting 1000 bytes gives an upFlow_
// of 1430, and receiving chunks of 200 and 300 bytes gives a downFlow_ of 566.
constexpr long kRequestHeadBytes = 430;
constexpr long kResponseHeadBytes = 66;

double now() { return platform::Clock::current()->wallTime(); }

// Scheme, host and port of a URL, lower-cased, the port filled in from the scheme.
std::tuple<std::string, std::string, std::string> originOf(const std::string& url) {
  std::string scheme;
  if (const size_t colon = url.find("://"); colon != std::string::npos) scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string host = AnaNetworkUtil::hostOfURL(url);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  std::string port;
  // A bracketed IPv6 host contains colons of its own; cutting through the ']' leaves only a
  // possible ":port" for the next search.
  if (const size_t close = rest.rfind(']'); close != std::string::npos) rest = rest.substr(close + 1);
  if (const size_t colon = rest.rfind(':'); colon != std::string::npos) port = rest.substr(colon + 1);
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return {scheme, host, port};
}

platform::Error networkDomainError(int code) {
  return platform::Error{std::string(AnalyticsNetworkDomainError), code, "", platform::Value()};
}

}  // namespace

// Stands between the connection and the exchange and holds the exchange weakly, so a connection
// that is still alive does not prolong it. Events that come after the exchange is gone are
// dropped, and a pending redirect is answered with no request.
class CommunicateInterface::ConnectionDelegate final : public platform::URLConnectionDelegate {
 public:
  explicit ConnectionDelegate(std::weak_ptr<CommunicateInterface> owner) : owner_(std::move(owner)) {}

  std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection& connection,
                                                                const platform::URLRequest& request,
                                                                const platform::URLResponse* redirect) override {
    if (auto owner = owner_.lock()) return owner->willSendRequest(connection, request, redirect);
    return std::nullopt;
  }
  void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse&) override {
    if (auto owner = owner_.lock()) owner->didReceiveResponse();
  }
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override {
    if (auto owner = owner_.lock()) owner->didReceiveData(data);
  }
  std::optional<platform::CachedURLResponse> connectionWillCacheResponse(platform::URLConnection&,
                                                                         const platform::CachedURLResponse&) override {
    return std::nullopt;
  }
  void connectionDidFinishLoading(platform::URLConnection&) override {
    if (auto owner = owner_.lock()) owner->didFinishLoading();
  }
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
    if (auto owner = owner_.lock()) owner->didFail(error);
  }

 private:
  std::weak_ptr<CommunicateInterface> owner_;
};

std::shared_ptr<CommunicateInterface> CommunicateInterface::create() {
  return std::shared_ptr<CommunicateInterface>(new CommunicateInterface());
}

CommunicateInterface::~CommunicateInterface() {
  if (connection_) connection_->cancel();
  if (timer_) timer_->invalidate();
}

bool CommunicateInterface::isRunning() const {
  std::lock_guard lock(mutex_);
  return isRunning_;
}

bool CommunicateInterface::isFinish() const {
  std::lock_guard lock(mutex_);
  return isFinish_;
}

// Only delivers the error, and does nothing when the delegate has been destroyed. It leaves the
// flags alone, so marking the exchange as ended is up to the caller.
void CommunicateInterface::tellFailure(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->failWithError(error);
}

void CommunicateInterface::tellSuccess(const std::shared_ptr<NSResponsePackage>& response) {
  if (auto delegate = delegate_.lock()) delegate->succeedWithResponse(response);
}

void CommunicateInterface::markEnded() {
  isFinish_ = true;
  isRunning_ = false;
}

void CommunicateInterface::cancelExchange() {
  std::lock_guard lock(mutex_);
  // Stays set until the next start; a data callback that still arrives sees it and does not store
  // its bytes.
  cancelled_ = true;
  cancelConnection();
  clearTimer();
  markEnded();
}

void CommunicateInterface::cancelConnection() {
  if (connection_) connection_->cancel();
  connection_.reset();
}

void CommunicateInterface::communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                                     const std::weak_ptr<AnaCommunicationRequestDelegate>& delegate,
                                                     int32_t timeoutSeconds) {
  // Declared before the lock on purpose, here and in the callbacks: locals are destroyed in
  // reverse order, so the mutex is unlocked before this reference goes. A delegate that drops its
  // last pointer to the exchange while being told the outcome thus cannot destroy a locked mutex.
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  if (isRunning_) {
    AnaLog::line("ERROR: alreay called communicateWithSeverAsync, will not run again");
    return;
  }
  // Set before the network check so that this failure already reaches the new delegate. An expired
  // pointer leaves the previous delegate in place.
  if (!delegate.expired()) delegate_ = delegate;
  if (!AnaNetworkUtil::networkAvaliable()) {
    AnaLog::line("ERROR: net work not ava, will not upload");
    tellFailure(anaError(11, "error network not avaliable"));
    return;
  }
  isRunning_ = true;
  isFinish_ = false;
  cancelled_ = false;
  replyBuffer_.reset();
  redirectCount_ = 0;

  // Fills only what the request lacks; values the caller set win. The request is shared, so the
  // caller's object keeps these additions.
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  if (!request->reserved && model.reserved) request->reserved = model.reserved;
  if (!request->appVerBuild && model.appVerbuild) request->appVerBuild = model.appVerbuild;
  if (!request->bundleId && !model.bundleId.empty()) request->bundleId = model.bundleId;

  platform::Error wrapError;
  AnaKibWrapHelper wrapper;
  auto posted = wrapper.createReqData(*request, requestKey, requestServant, requestFunc, zipAlg, encAlg, encKey, &wrapError);
  if (!posted) {
    AnaLog::line("ERROR: error create kib request data, will not send request");
    tellFailure(wrapError);
    return;
  }
  retryPostData_ = std::move(*posted);
  if (!servUrl) {
    tellFailure(anaError(15, "error request server url is nil"));
    return;
  }
  // Must precede clearState, which replaces 0 with 30 on WLAN or 60 otherwise and derives the idle
  // limit from it. With 0 on WLAN the timeout becomes 30, the idle limit 45 and the URL request's
  // own timeout 46 seconds.
  timeout_ = timeoutSeconds;
  clearState();
  if (!timer_) {
    std::weak_ptr<CommunicateInterface> weak = keepAlive;
    timer_ = platform::Timer::scheduledTimer(1.0, true, [weak](platform::Timer&) {
      if (auto self = weak.lock()) self->handleTimer();
    });
  }
  platform::URLRequest urlRequest(*servUrl, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                                  idleLimit_ + 1.0);
  urlRequest.setHTTPMethod("POST");
  urlRequest.setHTTPBody(retryPostData_);
  upFlow_ = static_cast<long>(retryPostData_.size()) + kRequestHeadBytes;
  reqTime_ = now();
  isWiFi_ = !AnaNetworkUtil::activeWWAN();
  connection_ = platform::URLConnection::create(std::move(urlRequest), std::make_shared<ConnectionDelegate>(keepAlive));
  if (!connection_) tellFailure(networkDomainError(13));
}

void CommunicateInterface::clearState() {
  std::lock_guard lock(mutex_);
  if (timeout_ == 0) timeout_ = AnaNetworkUtil::activeWLAN() ? 30 : 60;
  cancelConnection();
  idleCount_ = 0;
  idleLimit_ = static_cast<int32_t>(timeout_ * 1.5);
}

void CommunicateInterface::clearTimer() {
  std::lock_guard lock(mutex_);
  if (timer_) timer_->invalidate();
  timer_.reset();
  idleCount_ = 0;
}

void CommunicateInterface::handleTimer() {
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  // The count is tested before it is raised, so with a limit of 45 and no traffic the ticks see 0,
  // 1, 2 and so on, and the 46th tick ends the exchange. Each response or data callback sets the
  // count back to 0.
  if (idleCount_ >= idleLimit_) {
    cancelConnection();
    clearTimer();
    cancelled_ = true;
    markEnded();
    tellFailure(platform::Error{std::string(AnalyticsNetworkTimeOutError), -1005, "", platform::Value()});
  }
  ++idleCount_;
}

std::optional<platform::URLRequest> CommunicateInterface::willSendRequest(platform::URLConnection& connection,
                                                                          const platform::URLRequest& request,
                                                                          const platform::URLResponse* redirect) {
  // Without a redirect response this is the first send, which passes unchanged and is not counted
  // as a hop.
  if (redirect == nullptr) return request;
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  const std::string from = servUrl.value_or("");
  const auto target = originOf(request.url());
  // The count is raised first, so it covers every hop: the fifth can pass and the sixth is refused
  // whatever its target. A plain http target passes only when scheme, host and port all match the
  // current servUrl; an https target may be on another host.
  const bool allowed = ++redirectCount_ <= kMaximumRedirects &&
                       (std::get<0>(target) == "https" || target == originOf(from));
  if (!allowed) {
    AnaLog::line("ERROR: redirect refused");
    connection.cancel();
    connection_.reset();
    clearTimer();
    finishTime_ = now();
    markEnded();
    tellFailure(platform::urlError(platform::URLErrorHTTPTooManyRedirects,
                                   "redirect refused: only the same origin or https, at most five hops",
                                   request.url()));
    return std::nullopt;
  }
  platform::URLRequest follow = request;
  follow.setHTTPMethod("POST");
  follow.setHTTPBody(retryPostData_);
  finishTime_ = now();
  // The next hop is compared with this URL, not with the one the exchange began at. After a move
  // from http to https, a redirect back to http is therefore refused, since the scheme differs.
  servUrl = request.url();
  return follow;
}

void CommunicateInterface::didReceiveResponse() {
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  idleCount_ = 0;
  // The wait for the first answer may last one and a half times the timeout; from here on a
  // silence is measured against the plain timeout, for example 30 instead of 45.
  idleLimit_ = timeout_;
  downFlow_ = kResponseHeadBytes;
  finishTime_ = now();
  if (cancelled_) {
    cancelConnection();
    clearTimer();
    tellFailure(networkDomainError(-1006));
    return;
  }
  if (!replyBuffer_) replyBuffer_.emplace();
}

void CommunicateInterface::didReceiveData(platform::ByteView data) {
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  idleCount_ = 0;
  idleLimit_ = timeout_;
  if (cancelled_) {
    cancelConnection();
    clearTimer();
    finishTime_ = now();
    tellFailure(networkDomainError(-1006));
    return;
  }
  if (!replyBuffer_) replyBuffer_.emplace();
  replyBuffer_->insert(replyBuffer_->end(), data.begin(), data.end());
  downFlow_ += static_cast<long>(data.size());
}

void CommunicateInterface::didFail(const platform::Error& error) {
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  cancelConnection();
  clearTimer();
  AnaLog::line("ERROR: communicate with server got network err: " + error.description);
  markEnded();
  tellFailure(error);
}

void CommunicateInterface::didFinishLoading() {
  const auto keepAlive = shared_from_this();
  std::lock_guard lock(mutex_);
  clearTimer();
  finishTime_ = now();
  cancelConnection();
  if (cancelled_) {
    tellFailure(networkDomainError(-1006));
    return;
  }
  if (replyBuffer_ && !replyBuffer_->empty()) {
    const platform::Data reply = std::move(*replyBuffer_);
    replyBuffer_.reset();
    platform::Error error;
    AnaKibWrapHelper wrapper;
    auto response = wrapper.createRspData(reply, requestKey, encPubKey, &error);
    // Success needs all three: code 0, an empty domain and a reply object. A reply object that
    // comes with an error is not handed to the delegate; a failure without a domain is replaced by
    // error 7.
    if (error.code == 0 && error.domain.empty() && response) {
      // The flags change before the delegate is told, so a delegate that starts the next exchange
      // from inside its callback is not turned away as already running.
      markEnded();
      tellSuccess(response);
    } else {
      if (error.domain.empty()) error = anaError(7, "error create rsp local model");
      AnaLog::line("ERROR: got exception in createRspData " + error.description);
      markEnded();
      tellFailure(error);
    }
    return;
  }
  AnaLog::line("ERROR: RspData  is nil ");
  markEnded();
  tellFailure(anaError(13, "response data is nil"));
}
