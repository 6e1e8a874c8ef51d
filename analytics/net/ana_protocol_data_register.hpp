#pragma once
// Which body classes go with which command numbers: reply bodies (read from replies) and request
// types inside a mixed package. The first class registered for a number stays. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "analytics/net/ana_body_protocols.hpp"

class AnaProtocolDataRegister {
 public:
  using ResponseFactory = std::function<std::shared_ptr<AnaLocalObjInitWithKibProtocol>()>;
  using RequestFactory = std::function<std::shared_ptr<AnaNSObjTransToVsxBufferProtocol>()>;

  static AnaProtocolDataRegister& sharedInstance();

  void registResponseObjectType(ResponseFactory factory, int32_t key);
  template <class Body>
  void registResponseObjectType(int32_t key) {
    registResponseObjectType([] { return std::make_shared<Body>(); }, key);
  }
  void registRequestObjectType(RequestFactory factory, int32_t key);
  template <class Body>
  void registRequestObjectType(int32_t key) {
    registRequestObjectType([] { return std::make_shared<Body>(); }, key);
  }
  ResponseFactory getResponseObjectType(int32_t key) const;
  RequestFactory getRequestObjectType(int32_t key) const;
  std::vector<int32_t> getRequestObjectTypeKeys() const;

  void resetForTesting();

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, ResponseFactory> responses_;
  std::map<int32_t, RequestFactory> requests_;
};
