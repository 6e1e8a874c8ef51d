// The main screen's layer switches: the traffic button on the map, the more button with the
// floating tool bar it opens (traffic, 3D and satellite switches), the pop-up settings button's
// container that the tool bar hangs below, and the traffic switch they share.
#include <cmath>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/route_result_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_new_content_mark.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {

// Two containers of this width stand side by side at the right edge. On a view 375 wide the pop-up
// settings button's runs from x 263 to 319 and the more button's from 319 to 375.
constexpr double kMoreButtonContainerWidth = 56;
constexpr double kMoreButtonContainerHeight = 44;
constexpr double kLayerSwitchWidth = 80;
constexpr double kLayerIconSize = 44;
constexpr int kTrafficSwitchIndex = 0;
constexpr int k3DSwitchIndex = 1;
constexpr int kSatelliteSwitchIndex = 2;

}  // namespace

void BaseViewController::buildLayerButtons(View& view) {
  const Rect bounds = view.bounds();
  // The 40-point button keeps 8 points clear of the right edge: on a view 375 wide it starts at
  // 327 and ends at 367. It must exist before updateTrafficButton() below, which returns at once
  // without it.
  trafficButton_ = std::make_shared<Button>(Rect(bounds.width() - 48, 80, 40, 40));
  trafficButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleTrafficButton(); });
  view.addSubview(trafficButton_);
  updateTrafficButton();
  buildFloatingToolBar(view);

  routeResultManager_ = std::make_shared<RouteResultManager>();
  routeResultManager_->setBaseController(this);
}

// The tool bar lies under the more button, which stays on top and keeps working while it is open.
void BaseViewController::buildFloatingToolBar(View& view) {
  const Rect bounds = view.bounds();
  const double top = topOfMapArea();

  popSettingButtonContainer_ = std::make_shared<View>(
      Rect(bounds.width() - 2 * kMoreButtonContainerWidth, top, kMoreButtonContainerWidth, kMoreButtonContainerHeight));
  popSettingButton_ = makeButton(Rect(8, 2, 40, 40), "设置", 0);
  popSettingButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    handlePopSettingButton();
  });
  popSettingButtonContainer_->addSubview(popSettingButton_);
  // While this is hidden, floatingToolBarTop() passes over it and hangs the tool bar from the
  // search bar view instead. showPopSettingButton() decides when it appears.
  popSettingButtonContainer_->setHidden(true);
  view.addSubview(popSettingButtonContainer_);

  // The x of 0 is provisional, as layoutFloatingToolBar() works out the real frame at each opening
  // and closing. The anchor point sits on the top edge under the more button, so scaling makes the
  // bar grow out of that point. The frame is set again after the anchor, because a layer's frame
  // follows from its position and anchor together.
  popSettingView_ = std::make_shared<View>(Rect(0, top, kFloatToolBarWidth, kFloatToolBarHeight));
  popSettingView_->layer().setAnchorPoint({kFloatToolBarAnchorX / kFloatToolBarWidth, 0});
  popSettingView_->setFrame(Rect(0, top, kFloatToolBarWidth, kFloatToolBarHeight));
  popSettingBgImageView_ = std::make_shared<ImageView>(imageNamed("bg_float_tool_bar.png"));
  popSettingBgImageView_->setFrame(Rect(0, 0, kFloatToolBarWidth, kFloatToolBarHeight));
  popSettingView_->addSubview(popSettingBgImageView_);
  // makeLayerSwitch() adds the switch to popSettingView_ itself, so the bar must exist by now, and
  // its background must already be in it to lie behind the switches.
  trafficMainButton_ = makeLayerSwitch(kTrafficSwitchIndex, "路况", "icon_float_traffic", trafficImageView_);
  trafficMainButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handle2DMapButton(); });
  threeDMapMainButton_ = makeLayerSwitch(k3DSwitchIndex, "3D", "icon_float_3d", threeDMapImageView_);
  threeDMapMainButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handle3DMapButton(); });
  sateliteMainButton_ = makeLayerSwitch(kSatelliteSwitchIndex, "卫星", "icon_float_satellite", sateliteImageView_);
  sateliteMainButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    handleSateliteButton();
  });
  popSettingView_->setHidden(true);
  view.addSubview(popSettingView_);

  moreButtonContaner_ = std::make_shared<View>(Rect(bounds.width() - kMoreButtonContainerWidth, top + 4,
                                                    kMoreButtonContainerWidth, kMoreButtonContainerHeight));
  // Centred on the point the tool bar grows out of.
  const double moreCentreX = kFloatToolBarAnchorX - kFloatToolBarOffsetFromMoreButton;
  // At opening, the bar's x is this container's x less the offset, so the bar's anchor falls at
  // container x - offset + anchor x. That is moreCentreX measured inside the container; taking off
  // 20, half the button's width, puts the button's centre there.
  moreButton_ = makeButton(Rect(moreCentreX - 20, 2, 40, 40), "更多", 0);
  moreButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleSettingButton(); });
  moreButtonContaner_->addSubview(moreButton_);
  // New content behind the me page (badge id 0) marks the more button too.
  indicatorNewAtMore_ = GVNewContentMark::markAt(Point{moreButton_->frame().maxX() - GVNewContentMark::kSize, 2});
  moreButtonContaner_->addSubview(indicatorNewAtMore_);
  // Added after the tool bar, because later subviews lie above earlier ones. Swapping the two
  // would let the open bar cover the button that closes it.
  view.addSubview(moreButtonContaner_);
}

// One switch of the tool bar: its icon over its name; the icon is highlighted while it is selected.
std::shared_ptr<Button> BaseViewController::makeLayerSwitch(int index, const char* title, const char* icon,
                                                            std::shared_ptr<ImageView>& iconView) {
  // The index alone places the switch: 0, 1 and 2 give x 8, 88 and 168, so the switches touch
  // without overlapping.
  auto button = std::make_shared<Button>(Rect(8 + index * kLayerSwitchWidth, 8, kLayerSwitchWidth, 86));
  // The icon is handed back through the caller's reference, since layoutFloatingToolBar() needs it
  // later to highlight it along with its button.
  iconView = std::make_shared<ImageView>(imageNamed(std::string(icon) + ".png"),
                                         imageNamed(std::string(icon) + "_highlighted.png"));
  // Centred across the switch: (80 - 44) / 2 = 18, so the icon spans 18 to 62. It ends at y 52,
  // above the label that starts at 58.
  iconView->setFrame(Rect((kLayerSwitchWidth - kLayerIconSize) / 2, 8, kLayerIconSize, kLayerIconSize));
  // Touches pass through the icon, and through the label below, to the button that carries the
  // action.
  iconView->setUserInteractionEnabled(false);
  button->addSubview(iconView);
  auto label = std::make_shared<Label>(Rect(0, 58, kLayerSwitchWidth, 20));
  label->setText(title);
  label->setFont(Font::systemFont(13));
  label->setTextColor(Color::white(0.25));
  label->setTextAlignment(TextAlignment::Center);
  label->setUserInteractionEnabled(false);
  button->addSubview(label);
  popSettingView_->addSubview(button);
  return button;
}

// Each call registers a further set of observers in observers_, so calling it twice would run the
// handlers twice for one notification.
void BaseViewController::observeToolBarNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVHidePopSettingViewNotification, [this](const Notification&) {
    handleHidePopSettingView();
  }));
  observers_.push_back(center.addObserver(GVShowPopSettingButtonInMainNotification, [this](const Notification&) {
    showPopSettingButton();
  }));
  observers_.push_back(center.addObserver(GVBaseStartStreetviewControllerFromPOINotification,
                                          [this](const Notification& n) { handleStartStreetviewFromPOIAnnotation(n.object); }));
}

// ---- The floating tool bar.

// Below the pop-up settings button's container while it shows, else below the search bar view
// (before the bar is on this screen, the top of the map area).
double BaseViewController::floatingToolBarTop() const {
  // The fraction is cut off so that the bar starts on a whole point: a container ending at 108.5
  // gives 108. The result depends on whether the container is hidden, so change that first and ask
  // for the top afterwards.
  if (popSettingButtonContainer_ && !popSettingButtonContainer_->isHidden()) {
    return std::trunc(popSettingButtonContainer_->frame().maxY());
  }
  // isViewLoaded() is asked before view(), so that merely measuring the layout does not make the
  // search controller load its view.
  if (poiSearchController_ && poiSearchController_->isViewLoaded() && onMainView(poiSearchController_->view().get())) {
    return std::trunc(poiSearchController_->view()->frame().maxY());
  }
  return std::trunc(topOfMapArea());
}

// The icon is a separate image view inside the button, so it does not follow the button's selected
// state by itself. Setting both here keeps them in step.
void BaseViewController::setLayerSwitchSelected(Button& button, ImageView& icon, bool selected) {
  button.setSelected(selected);
  icon.setHighlighted(selected);
}

void BaseViewController::layoutFloatingToolBar(bool open, bool animated) {
  // A request is dropped, not queued, when the bar is already in the wanted state or still moving.
  // A second tap on the more button during the animation therefore does nothing.
  if (!popSettingView_ || open == isFloatToolBarExpanded_ || isAnimatingFloatToolBar_) return;
  // Worked out anew on each call, because the views above the bar may have moved or been hidden
  // since the last one.
  const Rect frame(moreButtonContaner_->frame().x() - kFloatToolBarOffsetFromMoreButton, floatingToolBarTop(),
                   kFloatToolBarWidth, kFloatToolBarHeight);
  View& bar = *popSettingView_;
  bar.layer().setAnchorPoint({kFloatToolBarAnchorX / kFloatToolBarWidth, 0});
  // After a closing the bar still carries the shrunk transform. It is cleared before the frame is
  // set, since a frame set under a scaling would not give the bar its full size.
  bar.setTransform(AffineTransform::identity());
  bar.setFrame(frame);
  const AffineTransform shrunk = AffineTransform::scaling(kFloatToolBarClosedScale, kFloatToolBarClosedScale);

  std::function<void()> changes;
  View::Completion completion;
  // The screen may go while the tool bar animates.
  std::weak_ptr<void> alive = shared_from_this();
  if (open) {
    // The switches are read from the map and the traffic manager at each opening, as the state can
    // change while the bar is shut, for instance through the traffic button on the map.
    setLayerSwitchSelected(*trafficMainButton_, *trafficImageView_, TrafficDataManager::defaultManager()->on());
    setLayerSwitchSelected(*threeDMapMainButton_, *threeDMapImageView_, baseView_ && baseView_->skew() != 0);
    setLayerSwitchSelected(*sateliteMainButton_, *sateliteImageView_, baseView_ && baseView_->sateliteMode());
    bar.setHidden(false);
    // Set at the start of an opening but cleared only at the end of a closing, so the bar counts
    // as expanded throughout both animations.
    isFloatToolBarExpanded_ = true;
    // The bar starts small, and the changes below bring it to full size. Without this step there
    // would be nothing to animate.
    bar.setTransform(shrunk);
    changes = [&bar, frame] {
      bar.setTransform(AffineTransform::identity());
      bar.setFrame(frame);
    };
    completion = [this, alive](bool) {
      if (alive.expired()) return;
      isAnimatingFloatToolBar_ = false;
    };
  } else {
    changes = [&bar, frame, shrunk] {
      // The frame goes first, while the transform is still the identity. The opening changes keep
      // the same rule by clearing the transform before they set the frame.
      bar.setFrame(frame);
      bar.setTransform(shrunk);
    };
    completion = [this, alive](bool) {
      if (alive.expired()) return;
      // Hidden only once the shrinking has ended; hiding it earlier would make the bar vanish
      // without any animation.
      popSettingView_->setHidden(true);
      isAnimatingFloatToolBar_ = false;
      isFloatToolBarExpanded_ = false;
    };
  }
  // Must come before the changes run. Without animation the completion is called right below and
  // clears the flag; setting it afterwards would leave it true, and each later request would be
  // dropped.
  isAnimatingFloatToolBar_ = true;
  if (animated) {
    View::animateWithDuration(kFloatToolBarAnimationSeconds, changes, completion);
  } else {
    changes();
    completion(true);
  }
}

void BaseViewController::handleSettingButton() {
  UserOpDataManager::accumulate("I_M_MORE");
  layoutFloatingToolBar(!isFloatToolBarExpanded_, true);
}

void BaseViewController::hidePopSettingView() {
  if (popSettingView_ && !popSettingView_->isHidden()) layoutFloatingToolBar(false, true);
}

void BaseViewController::showPopSettingButton() {
  if (!isViewLoaded() || !popSettingButtonContainer_) return;
  const BaseViewLayoutFacts f = facts();
  const int mode = uiMode();
  // Stays empty when no case below applies, and the container then keeps its present state.
  std::optional<bool> visible;
  // The two title bars are tested before the mode, so one that is on the main view decides
  // whatever the mode is.
  if (onMainView(mapSearchAroundNavigationBar_.get())) {
    visible = f.placeCardState == 1;
  } else if (onMainView(routeDetailTitleBar_.get())) {
    visible = f.routeCardState == 1;
  } else if (mode == BaseViewUIModeMain) {
    // The search bar's list has results exactly when place results are present.
    visible = f.placeResultCount > 0 && f.placeCardState == 1;
  } else if (mode == BaseViewUIModeTaxi) {
    visible = false;
    // Taxi mode also closes an open tool bar, while navigation mode only hides the button's
    // container.
    hidePopSettingView();
  } else if (mode == BaseViewUIModeNavigation) {
    visible = false;
  }
  // Tests whether a case was chosen, not what it chose: a chosen false also enters here and hides
  // the container.
  if (visible) popSettingButtonContainer_->setHidden(!*visible);
  // The anchor lies on the tool bar's top edge, so its position's y is the top whatever its scale.
  const Point position = popSettingView_->layer().position();
  // Comes after the container's change, which floatingToolBarTop() takes into account. Only the y
  // moves, so x and any scaling stay as they are. The bar is built together with the container, so
  // the check at the top covers both.
  popSettingView_->layer().setPosition({position.x, floatingToolBarTop()});
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}

// ---- The layer buttons and the traffic switch.

bool BaseViewController::switchTrafficOn(bool on) {
  // Counted before the city is checked, so refused attempts are included. The counters further
  // down are reached only by switches that go through.
  UserOpDataManager::accumulate(stringWithFormat("I_NAV_TRAFFIC_%@", {on ? "ON" : "OFF"}));
  auto traffic = TrafficDataManager::defaultManager();
  if (on && !traffic->isCurrentCityHasTrafficData()) {
    // A refusal also forces traffic off, in the manager and on the map, and is reported by
    // returning true. Callers must read the manager afterwards instead of assuming that the wanted
    // state was reached.
    traffic->setOn(false);
    if (baseView_) baseView_->setShowTraffic(false);
    auto alert = std::make_shared<AlertView>("当前城市暂时不支持实时路况", "", std::weak_ptr<AlertViewDelegate>(),
                                             std::string("我知道了"));
    alert->show();
    return true;
  }
  traffic->setOn(on);
  if (baseView_) baseView_->setShowTraffic(on);
  // "On" is said once traffic has arrived: without a server that answers, nothing arrives, and
  // the switch says nothing, as a failed fetch shows nothing.
  trafficNoticePending_ = on;
  if (!on) GVToastView::toastViewWithText("已关闭实时路况")->showInView(*view(), kTrafficToastSeconds);
  UserOpDataManager::accumulate(on ? "I_MR_TFC" : "I_MR_TFN");
  view()->setNeedsDisplay();
  return false;
}

void BaseViewController::handleTrafficFetchReport(bool arrived) {
  // One report uses up one pending notice, so the fetches that follow stay silent. With the view
  // not loaded the notice remains pending for a later report.
  if (!trafficNoticePending_ || !isViewLoaded()) return;
  trafficNoticePending_ = false;
  // Traffic can have been forced off for a city without data while a notice was pending; the
  // notice is then dropped unsaid.
  if (!TrafficDataManager::defaultManager()->on()) return;
  if (arrived) {
    GVToastView::toastViewWithText("已开启实时路况")->showInView(*view(), kTrafficToastSeconds);
  } else {
    log(LogLevel::Warning, "BaseViewController", "traffic is on, but the traffic server did not answer: none is shown");
  }
}

void BaseViewController::updateTrafficButton() {
  if (!trafficButton_) return;
  const bool on = TrafficDataManager::defaultManager()->on();
  trafficButton_->setImage(imageNamed(on ? "icon_traffic_active.png" : "icon_traffic_normal.png"), ControlStateNormal);
}

void BaseViewController::handleTrafficButton() {
  switchTrafficOn(!TrafficDataManager::defaultManager()->on());
  // Reads the manager again after the switch, so the icon stays normal when the city has no
  // traffic data.
  updateTrafficButton();
}

// The tool bar's traffic switch.
void BaseViewController::handle2DMapButton() {
  const bool on = !TrafficDataManager::defaultManager()->on();
  switchTrafficOn(on);
  // Takes the manager's state and not `on`, which differ when the switch was refused.
  trafficButton_->setSelected(TrafficDataManager::defaultManager()->on());
  updateTrafficButton();
  // The bar's own switch is not updated here; it shows the new state at the next opening, when
  // layoutFloatingToolBar() reads it.
  hidePopSettingView();
}

void BaseViewController::handle3DMapButton() {
  if (baseView_) {
    // A skew of 0 means a flat map; any other value counts as 3D, the same test that selects the
    // switch when the bar opens.
    if (baseView_->skew() == 0) {
      baseView_->setSkew(true, true);
      UserOpDataManager::accumulate("I_ML_3D_ON");
    } else {
      baseView_->setSkew(false, true);
      UserOpDataManager::accumulate("I_ML_3D_OFF");
      // Following with the heading needs the tilt: flat, the map follows without it.
      if (baseView_->userTrackingMode() == 2) baseView_->setUserTrackingMode(1);
    }
  }
  hidePopSettingView();
}

void BaseViewController::handleSateliteButton() {
  if (baseView_) {
    const bool on = !baseView_->sateliteMode();
    baseView_->setSateliteMode(on);
    UserOpDataManager::accumulate(on ? "I_ML_SAT_ON" : "I_ML_SAT_OFF");
  }
  if (Button* current = tabButton(getTablebarId())) switchSelectButton(current);
  hidePopSettingView();
}

// Moves the button vertically only, keeping the x it was given from the view's width.
// buildLayerButtons() must have run, as the button is used without a check.
void BaseViewController::setTrafficButtonOriginY(double y) {
  Rect frame = trafficButton_->frame();
  trafficButton_->setFrame(Rect(frame.x(), y, frame.width(), frame.height()));
}

void BaseViewController::setTrafficButtonHidden(bool hidden) { trafficButton_->setHidden(hidden); }
