/*
 * Runs one open API call from parameters to callback. Either open method completes the parameters
 * and hands over to a common start, which replaces the running request and makes this object the
 * new one's delegate. The request then reports back here: progress goes on to the weak delegate,
 * while failure or an answer becomes an APIResponse for the selector. With a facade set, an answer
 * asking for more permission can be withheld. The object must be owned by a shared_ptr, since it
 * hands out weak and shared references to itself.
 */
#include "openplatform/http/api_base.hpp"

#include "openplatform/http/pz_api_tool.hpp"
#include "platform/foundation/text.hpp"

namespace {
std::atomic<int32_t> gApiBaseSeq{1000};
}

std::shared_ptr<APIBase> APIBase::create(Selector selector, std::string httpMethod, platform::Value userData,
                                         std::weak_ptr<APIBaseDelegate> delegate) {
  return std::make_shared<APIBase>(std::move(selector), std::move(httpMethod), std::move(userData), std::move(delegate));
}

APIBase::APIBase(Selector selector, std::string httpMethod, platform::Value userData,
                 std::weak_ptr<APIBaseDelegate> delegate)
    : selector_(std::move(selector)),
      httpMethod_(std::move(httpMethod)),
      userData_(std::move(userData)),
      delegate_(std::move(delegate)),
      seq_(getApiBaseSeq()) {}

// The caller may still hold the request that start returned, so its link to this object is cut
// here. The CGI request can outlive the call as well and is detached before it is released.
APIBase::~APIBase() {
  if (request_) request_->setDelegate({});
  if (cgiRequest_) {
    cgiRequest_->detachFromFacade();
    cgiRequest_.reset();
  }
}

// fetch_add gives the value before the addition, so the added 1 makes the result the counter's new
// value: 1000 becomes 1001.
int32_t APIBase::getApiBaseSeq() { return gApiBaseSeq.fetch_add(1) + 1; }

void APIBase::resetSeqForTesting() { gApiBaseSeq = 1000; }

std::shared_ptr<CorvathRequest> APIBase::openUrl(const std::string& url, const std::optional<std::string>& token,
                                                 const std::optional<std::string>& openid,
                                                 const std::optional<std::string>& appid, CorvathParams params) {
  // The "userData" entry is meant for the callback and is taken out so that it isn't sent as a
  // parameter. A value of another type is dropped and the earlier user data stay.
  if (const auto* userData = params.find("userData")) {
    if (const auto* value = std::get_if<platform::Value>(userData)) {
      userData_ = *value;
    } else if (const auto* text = std::get_if<std::string>(userData)) {
      userData_ = *text;
    }
    params.remove("userData");
  }
  params.merge(CorvathParams::fromValue(PzApiTool::SDKInfo()));
  params.set("format", std::string("json"));
  // A missing optional sets nothing, so a parameter the caller passed under that name isn't
  // replaced here.
  if (appid) params.set("oauth_consumer_key", *appid);
  if (token) params.set("access_token", *token);
  if (openid) params.set("openid", *openid);
  // The CGI request is cancelled but stays attached, whereas openUrlBySkey resets it and lets it
  // go.
  if (cgiRequest_) cgiRequest_->cancel();
  return start(url, std::move(params));
}

std::shared_ptr<CorvathRequest> APIBase::openUrlBySkey(const std::string& url, const std::optional<std::string>& skey,
                                                       const std::optional<std::string>& uin,
                                                       const std::optional<std::string>& appid, CorvathParams params) {
  if (const auto* userData = params.find("userData")) {
    if (const auto* value = std::get_if<platform::Value>(userData)) userData_ = *value;
    params.remove("userData");
  }
  params.merge(CorvathParams::fromValue(PzApiTool::SDKInfo()));
  params.set("format", std::string("json"));
  if (appid) params.set("oauth_consumer_key", *appid);
  if (skey) params.set("skey", *skey);
  if (uin) params.set("uin", *uin);
  if (cgiRequest_) {
    cgiRequest_->reset();
    cgiRequest_.reset();
  }
  return start(url, std::move(params));
}

std::shared_ptr<CorvathRequest> APIBase::start(const std::string& url, CorvathParams params) {
  if (request_) {
    // The delegate is cleared before the cancel, so the old request can't report its end as the
    // outcome of the new call.
    request_->setDelegate({});
    request_->cancel();
  }
  request_ = CorvathRequest::getRequestWithParams(params, httpMethod_, weak_from_this(), url);
  // Connecting comes after request_ is assigned, so a callback arriving during connect already
  // finds the new request there.
  request_->connect();
  return request_;
}

// The request stays in request_ after the cancel, while the CGI request is released.
void APIBase::cancel() {
  if (request_) request_->cancel();
  if (cgiRequest_) {
    cgiRequest_->reset();
    cgiRequest_.reset();
  }
}

// Takes the last path segment as the permission name: "/user/get_info/" is trimmed to
// "user/get_info" and gives "get_info". Text that is empty after trimming, or has no slash left
// inside, gives nothing.
std::optional<std::string> APIBase::parsePermissionFromURL(std::string_view url) {
  size_t begin = 0;
  size_t end = url.size();
  auto trimmed = [](char c) { return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (begin < end && trimmed(url[begin])) ++begin;
  while (end > begin && trimmed(url[end - 1])) --end;
  const std::string_view text = url.substr(begin, end - begin);
  if (text.empty()) return std::nullopt;
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(slash + 1));
}

bool APIBase::respondsTo(CorvathRequestMessage message) const {
  switch (message) {
    case CorvathRequestMessage::DidReceiveResponse:
    case CorvathRequestMessage::DidFailWithError:
    case CorvathRequestMessage::DidLoad:
    case CorvathRequestMessage::DidSendBodyData:
    case CorvathRequestMessage::DidWriteData: return true;
    default: return false;
  }
}

void APIBase::requestDidSendBodyData(CorvathRequest&, int64_t bytesWritten, int64_t totalBytesWritten,
                                     int64_t totalBytesExpectedToWrite) {
  if (auto delegate = delegate_.lock()) {
    delegate->apiBaseDidSendBodyData(*this, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
  }
}

void APIBase::requestDidWriteData(CorvathRequest&, int64_t bytesWritten, int64_t totalBytesWritten,
                                  int64_t expectedTotalBytes) {
  if (auto delegate = delegate_.lock()) {
    delegate->apiBaseDidWriteData(*this, bytesWritten, totalBytesWritten, expectedTotalBytes);
  }
}

void APIBase::requestDidFailWithError(CorvathRequest&, const platform::Error& error) {
  APIResponse response;
  response.retCode = 1;
  response.errorMsg = error.description;
  response.seq = seq_;
  response.userData = userData_;
  // The selector may release the last owner of this call, so the extra reference keeps the object
  // alive until the method ends.
  auto keepAlive = shared_from_this();
  if (selector_) selector_(response);
}

void APIBase::requestDidLoad(CorvathRequest& request, const platform::Value& result, platform::ByteView raw) {
  APIResponse response;
  response.seq = seq_;
  response.message = CorvathRequest::textOfAnswer(raw);
  response.userData = userData_;
  // An empty dictionary counts as a failed answer, like a result that isn't a dictionary; the raw
  // text is passed along in either case.
  if (result.isDictionary() && result.size() > 0) {
    response.retCode = 0;
    response.jsonResponse = result;
  } else {
    response.retCode = 1;
    response.errorMsg = "服务器返回内容不正确";
  }
  auto keepAlive = shared_from_this();
  bool letThrough = true;
  auto facade = facade_.lock();
  if (facade) {
    const auto permission = parsePermissionFromURL(request.url());
    const platform::Value& ret = response.jsonResponse["ret"];
    // The facade is asked only when the URL yields a permission and "ret" is exactly the number
    // 100030. In other cases, or without a facade, the answer goes straight through.
    if (permission && ret.isNumber() && ret.asInt() == 100030) {
      letThrough = facade->corvathNeedPerformIncrAuth({*permission});
    }
  }
  if (letThrough && selector_) {
    selector_(response);
    return;
  }
  // Reached when the answer was withheld or no selector is set. Nobody is called back then, so the
  // facade is told to drop its entry, keyed by the sequence number as decimal text.
  if (facade) facade->deleteAPIRequestBySeq(std::to_string(seq_));
}
