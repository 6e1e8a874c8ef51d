#pragma once
// SMSComposerViewController: the text message composer, as the phone's own one is used: the
// caller sets the recipients and the body and presents it; the user types recipients when the
// caller named none ("收件人", numbers separated by commas or blanks), edits the body and taps
// "发送" or "取消". A sent message goes to the outbox (sms_outbox.hpp) and the delegate hears
// MessageComposeResultSent; a message the outbox could not take is MessageComposeResultFailed;
// the cancel button is MessageComposeResultCancelled. The delegate dismisses the composer.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/messaging/sms_outbox.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_bar.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

enum MessageComposeResult : int {
  MessageComposeResultCancelled = 0,
  MessageComposeResultSent = 1,
  MessageComposeResultFailed = 2,
};

class SMSComposerViewController;

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  virtual void messageComposeViewControllerDidFinishWithResult(SMSComposerViewController& controller,
                                                               MessageComposeResult result) = 0;
};

class SMSComposerViewController : public ViewController {
 public:
  static constexpr double kBarHeight = 44;

  // Whether this device can send text: the outbox folder can be made or written.
  static bool canSendText(const SMSOutbox& outbox = SMSOutbox());

  explicit SMSComposerViewController(SMSOutbox outbox = SMSOutbox()) : outbox_(std::move(outbox)) {}

  void setRecipients(std::vector<std::string> recipients);
  void setBody(std::string body);
  const std::vector<std::string>& recipients() const { return recipients_; }
  std::string body() const;
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void send();
  void cancel();

  Button* sendButton() const { return sendButton_.get(); }
  Button* cancelButton() const { return cancelButton_.get(); }
  Label* recipientsLabel() const { return recipientsLabel_.get(); }
  TextView* bodyView() const { return bodyView_.get(); }
  // Where the user types numbers when the caller named no recipient.
  TextField* recipientsField() const { return recipientsField_.get(); }

 private:
  void finish(MessageComposeResult result);

  SMSOutbox outbox_;
  std::vector<std::string> recipients_;
  std::string body_;
  bool finished_ = false;
  std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Button> sendButton_, cancelButton_;
  std::shared_ptr<Label> recipientsLabel_;
  std::shared_ptr<TextView> bodyView_;
  std::shared_ptr<TextField> recipientsField_;
};

}  // namespace platform
