#pragma once
// GVSMS: presents the platform's text-message composer with a body and optional recipients over a
// view controller, and dismisses it when the user is done (sent, failed or cancelled alike; the
// caller hears nothing). Without the means to send text nothing happens: callers that must tell
// the user ask canSendText first.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messaging/sms_composer_view_controller.hpp"

class GVSMS : public platform::MessageComposeViewControllerDelegate, public std::enable_shared_from_this<GVSMS> {
 public:
  static std::shared_ptr<GVSMS> sharedInstance();

  static bool canSendText();
  void shareBySMS(const std::string& body, const std::optional<std::vector<std::string>>& telNumbers,
                  platform::ViewController* parentViewController);
  void shareBySMS(const std::string& body, platform::ViewController* parentViewController) {
    shareBySMS(body, std::nullopt, parentViewController);
  }

  void messageComposeViewControllerDidFinishWithResult(platform::SMSComposerViewController& controller,
                                                       platform::MessageComposeResult result) override;

 private:
  platform::ViewController* parentViewController_ = nullptr;  // not retained
};
