#pragma once
// The seam to the open API's HTTP calls that the sign-in makes (the open id and the login
// statistics): numbered GETs whose answer text reaches a callback on the main thread. Without
// another client the facade uses CorvathRequestApiClient, the SDK's own request (its user agent,
// TLS checks and answer bound), numbered by the open API calls' process-wide counter.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

class CorvathApiClient {
 public:
  virtual ~CorvathApiClient() = default;
  // The next call number (the process-wide sequence of the API calls).
  virtual int64_t nextSequence() = 0;
  // GETs url?params; the answer's text or the failure, on the main thread.
  virtual void get(const std::string& url, const platform::Value& params, int64_t sequence,
                   std::function<void(int64_t sequence, platform::Result<std::string> text)> done) = 0;
};

class CorvathRequestApiClient : public CorvathApiClient {
 public:
  int64_t nextSequence() override;
  // The sign-in's answers are script callbacks around JSON, so the caller gets the raw text.
  void get(const std::string& url, const platform::Value& params, int64_t sequence,
           std::function<void(int64_t sequence, platform::Result<std::string> text)> done) override;
};
