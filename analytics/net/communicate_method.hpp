#pragma once
// The transport's protocols: starting an exchange, hearing its outcome, and the traffic
// recorder's report of each exchange.
#include <cstdint>
#include <memory>
#include <string>

#include "analytics/net/ns_request_package.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "platform/foundation/error.hpp"

class AnaCommunicationRequestDelegate {
 public:
  virtual ~AnaCommunicationRequestDelegate() = default;
  virtual void failWithError(const platform::Error& error) {}
  virtual void succeedWithResponse(const std::shared_ptr<NSResponsePackage>& response) {}
};

class CommunicateMethod {
 public:
  virtual ~CommunicateMethod() = default;
  // Starts an exchange; `timeoutSeconds` 0 means the default.
  virtual void communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                         const std::weak_ptr<AnaCommunicationRequestDelegate>& delegate,
                                         int32_t timeoutSeconds) = 0;
  // Ends the exchange in flight, if any, without telling the delegate: its handler was cancelled.
  virtual void cancelExchange() {}
};

class AnaCommunicationNetFlowDelegate {
 public:
  virtual ~AnaCommunicationNetFlowDelegate() = default;
  // status "FINISH", "FAIL" or "TIMEOUT"; elapsed whole seconds; request time in seconds since 1970.
  virtual void onNetFlowHappened(const std::string& url, const std::string& status, long elapseSeconds, bool isWiFi,
                                 long upFlowBytes, long downFlowBytes, double reqTime) {}
  virtual void onDayNetFlowOverload(const std::string& day, int32_t counts, long upFlow, long downFlow) {}
};
