/*
 * Shows a compose screen over a MailMessage and turns it into a file in the outbox or the drafts
 * folder. Until loadView() has made the fields, the setters only store into message_; afterwards
 * they fill the fields too, and message() reads the user's edits back. send() and saveDraft() hand
 * that snapshot to MailOutbox::write. Results pass through finish(), which accepts one for the
 * life of the controller.
 */
#include "platform/messaging/mail_composer_view_controller.hpp"

#include <unistd.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/graphics/font.hpp"
#include "platform/messaging/outbox_folder.hpp"

namespace platform {

namespace {

// The text of an HTML body, for showing: tags dropped, the few entities the composer's callers
// write turned back.
std::string visibleText(const std::string& html) {
  // Tags go before entities are turned back, so "&lt;b&gt;" is shown as "<b>" and not dropped as a
  // tag.
  std::string out;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      out += c;
    }
  }
  // "&amp;" must come last: "&amp;lt;" then ends as the "&lt;" that was meant, while an earlier
  // turn would make it "<". Searching on behind each replacement keeps a new '&' from being read
  // again.
  for (const auto& [entity, text] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (size_t at = out.find(entity); at != std::string::npos; at = out.find(entity, at + text.size())) {
      out.replace(at, entity.size(), text);
    }
  }
  return out;
}

std::vector<std::string> splitRecipients(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text + " ") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

}  // namespace

bool MailComposeViewController::canSendMail(const MailOutbox& outbox) {
  return outboxFolderTakesNewFiles(outbox.folder());
}

// Joins with ", ", which splitRecipients takes apart again when message() reads the field.
void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
  message_.recipients = std::move(recipients);
  if (recipientsField_) {
    std::string text;
    for (const auto& r : message_.recipients) text += (text.empty() ? "" : ", ") + r;
    recipientsField_->setText(text);
  }
}

void MailComposeViewController::setSubject(std::string subject) {
  message_.subject = std::move(subject);
  if (subjectField_) subjectField_->setText(message_.subject);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
  message_.body = std::move(body);
  message_.bodyIsHTML = isHTML;
  if (bodyView_) bodyView_->setText(isHTML ? visibleText(message_.body) : message_.body);
}

void MailComposeViewController::addAttachmentData(Data data, std::string mimeType, std::string fileName) {
  message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

// Works on a copy, so message_ keeps what the caller set. An HTML body is taken from message_,
// because the view holds it without its tags and reading that back would lose the markup.
MailMessage MailComposeViewController::message() const {
  MailMessage message = message_;
  message.from = MailOutbox::fromAddress();
  if (recipientsField_) message.recipients = splitRecipients(recipientsField_->text());
  if (subjectField_) message.subject = subjectField_->text();
  if (bodyView_ && !message.bodyIsHTML) message.body = bodyView_->text();
  return message;
}

void MailComposeViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const Rect bounds = root.bounds();
  root.setBackgroundColor(Color{0.94, 0.94, 0.94, 1});
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, bounds.width(), kBarHeight));
  bar_->setTitle("新邮件");
  root.addSubview(bar_);
  const auto makeButton = [&](Rect frame, const char* title, void (MailComposeViewController::*action)()) {
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(Color{0.1, 0.4, 0.9, 1}, ControlStateNormal);
    // The handler holds a bare this: the controller owns the button, and a shared pointer here
    // would keep both alive for good.
    button->addTarget(this, ControlEventTouchUpInside, [this, action](Control&, const Event*) { (this->*action)(); });
    root.addSubview(button);
    return button;
  };
  cancelButton_ = makeButton(Rect(8, 7, 56, 30), "取消", &MailComposeViewController::cancel);
  // Placed from the right edge: at a width of 320 this button spans 184 to 248 and the send button
  // 256 to 312, leaving gaps of 8.
  draftButton_ = makeButton(Rect(bounds.width() - 136, 7, 64, 30), "存草稿", &MailComposeViewController::saveDraft);
  sendButton_ = makeButton(Rect(bounds.width() - 64, 7, 56, 30), "发送", &MailComposeViewController::send);
  recipientsField_ = std::make_shared<TextField>(Rect(12, kBarHeight + 8, bounds.width() - 24, 36));
  recipientsField_->setPlaceholder("收件人");
  root.addSubview(recipientsField_);
  // Has to follow the making of recipientsField_, as the setter skips a field that is null.
  setToRecipients(message_.recipients);
  subjectField_ = std::make_shared<TextField>(Rect(12, kBarHeight + 52, bounds.width() - 24, 36));
  subjectField_->setPlaceholder("主题");
  subjectField_->setText(message_.subject);
  root.addSubview(subjectField_);
  bodyView_ = std::make_shared<TextView>(Rect(12, kBarHeight + 96, bounds.width() - 24, 160));
  bodyView_->setText(message_.bodyIsHTML ? visibleText(message_.body) : message_.body);
  root.addSubview(bodyView_);
}

void MailComposeViewController::send() {
  if (finished_) return;
  const MailMessage mail = message();
  // Like the phone's send button, which stays disabled until every recipient is an address.
  bool addressed = !mail.recipients.empty();
  for (const auto& recipient : mail.recipients) addressed = addressed && isPlainMailAddress(recipient);
  if (!addressed) {
    // Returns without finish(), so the composer stays open and the user can correct the
    // recipients.
    log(LogLevel::Info, "MailComposer", "the mail has no valid recipient yet");
    return;
  }
  const auto written = outbox_.write(mail, Clock::current()->wallTime());
  if (!written) {
    logf(LogLevel::Warning, "MailComposer", "the mail was not sent: %s", written.error().description.c_str());
    // A failed write ends the composer as well; after it, send() and saveDraft() do nothing.
    finish(MailComposeResultFailed, written.error());
    return;
  }
  finish(MailComposeResultSent, std::nullopt);
}

void MailComposeViewController::saveDraft() {
  if (finished_) return;
  MailMessage draft = message();
  // A draft may have no recipient yet; it is addressed to the sender until it has one.
  if (draft.recipients.empty()) draft.recipients.push_back(draft.from);
  // Recipients are not checked here as in send(); internetMessage does that within the write, and
  // its error reaches the delegate as a failure.
  const auto written = drafts_.write(draft, Clock::current()->wallTime());
  if (!written) {
    finish(MailComposeResultFailed, written.error());
    return;
  }
  finish(MailComposeResultSaved, std::nullopt);
}

void MailComposeViewController::cancel() { finish(MailComposeResultCancelled, std::nullopt); }

// finished_ is set before the delegate is called, so a delegate that calls cancel() or send() in
// turn gets no second result. keep holds the controller until the call returns, even if the
// delegate drops the last other reference; shared_from_this() needs the controller to be owned by
// a shared_ptr.
void MailComposeViewController::finish(MailComposeResult result, const std::optional<Error>& error) {
  if (finished_) return;
  finished_ = true;
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

}  // namespace platform
