/*
 * Builds an HTTP request from a parameter list, runs it on a URL connection and turns the answer
 * into delegate callbacks. connect() builds the platform request, and start() creates a Sink and a
 * connection. The Sink gathers the body in responseText_ and finally passes it to
 * handleResponseData(), which parses it and reports a result or an error. Request and Sink own
 * each other while loading, so every ending has to break that cycle. finishConnection() runs
 * before the final callback, so the delegate sees a request that is no longer loading.
 */
#include "openplatform/http/corvath_request.hpp"

#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/url_error.hpp"

namespace {

// Callers pass values only and write names as they are. A text that cannot be escaped becomes
// empty, so its pair is still sent as "name=".
std::string escapeValue(std::string_view text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

// Data is taken as it is and an image is encoded as JPEG. A null image pointer gives nothing,
// which generatePostBody() takes as no part.
std::optional<platform::Data> fileBytes(const CorvathParamValue& value) {
  if (const auto* data = std::get_if<platform::Data>(&value)) return *data;
  if (const auto* image = std::get_if<std::shared_ptr<const platform::Image>>(&value)) {
    if (*image) return (*image)->jpegData(0.4);
  }
  return std::nullopt;
}

}  // namespace

// Receives the connection's callbacks and hands them to the request; keeps the request alive
// while the connection runs (the connection keeps its delegate until it ends).
class CorvathRequest::Sink : public platform::URLConnectionDelegate {
 public:
  explicit Sink(std::shared_ptr<CorvathRequest> request) : request_(std::move(request)) {}

  void connectionDidReceiveResponse(platform::URLConnection&, const platform::URLResponse& response) override {
    if (!request_) return;
    // A further response starts the body over, so it does not mix with bytes gathered before.
    request_->responseText_.clear();
    if (auto delegate = request_->delegateFor(CorvathRequestMessage::DidReceiveResponse)) {
      delegate->requestDidReceiveResponse(*request_, response);
    }
  }
  void connectionDidReceiveData(platform::URLConnection& connection, platform::ByteView data) override {
    if (!request_) return;
    auto& text = request_->responseText_;
    // Checked before the append, so the buffer stays within 16 * 1048576 = 16777216 bytes; exactly
    // that many are accepted. With 16777000 held, a block of 300 would make 16777300 and ends the
    // request.
    if (text.size() + data.size() > kMaximumAnswerBytes) {
      connection.cancel();
      // Taking the pointer out makes later callbacks return at their first check, while the local
      // copy keeps the request alive through failWithError().
      auto request = std::move(request_);
      request->finishConnection();
      request->failWithError({std::string(platform::kURLErrorDomain), platform::URLErrorDataLengthExceedsMaximum,
                              "The answer is larger than the client accepts", {}});
      return;
    }
    text.insert(text.end(), data.begin(), data.end());
    // The total is the size after the append; -1 fills the expected total, which is not tracked
    // here.
    if (auto delegate = request_->delegateFor(CorvathRequestMessage::DidWriteData)) {
      delegate->requestDidWriteData(*request_, int64_t(data.size()), int64_t(text.size()), -1);
    }
  }
  std::optional<platform::CachedURLResponse> connectionWillCacheResponse(platform::URLConnection&,
                                                                         const platform::CachedURLResponse&) override {
    return std::nullopt;
  }
  void connectionDidFinishLoading(platform::URLConnection&) override {
    if (!request_) return;
    auto request = std::move(request_);
    // The body moves to a local first: a delegate that calls connect() from its callback makes
    // start() clear responseText_ while the bytes are still in use.
    platform::Data bytes = std::move(request->responseText_);
    request->responseText_.clear();
    request->finishConnection();
    request->handleResponseData(bytes);
  }
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error& error) override {
    if (!request_) return;
    auto request = std::move(request_);
    request->responseText_.clear();
    request->finishConnection();
    request->failWithError(error);
  }
  // Breaks the ownership cycle from outside; callbacks that still arrive find no request and do
  // nothing.
  void detach() { request_.reset(); }

 private:
  std::shared_ptr<CorvathRequest> request_;
};

std::shared_ptr<CorvathRequest> CorvathRequest::getRequestWithParams(const CorvathParams& params, std::string httpMethod,
                                                                     std::weak_ptr<CorvathRequestDelegate> delegate,
                                                                     std::string requestURL) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is needed
  // because start() calls shared_from_this().
  std::shared_ptr<CorvathRequest> request(new CorvathRequest());
  request->delegate_ = std::move(delegate);
  request->url_ = std::move(requestURL);
  request->httpMethod_ = std::move(httpMethod);
  request->params_ = params;
  return request;
}

CorvathRequest::~CorvathRequest() {
  if (connection_) connection_->cancel();
}

// Joins the text parameters to the URL, continuing a query that is already there: "/p?a=1" with
// b=x gives "/p?a=1&b=x", while "/p" gives "/p?b=x".
std::string CorvathRequest::serializeURL(std::string_view url, const CorvathParams& params, std::string_view) {
  const std::string_view separator = url.find('?') != std::string_view::npos ? "&" : "?";
  std::string pairs;
  for (const auto& [name, value] : params.entries()) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) continue;  // bytes and images never go into a URL
    if (!pairs.empty()) pairs += '&';
    pairs += platform::stringWithFormat("%@=%@", {name, escapeValue(*text)});
  }
  return platform::stringWithFormat("%@%@%@", {std::string(url), std::string(separator), pairs});
}

// The returned pointer keeps the delegate alive during the callback; null means it is gone or does
// not answer this message.
std::shared_ptr<CorvathRequestDelegate> CorvathRequest::delegateFor(CorvathRequestMessage message) const {
  auto delegate = delegate_.lock();
  return delegate && delegate->respondsTo(message) ? delegate : nullptr;
}

platform::URLRequest CorvathRequest::buildURLRequest() const {
  // The comparison is exact, so the method must be in upper case. Only GET puts the parameters
  // into the URL and only POST puts them into a body.
  const bool isGet = httpMethod_ == "GET";
  platform::URLRequest request(isGet ? serializeURL(url_, params_, httpMethod_) : url_,
                               platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutSeconds);
  request.setValue(kCorvathUserAgent, "User-Agent");
  request.setHTTPMethod(httpMethod_);
  const std::string* skey = params_.text("skey");
  const std::string* uin = params_.text("uin");
  // Both values must be present and not empty, otherwise no cookie is set here.
  if (skey && uin && !skey->empty() && !uin->empty()) {
    request.setValue(platform::stringWithFormat("_uin=%@;_oskey=%@", {*uin, *skey}), "Cookie");
  }
  // The caller's headers come after the user agent and cookie but before the multipart
  // Content-Type, whose boundary must match the one in the body.
  for (const auto& [name, value] : httpHeaders_.fields()) request.setValue(value, name);
  if (httpMethod_ == "POST") {
    if (params_.hasFile()) {
      request.setValue(platform::stringWithFormat("multipart/form-data; boundary=%@", {kCorvathMultipartBoundary}),
                       "Content-Type");
      request.setHTTPBody(generatePostBody());
    } else {
      request.setHTTPBody(generateOtherPostBody());
    }
  }
  return request;
}

void CorvathRequest::connect() {
  // The delegate is told before the request is built, so changes it makes to parameters or headers
  // in this callback are still sent.
  if (auto delegate = delegateFor(CorvathRequestMessage::RequestLoading)) delegate->requestLoading(*this);
  start(buildURLRequest());
}

// Sends a request the caller has built; the URL, method, parameters and headers stored here are
// not used.
void CorvathRequest::connectWithRequest(const platform::URLRequest& request) {
  if (auto delegate = delegateFor(CorvathRequestMessage::RequestLoading)) delegate->requestLoading(*this);
  start(request);
}

void CorvathRequest::start(const platform::URLRequest& request) {
  // The old connection is stopped and its Sink detached before the new pair is stored, so a late
  // callback cannot write into the new answer.
  if (connection_) connection_->cancel();
  if (sink_) sink_->detach();
  responseText_.clear();
  sink_ = std::make_shared<Sink>(shared_from_this());
  connection_ = platform::URLConnection::create(request, sink_);
}

void CorvathRequest::finishConnection() {
  connection_.reset();
  sink_.reset();
}

// Does nothing unless a connection is running. No failure is reported, and the delegate is
// dropped, so it must be set again before this request is reused.
void CorvathRequest::cancel() {
  if (!connection_) return;
  connection_->cancel();
  if (sink_) sink_->detach();
  finishConnection();
  delegate_.reset();
}

// Writes the text fields first and the files after them, whatever their order in the parameters.
// The pointers in files stay valid because params_ does not change meanwhile.
platform::Data CorvathRequest::generatePostBody() const {
  platform::Data body;
  utfAppendBody(body, platform::stringWithFormat("--%@\r\n", {kCorvathMultipartBoundary}));
  // The leading line break belongs to the boundary and not to the part before it, so file bytes
  // are not lengthened. The first part follows the opening boundary directly and takes no
  // separator.
  const std::string separator = platform::stringWithFormat("\r\n--%@\r\n", {kCorvathMultipartBoundary});
  bool firstPart = true;
  std::string fileName;
  std::vector<const CorvathParams::Entry*> files;
  for (const auto& entry : params_.entries()) {
    const auto& [name, value] = entry;
    if (CorvathParams::isFile(value)) {
      files.push_back(&entry);
      continue;
    }
    const auto* text = std::get_if<std::string>(&value);
    // This parameter is not sent as a field; its text becomes the file name of every file part.
    if (name == "filename" && text) {
      fileName = *text;
      continue;
    }
    if (!text) continue;  // user data and other values are no fields
    if (!firstPart) utfAppendBody(body, separator);
    firstPart = false;
    utfAppendBody(body, platform::stringWithFormat("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", {name}));
    utfAppendBody(body, *text);
  }
  if (fileName.empty()) fileName = "picture";
  for (const auto* entry : files) {
    const auto bytes = fileBytes(entry->second);
    if (!bytes) continue;  // an image that cannot be encoded sends no part
    if (!firstPart) utfAppendBody(body, separator);
    firstPart = false;
    utfAppendBody(body, platform::stringWithFormat("Content-Disposition: form-data; name=\"%@\"; filename=\"%@\"\r\n",
                                                   {entry->first, fileName}));
    utfAppendBody(body, "Content-Type: image/jpeg\r\n\r\n");
    body.insert(body.end(), bytes->begin(), bytes->end());
  }
  utfAppendBody(body, platform::stringWithFormat("\r\n--%@--\r\n", {kCorvathMultipartBoundary}));
  return body;
}

// Gives the same escaped pairs as serializeURL(), without URL or separator: a=1 and b=2 become
// "a=1&b=2".
platform::Data CorvathRequest::generateOtherPostBody() const {
  std::string pairs;
  for (const auto& [name, value] : params_.entries()) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) continue;
    if (!pairs.empty()) pairs += '&';
    pairs += platform::stringWithFormat("%@=%@", {name, escapeValue(*text)});
  }
  return platform::Data(pairs.begin(), pairs.end());
}

void CorvathRequest::utfAppendBody(platform::Data& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

std::string CorvathRequest::textOfAnswer(platform::ByteView data) {
  const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
  // UTF-8 goes first because its check is strict. The other way round, UTF-8 bytes could decode as
  // GB18030 into wrong characters without an error.
  if (platform::isValidUTF8(raw)) return std::string(raw);
  auto gb = platform::decodeText(data, platform::TextEncoding::GB18030);
  if (gb.ok()) return gb.value();
  return platform::repairUTF8(raw);
}

platform::Error CorvathRequest::formError(int64_t code, platform::Value userInfo) {
  // The description is copied out before userInfo is moved into the error; without a text in
  // "error_msg" it stays empty.
  std::string description = userInfo["error_msg"].isString() ? userInfo["error_msg"].asString() : std::string();
  return {std::string(kCorvathErrorDomain), code, description, std::move(userInfo)};
}

std::optional<platform::Value> CorvathRequest::parseJsonResponse(platform::ByteView data,
                                                                 std::optional<platform::Error>& error) {
  error.reset();
  const std::string text = textOfAnswer(data);
  // The bare words are compared as the whole answer, before JSON parsing, which would yield a
  // plain boolean and be refused below.
  if (text == "true") return platform::Value::dictionary({{"result", "true"}});
  if (text == "false") {
    error = formError(10000, platform::Value::dictionary({{"error_msg", "This operation can not be completed"}}));
    return std::nullopt;
  }
  auto parsed = platform::parseJSON(text);
  // An answer that is no JSON, or a JSON scalar, gives neither value nor error;
  // handleResponseData() then reports a load with a null value.
  if (!parsed.ok()) return std::nullopt;
  platform::Value value = std::move(parsed).value();
  if (value.isArray()) return value;
  if (!value.isDictionary()) return std::nullopt;
  // The order decides the code: "error" gives 10000 even when "error_code" is present too, and
  // {"error_code": 5} alone gives 5.
  if (value.contains("error")) {
    error = formError(10000, value);
    return std::nullopt;
  }
  if (value.contains("error_code")) {
    error = formError(value["error_code"].asInt(), value);
    return std::nullopt;
  }
  // Here both the error and the value are set, and handleResponseData() looks at the error first.
  if (value.contains("error_msg") || value.contains("error_reason")) error = formError(10000, value);
  return value;
}

void CorvathRequest::handleResponseData(platform::ByteView data) {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // The raw bytes go out before parsing, so the delegate gets them even when the answer turns out
  // to be an error.
  if (delegate->respondsTo(CorvathRequestMessage::DidLoadRawResponse)) delegate->requestDidLoadRawResponse(*this, data);
  const bool loads = delegate->respondsTo(CorvathRequestMessage::DidLoad);
  const bool fails = delegate->respondsTo(CorvathRequestMessage::DidFailWithError);
  // Without a taker for either outcome the parsing is skipped.
  if (!loads && !fails) return;
  std::optional<platform::Error> error;
  auto result = parseJsonResponse(data, error);
  if (error) {
    failWithError(*error);
    return;
  }
  if (loads) delegate->requestDidLoad(*this, result.value_or(platform::Value()), data);
}

void CorvathRequest::failWithError(const platform::Error& error) {
  if (auto delegate = delegateFor(CorvathRequestMessage::DidFailWithError)) delegate->requestDidFailWithError(*this, error);
}
