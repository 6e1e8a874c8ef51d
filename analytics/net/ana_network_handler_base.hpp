#pragma once
// A handler runs one request: it owns one transport, runs the exchange on its queue thread's run
// loop, retries network failures (codes 11, 13, -1005) with pauses and time-outs that double, and
// hands the reply or the final failure to its subclass; after each exchange it reports the traffic
// to the traffic recorder.
//
// Threads: start() runs on a thread of the request queue and keeps the exchange, its timers and
// callbacks on that thread's loop; cancel() from any thread under one lock shared by all handlers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analytics/net/ana_request_data_package.hpp"
#include "analytics/net/ana_uploader_protocols.hpp"
#include "analytics/net/communicate_method.hpp"
#include "platform/foundation/timer.hpp"

class AnaNetworkHandlerBase : public AnaCommunicationRequestDelegate,
                              public std::enable_shared_from_this<AnaNetworkHandlerBase> {
 public:
  ~AnaNetworkHandlerBase() override;

  void setRequest(std::shared_ptr<AnaRequestDataPackage> request) { request_ = std::move(request); }
  const std::shared_ptr<AnaRequestDataPackage>& request() const { return request_; }
  void setEngine(std::shared_ptr<CommunicateMethod> engine) { engine_ = std::move(engine); }
  const std::shared_ptr<CommunicateMethod>& engine() const { return engine_; }

  // Runs the handler on the calling thread until it has finished.
  void start();
  void cancel();
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  bool isCancelled() const { return cancelled_; }
  bool isConcurrent() const { return true; }
  int32_t currentRetryCount() const { return currentRetryCount_; }
  int32_t timeout() const { return timeout_; }
  void doStausReset();

  // The traffic recorder every handler reports to (nothing: no reports).
  static void setNetFlowRecorder(std::weak_ptr<AnaCommunicationNetFlowDelegate> recorder);
  // The registered recorder, for the other reporters (the speed probes); nothing when none.
  static std::shared_ptr<AnaCommunicationNetFlowDelegate> netFlowRecorder();

  // AnaCommunicationRequestDelegate
  void failWithError(const platform::Error& error) override;
  void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;

  // Hooks of the SDK's handlers.
  virtual void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {}
  virtual void failWithResponse(const platform::Error& error) {}
  virtual void onRequestCancel() {}

 protected:
  virtual void prepare(const std::shared_ptr<AnaRequestDataPackage>& request);
  virtual void retryRequest();
  void endAsFinished();
  void reportTraffic(const std::string& status);

  std::shared_ptr<AnaRequestDataPackage> request_;
  std::shared_ptr<CommunicateMethod> engine_;
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<int32_t> currentRetryCount_{0};
  std::atomic<int32_t> timeout_{0};
  std::shared_ptr<platform::Timer> retryTimer_;
};

// What the common strategy says of the wire: compression and cipher numbers (-1 the defaults)
// and the keys of request and reply bodies (nothing: the default reply key).
struct AnaTransportStrategy {
  int zipAlg = -1;
  int encAlg = -1;
  std::string encKey;
  std::optional<std::string> encPubKey;
};

// The base of the SDK's handlers: asks the app's upload confirmer before sending, and takes the
// wire's algorithms and keys from the common strategy.
class AnalyticsNetwokHandler : public AnaNetworkHandlerBase {
 public:
  static void setUploadConfirmer(std::weak_ptr<AnaUploadConformer> confirmer);
  static void setStrategyProvider(std::function<AnaTransportStrategy()> provider);

 protected:
  void prepare(const std::shared_ptr<AnaRequestDataPackage>& request) override;
  void retryRequest() override;

 private:
  bool uploadRefused();
};
