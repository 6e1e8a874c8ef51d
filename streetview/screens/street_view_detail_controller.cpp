/*
 * Builds the bar and keeps its two labels in step with poi_ and displayName_, and passes taps to a
 * delegate. The setters work before or after the view exists: they store the value and touch a
 * label only once loadView has made it, and viewDidLoad copies the stored values in. The bar never
 * moves itself; what a tap leads to is left to the delegate.
 */
#include "streetview/screens/street_view_detail_controller.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// The background colour stays as the fallback when an image is missing. The left cap of 30 keeps
// the rounded end of the picture from being stretched with the rest.
std::shared_ptr<Button> makeActionButton(const Rect& frame, std::string title) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(std::move(title), ControlStateNormal);
  button->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(14));
  button->setBackgroundColor(Color::rgb255(240, 242, 244));
  if (auto normal = imageNamedIfPresent("button_mini-detail_normal.png")) button->setBackgroundImage(normal->stretchableImage(30, 0), ControlStateNormal);
  if (auto pressed = imageNamedIfPresent("button_mini-detail_press.png")) button->setBackgroundImage(pressed->stretchableImage(30, 0), ControlStateHighlighted);
  return button;
}

}  // namespace

// The bar: the handle strip on top (the part that shows while closed), then name, address and
// the two buttons on a white panel.
void StreetViewDetailController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, kHeight));
  root->setBackgroundColor(std::nullopt);
  // The flexible top margin keeps the bar at the bottom edge when its parent changes height.
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  auto panel = std::make_shared<View>(Rect(0, kHandleHeight, 320, kHeight - kHandleHeight));
  panel->setBackgroundColor(Color::whiteColor().withAlpha(0.95));
  panel->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(panel);
  // 130 + 60 + 130 fills the 320 design width, so the handle starts centred, and the two flexible
  // margins keep it so on wider screens.
  handleButton_ = std::make_shared<Button>(Rect(130, 0, 60, kHandleHeight));
  handleButton_->setBackgroundColor(Color::whiteColor().withAlpha(0.95));
  handleButton_->setTitleColor(GVColor::darkTextColor(), ControlStateNormal);
  handleButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin);
  root->addSubview(handleButton_);
  // The labels end at x = 212, ten short of the buttons at 222. Widening either one has to respect
  // that gap.
  nameLabel_ = std::make_shared<Label>(Rect(12, kHandleHeight + 8, 200, 22));
  nameLabel_->setFont(Font::boldSystemFont(16));
  nameLabel_->setTextColor(GVColor::blackTextColor());
  nameLabel_->setBackgroundColor(std::nullopt);
  root->addSubview(nameLabel_);
  addressLabel_ = std::make_shared<Label>(Rect(12, kHandleHeight + 34, 200, 30));
  addressLabel_->setFont(Font::systemFont(12));
  addressLabel_->setTextColor(GVColor::darkTextColor());
  addressLabel_->setNumberOfLines(2);
  addressLabel_->setBackgroundColor(std::nullopt);
  root->addSubview(addressLabel_);
  destinationButton_ = makeActionButton(Rect(222, kHandleHeight + 8, 86, 28), "到这里去");
  // Only the left margin flexes, so the button keeps its width and its 12 points to the right edge
  // (320 - 222 - 86).
  destinationButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  root->addSubview(destinationButton_);
  mapButton_ = makeActionButton(Rect(222, kHandleHeight + 40, 86, 28), "在地图上看");
  mapButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  root->addSubview(mapButton_);
  setView(root);
}

void StreetViewDetailController::viewDidLoad() {
  GVUserActionStatistics::accumulate("I_SV_ENTRY");
  nameLabel_->setText(displayName_);
  addressLabel_->setText(poi_ ? poi_->addr() : std::string());
  destinationButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleDestinationButton(); });
  mapButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleMapButton(); });
  handleButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleHandleButton(); });
}

// A null poi is allowed and clears the address. The name is not derived from the poi, so
// setDisplayName has to be called separately when the place changes.
void StreetViewDetailController::setPoi(std::shared_ptr<JsonPOIInfo> poi) {
  poi_ = std::move(poi);
  if (addressLabel_) addressLabel_->setText(poi_ ? poi_->addr() : std::string());
}

void StreetViewDetailController::setDisplayName(std::string name) {
  displayName_ = std::move(name);
  if (nameLabel_) nameLabel_->setText(displayName_);
}

// The switch to the map tab is posted before the delegate is told, and it is posted even when no
// delegate is set.
void StreetViewDetailController::handleDestinationButton() {
  NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification, Value(kTablebarIdMap));
  if (delegate_) delegate_->streetViewDetailControllerDidClickDestination(*this);
}

void StreetViewDetailController::handleMapButton() {
  NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification, Value(kTablebarIdMap));
  if (delegate_) delegate_->streetViewDetailControllerDidClickMap(*this);
}

// Unlike the other two buttons, this one posts no tab switch, since the street view stays in
// front.
void StreetViewDetailController::handleHandleButton() {
  if (delegate_) delegate_->streetViewDetailControllerDidClickHandle(*this);
}
