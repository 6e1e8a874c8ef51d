#pragma once
// The base of the CGI request objects: a dictionary of request parameters that knows its URL
// and HTTP method and runs one call through the SDK facade with an atomic state (0 idle,
// 1 loading, 2 cancelled, 3 answered; 2 and 3 are final).
//
// A family of requests derives its path and method from its class names: a class "Pfx_path_GET"
// under a base "Pfx_…" has the path "path" and the method "GET" (or "_POST"). A class of a family
// declares kClassName and `using Super`; make<T>() derives them once per class, and a wrongly
// named class stops the program at its first use (a fault of the program, not of input).
// Its parameters are accessors named "param_…" over the dictionary (PZ_TEXT_PARAM and friends).
//
// Main thread only (the state alone is changed by compare-and-swap).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openplatform/http/api_base.hpp"
#include "openplatform/http/corvath_params.hpp"

class PZAPIRequest;

class PZAPIRequestDelegate {
 public:
  virtual ~PZAPIRequestDelegate() = default;
  virtual void cgiRequestDidResponse(PZAPIRequest& request, const APIResponse& response) {}
  // Nothing when the delegate does not answer; false stops the transfer.
  virtual std::optional<bool> cgiUploadRequestShouldBeginUploadingStorageRequest(PZAPIRequest& request,
                                                                                 const platform::URLRequest& prepared) {
    return std::nullopt;
  }
  virtual std::optional<bool> cgiDownloadRequestShouldBeginDownloadingStorageRequest(
      PZAPIRequest& request, const platform::URLRequest& prepared) {
    return std::nullopt;
  }
};

// What a request needs of the facade running it.
class PZAPIRequestFacade {
 public:
  virtual ~PZAPIRequestFacade() = default;
  virtual void cancelWithRequestKey(const std::string& key) = 0;
};

struct PZAPIClassInfo {
  std::string path;    // empty for a family base
  std::string method;  // empty for a family base
};

class PZAPIRequest : public APIBaseCallback, public std::enable_shared_from_this<PZAPIRequest> {
 public:
  enum State : int32_t { StateIdle = 0, StateLoading = 1, StateCancelled = 2, StateAnswered = 3 };
  static constexpr std::string_view kClassName = "PZAPIRequest";

  PZAPIRequest(std::string apiURL, std::string method) : apiURL_(std::move(apiURL)), method_(std::move(method)) {}
  ~PZAPIRequest() override = default;

  // The request of a family class, its URL the family's base extended by the derived path.
  template <typename T>
  static std::shared_ptr<T> make() {
    static const PZAPIClassInfo info = deriveClassInfo(T::kClassName, T::Super::kClassName);
    std::string url = T::APIBaseURL();
    if (!url.empty() && !info.path.empty()) {
      if (url.back() != '/') url += '/';
      url += info.path;
    }
    return std::make_shared<T>(std::move(url), info.method);
  }
  // The class name rule; aborts with the product's assertion text for a name that breaks it.
  static PZAPIClassInfo deriveClassInfo(std::string_view className, std::string_view superName);

  const std::string& apiURL() const { return apiURL_; }
  const std::string& method() const { return method_; }
  State state() const { return State(state_.load()); }

  CorvathParams& params() { return params_; }
  const CorvathParams& params() const { return params_; }
  void setObject(std::string key, CorvathParamValue value) { params_.set(std::move(key), std::move(value)); }
  void removeObjectForKey(std::string_view key) { params_.remove(key); }
  const CorvathParamValue* objectForKey(std::string_view key) const { return params_.find(key); }
  size_t count() const { return params_.size(); }

  const platform::Value& paramUserData() const { return paramUserData_; }
  void setParamUserData(platform::Value userData);

  const std::string& requestKey() const { return requestKey_; }
  void setRequestKey(std::string key) { requestKey_ = std::move(key); }
  std::shared_ptr<PZAPIRequestFacade> corvathOAuth() const { return facade_.lock(); }
  void setCorvathOAuth(std::weak_ptr<PZAPIRequestFacade> facade) { facade_ = std::move(facade); }
  std::shared_ptr<PZAPIRequestDelegate> callback() const { return callback_.lock(); }
  void setCallback(std::weak_ptr<PZAPIRequestDelegate> callback) { callback_ = std::move(callback); }
  const std::optional<APIResponse>& response() const { return response_; }

  bool tryLoad();
  void cancel() override;
  void reset() override;
  void detachFromFacade() override;
  void responseProcess(APIResponse response);
  void apiBaseDidResponse(APIBase* api, APIResponse response) override;

 protected:
  std::optional<std::string> textParam(std::string_view name) const;
  void setTextParam(std::string_view name, std::optional<std::string> value);
  std::optional<platform::Data> dataParam(std::string_view name) const;
  void setDataParam(std::string_view name, std::optional<platform::Data> value);
  std::shared_ptr<const platform::Image> imageParam(std::string_view name) const;
  void setImageParam(std::string_view name, std::shared_ptr<const platform::Image> value);

 private:
  std::atomic<int32_t> state_{StateIdle};
  std::string apiURL_;
  std::string method_;
  platform::Value paramUserData_;
  CorvathParams params_;
  std::string requestKey_;
  std::weak_ptr<PZAPIRequestFacade> facade_;
  std::weak_ptr<PZAPIRequestDelegate> callback_;
  std::optional<APIResponse> response_;
};

#define PZ_TEXT_PARAM(name)                                                              \
  std::optional<std::string> param_##name() const { return textParam(#name); }           \
  void setParam_##name(std::optional<std::string> value) { setTextParam(#name, std::move(value)); }
#define PZ_DATA_PARAM(name)                                                              \
  std::optional<platform::Data> param_##name() const { return dataParam(#name); }        \
  void setParam_##name(std::optional<platform::Data> value) { setDataParam(#name, std::move(value)); }
#define PZ_IMAGE_PARAM(name)                                                                     \
  std::shared_ptr<const platform::Image> param_##name() const { return imageParam(#name); }      \
  void setParam_##name(std::shared_ptr<const platform::Image> value) { setImageParam(#name, std::move(value)); }
