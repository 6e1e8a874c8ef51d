/*
 * Drives one request from start() to a finished state. start() calls prepare(), which sends
 * through the engine, and then runs the thread's loop until finished_ is set. The engine answers
 * through succeedWithResponse() or failWithError(); the latter either schedules another attempt on
 * a timer or ends the handler. cancel() only sets flags, and start() does the clean-up on its own
 * thread. The derived handler adds a consent check before each attempt and builds its engine from
 * the shared strategy.
 */
#include "analytics/net/ana_network_handler_base.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "analytics/ana_log.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/net/communicate_interface.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

struct Shared {
  std::mutex cancelLock;  // the one lock every handler's cancel takes
  // Guards the three fields below. The two weak pointers mean that registering an object does not
  // keep it alive.
  std::mutex settingsLock;
  std::weak_ptr<AnaCommunicationNetFlowDelegate> recorder;
  std::weak_ptr<AnaUploadConformer> confirmer;
  std::function<AnaTransportStrategy()> strategy;
};

Shared& shared() {
  static platform::NeverDestroyed<Shared> instance;
  return *instance;
}

// The handler's own class, readable.
std::string classNameOf(const AnaNetworkHandlerBase& handler) {
  // The demangled name is allocated with malloc, hence the free below; when demangling fails the
  // raw name is used.
  const char* mangled = typeid(handler).name();
  int status = -1;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  std::free(readable);
  return name;
}

bool isRetryable(const platform::Error& error) { return error.code == 11 || error.code == -1005 || error.code == 13; }

// A real-time guard of the wait for the exchange: far longer than any retry schedule.
constexpr double kRunLoopGuardSeconds = 7 * 24 * 3600.0;

}  // namespace

AnaNetworkHandlerBase::~AnaNetworkHandlerBase() {
  if (retryTimer_) retryTimer_->invalidate();
}

std::shared_ptr<AnaCommunicationNetFlowDelegate> AnaNetworkHandlerBase::netFlowRecorder() {
  std::lock_guard lock(shared().settingsLock);
  return shared().recorder.lock();
}

void AnaNetworkHandlerBase::setNetFlowRecorder(std::weak_ptr<AnaCommunicationNetFlowDelegate> recorder) {
  std::lock_guard lock(shared().settingsLock);
  shared().recorder = std::move(recorder);
}

void AnaNetworkHandlerBase::start() {
  // A handler cancelled while still queued leaves here without sending; cancel() has already
  // marked it finished.
  if (cancelled_) return;
  executing_ = true;
  // Keeps the handler alive for the whole run. It must be owned by a shared_ptr, or
  // shared_from_this() throws.
  const auto self = shared_from_this();
  try {
    prepare(request_);
    // prepare() may already have ended the handler, for example on a null request or a refused
    // upload, and then there is nothing to wait for.
    if (!finished_) {
      platform::RunLoop::current().runUntil([this] { return finished_.load(); }, kRunLoopGuardSeconds);
    }
  } catch (const std::exception& exception) {
    AnaLog::line("ERROR: got error when running " + classNameOf(*this) + " got excepyion " + exception.what() + " ");
    endAsFinished();
  }
  // A cancel ends the wait at once: the exchange still in flight is ended too, or its connection
  // and the interface would keep each other alive for good.
  if (cancelled_ && engine_) engine_->cancelExchange();
  // Nothing of this handler may fire later on the thread's loop, which serves other handlers;
  // what the ended exchange left queued there (the connection's release) runs now.
  if (retryTimer_) retryTimer_->invalidate();
  retryTimer_.reset();
  platform::RunLoop::current().runUntilIdle();
}

void AnaNetworkHandlerBase::prepare(const std::shared_ptr<AnaRequestDataPackage>& request) {
  if (!request) {
    succeedWithResponse(nullptr);
    return;
  }
  // An engine set beforehand, by setEngine() or by the derived prepare(), is kept as it is.
  if (!engine_) {
    auto interface = CommunicateInterface::create();
    interface->servUrl = request->serverUrl;
    interface->requestKey = request->reqKey;
    interface->requestServant = request->reqServant;
    interface->requestFunc = request->reqFunc;
    interface->zipAlg = 2;
    interface->encAlg = 1;
    interface->encKey = analyticsDefaultBodyKey();
    interface->encPubKey = analyticsDefaultReplyKey();
    engine_ = interface;
  }
  // Zero means not chosen yet: 30 on WLAN, otherwise 60. Any other value stays.
  if (timeout_ == 0) timeout_ = AnaNetworkUtil::activeWLAN() ? 30 : 60;
  engine_->communicateWithSeverAsync(request->requestPackage, weak_from_this(), timeout_);
}

void AnaNetworkHandlerBase::retryRequest() {
  engine_->communicateWithSeverAsync(request_->requestPackage, weak_from_this(), timeout_);
}

void AnaNetworkHandlerBase::failWithError(const platform::Error& error) {
  const auto self = shared_from_this();
  // Another attempt needs a retryable code, the request's consent and a count below its limit.
  // With a time-out of 30, a pause of 30 and a limit of 3, retries follow pauses of 30, 60 and 120
  // seconds with time-outs of 60, 120 and 240; the fourth failure is final.
  if (isRetryable(error) && request_ && request_->needRetry && currentRetryCount_ < request_->retryCount) {
    timeout_ = timeout_ * 2;
    // The handler owns the timer, so a strong capture here would make the two keep each other
    // alive.
    std::weak_ptr<AnaNetworkHandlerBase> weak = self;
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_ = platform::Timer::scheduledTimer(request_->retryDuratuion, false, [weak](platform::Timer&) {
      if (auto handler = weak.lock()) handler->retryRequest();
    });
    // The new pause is stored in the request itself and loses its fraction: 2.7 becomes 5.
    request_->retryDuratuion = static_cast<double>(static_cast<int64_t>(request_->retryDuratuion * 2));
    // Counted once the retry is scheduled, so whoever sees the count sees the timer.
    ++currentRetryCount_;
    if (error.code == -1005) reportTraffic("TIMEOUT");
    return;
  }
  failWithResponse(error);
  // Reported before the finish, so whoever waits for the finish sees the whole outcome.
  reportTraffic("FAIL");
  endAsFinished();
}

void AnaNetworkHandlerBase::succeedWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  const auto self = shared_from_this();
  // A reply that arrives after a cancel is dropped: no hook, no traffic report.
  if (cancelled_) return;
  if (response) finishWithResponse(response);
  reportTraffic("FINISH");
  endAsFinished();
}

void AnaNetworkHandlerBase::endAsFinished() {
  // Cleared first, so whoever sees the handler finished no longer sees it executing.
  executing_ = false;
  finished_ = true;
}

void AnaNetworkHandlerBase::cancel() {
  std::lock_guard lock(shared().cancelLock);
  cancelled_ = true;
  // Setting finished_ too is what ends the wait in start(), which then stops the engine on the
  // thread that runs the exchange.
  finished_ = true;
}

void AnaNetworkHandlerBase::doStausReset() {
  executing_ = false;
  finished_ = false;
  cancelled_ = false;
  currentRetryCount_ = 0;
}

void AnaNetworkHandlerBase::reportTraffic(const std::string& status) {
  std::shared_ptr<AnaCommunicationNetFlowDelegate> recorder;
  {
    std::lock_guard lock(shared().settingsLock);
    // The recorder is locked into a strong pointer here and called after the mutex is released, so
    // it may itself use the functions that take settingsLock.
    recorder = shared().recorder.lock();
  }
  const auto interface = std::dynamic_pointer_cast<CommunicateInterface>(engine_);
  // Traffic figures exist only on CommunicateInterface, so an engine of another type is not
  // reported.
  if (!recorder || !interface) return;
  recorder->onNetFlowHappened(interface->servUrl.value_or(""), status,
                              static_cast<long>(interface->finishTime() - interface->reqTime()), interface->isWiFi(),
                              interface->upFlow(), interface->downFlow(), interface->reqTime());
}

void AnalyticsNetwokHandler::setUploadConfirmer(std::weak_ptr<AnaUploadConformer> confirmer) {
  std::lock_guard lock(shared().settingsLock);
  shared().confirmer = std::move(confirmer);
}

void AnalyticsNetwokHandler::setStrategyProvider(std::function<AnaTransportStrategy()> provider) {
  std::lock_guard lock(shared().settingsLock);
  shared().strategy = std::move(provider);
}

// Without a live confirmer the upload goes ahead. A refusal calls onRequestCancel() and finishes
// the handler without a traffic report or failure hook.
bool AnalyticsNetwokHandler::uploadRefused() {
  std::shared_ptr<AnaUploadConformer> confirmer;
  {
    std::lock_guard lock(shared().settingsLock);
    confirmer = shared().confirmer.lock();
  }
  if (!confirmer || confirmer->confirmUpload()) return false;
  onRequestCancel();
  endAsFinished();
  return true;
}

void AnalyticsNetwokHandler::prepare(const std::shared_ptr<AnaRequestDataPackage>& request) {
  if (uploadRefused()) return;
  if (!engine_ && request) {
    AnaTransportStrategy strategy;
    {
      std::lock_guard lock(shared().settingsLock);
      // The provider runs under settingsLock, so it must not call the setters here. Without one
      // the strategy keeps its defaults, -1 for both algorithms.
      if (shared().strategy) strategy = shared().strategy();
    }
    auto interface = CommunicateInterface::create();
    interface->servUrl = request->serverUrl;
    interface->requestKey = request->reqKey;
    interface->requestServant = request->reqServant;
    interface->requestFunc = request->reqFunc;
    interface->zipAlg = strategy.zipAlg;
    interface->encAlg = strategy.encAlg;
    interface->encKey = strategy.encKey;
    interface->encPubKey = strategy.encPubKey;
    engine_ = interface;
  }
  // The base finds engine_ set and skips its own defaults; a null request also goes there and is
  // finished at once.
  AnaNetworkHandlerBase::prepare(request);
}

void AnalyticsNetwokHandler::retryRequest() {
  // Consent is asked again for each retry, as it may have changed during the pause.
  if (uploadRefused()) return;
  AnaNetworkHandlerBase::retryRequest();
}
