/*
 * Two record families, rooted at KXBaseReq and KXBaseResp, carry the traffic, and KXApiInterface
 * is a set of static functions that take such records or hand incoming ones to a delegate. The get
 * and show kinds carry a KXApiObject where there is content to pass, while the answer to a send is
 * built from three optional texts. Records travel as shared pointers to their base, so a receiver
 * has to find the concrete kind at run time.
 */
#pragma once
// The request interface of the messenger share SDK: share requests go to the open platform's
// script (a type-5 or type-7 message); return URLs come back as request or response records for
// the application's delegate. Integer results are codes: -1 a record of the wrong kind, 4 a send
// without object, otherwise the script's answer. Main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "share/sdk/kx/kx_api_object.hpp"

// The virtual destructor makes the family polymorphic, which a dynamic cast from a base pointer to
// a concrete request needs.
struct KXBaseReq {
  virtual ~KXBaseReq() = default;
  int32_t type = 0;
};

struct KXBaseResp {
  virtual ~KXBaseResp() = default;
  // Optional keeps a text that was not given apart from one given as empty.
  std::optional<std::string> result;
  std::optional<std::string> errorDescription;
  int32_t type = 0;
  std::optional<std::string> extendInfo;
};

// Carries nothing beyond the base: the request asks for content, and the content travels in
// GetMessageFromKXResp.
struct GetMessageFromKXReq : KXBaseReq {
  static std::shared_ptr<GetMessageFromKXReq> req() { return std::make_shared<GetMessageFromKXReq>(); }
};

struct GetMessageFromKXResp : KXBaseResp {
  static std::shared_ptr<GetMessageFromKXResp> respWithContent(std::shared_ptr<KXApiObject> message);
  std::shared_ptr<KXApiObject> message;
};

struct SendMessageToKXReq : KXBaseReq {
  static std::shared_ptr<SendMessageToKXReq> reqWithContent(std::shared_ptr<KXApiObject> message);
  std::shared_ptr<KXApiObject> message;
};

struct SendMessageToKXResp : KXBaseResp {
  static std::shared_ptr<SendMessageToKXResp> respWithResult(std::optional<std::string> result,
                                                             std::optional<std::string> errorDescription,
                                                             std::optional<std::string> extendInfo);
};

struct ShowMessageFromKXReq : KXBaseReq {
  static std::shared_ptr<ShowMessageFromKXReq> reqWithContent(std::shared_ptr<KXApiObject> message);
  std::shared_ptr<KXApiObject> message;
};

struct ShowMessageFromKXResp : KXBaseResp {
  static std::shared_ptr<ShowMessageFromKXResp> respWithResult(std::optional<std::string> result,
                                                               std::optional<std::string> errorDescription);
};

// onReq and onResp must be implemented; isOnlineResponse has an empty default, so a delegate
// without interest in account statuses can leave it out.
class KXApiInterfaceDelegate {
 public:
  virtual ~KXApiInterfaceDelegate() = default;
  virtual void onReq(const std::shared_ptr<KXBaseReq>& req) = 0;
  virtual void onResp(const std::shared_ptr<KXBaseResp>& resp) = 0;
  // Account number -> "YES" or "NO".
  virtual void isOnlineResponse(const std::map<std::string, std::string>& statuses) { (void)statuses; }
};

struct KXApiInterface {
  static int sendReq(const std::shared_ptr<KXBaseReq>& req);
  static int SendReqToMarfo(const std::shared_ptr<KXBaseReq>& req);
  static int sendMessageToKXWithReq(const std::shared_ptr<KXBaseReq>& req);
  static int sendMessageToKXMarfoWithReq(const std::shared_ptr<KXBaseReq>& req);
  static int sendResp(const std::shared_ptr<KXBaseResp>& resp);
  static int sendGetMessageFromKXResp(const std::shared_ptr<KXBaseResp>& resp);
  static int sendShowMessageFromKXResp(const std::shared_ptr<KXBaseResp>& resp);
  static bool responseToSendMessageToKX(const std::shared_ptr<KXApiObject>& object, KXApiInterfaceDelegate* delegate);
  static void showMessageRequestFromKX(const std::shared_ptr<KXApiObject>& object, KXApiInterfaceDelegate* delegate);
  static void getMessageRequestFromKX(KXApiInterfaceDelegate* delegate);
  static bool handleOpenURL(const std::string& url, KXApiInterfaceDelegate* delegate);

  static bool isKXInstalled();
  static bool isKXSupportApi();
  static bool openKX();
  static std::string getKXInstallUrl();
  // The weak pointer does not prolong the delegate's life. The status task locks its delegate when
  // the answer has arrived and makes no call after a failed connection, so isOnlineResponse may
  // not come.
  static void getKXUinOnlineStatues(const std::vector<std::string>& uins, std::weak_ptr<KXApiInterfaceDelegate> delegate);
};
