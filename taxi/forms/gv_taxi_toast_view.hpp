#pragma once
// GVTaxiToastView: the input panel along the bottom of the taxi screen's entrance state: a
// keyboard button that asks for the text order form and a hold-to-talk button that records a
// voice order while the finger is down, with the voice toast over a dimmed map. Sliding the
// finger off the bar arms cancelling; on release the delegate hears what happened:
//   1 cancelled (lifted outside the bar), 2 recorded long enough (more than 40 ticks of 0.05 s),
//   3 too short, 4 the keyboard button was touched (at once, on touch-down).
// The ticks are the clock's time since the finger went down: a busy main loop fires the timer
// late and skips ticks, and the finger's time still counts whole.
// The ring fills in 5 s and starts again; at 10 s the recorder is stopped while the finger stays
// down. Going to the background or resigning active stops a recording without telling anyone.
// Touches on the panel's transparent part reach the map below.
//
// Main thread only.
#include <memory>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/view.hpp"

class GVTaxiToastView;
class GVTaxiVoiceViewController;

class GVTaxiToastViewDelegate {
 public:
  virtual ~GVTaxiToastViewDelegate() = default;
  virtual void taxiToastViewOperationType(GVTaxiToastView& view, int operationType) = 0;
};

class GVTaxiToastView : public platform::View {
 public:
  enum Operation : int { kOperationCancelled = 1, kOperationVoiceReady = 2, kOperationVoiceTooShort = 3, kOperationKeyboard = 4 };
  static constexpr double kBarHeight = 56;
  static constexpr double kTickSeconds = 0.05;
  static constexpr int kShortestTicks = 40;    // a voice order must be longer than 2 s
  static constexpr int kRingTicks = 100;       // the ring fills in 5 s
  static constexpr int kLongestTicks = 200;    // the recorder stops at 10 s
  static constexpr const char* kHoldTitle = "按住 语音叫车";
  static constexpr const char* kReleaseTitle = "松开结束录音";

  explicit GVTaxiToastView(const platform::Rect& frame);
  ~GVTaxiToastView() override;

  void setDelegate(std::weak_ptr<GVTaxiToastViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void showInView(platform::View& view, const platform::View* belowSubview);
  bool isShowToast() const { return isShowToast_; }
  void setIsShowToast(bool show);
  bool isVoiceFileOK() const { return isVoiceFileOK_; }
  int countDown() const { return countDown_; }

  void layoutSubviews() override;
  bool pointInside(platform::Point point, const platform::Event* event) const override;
  void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) override;

  platform::View* bottomView() const { return bottomView_.get(); }
  platform::View* dimmView() const { return dimmView_.get(); }
  platform::Button* textInputButton() const { return textInputButton_.get(); }
  platform::Button* voiceInputButton() const { return voiceInputButton_.get(); }
  GVTaxiVoiceViewController* taxiVoiceViewController() const { return voiceViewController_.get(); }

  // The main screen's size for the status bar's orientation; the status bar's, longer side first.
  static platform::Size screenSize();
  static platform::Size statusBarSize();

 private:
  void layoutForScreen(double statusBarHeight);
  void updateTimeEvent();
  // Whole ticks since the finger went down, by the clock.
  int ticksHeld() const;
  void tell(int operation);

  std::weak_ptr<GVTaxiToastViewDelegate> delegate_;
  std::shared_ptr<platform::View> dimmView_, bottomView_;
  std::shared_ptr<platform::Button> textInputButton_, voiceInputButton_;
  std::shared_ptr<GVTaxiVoiceViewController> voiceViewController_;
  platform::Point point_;
  std::shared_ptr<platform::Timer> countDownTimer_;
  int countDown_ = 0;
  double heldSince_ = 0;
  bool isVoiceFileOK_ = false;
  bool isShowToast_ = false;
  platform::ObserverToken backgroundObserver_, resignObserver_;
};
