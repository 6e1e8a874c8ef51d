/*
 * Builds the message screen in code and turns its contents into one outbox file. Recipients and
 * body may be set before or after the view is loaded: the setters keep the values in fields and
 * update the widgets if they exist, and loadView() fills new widgets from the fields. send()
 * gathers the recipients, writes through the outbox and ends in finish(), as cancel() does.
 * finish() reports a single result to the delegate, after which the composer accepts no further
 * send or cancel.
 */
#include "platform/messaging/sms_composer_view_controller.hpp"

#include <unistd.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/log.hpp"
#include "platform/graphics/font.hpp"
#include "platform/messaging/outbox_folder.hpp"

namespace platform {

namespace {

std::string joined(const std::vector<std::string>& recipients) {
  std::string text;
  for (const auto& recipient : recipients) text += (text.empty() ? "" : "、") + recipient;
  return text;
}

}  // namespace

bool SMSComposerViewController::canSendText(const SMSOutbox& outbox) {
  return outboxFolderTakesNewFiles(outbox.folder());
}

void SMSComposerViewController::setRecipients(std::vector<std::string> recipients) {
  recipients_ = std::move(recipients);
  if (recipientsLabel_) recipientsLabel_->setText("收件人：" + joined(recipients_));
}

void SMSComposerViewController::setBody(std::string body) {
  body_ = std::move(body);
  if (bodyView_) bodyView_->setText(body_);
}

// Once the text view exists it holds the current text, because the user's edits are not copied
// back to body_.
std::string SMSComposerViewController::body() const { return bodyView_ ? bodyView_->text() : body_; }

void SMSComposerViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const Rect bounds = root.bounds();
  root.setBackgroundColor(Color{0.94, 0.94, 0.94, 1});
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, bounds.width(), kBarHeight));
  bar_->setTitle("新信息");
  root.addSubview(bar_);
  cancelButton_ = std::make_shared<Button>(Rect(8, 7, 56, 30));
  cancelButton_->setTitle("取消", ControlStateNormal);
  cancelButton_->setTitleColor(Color{0.1, 0.4, 0.9, 1}, ControlStateNormal);
  cancelButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { cancel(); });
  root.addSubview(cancelButton_);
  sendButton_ = std::make_shared<Button>(Rect(bounds.width() - 64, 7, 56, 30));
  sendButton_->setTitle("发送", ControlStateNormal);
  sendButton_->setTitleColor(Color{0.1, 0.4, 0.9, 1}, ControlStateNormal);
  sendButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { send(); });
  root.addSubview(sendButton_);
  recipientsLabel_ = std::make_shared<Label>(Rect(12, kBarHeight + 8, bounds.width() - 24, 40));
  recipientsLabel_->setNumberOfLines(2);
  recipientsLabel_->setFont(Font::systemFont(14));
  recipientsLabel_->setText("收件人：" + joined(recipients_));
  root.addSubview(recipientsLabel_);
  // Decided once, at loading: recipients set later change the label but do not remove this field.
  // In a view 320 wide the field starts at 72 and is 236 wide, so it ends at 308, level with the
  // label's right edge.
  if (recipients_.empty()) {
    recipientsLabel_->setText("收件人：");
    recipientsField_ = std::make_shared<TextField>(Rect(72, kBarHeight + 8, bounds.width() - 84, 36));
    recipientsField_->setPlaceholder("号码");
    root.addSubview(recipientsField_);
  }
  bodyView_ = std::make_shared<TextView>(Rect(12, kBarHeight + 56, bounds.width() - 24, 160));
  bodyView_->setText(body_);
  root.addSubview(bodyView_);
}

void SMSComposerViewController::send() {
  // finish() has the same test, but without this one a second tap would write a second file before
  // getting there.
  if (finished_) return;
  std::vector<std::string> recipients = recipients_;
  if (recipients.empty() && recipientsField_) {
    std::string current;
    // The added blank closes the last number. "123, 456" yields "123" at the comma, nothing at the
    // blank after it, since current is empty, and "456" at the added blank.
    for (char c : recipientsField_->text() + " ") {
      if (c == ',' || c == ' ' || c == ';') {
        if (!current.empty()) recipients.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
  }
  // Like the phone's send button, disabled until there is a recipient.
  if (recipients.empty()) return;
  const auto written = outbox_.write({recipients, body()}, Clock::current()->wallTime());
  if (!written) {
    logf(LogLevel::Warning, "SMSComposer", "the message was not sent: %s", written.error().description.c_str());
    finish(MessageComposeResultFailed);
    return;
  }
  finish(MessageComposeResultSent);
}

void SMSComposerViewController::cancel() { finish(MessageComposeResultCancelled); }

void SMSComposerViewController::finish(MessageComposeResult result) {
  if (finished_) return;
  // Set before the delegate is called, so a send() or cancel() made from inside the callback does
  // nothing.
  finished_ = true;
  // The delegate may dismiss and release this screen.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->messageComposeViewControllerDidFinishWithResult(*this, result);
}

}  // namespace platform
