#pragma once
// GVShareComposeViewController: the card in which the user edits a microblog or social-space
// share before sending it. It slides down over the sharing screen with the text, the picture and
// a counter of the 140 characters left (the link appended at sending is not counted; the send
// button works only with 0 or more left), sends microblog posts through the microblog manager
// with a sending toast and a time-out (30 s, 60 s on a cellular network), shows the microblog's
// failures and stays open after them, and tells its delegate the end: 0 sent, 1 failed, 2
// cancelled. Nothing sends to the social space: its send button only makes the card inert, as it
// always did; cancel still closes it. The card answers the notices a social-space sender would
// post (below), so that one can be added without touching it.
//
// GVShareComposeView is its view: the card (its last subview) is 136 points tall when the view is
// at most 320 points tall, else 196.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "account/login/kx_login_delegate.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "share/microblog/micro_blog_delegate.hpp"
#include "widgets/gv_row_lined_text_view.hpp"
#include "widgets/gv_toast_view.hpp"

class KXMicroBlogManager;
class GVShareComposeViewController;

// What a sender to the social space would post: the sending began; it ended (the object a boolean
// Value: sent or not); it needs the messenger account signed in first.
inline constexpr std::string_view GVMarfoDidStartSendingNotification = "GVMarfoDidStartSendingNotification";
inline constexpr std::string_view GVMarfoDidFinishSendingNotification = "GVMarfoDidFinishSendingNotification";
inline constexpr std::string_view GVMarfoNeedsKXLoginNotification = "GVMarfoNeedsKXLoginNotification";

enum GVShareComposeResult : int {
  GVShareComposeResultSent = 0,
  GVShareComposeResultFailed = 1,
  GVShareComposeResultCancelled = 2,
};

class GVShareComposeViewControllerDelegate {
 public:
  virtual ~GVShareComposeViewControllerDelegate() = default;
  virtual void shareComposeViewControllerDidFinishWithResult(GVShareComposeViewController& controller, int result) = 0;
};

class GVShareComposeView : public platform::View {
 public:
  using View::View;
  void layoutSubviews() override;
};

class GVShareComposeViewController : public platform::ViewController,
                                     public platform::TextViewDelegate,
                                     public platform::AlertViewDelegate,
                                     public KXLoginDelegate,
                                     public MicroBlogDelegate {
 public:
  static constexpr int kMaxCharacters = 140;
  static constexpr double kAnimationSeconds = 0.3;
  static constexpr double kToastSeconds = 0.8;

  // The microblog manager (null: the shared one).
  explicit GVShareComposeViewController(std::shared_ptr<KXMicroBlogManager> microBlog = nullptr);
  ~GVShareComposeViewController() override;

  void setDelegate(std::weak_ptr<GVShareComposeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  platform::NavigationController* presentingContext() const { return presentingContext_; }
  void setPresentingContext(platform::NavigationController* context) { presentingContext_ = context; }
  const std::string& channel() const { return channel_; }
  void setChannel(std::string channel) { channel_ = std::move(channel); }
  void setText(std::string text) { text_ = std::move(text); }
  void setUrl(std::string url) { url_ = std::move(url); }
  void setImage(std::shared_ptr<const platform::Image> image) { image_ = std::move(image); }
  const std::string& url() const { return url_; }

  void loadView() override;
  void viewDidLoad() override;
  void start();
  void end();
  void rebuildView();

  void updateCharCount();
  std::string composedTextToSend() const;
  void handleCancelButton();
  void handleSendButton();
  void disableUIButCancel();
  void enableUI();
  void doSendBegin();
  void doSendFinish();
  void doTimeOut();
  void sendZgFenlo();
  void cancelMarfoSending();
  void showKXLogin();
  // A social-space sender's notices.
  void handleMarfoDidStartSending();
  void handleMarfoDidFinishSending(bool sent);
  void handleNeedsKXLogin();
  bool isSending() const { return toastView_ != nullptr; }

  // MicroBlogDelegate.
  void microBlogDidBegin() override { doSendBegin(); }
  void microBlogDidFinished() override;
  void microBlogDidFailWithError(const std::optional<platform::Error>& error) override;
  void microBlogDidCancel() override;
  platform::NavigationController* microBlogNavigationController() override { return presentingContext_; }
  platform::NavigationController* navigationController() const override { return presentingContext_; }
  // KXLoginDelegate.
  void KXLoginDidCancel() override { cancelMarfoSending(); }
  void KXLoginDidFinish() override {}
  // TextViewDelegate and AlertViewDelegate.
  void textViewDidChange(platform::TextView&) override { updateCharCount(); }
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  // The parts, for the screens and tests.
  platform::View* cardView() const { return cardView_.get(); }
  GVRowLinedTextView* textView() const { return textView_.get(); }
  platform::ImageView* imageView() const { return imageView_.get(); }
  platform::Label* charCountLabel() const { return charCountLabel_.get(); }
  platform::Label* topTitle() const { return topTitle_.get(); }
  platform::Button* cancelButton() const { return cancelButton_.get(); }
  platform::Button* sendButton() const { return sendButton_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }

 private:
  KXMicroBlogManager& microBlog();
  // The card goes into the top screen's view; the toasts cover the whole navigation controller.
  platform::View* presentingView() const;
  platform::View* contextView() const;
  void report(int result);
  void showAlert(int64_t code);

  std::shared_ptr<KXMicroBlogManager> microBlog_;
  std::weak_ptr<GVShareComposeViewControllerDelegate> delegate_;
  platform::NavigationController* presentingContext_ = nullptr;  // not retained
  std::string channel_, text_, url_;
  std::shared_ptr<const platform::Image> image_;
  std::shared_ptr<platform::View> cardView_;
  std::shared_ptr<GVRowLinedTextView> textView_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::Label> charCountLabel_, topTitle_;
  std::shared_ptr<platform::Button> cancelButton_, sendButton_;
  std::shared_ptr<GVToastView> toastView_;
  std::shared_ptr<platform::AlertView> alertView_;
  char timeoutKey_ = 0;
  platform::ObserverToken marfoStartObserver_, marfoFinishObserver_, needsLoginObserver_;
};
