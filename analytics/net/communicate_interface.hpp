#pragma once
// One SDK exchange at a time: wraps a request into the envelope, posts the bytes, watches the
// exchange with a one-second idle timer, collects the reply, unwraps it and tells the delegate.
// It keeps the times and estimated byte counts of the exchange for the traffic report.
//
// Redirects are followed only to the same origin or to https, at most five hops; each follow
// posts the same bytes again. A refused redirect ends the exchange with a URL error.
//
// Thread: the thread that starts the exchange; the connection and the timer live on its run
// loop, and every callback and delegate message comes there.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "analytics/net/communicate_method.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/net/url_connection.hpp"

class CommunicateInterface : public CommunicateMethod, public std::enable_shared_from_this<CommunicateInterface> {
 public:
  static constexpr int kMaximumRedirects = 5;

  static std::shared_ptr<CommunicateInterface> create();
  ~CommunicateInterface() override;

  void communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                 const std::weak_ptr<AnaCommunicationRequestDelegate>& delegate,
                                 int32_t timeoutSeconds) override;
  void cancelExchange() override;

  // Settings, filled before an exchange.
  std::optional<std::string> servUrl;
  std::optional<std::string> requestKey;
  std::optional<std::string> requestServant;
  std::optional<std::string> requestFunc;
  int zipAlg = -1;
  int encAlg = -1;
  std::string encKey;
  std::optional<std::string> encPubKey;

  bool isRunning() const;
  bool isFinish() const;
  double reqTime() const { return reqTime_; }
  double finishTime() const { return finishTime_; }
  bool isWiFi() const { return isWiFi_; }
  long upFlow() const { return upFlow_; }
  long downFlow() const { return downFlow_; }
  int32_t timeout() const { return timeout_; }
  int32_t idleLimit() const { return idleLimit_; }
  const platform::Data& retryPostData() const { return retryPostData_; }

  void clearState();
  void clearTimer();
  void handleTimer();

 private:
  class ConnectionDelegate;
  friend class ConnectionDelegate;

  CommunicateInterface() = default;
  std::optional<platform::URLRequest> willSendRequest(platform::URLConnection& connection,
                                                      const platform::URLRequest& request,
                                                      const platform::URLResponse* redirectResponse);
  void didReceiveResponse();
  void didReceiveData(platform::ByteView data);
  void didFail(const platform::Error& error);
  void didFinishLoading();

  void tellFailure(const platform::Error& error);
  void tellSuccess(const std::shared_ptr<NSResponsePackage>& response);
  void markEnded();
  void cancelConnection();

  mutable std::recursive_mutex mutex_;
  bool isRunning_ = false;
  bool isFinish_ = false;
  std::weak_ptr<AnaCommunicationRequestDelegate> delegate_;
  std::optional<platform::Data> replyBuffer_;
  std::shared_ptr<platform::URLConnection> connection_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t timeout_ = 0;
  int32_t idleLimit_ = 0;
  int32_t idleCount_ = 0;
  bool cancelled_ = false;
  double reqTime_ = 0;
  double finishTime_ = 0;
  bool isWiFi_ = false;
  long upFlow_ = 0;
  long downFlow_ = 0;
  platform::Data retryPostData_;
  int redirectCount_ = 0;
};
