/*
 * Turns one finger's touch into a recorded voice order, a cancel or a request for the keyboard.
 * touchesBegan stores where the finger went down, and the later touch methods judge the gesture by
 * that start. setIsShowToast is the one switch for recorder, timer, dimming and toast; when it
 * closes, it also works out isVoiceFileOK_, which touchesEnded reads to choose what to tell the
 * delegate. The timer's ticks update the ring and enforce the longest recording, while the length
 * of the hold comes from the clock.
 */
#include "taxi/forms/gv_taxi_toast_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/touch.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "taxi/forms/gv_taxi_voice_view_controller.hpp"
#include "taxi/forms/taxi_forms_order.hpp"

using namespace platform;

namespace {

// Caps half the width on the left and sets no vertical cap, so the rounded ends keep their shape
// when a button widens. Gives null if the image is missing.
std::shared_ptr<const Image> stretchedHorizontally(std::string_view name) {
  auto image = imageNamed(name);
  return image ? image->stretchableImage(static_cast<int>(image->size().width / 2), 0) : nullptr;
}

// The right and bottom edges count as outside, so two rectangles that touch never both contain a
// point.
bool contains(const Rect& rect, Point point) {
  return point.x >= rect.x() && point.x < rect.maxX() && point.y >= rect.y() && point.y < rect.maxY();
}

}  // namespace

// Sorts the sides first and then picks by orientation, so it doesn't matter whether the screen
// reports rotated bounds: 320 by 480 and 480 by 320 both give 480 by 320 in landscape.
Size GVTaxiToastView::screenSize() {
  const Rect bounds = Screen::mainScreen().bounds();
  const double longer = std::max(bounds.width(), bounds.height()), shorter = std::min(bounds.width(), bounds.height());
  const InterfaceOrientation orientation = Application::sharedApplication().statusBarOrientation();
  const bool landscape = orientation == InterfaceOrientationLandscapeLeft || orientation == InterfaceOrientationLandscapeRight;
  return landscape ? Size{longer, shorter} : Size{shorter, longer};
}

// Taking the shorter side as the height gives the bar's thickness even when its frame is reported
// upright, such as 20 by 480.
Size GVTaxiToastView::statusBarSize() {
  const Rect frame = Application::sharedApplication().statusBarFrame();
  return Size{std::max(frame.width(), frame.height()), std::min(frame.width(), frame.height())};
}

GVTaxiToastView::GVTaxiToastView(const Rect& frame) : View(frame) {
  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  setUserInteractionEnabled(true);
  setClipsToBounds(false);
  // The children are added back to front: dimming, toast, bottom bar. The bar thus stays bright
  // and visible above the dimming during a recording.
  dimmView_ = std::make_shared<View>(Rect());
  dimmView_->setBackgroundColor(Color::rgba(0, 0, 0, 0.5));
  dimmView_->setHidden(true);
  addSubview(dimmView_);
  voiceViewController_ = std::make_shared<GVTaxiVoiceViewController>();
  addSubview(voiceViewController_->view());

  bottomView_ = std::make_shared<View>(Rect());
  bottomView_->setBackgroundColor(Color::clear());
  bottomView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto background = std::make_shared<ImageView>(Rect());
  background->setImage(stretchedHorizontally("taxi_bg.png"));
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // The background has to stay the bar's first child, because layoutForScreen finds it with
  // subviews().front().
  bottomView_->addSubview(background);
  const unsigned flexible =
      ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin | ViewAutoresizingFlexibleWidth;
  textInputButton_ = std::make_shared<Button>(Rect());
  textInputButton_->setBackgroundImage(stretchedHorizontally("title_button.png"), ControlStateNormal);
  textInputButton_->setBackgroundImage(stretchedHorizontally("title_button.png"), ControlStateHighlighted);
  textInputButton_->setImage(imageNamed("taxi_icon_keyboard.png"), ControlStateNormal);
  // Neither button takes touches itself; the panel receives them and compares the point with the
  // buttons' frames. That lets one hold be followed even after it leaves the button.
  textInputButton_->setUserInteractionEnabled(false);
  textInputButton_->setAutoresizingMask(flexible);
  bottomView_->addSubview(textInputButton_);
  voiceInputButton_ = std::make_shared<Button>(Rect());
  voiceInputButton_->setBackgroundImage(stretchedHorizontally("title_button.png"), ControlStateNormal);
  voiceInputButton_->setTitle(std::string(kHoldTitle), ControlStateNormal);
  voiceInputButton_->setTitleColor(Color::black(), ControlStateNormal);
  voiceInputButton_->titleLabel().setFont(Font::systemFont(16));
  voiceInputButton_->setUserInteractionEnabled(false);
  voiceInputButton_->setAutoresizingMask(flexible);
  bottomView_->addSubview(voiceInputButton_);
  addSubview(bottomView_);
  layoutForScreen(0);

  NotificationCenter& center = NotificationCenter::defaultCenter();
  // Leaving the app can raise both notifications; the second call finds the toast already closed
  // and returns at once.
  backgroundObserver_ = center.addMainThreadObserver(ApplicationDidEnterBackgroundNotification,
                                                     [this](const Notification&) { setIsShowToast(false); });
  resignObserver_ = center.addMainThreadObserver(ApplicationWillResignActiveNotification,
                                                 [this](const Notification&) { setIsShowToast(false); });
}

GVTaxiToastView::~GVTaxiToastView() {
  // The repeating timer's callback holds a bare `this`, so it must not outlive the panel.
  if (countDownTimer_) countDownTimer_->invalidate();
}

void GVTaxiToastView::layoutForScreen(double statusBarHeight) {
  const Size screen = screenSize();
  setFrame(Rect(0, 0, screen.width, screen.height));
  dimmView_->setFrame(Rect(0, 0, screen.width, screen.height));
  View& toast = *voiceViewController_->view();
  const Size toastSize = toast.frame().size;
  // Centres the toast between the top 48 points and the bottom bar. On a screen 480 high with a
  // toast of 172: (480 - 172 - 56 - 48) / 2 + 48 = 150.
  toast.setFrame(Rect((screen.width - toastSize.width) / 2, (screen.height - toastSize.height - kBarHeight - 48) / 2 + 48,
                      toastSize.width, toastSize.height));
  bottomView_->setFrame(Rect(0, screen.height - kBarHeight - statusBarHeight, screen.width, kBarHeight));
  bottomView_->subviews().front()->setFrame(bottomView_->bounds());
  // The 32 points are the margins of 12 at both ends and the gap of 8; the rest is shared 1 to 4.
  // At a width of 320 the keyboard button gets 57.6 points, and the voice button starts at 77 and
  // is 230 wide.
  const double keyboardWidth = (screen.width - 32) / 5;
  textInputButton_->setFrame(Rect(12, 13, keyboardWidth, 36));
  voiceInputButton_->setFrame(Rect(std::trunc(12 + keyboardWidth + 8), 13, std::trunc((screen.width - 32) * 4 / 5), 36));
}

void GVTaxiToastView::layoutSubviews() { layoutForScreen(statusBarSize().height); }

void GVTaxiToastView::showInView(View& view, const View* belowSubview) {
  if (belowSubview) {
    view.insertSubviewBelow(shared_from_this(), belowSubview);
  } else {
    view.addSubview(shared_from_this());
  }
}

// The panel's frame covers the whole screen, so hits are decided by visible children. With the
// toast closed that leaves the bottom bar; while it is open the dimming takes in the full screen
// and nothing gets through to the map.
bool GVTaxiToastView::pointInside(Point point, const Event*) const {
  for (const auto& subview : subviews()) {
    if (!subview->isHidden() && contains(subview->frame(), point)) return true;
  }
  return false;
}

void GVTaxiToastView::tell(int operation) {
  if (auto delegate = delegate_.lock()) delegate->taxiToastViewOperationType(*this, operation);
}

void GVTaxiToastView::touchesBegan(const TouchSet& touches, const Event*) {
  if (touches.empty()) return;
  point_ = touches.front()->locationInView(this);
  // The buttons' frames are in the bar's coordinates, while point_ is kept in the panel's.
  const Point inBar = convertPointToView(point_, bottomView_.get());
  if (contains(textInputButton_->frame(), inBar)) {
    if (!delegate_.expired()) {
      GVUserActionStatistics::accumulate("I_TAXI_INPUT_CALL");
      tell(kOperationKeyboard);
    }
  } else if (contains(voiceInputButton_->frame(), inBar)) {
    GVUserActionStatistics::accumulate("I_TAXI_VOICE_CALL");
    // Showing the toast doesn't reset the cancel state, and the last hold may have ended outside
    // the bar with it armed, so it is cleared first.
    voiceViewController_->setIsShowVoiceCancelUI(false);
    setIsShowToast(true);
  }
}

void GVTaxiToastView::touchesMoved(const TouchSet& touches, const Event*) {
  // Reacts only to a touch that began in the bar. Sliding back into the bar disarms cancelling
  // again.
  if (touches.empty() || !contains(bottomView_->frame(), point_)) return;
  const Point now = touches.front()->locationInView(this);
  voiceViewController_->setIsShowVoiceCancelUI(!contains(bottomView_->frame(), now));
}

void GVTaxiToastView::touchesEnded(const TouchSet& touches, const Event*) {
  if (touches.empty()) return;
  const Point start = convertPointToView(point_, bottomView_.get());
  if (!contains(voiceInputButton_->frame(), start)) return;  // the keyboard was answered on touch-down
  // Has to come before isVoiceFileOK_ is read below, since closing the toast is what computes it.
  setIsShowToast(false);
  if (delegate_.expired()) return;
  const Point end = touches.front()->locationInView(this);
  // The whole bar counts as inside, not just the voice button, so a small sideways slip still
  // sends the order.
  if (contains(bottomView_->frame(), end)) {
    tell(isVoiceFileOK_ ? kOperationVoiceReady : kOperationVoiceTooShort);
  } else {
    tell(kOperationCancelled);
  }
}

void GVTaxiToastView::touchesCancelled(const TouchSet&, const Event*) { setIsShowToast(false); }

void GVTaxiToastView::setIsShowToast(bool show) {
  // Repeated calls with the same value stop here, so one hold starts the recorder once.
  if (show == isShowToast_) return;
  isShowToast_ = show;
  voiceViewController_->setIsShowToast(show);
  dimmView_->setHidden(!show);
  auto order = TaxiFormsOrder::shared();
  if (show) {
    order->startRecordVoice();
    if (!countDownTimer_) {
      countDownTimer_ = Timer::scheduledTimer(kTickSeconds, true, [this](Timer&) { updateTimeEvent(); });
    }
    countDown_ = 0;
    heldSince_ = platform::Clock::current()->monotonicTime();
    isVoiceFileOK_ = false;
    voiceInputButton_->setTitle(std::string(kReleaseTitle), ControlStateNormal);
    return;
  }
  // After 10 seconds updateTimeEvent has already made this call, and repeats it on each tick, so
  // stopRecordVoice must accept being called when nothing is recording.
  order->stopRecordVoice();
  if (countDownTimer_) {
    countDownTimer_->invalidate();
    countDownTimer_.reset();
  }
  // Uses the clock and not countDown_, which may lag behind by late ticks. Exactly 2.0 s is 40
  // ticks and still too short; 2.05 s is 41 and passes.
  isVoiceFileOK_ = ticksHeld() > kShortestTicks;
  countDown_ = 0;
  voiceInputButton_->setTitle(std::string(kHoldTitle), ControlStateNormal);
}

// In doubles 0.15 / 0.05 comes out just below 3 and would floor to 2; the small addition makes it
// 3.
int GVTaxiToastView::ticksHeld() const {
  // A hair over the tick's length: a time that is a whole number of ticks counts as that many.
  return static_cast<int>(std::floor((platform::Clock::current()->monotonicTime() - heldSince_) / kTickSeconds + 1e-6));
}

void GVTaxiToastView::updateTimeEvent() {
  countDown_ = ticksHeld();
  // The remainder restarts the ring every 100 ticks: tick 50 gives 0.5 and tick 130 gives 0.3.
  // Tick 100 would give 0, which the clamp raises to 0.01.
  const float percent = std::clamp(static_cast<float>(countDown_ % kRingTicks) / kRingTicks, 0.01f, 1.0f);
  voiceViewController_->updateCircleView(percent);
  // Ten seconds at most: the recorder stops, the panel waits for the finger.
  if (countDown_ >= kLongestTicks) TaxiFormsOrder::shared()->stopRecordVoice();
}
