#pragma once
// MailComposeViewController: the mail composer, as the phone's own one is used: the caller sets
// the subject, the body (HTML or plain) and attachments and presents it; the user types the
// recipients ("收件人", several separated by commas or blanks), may edit the subject and taps
// "发送", "存草稿" or "取消". A sent mail goes to the mail outbox (mail_outbox.hpp) and the
// delegate hears MailComposeResultSent; "发送" does nothing while a recipient is missing or is not
// an address (the phone keeps its button disabled then); a mail the outbox could not take is
// MailComposeResultFailed (with the reason); a saved draft is MailComposeResultSaved;
// cancel is MailComposeResultCancelled. The delegate dismisses the composer. The body is shown as
// text (an HTML body without its tags).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/messaging/mail_outbox.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_bar.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

enum MailComposeResult : int {
  MailComposeResultCancelled = 0,
  MailComposeResultSaved = 1,
  MailComposeResultSent = 2,
  MailComposeResultFailed = 3,
};

class MailComposeViewController;

class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                                        const std::optional<Error>& error) = 0;
};

class MailComposeViewController : public ViewController {
 public:
  static constexpr double kBarHeight = 44;

  // Whether this device can send mail: the outbox folder can be made or written.
  static bool canSendMail(const MailOutbox& outbox = MailOutbox());

  explicit MailComposeViewController(MailOutbox outbox = MailOutbox(), MailOutbox drafts = MailOutbox(MailOutbox::draftsFolder()))
      : outbox_(std::move(outbox)), drafts_(std::move(drafts)) {}

  void setToRecipients(std::vector<std::string> recipients);
  void setSubject(std::string subject);
  void setMessageBody(std::string body, bool isHTML);
  void addAttachmentData(Data data, std::string mimeType, std::string fileName);
  void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The mail as it stands (the fields' texts).
  MailMessage message() const;

  void loadView() override;
  void send();
  void saveDraft();
  void cancel();

  TextField* recipientsField() const { return recipientsField_.get(); }
  TextField* subjectField() const { return subjectField_.get(); }
  TextView* bodyView() const { return bodyView_.get(); }
  Button* sendButton() const { return sendButton_.get(); }
  Button* draftButton() const { return draftButton_.get(); }
  Button* cancelButton() const { return cancelButton_.get(); }

 private:
  void finish(MailComposeResult result, const std::optional<Error>& error);

  MailOutbox outbox_, drafts_;
  MailMessage message_;
  bool finished_ = false;
  std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Button> sendButton_, draftButton_, cancelButton_;
  std::shared_ptr<TextField> recipientsField_, subjectField_;
  std::shared_ptr<TextView> bodyView_;
};

}  // namespace platform
