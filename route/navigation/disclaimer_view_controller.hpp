#pragma once
// DisclaimerViewController: the driving-safety notice accepted before navigating. Accepting
// records "kDisclaimerAccepted" and posts GVDisclaimerAcceptedNotification with the observer that
// asked for the notice (the main screen then starts navigation); rejecting clears it. The
// never-remind check decides "KRemindedAgain" (show before every navigation). The screen
// removes its own view. Main thread only.
#include <functional>
#include <memory>

#include "platform/ui/button.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"

inline constexpr const char* kGVDisclaimerAcceptedNotification = "GVDisclaimerAcceptedNotification";

class DisclaimerViewController : public platform::ViewController {
 public:
  static constexpr int kAcceptButtonTag = 2;
  static constexpr int kRejectButtonTag = 3;
  static const char* const kNoticeText;

  void loadView() override;
  void viewDidLoad() override;

  void handleAcceptButton();
  void handleRejectButton();
  void handleRemindAgainButton();

  // The object that asked for the notice (not owned); the accepted notification carries it.
  const void* observer() const { return observer_; }
  void setObserver(const void* observer) { observer_ = observer; }
  platform::TextView* contentTextView() const { return contentTextView_.get(); }
  platform::Button* neverRemindButton() const { return neverRemindButton_.get(); }
  platform::Button* acceptButton() const { return acceptButton_.get(); }
  platform::Button* rejectButton() const { return rejectButton_.get(); }

 private:
  const void* observer_ = nullptr;
  std::shared_ptr<platform::TextView> contentTextView_;
  std::shared_ptr<platform::Button> neverRemindButton_;
  std::shared_ptr<platform::Button> acceptButton_;
  std::shared_ptr<platform::Button> rejectButton_;
};
