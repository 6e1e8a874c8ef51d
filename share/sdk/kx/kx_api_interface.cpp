/*
 * Translates between the request and response records an application handles and the numbered
 * messages exchanged with the messenger. On the way out, the record's type is tested first and its
 * exact class second; a request's content is then wrapped in a message and given to the script
 * through JSKXApi. On the way in, handleOpenURL turns a URL into a message and its type selects
 * the delegate call. Delegates are called directly during handling and are not kept. Content
 * objects are shared by pointer, not copied.
 */
#include "share/sdk/kx/kx_api_interface.hpp"

#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api.hpp"

std::shared_ptr<GetMessageFromKXResp> GetMessageFromKXResp::respWithContent(std::shared_ptr<KXApiObject> message) {
  auto resp = std::make_shared<GetMessageFromKXResp>();
  resp->message = std::move(message);
  resp->type = 1;
  return resp;
}

std::shared_ptr<SendMessageToKXReq> SendMessageToKXReq::reqWithContent(std::shared_ptr<KXApiObject> message) {
  auto req = std::make_shared<SendMessageToKXReq>();
  req->message = std::move(message);
  // sendReq lets only type 1 through; a request with another type is answered with -1.
  req->type = 1;
  return req;
}

std::shared_ptr<SendMessageToKXResp> SendMessageToKXResp::respWithResult(std::optional<std::string> result,
                                                                         std::optional<std::string> errorDescription,
                                                                         std::optional<std::string> extendInfo) {
  auto resp = std::make_shared<SendMessageToKXResp>();
  resp->result = std::move(result);
  resp->errorDescription = std::move(errorDescription);
  resp->extendInfo = std::move(extendInfo);
  // Meant for the delegate's onResp: sendResp has no route for type 2 and would answer -1.
  resp->type = 2;
  return resp;
}

std::shared_ptr<ShowMessageFromKXReq> ShowMessageFromKXReq::reqWithContent(std::shared_ptr<KXApiObject> message) {
  auto req = std::make_shared<ShowMessageFromKXReq>();
  req->message = std::move(message);
  req->type = 2;
  return req;
}

std::shared_ptr<ShowMessageFromKXResp> ShowMessageFromKXResp::respWithResult(std::optional<std::string> result,
                                                                             std::optional<std::string> errorDescription) {
  // The type is not set here. sendResp routes type 0 to sendShowMessageFromKXResp, so this record
  // depends on the default type of its base being 0.
  auto resp = std::make_shared<ShowMessageFromKXResp>();
  resp->result = std::move(result);
  resp->errorDescription = std::move(errorDescription);
  return resp;
}

namespace {

// Gives the record as a T only if its real class is T itself; null and objects of derived classes
// give null. The static_cast is correct because typeid has just confirmed the class, which
// requires the base to have virtual functions.
template <class T, class U>
T* exactly(const std::shared_ptr<U>& record) {
  return record && typeid(*record) == typeid(T) ? static_cast<T*>(record.get()) : nullptr;
}

// Gives -1 for a record of another class and 4 for a request without content; otherwise the
// script's own integer is returned, so a caller cannot tell a script answer of 4 from missing
// content.
int sendWithType(const std::shared_ptr<KXBaseReq>& req, uint32_t messageType) {
  auto* send = exactly<SendMessageToKXReq>(req);
  if (!send) return -1;
  auto message = KXApiMessage::messageWithObject(send->message, messageType);
  if (!message->object) return 4;
  return JSKXApi::js_sendMessageToKX(message);
}

}  // namespace

int KXApiInterface::sendReq(const std::shared_ptr<KXBaseReq>& req) {
  if (!req || req->type != 1) return -1;
  return sendMessageToKXWithReq(req);
}

int KXApiInterface::SendReqToMarfo(const std::shared_ptr<KXBaseReq>& req) {
  if (!req || req->type != 1) return -1;
  return sendMessageToKXMarfoWithReq(req);
}

// The two senders differ only in the message type, 5 or 7. Neither looks at the request's type,
// which their callers sendReq and SendReqToMarfo have tested.
int KXApiInterface::sendMessageToKXWithReq(const std::shared_ptr<KXBaseReq>& req) { return sendWithType(req, 5); }
int KXApiInterface::sendMessageToKXMarfoWithReq(const std::shared_ptr<KXBaseReq>& req) { return sendWithType(req, 7); }

int KXApiInterface::sendResp(const std::shared_ptr<KXBaseResp>& resp) {
  if (!resp) return -1;
  if (resp->type == 0) return sendShowMessageFromKXResp(resp);
  if (resp->type == 1) return sendGetMessageFromKXResp(resp);
  return -1;
}

int KXApiInterface::sendGetMessageFromKXResp(const std::shared_ptr<KXBaseResp>& resp) {
  auto* get = exactly<GetMessageFromKXResp>(resp);
  if (!get) return -1;
  auto message = KXApiMessage::messageWithObject(get->message, 4);
  return KXApi::sendMessage(message.get());
}

int KXApiInterface::sendShowMessageFromKXResp(const std::shared_ptr<KXBaseResp>& resp) {
  auto* show = exactly<ShowMessageFromKXResp>(resp);
  if (!show) return -1;
  // The message can carry only a share object, so the two texts of the response travel in a result
  // object; its title and description are left unset.
  auto result = std::make_shared<KXApiResultObject>();
  result->error = show->result;
  result->errorDescription = show->errorDescription;
  auto message = KXApiMessage::messageWithObject(result, 2);
  return KXApi::sendMessage(message.get());
}

// The return value tells whether the object was a result, not whether anyone was told: without a
// delegate it is still true.
bool KXApiInterface::responseToSendMessageToKX(const std::shared_ptr<KXApiObject>& object,
                                               KXApiInterfaceDelegate* delegate) {
  auto* result = exactly<KXApiResultObject>(object);
  if (!result) return false;
  if (delegate) delegate->onResp(SendMessageToKXResp::respWithResult(result->error, result->errorDescription, result->extendInfo));
  return true;
}

void KXApiInterface::showMessageRequestFromKX(const std::shared_ptr<KXApiObject>& object,
                                              KXApiInterfaceDelegate* delegate) {
  if (delegate) delegate->onReq(ShowMessageFromKXReq::reqWithContent(object));
}

void KXApiInterface::getMessageRequestFromKX(KXApiInterfaceDelegate* delegate) {
  if (delegate) delegate->onReq(GetMessageFromKXReq::req());
}

// True means that the message's type was handled, even when the delegate is null. A URL that gives
// no message, type 0 and types above 6 give false, and so does type 6 when its object is not
// exactly a KXApiResultObject: a text object there reaches no delegate.
bool KXApiInterface::handleOpenURL(const std::string& url, KXApiInterfaceDelegate* delegate) {
  auto message = KXApi::handleOpenURL(url);
  if (!message) return false;
  switch (message->type) {
    // The object is passed on untested, so onReq has to expect a request whose message is null or
    // of any kind.
    case 1: showMessageRequestFromKX(message->object, delegate); return true;
    case 2:
    case 4:
    case 5: KXApi::sendMessage(message.get()); return true;
    case 3: getMessageRequestFromKX(delegate); return true;
    case 6: return responseToSendMessageToKX(message->object, delegate);
    default: return false;
  }
}

bool KXApiInterface::isKXInstalled() { return KXApi::isKXInstalled(); }
bool KXApiInterface::isKXSupportApi() { return KXApi::isKXSupportApi(); }
bool KXApiInterface::openKX() { return KXApi::openKXApp(); }
std::string KXApiInterface::getKXInstallUrl() { return KXApi::getKXInstallURL(); }
void KXApiInterface::getKXUinOnlineStatues(const std::vector<std::string>& uins,
                                           std::weak_ptr<KXApiInterfaceDelegate> delegate) {
  KXApi::getKXUinOnlineStatues(uins, std::move(delegate));
}
