#pragma once
// One HTTP request of the open-platform SDK: the parameters go into the query (GET) or the body
// (form-encoded, or multipart with the fixed boundary when a parameter holds bytes or an image),
// the user agent is "CorvathConnect", a "skey"/"uin" pair also goes as a cookie, and the answer
// is read as JSON into a result or an error of domain "corvathErrDomain".
//
// Rules: the delegate is not retained (a weak pointer); it answers only the callbacks it names in
// respondsTo. The running request keeps itself alive until it finishes, fails or is cancelled.
// An answer is bounded (kMaximumAnswerBytes): a larger one fails with the URL-loading error
// "data length exceeds maximum". Tokens travel in the query or body only, never in a log line.
//
// Main thread only: callbacks arrive on the loop of the thread that connected.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "openplatform/http/corvath_params.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"

class CorvathRequest;

inline constexpr std::string_view kCorvathErrorDomain = "corvathErrDomain";
inline constexpr std::string_view kCorvathMultipartBoundary = "od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1";
inline constexpr std::string_view kCorvathUserAgent = "CorvathConnect";

enum class CorvathRequestMessage : int {
  RequestLoading,
  DidReceiveResponse,
  DidFailWithError,
  DidLoad,
  DidLoadRawResponse,
  DidSendBodyData,
  DidWriteData,
};

class CorvathRequestDelegate {
 public:
  virtual ~CorvathRequestDelegate() = default;
  // Which of the optional callbacks this delegate answers.
  virtual bool respondsTo(CorvathRequestMessage message) const = 0;

  virtual void requestLoading(CorvathRequest& request) {}
  virtual void requestDidReceiveResponse(CorvathRequest& request, const platform::URLResponse& response) {}
  virtual void requestDidFailWithError(CorvathRequest& request, const platform::Error& error) {}
  virtual void requestDidLoad(CorvathRequest& request, const platform::Value& result, platform::ByteView raw) {}
  virtual void requestDidLoadRawResponse(CorvathRequest& request, platform::ByteView raw) {}
  virtual void requestDidSendBodyData(CorvathRequest& request, int64_t bytesWritten, int64_t totalBytesWritten,
                                      int64_t totalBytesExpectedToWrite) {}
  virtual void requestDidWriteData(CorvathRequest& request, int64_t bytesWritten, int64_t totalBytesWritten,
                                   int64_t expectedTotalBytes) {}
};

class CorvathRequest : public std::enable_shared_from_this<CorvathRequest> {
 public:
  static constexpr double kTimeoutSeconds = 60.0;
  static constexpr size_t kMaximumAnswerBytes = 16u << 20;

  static std::shared_ptr<CorvathRequest> getRequestWithParams(const CorvathParams& params, std::string httpMethod,
                                                              std::weak_ptr<CorvathRequestDelegate> delegate,
                                                              std::string requestURL);
  ~CorvathRequest();

  static std::string serializeURL(std::string_view url, const CorvathParams& params, std::string_view httpMethod = "GET");

  std::weak_ptr<CorvathRequestDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<CorvathRequestDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& url() const { return url_; }
  void setURL(std::string url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return httpMethod_; }
  void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }
  CorvathParams& params() { return params_; }
  const CorvathParams& params() const { return params_; }
  platform::HTTPHeaders& httpHeaders() { return httpHeaders_; }
  const platform::Data& responseText() const { return responseText_; }

  // The platform request connect() sends (what the server receives).
  platform::URLRequest buildURLRequest() const;
  void connect();
  void connectWithRequest(const platform::URLRequest& request);
  void cancel();
  bool loading() const { return connection_ != nullptr; }

  platform::Data generatePostBody() const;
  platform::Data generateOtherPostBody() const;
  static void utfAppendBody(platform::Data& body, std::string_view text);

  // The parsed answer, or nothing; `error` receives a failure (either may be set alone).
  static std::optional<platform::Value> parseJsonResponse(platform::ByteView data, std::optional<platform::Error>& error);
  static platform::Error formError(int64_t code, platform::Value userInfo);
  // The answer's bytes as text: UTF-8, else GB18030, else the UTF-8 repaired.
  static std::string textOfAnswer(platform::ByteView data);

  void handleResponseData(platform::ByteView data);
  void failWithError(const platform::Error& error);

 private:
  class Sink;
  friend class Sink;

  CorvathRequest() = default;
  void start(const platform::URLRequest& request);
  void finishConnection();
  std::shared_ptr<CorvathRequestDelegate> delegateFor(CorvathRequestMessage message) const;

  std::weak_ptr<CorvathRequestDelegate> delegate_;
  std::string url_;
  std::string httpMethod_;
  CorvathParams params_;
  platform::HTTPHeaders httpHeaders_;
  std::shared_ptr<platform::URLConnection> connection_;
  std::shared_ptr<Sink> sink_;
  platform::Data responseText_;
};
