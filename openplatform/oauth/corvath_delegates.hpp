#pragma once
// The delegate protocols an application implements for the open-platform SDK: the sign-in's
// three callbacks (required), and the session's optional ones. Optional callbacks that have a
// fallback answer whether they took the call (false: the SDK falls back). Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "openplatform/apprequest/corvath_api_interface.hpp"
#include "openplatform/http/api_response.hpp"
#include "platform/foundation/value.hpp"

class CorvathOAuth;
namespace platform {
class ViewController;
}

class CorvathLoginDelegate {
 public:
  virtual ~CorvathLoginDelegate() = default;
  virtual void corvathDidLogin() = 0;
  virtual void corvathDidNotLogin(bool cancelled) = 0;
  virtual void corvathDidNotNetWork() = 0;
  // The permissions to use instead of those asked for, or nothing.
  virtual std::optional<std::vector<std::string>> getAuthorizedPermissions(const std::vector<std::string>& permissions,
                                                                           const platform::Value& extraParams) {
    return std::nullopt;
  }
};

// A response record (an APIResponse in its keyed-archive Value form: "retCode", "detailRetCode",
// "seq", "errorMsg", "jsonResponse", "message").
using CorvathResponse = platform::Value;

class CorvathSessionDelegate : public CorvathLoginDelegate, public CorvathApiInterfaceDelegate {
 public:
  // Answers whether the delegate took the call.
  virtual bool corvathDidLogout() { return false; }
  virtual void corvathDidUpdate(CorvathOAuth& oauth) {}
  virtual void corvathFailedUpdate(int reason) {}
  virtual bool respondsToUpdate() const { return false; }
  // Nothing: the delegate does not answer.
  virtual std::optional<bool> corvathNeedPerformIncrAuth(CorvathOAuth& oauth, const std::vector<std::string>& permissions) {
    return std::nullopt;
  }
  virtual std::optional<bool> corvathNeedPerformReAuth(CorvathOAuth& oauth) { return std::nullopt; }
  // A story published through the social-space app.
  virtual bool sendStoryResponse(const CorvathResponse& response) { return false; }
  // A command's response by the selector the command names ("appInvitationResponse:").
  virtual bool commandResponse(const std::string& selector, const CorvathResponse& response) { return false; }
  virtual bool responseDidReceived(const CorvathResponse& response, const std::string& message) { return false; }
  // The open API calls' answers, by callback name ("getUserInfoResponse:", "cgiRequest:didResponse:"):
  // asked before each, and sent only when answered yes.
  virtual bool respondsToSelector(const std::string& selector) const { return false; }
  virtual void performSelector(const std::string& selector, const APIResponse& response) {}
  // Upload progress of a call (the head picture), with the call's user data.
  virtual void corvathOAuthDidSendBodyData(int64_t bytesWritten, int64_t totalBytesWritten,
                                           int64_t totalBytesExpectedToWrite, const platform::Value& userData) {}
  // The head-picture screen is done and about to close (`controller`: the screen shown, or null).
  virtual void corvathOAuthDoCloseViewController(CorvathOAuth& oauth, platform::ViewController* controller) {}
  bool onCorvathReq(const std::shared_ptr<CorvathApiReq>&) override { return true; }
  bool onCorvathResp(const std::shared_ptr<CorvathApiResp>&) override { return false; }
};
