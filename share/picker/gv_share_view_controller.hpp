#pragma once
// GVShareViewController: the one entry through which a screen shares something. The screen
// creates it for its navigation controller, names the channels it offers (gv_share_channels.hpp;
// none: the default list) and starts it; the picker shows a sheet with a button for each channel
// that is available now, asks the screen for the title, text, URL and image of the chosen
// channel, hands them on (the SMS or mail composer, the messaging app, the messenger, the share
// composer for the microblog and the social space) and tells the screen how it ended. Links in
// an SMS, and messenger links holding "#", are shortened first; without a short link nothing is
// sent and the share fails. A share handed to another app ends when the user comes back (the
// app's return, or 0.3 s after the application returns to the foreground).
//
// The mail's HTML body escapes the screen's text and link, so that a place name cannot add markup.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image.hpp"
#include "platform/messaging/mail_composer_view_controller.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "share/channels/gv_share_channels.hpp"
#include "share/composer/gv_share_compose_view_controller.hpp"
#include "share/composer/kx_micro_blog_view_controller.hpp"
#include "share/picker/gv_grid_action_sheet.hpp"

class GVShareViewController;

// The sharing screen. The content methods may answer nothing (nil).
class GVShareViewControllerDelegate {
 public:
  virtual ~GVShareViewControllerDelegate() = default;
  virtual std::optional<std::string> shareViewControllerTitleForChannel(GVShareViewController&, std::string_view) { return {}; }
  virtual std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController&, std::string_view) { return {}; }
  virtual std::optional<std::string> shareViewControllerUrlForChannel(GVShareViewController&, std::string_view) { return {}; }
  virtual std::shared_ptr<const platform::Image> shareViewControllerImageForChannel(GVShareViewController&, std::string_view) {
    return nullptr;
  }
  virtual void shareViewControllerDidPickupChannel(GVShareViewController&, std::string_view) {}
  virtual void shareViewControllerDidFinishWithType(GVShareViewController&, GVShareFinishType) {}
};

class GVShareViewController : public platform::ActionSheetDelegate,
                              public platform::MessageComposeViewControllerDelegate,
                              public platform::MailComposeViewControllerDelegate,
                              public GVShareComposeViewControllerDelegate,
                              public KXMicroBlogViewControllerDelegate,
                              public std::enable_shared_from_this<GVShareViewController> {
 public:
  static constexpr double kReturnCheckDelaySeconds = 0.3;
  static constexpr double kShortURLFailureDelaySeconds = 1.0;

  // Whether each channel can be used now; the defaults ask the device and the adapters.
  struct Availability {
    std::function<bool()> canSendText, canSendMail, isMobileKXAvailable, canSendToSession, canSendToTimeline, isPeloryLogined;
    static Availability system();
  };
  // What a channel is handed to; the defaults are the adapters and the platform's composers.
  struct Senders {
    std::function<void(const std::string& longURL, std::function<void(const std::optional<std::string>&)>)> shortenURL;
    std::function<void(const std::optional<std::string>& title, const std::optional<std::string>& text,
                       const std::shared_ptr<const platform::Image>& image, const std::optional<std::string>& url)>
        sendToMobileKX, sendToSession;
    std::function<void(const std::optional<std::string>& title, const std::shared_ptr<const platform::Image>& image,
                       const std::optional<std::string>& url)>
        sendToTimeline;
    // The composers' outboxes (empty: the platform's own).
    std::optional<platform::SMSOutbox> smsOutbox;
    std::optional<platform::MailOutbox> mailOutbox;
    static Senders system();
  };

  static std::shared_ptr<GVShareViewController> create(platform::NavigationController* presentingContext,
                                                       Availability availability = Availability::system(),
                                                       Senders senders = Senders::system());
  GVShareViewController(platform::NavigationController* presentingContext, Availability availability, Senders senders);
  ~GVShareViewController() override;

  platform::NavigationController* presentingContext() const { return presentingContext_; }
  // Not retained; a screen that presents the picker again from elsewhere names its navigation.
  void setPresentingContext(platform::NavigationController* context) { presentingContext_ = context; }
  void setDelegate(std::weak_ptr<GVShareViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::vector<std::string>& candidateChannels() const { return candidateChannels_; }
  void setCandidateChannels(std::vector<std::string> channels) { candidateChannels_ = std::move(channels); }
  const std::optional<std::string>& channel() const { return channel_; }
  const std::shared_ptr<GVShareComposeViewController>& composeViewController() const { return composeViewController_; }
  GVGridActionSheet* sheet() const { return sheet_.get(); }

  void start();
  // The channels start() offers, in order, after their availability.
  std::vector<std::string> offeredChannels() const;
  void buttonClicked(const std::string& title);
  void notifyDidFinishWithType(GVShareFinishType type);
  void handleBack() override;

  // Returns from the other apps.
  void handleApplicationWillEnterForeground();
  void handleDidStopWithApplicationSwitchingRequest();
  void handleDunamiDidFinish();
  void handleMobileKXDidFinish();

  // ActionSheetDelegate: the dispatch.
  void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
  // The platform's composers.
  void messageComposeViewControllerDidFinishWithResult(platform::SMSComposerViewController& controller,
                                                       platform::MessageComposeResult result) override;
  void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& controller,
                                                platform::MailComposeResult result,
                                                const std::optional<platform::Error>& error) override;
  // The share composer.
  void shareComposeViewControllerDidFinishWithResult(GVShareComposeViewController& controller, int result) override;

  // The mail's HTML body.
  static std::string mailBody(const std::optional<std::string>& text, const std::optional<std::string>& url);

 private:
  // The sheet goes into the top screen's view; toasts, and the wait for a short link, cover the
  // whole navigation controller, bar included.
  platform::View* presentingView() const;
  platform::View* contextView() const;
  void addItemIn(std::vector<std::shared_ptr<platform::Button>>& buttons, const std::string& channel) const;
  bool isAvailable(std::string_view channel) const;
  void dispatch();
  void shortenThen(const std::string& url, std::function<void(const std::string&)> then);
  void sendSMSWithText(const std::string& text);
  void shortURLDidFail();
  void finishComposer(platform::ViewController& composer, const char* toast, GVShareFinishType type);

  platform::NavigationController* presentingContext_;  // not retained
  Availability availability_;
  Senders senders_;
  std::weak_ptr<GVShareViewControllerDelegate> delegate_;
  std::vector<std::string> candidateChannels_;
  std::optional<std::string> channel_;
  std::shared_ptr<GVShareComposeViewController> composeViewController_;
  std::shared_ptr<GVGridActionSheet> sheet_;
  std::shared_ptr<platform::ViewController> platformComposer_;
  char returnCheckKey_ = 0;  // the address keys the pending return check
  platform::ObserverToken foregroundObserver_, dunamiObserver_, mobileKXObserver_;
};
