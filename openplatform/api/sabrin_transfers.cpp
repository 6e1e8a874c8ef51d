/*
 * Carries the file bytes of a storage request once its API call has answered with a ticket. The
 * API answer is checked, a raw POST is built from it and shown to the delegate, and the transfer
 * starts only while the request is still loading. Raw answers come back to the same object: a
 * download ends with the first one, an upload may send another chunk. Either way the final result
 * goes through finish to the base class. transfer_ marks the one current transfer, and messages
 * from another are ignored.
 */
#include <algorithm>

#include "openplatform/api/sabrin_requests.hpp"
#include "openplatform/http/pz_open_sdk_error_util.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

constexpr size_t kTransferHeadBytes = 16;
// The sum of the fields uploadBody writes: 2 + 304 for the ticket, 2 + 20 for the SHA-1, and three
// 4-byte numbers make 340.
constexpr size_t kUploadHeadBytes = 340;
constexpr size_t kTicketBytes = 304;

// Reads without a bounds check, so the caller must know that at + 4 bytes exist. The bytes 00 08
// 00 00 give 524,288.
uint32_t readBig32(platform::ByteView bytes, size_t at) {
  return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
         uint32_t(bytes[at + 3]);
}

// Overwrites bytes in place and does not grow the buffer; uploadBody therefore creates both heads
// at full size first.
void putBig32(platform::Data& bytes, size_t at, uint32_t value) {
  bytes[at] = uint8_t(value >> 24);
  bytes[at + 1] = uint8_t(value >> 16);
  bytes[at + 2] = uint8_t(value >> 8);
  bytes[at + 3] = uint8_t(value);
}

void putBig16(platform::Data& bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value >> 8);
  bytes[at + 1] = uint8_t(value);
}

// A host (and port) from a server answer becomes part of a URL only when it is nothing else.
bool isPlainHost(std::string_view host) {
  if (host.empty()) return false;
  // Colon and brackets admit a port suffix and IPv6 literals. A slash, "@", "?" or space is
  // refused, so the text cannot run on into another part of the URL. Only characters are checked,
  // not structure.
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
  });
}

bool isPathSegment(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~' || c == '%';
  });
}

// A missing "ret" or the text "0" does not count as zero; only a numeric 0 lets a transfer start.
bool isZero(const platform::Value& value) {
  return (value.isInteger() || value.isReal()) && value.asDouble() == 0;
}

// The port may arrive as text or as an integer. Anything else gives an empty string, which the
// download check refuses.
std::string textOrNumber(const platform::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isInteger()) return std::to_string(value.asInt());
  return {};
}

void setTransferHeaders(platform::URLRequest& request) {
  request.setHTTPMethod("POST");
  request.setValue("ZG_KXF_IOS", "User-Agent");
  request.setValue("Keep-Alive", "Connection");
  request.setValue("no-cache", "Pragma");
}

// The response is built from code, but its JSON is replaced by a dictionary holding just ret, so
// the server's own number reaches the caller there.
APIResponse codeWithRet(int64_t code, platform::Value ret) {
  APIResponse response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(code);
  response.jsonResponse = platform::Value::dictionary({{"ret", std::move(ret)}});
  return response;
}

}  // namespace

// "0a ff" becomes "0AFF" and then the bytes 10 and 255. Empty text gives empty data, not nothing,
// so a caller that needs a certain length must check it, as uploadData does for the SHA-1.
std::optional<platform::Data> hexStringToData(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  platform::Data bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = value(digits[i]);
    const int low = value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return bytes;
}

// Upload.

Sabrin_upload_photo_GET::~Sabrin_upload_photo_GET() {
  // The delegate is cleared before the cancel so that cancelling cannot call back into an object
  // being destroyed.
  if (transfer_) {
    transfer_->setDelegate({});
    transfer_->cancel();
  }
}

platform::Data Sabrin_upload_photo_GET::uploadBody(platform::ByteView ticket, platform::ByteView sha1,
                                                   uint32_t fileLength, uint32_t offset, platform::ByteView chunk) {
  // Both heads start as zeros, so a ticket shorter than 304 bytes is padded with zeros; a longer
  // one is cut.
  platform::Data body(kTransferHeadBytes + kUploadHeadBytes, 0);
  body.reserve(chunk.size() + kTransferHeadBytes + kUploadHeadBytes);
  std::copy(std::begin(kSabrinTransferMagic), std::end(kSabrinTransferMagic), body.begin());
  putBig32(body, 4, 1000);
  putBig32(body, 8, 0);
  // The length counts the upload head and the chunk but not the 16-byte transfer head: a
  // 1,000-byte chunk gives 1,340 here and a body of 1,356 bytes.
  putBig32(body, 12, uint32_t(kUploadHeadBytes + chunk.size()));
  const size_t head = kTransferHeadBytes;
  putBig16(body, head, uint16_t(kTicketBytes));
  std::copy_n(ticket.begin(), std::min(ticket.size(), kTicketBytes), body.begin() + head + 2);
  putBig16(body, head + 306, 20);
  std::copy_n(sha1.begin(), std::min<size_t>(sha1.size(), 20), body.begin() + head + 308);
  putBig32(body, head + 328, fileLength);
  putBig32(body, head + 332, offset);
  putBig32(body, head + 336, uint32_t(chunk.size()));
  body.insert(body.end(), chunk.begin(), chunk.end());
  return body;
}

// When no transfer can be started, the API answer itself goes to the base class as the result of
// the request.
void Sabrin_upload_photo_GET::apiBaseDidResponse(APIBase* api, APIResponse response) {
  if (response.retCode == 0 && isZero(response.jsonResponse["ret"])) {
    const platform::Value data = response.jsonResponse["data"];
    responseProcess(response);
    // The first ticket is kept for all chunks; a later API answer does not replace it.
    if (uploadInformation_.isNull()) uploadInformation_ = data;
    location_ = 0;
    length_ = uint32_t(std::min<size_t>(kSabrinChunkBytes, uploadData_.size()));
    if (uploadData(uploadInformation_)) return;
  }
  PZAPIRequest::apiBaseDidResponse(api, std::move(response));
}

// False means that no transfer was started, and the caller must then end the request.
bool Sabrin_upload_photo_GET::uploadData(const platform::Value& information) {
  const platform::Value& csum = information["csum"];
  const platform::Value& host = information["host"];
  const bool present = !csum.isNull() && !information["file_id"].isNull() && !host.isNull() &&
                       !information["port"].isNull();
  const auto sha = hexStringToData(param_sha().value_or(std::string()));
  const auto ticket = hexStringToData(csum.asString());
  const uint32_t fileLength = uint32_t(std::min<size_t>(uploadData_.size(), UINT32_MAX));
  if (location_ > fileLength) location_ = fileLength;
  // Trims the last chunk: for 1,300,000 bytes, location 1,048,576 with length 524,288 becomes
  // length 251,424. The sum is taken in 64 bits so it cannot wrap, and the clamp above keeps the
  // subtraction from going below zero.
  if (uint64_t(location_) + length_ >= fileLength) length_ = fileLength - location_;
  if (!present || fileLength == 0 || !sha || sha->size() != 20 || !ticket || !isPlainHost(host.asString())) {
    return false;
  }
  platform::URLRequest request(platform::stringWithFormat("http://%@/ftn_handler", {host.asString()}));
  setTransferHeaders(request);
  request.setHTTPBody(uploadBody(*ticket, *sha, fileLength, location_,
                                 platform::ByteView(uploadData_.data() + location_, length_)));
  // The delegate is asked for each chunk, repeated ones included. No answer counts as consent.
  if (auto delegate = callback()) {
    const auto answer = delegate->cgiUploadRequestShouldBeginUploadingStorageRequest(*this, request);
    if (answer && !*answer) return false;
  }
  // Checked after the delegate call, because the delegate may have cancelled the request inside
  // it.
  if (state() != StateLoading) return false;
  if (transfer_) {
    transfer_->setDelegate({});
    transfer_->cancel();
  }
  // The transfer gets only a weak pointer, since this object owns the transfer and a strong one
  // would form a cycle. The object must itself be held by a shared_ptr.
  auto self = std::static_pointer_cast<Sabrin_upload_photo_GET>(shared_from_this());
  // Stored before connecting, because the handlers accept messages only from the request held in
  // transfer_.
  transfer_ = CorvathRequest::getRequestWithParams({}, "POST", std::weak_ptr<CorvathRequestDelegate>(self), request.url());
  transfer_->connectWithRequest(request);
  return true;
}

bool Sabrin_upload_photo_GET::respondsTo(CorvathRequestMessage message) const {
  return message == CorvathRequestMessage::DidFailWithError || message == CorvathRequestMessage::DidLoadRawResponse;
}

void Sabrin_upload_photo_GET::finish(APIResponse response) {
  // Dropping the transfer or reporting the result may release the last outside owner, so the
  // object holds itself until the end. After finish the handlers must not touch their request or
  // raw arguments, which may be gone.
  auto keepAlive = shared_from_this();
  if (transfer_) transfer_->setDelegate({});
  transfer_.reset();
  response.userData = paramUserData();
  PZAPIRequest::apiBaseDidResponse(nullptr, std::move(response));
}

void Sabrin_upload_photo_GET::requestDidFailWithError(CorvathRequest& request, const platform::Error& error) {
  if (&request != transfer_.get()) return;
  APIResponse response = *PZOpenSDKErrorUtil::apiResponse(PZOpenSDKErrorUtil::openSDKErrorFromOSError(error));
  // A transport failure is reported with retCode 1, whatever code the error mapping chose.
  response.retCode = 1;
  finish(std::move(response));
}

void Sabrin_upload_photo_GET::requestDidLoadRawResponse(CorvathRequest& request, platform::ByteView raw) {
  if (&request != transfer_.get()) return;
  auto malformed = [this] {
    APIResponse response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorDataParse);
    finish(std::move(response));
  };
  if (raw.size() < kTransferHeadBytes || !std::equal(std::begin(kSabrinTransferMagic), std::end(kSabrinTransferMagic), raw.begin())) {
    return malformed();
  }
  const uint32_t bodyLength = readBig32(raw, 12);
  // Compared by subtraction, which the size check above keeps from underflowing; adding 16 to the
  // declared length could wrap. Bytes beyond the declared length are ignored.
  if (bodyLength > raw.size() - kTransferHeadBytes) return malformed();
  const platform::ByteView body = raw.subspan(kTransferHeadBytes, bodyLength);
  // Tested before the empty-body check, so an error answer without a body still reports the
  // server's code instead of a parse error.
  if (const uint32_t errorCode = readBig32(raw, 4); errorCode != 0) {
    return finish(codeWithRet(PZOpenSDKErrorUnknown, int64_t(errorCode)));
  }
  if (body.empty()) return malformed();
  const uint32_t fileLength = uint32_t(std::min<size_t>(uploadData_.size(), UINT32_MAX));
  switch (body[0]) {
    // The server names the next offset in bytes 1 to 4. An offset at or past the end is malformed,
    // which also keeps the length above zero.
    case 0: {
      if (body.size() < 5) return malformed();
      const uint32_t offset = readBig32(body, 1);
      if (offset >= fileLength) return malformed();
      location_ = offset;
      length_ = std::min(kSabrinChunkBytes, fileLength - offset);
      if (!uploadData(uploadInformation_)) finish(PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorUnknown));
      return;
    }
    case 1: return finish(PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorSuccess));
    // The same chunk again: location_ stays, and uploadData trims the full length if this was the
    // last chunk.
    case 2:
      length_ = kSabrinChunkBytes;
      if (!uploadData(uploadInformation_)) finish(PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorUnknown));
      return;
    default: return malformed();
  }
}

// Download.

Sabrin_download_photo_GET::~Sabrin_download_photo_GET() {
  if (transfer_) {
    transfer_->setDelegate({});
    transfer_->cancel();
  }
}

void Sabrin_download_photo_GET::apiBaseDidResponse(APIBase* api, APIResponse response) {
  if (response.retCode == 0 && isZero(response.jsonResponse["ret"])) {
    responseProcess(response);
    // A reference into response, so response must not be moved while data is in use; the move at
    // the end comes after.
    const platform::Value& data = response.jsonResponse["data"];
    const std::string url = data["dl_encrypt_url"].asString();
    const std::string cookieName = data["dl_cookie_name"].asString();
    const std::string cookieValue = data["dl_cookie_value"].asString();
    const std::string host = data["dl_svr_host"].asString();
    const std::string port = textOrNumber(data["dl_svr_port"]);
    // A missing or unusable field, a refusal by the delegate or a request no longer loading all
    // fall through to the base class with the API answer as the result.
    if (data["dl_encrypt_url"].isString() && isPathSegment(url) && !cookieName.empty() && !cookieValue.empty() &&
        isPlainHost(host) && !port.empty() && isPlainHost(port)) {
      platform::URLRequest request(platform::stringWithFormat("http://%@:%@/ftn_handler/%@/", {host, port, url}));
      setTransferHeaders(request);
      request.setValue("gzip,deflate", "Accept-Encoding");
      request.setValue(platform::stringWithFormat("%@=%@", {cookieName, cookieValue}), "Cookie");
      bool allowed = true;
      if (auto delegate = callback()) {
        const auto answer = delegate->cgiDownloadRequestShouldBeginDownloadingStorageRequest(*this, request);
        if (answer && !*answer) allowed = false;
      }
      // The state is read after the delegate has run, as in the upload, so a cancel made there
      // stops the transfer.
      if (allowed && state() == StateLoading) {
        if (transfer_) {
          transfer_->setDelegate({});
          transfer_->cancel();
        }
        auto self = std::static_pointer_cast<Sabrin_download_photo_GET>(shared_from_this());
        transfer_ = CorvathRequest::getRequestWithParams({}, "POST", std::weak_ptr<CorvathRequestDelegate>(self),
                                                         request.url());
        transfer_->connectWithRequest(request);
        return;
      }
    }
  }
  PZAPIRequest::apiBaseDidResponse(api, std::move(response));
}

bool Sabrin_download_photo_GET::respondsTo(CorvathRequestMessage message) const {
  return message == CorvathRequestMessage::DidFailWithError || message == CorvathRequestMessage::DidLoadRawResponse;
}

// Ends the download as the upload's finish does: detach, release, then report with the caller's
// user data, which the transfer's answer does not carry.
void Sabrin_download_photo_GET::finish(APIResponse response) {
  auto keepAlive = shared_from_this();
  if (transfer_) transfer_->setDelegate({});
  transfer_.reset();
  response.userData = paramUserData();
  PZAPIRequest::apiBaseDidResponse(nullptr, std::move(response));
}

void Sabrin_download_photo_GET::requestDidFailWithError(CorvathRequest& request, const platform::Error& error) {
  if (&request != transfer_.get()) return;
  APIResponse response = *PZOpenSDKErrorUtil::apiResponse(PZOpenSDKErrorUtil::openSDKErrorFromOSError(error));
  response.retCode = 1;
  finish(std::move(response));
}

void Sabrin_download_photo_GET::requestDidLoadRawResponse(CorvathRequest& request, platform::ByteView raw) {
  if (&request != transfer_.get()) return;
  // Exactly 16 bytes are read as a bare transfer head with the server's code at offset 4. Any
  // other length, zero included, is passed on as file content.
  if (raw.size() == kTransferHeadBytes) return finish(codeWithRet(PZOpenSDKErrorUnknown, int64_t(readBig32(raw, 4))));
  APIResponse response = PZOpenSDKErrorUtil::apiResponseFromErrorCode(PZOpenSDKErrorSuccess);
  // The bytes are copied because raw need not outlive this call. "ret" is the text "0" here but a
  // number in codeWithRet, so readers must accept both.
  response.jsonResponse = platform::Value::dictionary({{"ret", "0"}, {"data", platform::Data(raw.begin(), raw.end())}});
  finish(std::move(response));
}
