// The taxi screen's views: the title bar, the panels of states 2 to 5, the driver card, the
// notice, the toasts and alerts.
#include <cmath>

#include "core/ui/view_switch_animation.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"
#include "taxi/screens/taxi_notifications.hpp"

using namespace platform;

namespace {

// The confirm panel holds the tip selector above its button. The waiting and accepted panels are
// one row no taller than the strip the main screen leaves free below the locate-me button in taxi
// mode, so the button stays clear of them.
constexpr double kConfirmPanelHeight = 88;
// Thirty-high labels sit at y 9 and the 36-high button at y 6, so both are centred in the 48
// points; a change here has to move them too.
constexpr double kRowPanelHeight = 48;
// Holds two lines of text, at y 4 to 30 and 32 to 58, with the 40-high call button centred at y
// 12.
constexpr double kDriverCardHeight = 64;

// Callers pass tag 0 for fixed captions and a real tag for texts that are rewritten later, which
// are then found through viewWithTag. The clear background lets the panel's own colour show.
std::shared_ptr<Label> label(const Rect& frame, int tag, std::string text, double size = 15) {
  auto made = std::make_shared<Label>(frame);
  made->setTag(tag);
  made->setText(std::move(text));
  made->setFont(Font::systemFont(size));
  made->setBackgroundColor(Color::clear());
  return made;
}

std::shared_ptr<Button> button(const Rect& frame, int tag, const char* normal, const char* pressed) {
  auto made = std::make_shared<Button>(frame);
  made->setTag(tag);
  // Each picture is optional. Without the pressed one the button simply gets no highlighted
  // background. The left cap of 10 keeps the rounded ends unstretched at any width.
  if (auto image = imageNamedIfPresent(pressed)) {
    made->setBackgroundImage(image->stretchableImage(10, 0), ControlStateHighlighted);
  }
  // The plain colour only stands in for a missing picture: behind one it shows at the rounded corners.
  if (auto image = imageNamedIfPresent(normal)) {
    made->setBackgroundImage(image->stretchableImage(10, 0), ControlStateNormal);
  } else {
    made->setBackgroundColor(Color::rgb255(255, 140, 0));
  }
  return made;
}

// Opaque: the map's labels must not show through the panel's texts.
std::shared_ptr<View> panel(double width, double height) {
  auto made = std::make_shared<View>(Rect(0, 0, width, height));
  made->setBackgroundColor(Color::rgb255(250, 250, 250));
  // The panel is made at 0, 0 and whoever shows it must place it. From then on it follows the
  // host's width, and the flexible top margin keeps it at the bottom edge when the height changes.
  made->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  return made;
}

}  // namespace

// May run again for the same host: the bar and the toast container are made once, but the bar's
// width is taken afresh each time. The container is only created here; showSendingToast puts it
// into the host view.
void GVTaxiUI::buildTitleBar() {
  View& host = host_->hostView();
  const double width = host.bounds().size.width;
  if (!titleBar_) {
    titleBar_ = std::make_shared<GVNavigationBar>(Rect(0, 0, width, GVNavigationBar::kHeight));
    titleBar_->setUseBackgroundShadow(true);
  }
  Rect frame = titleBar_->frame();
  frame.size.width = width;
  titleBar_->setFrame(frame);
  if (!toastContainerView_) {
    toastContainerView_ = std::make_shared<View>(Rect(0, GVNavigationBar::kHeight, width,
                                                      host.bounds().size.height - GVNavigationBar::kHeight));
    toastContainerView_->setBackgroundColor(Color::clear());
  }
}

void GVTaxiUI::setTitleBarItems(const char* title, const char* left, void (GVTaxiUI::*leftAction)(), const char* right,
                                void (GVTaxiUI::*rightAction)()) {
  // The bar belongs to this object and keeps the actions, so a strong capture would form a cycle
  // and neither would be released. A tap that comes after the release finds no object and does
  // nothing.
  std::weak_ptr<GVTaxiUI> weak = weak_from_this();
  titleBar_->setTitle(title);
  titleBar_->setLeftBarButtonItem(left, this, [weak, leftAction](Control&, const Event*) {
    if (auto self = weak.lock()) ((*self).*leftAction)();
  });
  // One bar serves all the states, so a state without a right button has to clear the one left by
  // the state before. With a null right text, rightAction is not used.
  if (right) {
    titleBar_->setRightBarButtonItem(right, this, [weak, rightAction](Control&, const Event*) {
      if (auto self = weak.lock()) ((*self).*rightAction)();
    });
  } else {
    titleBar_->setRightBarView(nullptr);
  }
}

void GVTaxiUI::loadConfirmView() {
  // The panel is built once and kept; a later change of the host's width reaches it only through
  // the autoresizing masks.
  if (confirmView_) return;
  const double width = host_->hostView().bounds().size.width;
  confirmView_ = panel(width, kConfirmPanelHeight);
  auto tips = label(Rect(8, 8, 0, 30), 0, "小费");
  // The frame is set a second time because the width is measured with the label's own text and
  // font, which exist only once the label is made. Rounding up keeps the last character from being
  // cut by a fraction of a point.
  tips->setFrame(Rect(8, 8, std::ceil(sizeOfText(tips->text(), *tips->font()).width), 30));
  confirmView_->addSubview(tips);
  if (TaxiFormScreens::shared().tipSelector) {
    // The selector at its own width beside the label: its last segment is never cut off.
    auto selector = TaxiFormScreens::shared().tipSelector();
    selector->setTag(kTagTipSelector);
    const Size fitted = selector->sizeThatFits(Size{width, TaxiTipSelector::kHeight});
    selector->setFrame(Rect(tips->frame().maxX() + 4, 0, fitted.width, TaxiTipSelector::kHeight));
    confirmView_->addSubview(selector);
  } else {
    TaxiFormScreens::logMissing("the tip selector");
  }
  // Unlike the on-taxi and call buttons, this one gets neither title nor action here; its tag is
  // the way to reach it. It ends at y 84, which leaves 4 points below it in the 88-high panel.
  auto submit = button(Rect(10, 48, width - 20, 36), kTagSubmitButton, "taxi_settings_button.png",
                       "taxi_settings_button_press.png");
  submit->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  confirmView_->addSubview(submit);
}

// The two number labels are also kept as members, because the count-down rewrites them on its
// ticks. Until this has run they are null, and the code that writes them tests for that. The texts
// "0" and "100" are placeholders that updateTaxiOrderingUI replaces.
void GVTaxiUI::loadOrderringView() {
  if (orderringView_) return;
  const double width = host_->hostView().bounds().size.width;
  orderringView_ = panel(width, kRowPanelHeight);
  orderringView_->addSubview(label(Rect(10, 9, 80, 30), 0, "已通知司机"));
  totalTaxiNumLabel_ = label(Rect(92, 9, 50, 30), kTagDriversLabel, "0", 20);
  orderringView_->addSubview(totalTaxiNumLabel_);
  orderringView_->addSubview(label(Rect(150, 9, 95, 30), 0, "等待司机响应"));
  countDownLabel_ = label(Rect(247, 9, 50, 30), kTagCountDownLabel, "100", 20);
  orderringView_->addSubview(countDownLabel_);
}

// The distance line reads as one sentence: each piece as wide as its text, right after the one
// before it, however many digits the numbers have.
void GVTaxiUI::flowDistanceLine(View& line) {
  // Pieces are laid out in the order they were added. If the first measures 32 points, the second
  // starts at 10 + 32 + 3 = 45. Subviews that are not labels are passed over and take no space.
  double x = 10;
  for (const auto& piece : line.subviews()) {
    auto* text = dynamic_cast<Label*>(piece.get());
    if (!text) continue;
    Rect frame = text->frame();
    frame.origin.x = x;
    frame.size.width = std::ceil(sizeOfText(text->text(), *text->font()).width);
    text->setFrame(frame);
    x = frame.maxX() + kDistanceLineGap;
  }
}

// Two alternatives share the left of the row: the container with the distance line, and a plain
// label for when there is no usable distance. updateTimeAndDistance shows one and hides the other,
// so both must exist once this has run.
void GVTaxiUI::loadOrderOKView() {
  if (orderOKView_) return;
  const double width = host_->hostView().bounds().size.width;
  orderOKView_ = panel(width, kRowPanelHeight);
  // The distance line on the left, the on-taxi button on the right of the one row.
  constexpr double kOnTaxiWidth = 90;
  // The 20 is the button's right margin plus the gap before it. On a 320-wide host the line gets
  // 210 points and the button starts at 220.
  const double lineWidth = width - kOnTaxiWidth - 20;
  auto known = std::make_shared<View>(Rect(0, 0, lineWidth, kRowPanelHeight));
  known->setTag(kTagDistanceKnown);
  known->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Only the two numbers carry tags, since the captions are never looked up. The order of this
  // list is the order of the sentence.
  for (const auto& [tag, text] : {std::pair{0, "距您"}, std::pair{kTagKilometres, "0.00"}, std::pair{0, "公里，约"},
                                  std::pair{kTagMinutes, "0"}, std::pair{0, "分钟"}}) {
    // Zero width is enough here, because flowDistanceLine sets both x and width from the text.
    known->addSubview(label(Rect(0, 9, 0, 30), tag, text));
  }
  flowDistanceLine(*known);
  orderOKView_->addSubview(known);
  auto unknown = label(Rect(10, 9, lineWidth - 10, 30), kTagDistanceUnknown, "司机正在赶来");
  unknown->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  unknown->setHidden(true);
  orderOKView_->addSubview(unknown);
  auto onTaxi = button(Rect(width - kOnTaxiWidth - 10, 6, kOnTaxiWidth, 36), kTagOnTaxiButton, "title_button.png",
                       "title_button_press.png");
  onTaxi->setTitle("我已上车", ControlStateNormal);
  onTaxi->setTitleColor(Color::rgb255(60, 60, 60), ControlStateNormal);
  onTaxi->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  // Weak for the same reason as in the title bar: this object owns the panel, the panel owns the
  // button, and the button keeps the action.
  std::weak_ptr<GVTaxiUI> weak = weak_from_this();
  onTaxi->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto self = weak.lock()) self->buttonOnTaxiEvent();
  });
  orderOKView_->addSubview(onTaxi);
}

// Builds the card on the first call and returns the same one afterwards. Without a host and with
// no card built yet it returns null, so callers have to test the result.
View* GVTaxiUI::taxiManView() {
  if (!taxiManView_ && host_) {
    const double width = host_->hostView().bounds().size.width;
    taxiManView_ = std::make_shared<View>(Rect(0, GVNavigationBar::kHeight, width, kDriverCardHeight));
    // Opaque, like the panels: the map's labels must not show through the driver's name.
    taxiManView_->setBackgroundColor(Color::rgb255(255, 255, 255));
    // These tag values are used again in the other panels (100 is also the minutes label and the
    // submit button), so a lookup must start from this card and not from the host view.
    taxiManView_->addSubview(label(Rect(10, 4, 150, 26), kTagDriverName, "", 17));
    taxiManView_->addSubview(label(Rect(10, 32, 220, 26), kTagTaxiNumber, "", 13));
    taxiManView_->addSubview(label(Rect(160, 4, 80, 26), kTagOrderCount, "", 13));
    auto call = button(Rect(width - 70, 12, 60, 40), kTagCallButton, "title_button.png", "title_button_press.png");
    call->setTitle("电话", ControlStateNormal);
    call->setTitleColor(Color::rgb255(60, 60, 60), ControlStateNormal);
    call->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    std::weak_ptr<GVTaxiUI> weak = weak_from_this();
    call->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto self = weak.lock()) self->buttonPhoneTaxiManEvent();
    });
    taxiManView_->addSubview(call);
  }
  return taxiManView_.get();
}

void GVTaxiUI::showNotificationPanel() {
  // One controller is kept for all showings, so its view is placed again on each call and follows
  // the host's current width.
  if (!notificationPanelViewController_) notificationPanelViewController_ = std::make_shared<GVNotificationPanelViewController>();
  View& host = host_->hostView();
  auto notice = notificationPanelViewController_->view();
  notice->setFrame(Rect(0, 58, host.bounds().size.width, 36));
  host.addSubview(notice);
  // Raised explicitly so that views already in the host do not cover the notice.
  host.bringSubviewToFront(notice.get());
  isShowNotificationPanelView_ = true;
}

void GVTaxiUI::hideNotificationPanel() {
  // Only a notice whose view was loaded is closed, so hiding one that was never shown does not
  // create its view. The flag is cleared in either case.
  if (notificationPanelViewController_ && notificationPanelViewController_->isViewLoaded()) {
    notificationPanelViewController_->closePanelEvent();
  }
  isShowNotificationPanelView_ = false;
}

void GVTaxiUI::showSendingToast() {
  View& host = host_->hostView();
  // The container is in the host view only while the toast is up. It starts below the title bar,
  // so the bar stays uncovered. buildTitleBar must have run first, as the container is used here
  // without a test.
  if (!toastContainerView_->superview()) host.addSubview(toastContainerView_);
  toastView_ = GVToastView::toastViewWithIndicatorAndText(kSendingText);
  toastView_->showInView(*toastContainerView_);
  isShowTaxiOrderSendingToastView_ = true;
}

// May be called with no toast up, as the reply handling does. The container is taken out with the
// toast; otherwise its transparent view would stay over the map and the panels.
void GVTaxiUI::hideSendingToast() {
  if (toastView_) toastView_->hide();
  toastView_.reset();
  if (toastContainerView_) toastContainerView_->removeFromSuperview();
  isShowTaxiOrderSendingToastView_ = false;
}

void GVTaxiUI::showToast(const char* text, double seconds) {
  if (!host_) return;
  // Short toasts go straight into the host view and are tracked apart from the sending toast, so
  // showing one does not take down the other.
  lastToast_ = GVToastView::toastViewWithText(text);
  lastToast_->showInView(host_->hostView(), seconds);
}

void GVTaxiUI::showAlert(const std::string& title, const std::string& message, const std::string& buttonText) {
  // The delegate is empty, so a tap on the button reports nothing back here. An alert whose answer
  // matters has to be built with a delegate and a tag, as updateTaxiOrderOKUI does.
  lastAlert_ = std::make_shared<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(), buttonText);
  lastAlert_->show();
}

void GVTaxiUI::showErrorUI() { showAlert("", kErrorText, kButtonText); }

void GVTaxiUI::postZoomAlpha(double alpha) {
  NotificationCenter::defaultCenter().post(GVHandleSetZoomViewAlphaNotification, Value(alpha));
}

void GVTaxiUI::postShowTaxi(std::any object) {
  NotificationCenter::defaultCenter().post(GVShowTaxiNotification, std::move(object));
}

// The selector is not called here. It travels in the notification as a closure and runs when the
// receiver calls perform; if this object has gone by then, nothing happens.
void GVTaxiUI::switchAnimation(void (GVTaxiUI::*selector)()) {
  std::weak_ptr<GVTaxiUI> weak = weak_from_this();
  GVViewSwitchAnimation request;
  request.enter = false;
  request.perform = [weak, selector] {
    if (auto self = weak.lock()) ((*self).*selector)();
  };
  NotificationCenter::defaultCenter().post(GVHandleViewSwitchAnimationNotification, request);
}

// Every state starts without a bubble: one still on its way (a selection waiting for the end of
// its centring move) is dropped too, so that it opens neither over the next state's panels nor,
// once the taxi screens have gone, as a place card over the main screen.
void GVTaxiUI::clearCallout() {
  if (GVMapView* map = GVMapView::defaultMapView()) map->cancelPendingSelections();
  GVCalloutView::defaultCalloutView()->clear();
}

void GVTaxiUI::setMyLocationType(int type) {
  GVMapView* map = GVMapView::defaultMapView();
  if (map && map->userLocation()) map->userLocation()->setUserLocationType(type);
}

void GVTaxiUI::centreOnUser() {
  GVMapView* map = GVMapView::defaultMapView();
  // A location record can exist while its position is not valid, so both are tested; otherwise the
  // map would jump to a point that is not the user's.
  if (map && map->userLocation() && map->userLocationValid()) {
    map->setCenterCoordinate(map->userLocation()->mapPoint(), false);
  }
}

void GVTaxiUI::selectMyLocation(bool animated) {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map || !map->userLocation()) return;
  // The map hands out its location overlay under a more general type, hence the cast. Without that
  // overlay, or before it has an annotation, the selection is left alone.
  auto* overlay = dynamic_cast<LocationOverlay*>(map->locationOverlay());
  if (overlay && overlay->userLocationAnnotation()) map->selectAnnotation(*overlay->userLocationAnnotation(), true, animated);
}
