#pragma once
// One open API call: adds the common parameters (the SDK information, "format" = "json", the
// app id, access token and open id) to the caller's parameters, runs a CorvathRequest, and turns
// its outcome into an APIResponse for the caller's callback. Each call takes its number from a
// process-wide counter (the first is 1001).
//
// Rules: the callback (the "target and selector") must not keep its owner alive; the progress
// delegate and the facade are weak. An answer {"ret": 100030} to a call of the facade asks the
// facade about incremental authorisation before it is delivered.
//
// Main thread only (the counter alone is atomic).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/http/api_response.hpp"
#include "openplatform/http/corvath_request.hpp"

class APIBase;

// Progress receiver of a call.
class APIBaseDelegate {
 public:
  virtual ~APIBaseDelegate() = default;
  virtual void apiBaseDidSendBodyData(APIBase& api, int64_t bytesWritten, int64_t totalBytesWritten,
                                      int64_t totalBytesExpectedToWrite) = 0;
  virtual void apiBaseDidWriteData(APIBase& api, int64_t bytesWritten, int64_t totalBytesWritten,
                                   int64_t expectedTotalBytes) = 0;
};

// The CGI request object a call serves (PZAPIRequest implements it).
class APIBaseCallback {
 public:
  virtual ~APIBaseCallback() = default;
  virtual void apiBaseDidResponse(APIBase* api, APIResponse response) = 0;
  virtual void cancel() = 0;
  virtual void reset() = 0;
  // The facade's key of the running call and the facade link are cleared.
  virtual void detachFromFacade() = 0;
};

// What a call needs of the SDK facade that started it.
class APIBaseFacade {
 public:
  virtual ~APIBaseFacade() = default;
  // YES lets the answer through, NO withholds it.
  virtual bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) = 0;
  virtual void deleteAPIRequestBySeq(const std::string& key) = 0;
};

class APIBase : public CorvathRequestDelegate, public std::enable_shared_from_this<APIBase> {
 public:
  using Selector = std::function<void(const APIResponse&)>;

  static std::shared_ptr<APIBase> create(Selector selector, std::string httpMethod, platform::Value userData = {},
                                         std::weak_ptr<APIBaseDelegate> delegate = {});
  APIBase(Selector selector, std::string httpMethod, platform::Value userData, std::weak_ptr<APIBaseDelegate> delegate);
  ~APIBase() override;

  static int32_t getApiBaseSeq();
  // Tests only: the counter starts again at 1000.
  static void resetSeqForTesting();

  std::shared_ptr<CorvathRequest> openUrl(const std::string& url, const std::optional<std::string>& token,
                                          const std::optional<std::string>& openid,
                                          const std::optional<std::string>& appid, CorvathParams params);
  std::shared_ptr<CorvathRequest> openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                const std::optional<std::string>& uin,
                                                const std::optional<std::string>& appid, CorvathParams params);
  void cancel();
  static std::optional<std::string> parsePermissionFromURL(std::string_view url);

  int32_t seq() const { return seq_; }
  const std::string& httpMethod() const { return httpMethod_; }
  const platform::Value& userData() const { return userData_; }
  const std::shared_ptr<CorvathRequest>& request() const { return request_; }
  void clearTarget() { selector_ = nullptr; }
  void setDelegate(std::weak_ptr<APIBaseDelegate> delegate) { delegate_ = std::move(delegate); }
  void setFacade(std::weak_ptr<APIBaseFacade> facade) { facade_ = std::move(facade); }
  const std::shared_ptr<APIBaseCallback>& cgiRequest() const { return cgiRequest_; }
  void setCgiRequest(std::shared_ptr<APIBaseCallback> request) { cgiRequest_ = std::move(request); }
  bool allowProgress() const { return allowProgress_; }
  void setAllowProgress(bool allow) { allowProgress_ = allow; }

  bool respondsTo(CorvathRequestMessage message) const override;
  void requestDidFailWithError(CorvathRequest& request, const platform::Error& error) override;
  void requestDidLoad(CorvathRequest& request, const platform::Value& result, platform::ByteView raw) override;
  void requestDidSendBodyData(CorvathRequest& request, int64_t bytesWritten, int64_t totalBytesWritten,
                              int64_t totalBytesExpectedToWrite) override;
  void requestDidWriteData(CorvathRequest& request, int64_t bytesWritten, int64_t totalBytesWritten,
                           int64_t expectedTotalBytes) override;

 private:
  std::shared_ptr<CorvathRequest> start(const std::string& url, CorvathParams params);

  Selector selector_;
  std::string httpMethod_;
  platform::Value userData_;
  std::weak_ptr<APIBaseDelegate> delegate_;
  std::weak_ptr<APIBaseFacade> facade_;
  std::shared_ptr<APIBaseCallback> cgiRequest_;
  std::shared_ptr<CorvathRequest> request_;
  int32_t seq_ = 0;
  bool allowProgress_ = false;
};
