/*
 * Shows turn-by-turn guidance on screen and speaks it. The controller registers itself as the
 * delegate of the navigation manager, which passes it calculation events and engine callbacks.
 * Calculation events swap one of four overlapping panels into view, guidance events fill the
 * manoeuvre panel, and engine callbacks trigger speech, recalculation, junction pictures or the
 * arrival alert. Dismissing that alert cancels navigation through the manager and posts a
 * notification. The labels and panels exist only after loadView, so handlers either load the view
 * first or check that it is loaded.
 */
#include "route/navigation/route_navigation_view_controller.hpp"

#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/tap_gesture_recognizer.hpp"
#include "route/model/route_utillity.hpp"
#include "route/nav/wide_string.hpp"
#include "route/navigation/ifly_tts_manager.hpp"
#include "route/route_search_data_manager.hpp"
#include "widgets/gv_timer_alert_view.hpp"

using namespace platform;

namespace {

// Used twice on arrival, as the spoken sentence and as the alert message, so the two stay the
// same.
constexpr const char* kArrivalText = "到达目的地附近，当前导航结束";
// Tagged views are looked up with viewWithTag instead of being kept as members. Tags have to
// differ within one view tree, and 0 can't be used because makeLabel takes it to mean no tag.
constexpr int kStartIndicatorTag = 11;
constexpr int kPatternTag = 13;
constexpr int kArrowTag = 14;
constexpr int kCompletionNameTag = 21;
constexpr int kCompletionTotalsTag = 22;
constexpr int kDestinationNameTag = 42;
constexpr int kSmallIconTag = 51;
constexpr int kSmallDistanceTag = 52;
constexpr int kSmallRoadTag = 53;
constexpr double kEnlargementSeconds = 0.3;

// Kept for the whole process and not per controller, so the count carries on when one controller
// replaces another.
int gFailedRecalculations = 0;

// A view that takes no touch itself: only its subviews do.
class PassthroughView : public View {
 public:
  using View::View;
  // The normal search runs first, so subviews still win. Only a hit on this very view becomes
  // null, which reports the empty area as not hit.
  View* hitTest(Point point, const Event* event) override {
    View* hit = View::hitTest(point, event);
    return hit == this ? nullptr : hit;
  }
};

// The background is cleared so that the panel colour shows through the text. A tag is set only
// when it is not 0.
std::shared_ptr<Label> makeLabel(const Rect& frame, double size, bool bold, const Color& color, int tag = 0) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(bold ? Font::boldSystemFont(size) : Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  if (tag != 0) label->setTag(tag);
  return label;
}

std::shared_ptr<View> makePanel(const Rect& frame) {
  auto panel = std::make_shared<View>(frame);
  panel->setBackgroundColor(Color::rgba(0.12, 0.16, 0.22, 1));
  return panel;
}

// Does nothing when the view is null, the tag is not found, or the tagged view is not a label.
void setText(View* view, int tag, const std::string& text) {
  if (auto* label = dynamic_cast<Label*>(view ? view->viewWithTag(tag) : nullptr)) label->setText(text);
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, because an empty string matches at every position and
// the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

int RouteNavigationViewController::failedRecalculations() { return gFailedRecalculations; }
void RouteNavigationViewController::resetFailedRecalculationsForTesting() { gFailedRecalculations = 0; }

RouteNavigationViewController::RouteNavigationViewController(std::shared_ptr<RouteNavigationDataManager> manager)
    : manager_(std::move(manager)) {
  // The manager holds a plain pointer to its delegate, so the destructor has to take it back.
  // Creating a second controller on the same manager redirects the events to the new one.
  manager_->setDelegate(this);
}

RouteNavigationViewController::~RouteNavigationViewController() {
  // Cleared only if it still points here. A newer controller may have registered itself in the
  // meantime and must keep its registration.
  if (manager_->delegate() == this) manager_->setDelegate(nullptr);
  // The arrival alert can outlive this controller, so it is told to forget its delegate.
  if (arrivalAlert_) arrivalAlert_->setDelegate({});
}

// Builds the whole tree in code for a 320 by 480 screen and leaves the resizing masks to stretch
// it. The four panels share one frame and start hidden, so only the road strip shows until an
// event reveals a panel.
void RouteNavigationViewController::loadView() {
  const double width = 320;
  const double height = 480;
  auto root = std::make_shared<PassthroughView>(Rect(0, 0, width, height));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const Color white = Color::white(1);
  const Color grey = Color::white(0.75);

  // Holds the panels and the road strip together, so that showing a junction picture can hide them
  // all with one call.
  containerView_ = std::make_shared<PassthroughView>(Rect(0, 0, width, kPanelHeight + kRoadPanelHeight));
  containerView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(containerView_);

  // The manoeuvre panel: icon, distance, road to turn into; the sign at the right.
  trafficView_ = makePanel(Rect(0, 0, width, kPanelHeight));
  trafficView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  intersectionImageView_ = std::make_shared<ImageView>(Rect(8, 8, 64, 64));
  trafficView_->addSubview(intersectionImageView_);
  // With a width of 320 the label is 166 wide and ends at 250, which leaves the column from 254 on
  // to the sign.
  distanceLabel_ = makeLabel(Rect(84, 2, width - 154, 36), 30, true, white);
  trafficView_->addSubview(distanceLabel_);
  nextRoadLabel_ = makeLabel(Rect(84, 36, width - 154, 42), 24, true, white);
  nextRoadLabel_->setNumberOfLines(2);
  trafficView_->addSubview(nextRoadLabel_);
  accessoryImageView_ = std::make_shared<ImageView>(Rect(width - 66, 10, 60, 60));
  accessoryImageView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  accessoryImageView_->setHidden(true);
  trafficView_->addSubview(accessoryImageView_);
  // Has the same frame as the sign image. Guidance events show exactly one of the two; the sign
  // starts hidden, so this view is visible first.
  rightView_ = std::make_shared<View>(Rect(width - 66, 10, 60, 60));
  rightView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  trafficView_->addSubview(rightView_);
  trafficView_->setHidden(true);
  containerView_->addSubview(trafficView_);

  // Calculating, ready and arrival panels take the manoeuvre panel's place.
  startView_ = makePanel(Rect(0, 0, width, kPanelHeight));
  startView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  indicator->setFrame(Rect(20, 22, 36, 36));
  indicator->setTag(kStartIndicatorTag);
  startView_->addSubview(indicator);
  auto calculating = makeLabel(Rect(70, 22, width - 90, 36), 20, true, white);
  calculating->setText("正在计算路线...");
  startView_->addSubview(calculating);
  startView_->setHidden(true);
  containerView_->addSubview(startView_);

  completionView_ = makePanel(Rect(0, 0, width, kPanelHeight));
  completionView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  completionView_->addSubview(makeLabel(Rect(12, 8, width - 24, 34), 22, true, white, kCompletionNameTag));
  completionView_->addSubview(makeLabel(Rect(12, 46, width - 24, 26), 15, false, grey, kCompletionTotalsTag));
  completionView_->setHidden(true);
  containerView_->addSubview(completionView_);

  destinationView_ = makePanel(Rect(0, 0, width, kPanelHeight));
  destinationView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto arrived = std::make_shared<ImageView>(Rect(8, 8, 64, 64));
  arrived->setImage(imageNamed("navi_icon_goal.png"));
  destinationView_->addSubview(arrived);
  destinationView_->addSubview(makeLabel(Rect(84, 20, width - 98, 40), 22, true, white, kDestinationNameTag));
  destinationView_->setHidden(true);
  containerView_->addSubview(destinationView_);

  // The road driven and the distance left.
  currentRoadPanel_ = std::make_shared<View>(Rect(0, kPanelHeight, width, kRoadPanelHeight));
  currentRoadPanel_->setBackgroundColor(Color::rgba(0.05, 0.08, 0.12, 1));
  currentRoadPanel_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  currentRoadLabel_ = makeLabel(Rect(10, 2, width - 120, 22), 15, false, white);
  currentRoadPanel_->addSubview(currentRoadLabel_);
  totalDistanceLabel_ = makeLabel(Rect(width - 110, 2, 100, 22), 15, false, grey);
  totalDistanceLabel_->setTextAlignment(TextAlignment::Right);
  totalDistanceLabel_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  currentRoadPanel_->addSubview(totalDistanceLabel_);
  containerView_->addSubview(currentRoadPanel_);

  // The junction picture, with a small copy of the manoeuvre above it.
  enlargementView_ = std::make_shared<View>(Rect(0, 0, width, height / 2));
  enlargementView_->setBackgroundColor(Color::black());
  auto pattern = std::make_shared<ImageView>(Rect(0, 0, width, height / 2));
  pattern->setTag(kPatternTag);
  pattern->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  enlargementView_->addSubview(pattern);
  // Added after the pattern with the same frame, so the arrow is drawn on top of the junction
  // picture.
  auto arrow = std::make_shared<ImageView>(Rect(0, 0, width, height / 2));
  arrow->setTag(kArrowTag);
  arrow->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  enlargementView_->addSubview(arrow);
  smallTrafficView_ = makePanel(Rect(0, 0, width, 44));
  smallTrafficView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto smallIcon = std::make_shared<ImageView>(Rect(4, 2, 40, 40));
  smallIcon->setTag(kSmallIconTag);
  smallTrafficView_->addSubview(smallIcon);
  smallTrafficView_->addSubview(makeLabel(Rect(50, 8, 90, 28), 20, true, white, kSmallDistanceTag));
  smallTrafficView_->addSubview(makeLabel(Rect(140, 8, width - 150, 28), 18, true, white, kSmallRoadTag));
  enlargementView_->addSubview(smallTrafficView_);
  enlargementView_->setHidden(true);
  root->addSubview(enlargementView_);
  setView(root);
}

void RouteNavigationViewController::viewDidLoad() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The view owns the recognizer and the controller owns the view, so a strong capture of the
  // controller would form a cycle. The weak pointer also tells whether `this` still exists when
  // the tap arrives.
  enlargementView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this, weak](GestureRecognizer&) {
    if (weak.lock()) hideEnlargementViewAnimated(true);
  }));
}

void RouteNavigationViewController::layoutViewForOrientation(InterfaceOrientation orientation) {
  auto root = view();
  const Rect bounds = root->bounds();
  const bool landscape = orientation == InterfaceOrientationLandscapeLeft || orientation == InterfaceOrientationLandscapeRight;
  currentRoadPanel_->setHidden(landscape);
  // Landscape gives the picture the full bounds and hides both the road strip and the small
  // manoeuvre copy. Portrait gives it the upper half: 240 of 480 points.
  enlargementView_->setFrame(landscape ? bounds : Rect(bounds.x(), bounds.y(), bounds.width(), bounds.height() / 2));
  smallTrafficView_->setHidden(landscape);
}

// Maps an action code to its icon file. An unknown code gives an empty name, which didUpdateEvent
// takes as a reason to leave the present panel and icon alone.
std::string RouteNavigationViewController::intersectionImageName(int32_t action) {
  switch (action) {
    case 1: return "navi_icon_front.png";
    case 2: return "navi_icon_left.png";
    case 3: return "navi_icon_right.png";
    case 4: return "navi_icon_back.png";
    case 5: return "navi_icon_island_in.png";
    case 10: return "navi_icon_left_front.png";
    case 11: return "navi_icon_front_left.png";
    case 12: return "navi_icon_left_1.png";
    case 13: return "navi_icon_left_2.png";
    case 20: return "navi_icon_right_front.png";
    case 21: return "navi_icon_front_right.png";
    case 22: return "navi_icon_right_1.png";
    case 23: return "navi_icon_right_2.png";
    case 30: return "navi_icon_left_back.png";
    case 31: return "navi_icon_left_1_back.png";
    case 40: return "navi_icon_right_back.png";
    case 41: return "navi_icon_right_1_back.png";
    case 60: case 61: case 62: return "navi_icon_goal.png";
    default:
      // The codes 51 to 57 map to the island pictures 1 to 7, so 53 gives
      // "navi_icon_island_3.png".
      if (action >= 51 && action <= 57) return "navi_icon_island_" + std::to_string(action - 50) + ".png";
      return {};
  }
}

// Chooses the sign for an accessory point. Types other than 2, 3 and 4 give an empty name, and
// didUpdateEvent then hides the sign and shows rightView_ in its place.
std::string RouteNavigationViewController::accessoryImageName(const _RouteGuidanceAccessoryPoint& accessory) {
  std::string name;
  switch (accessory.type) {
    case 2: name = "navi_info_toll.png"; break;
    case 3: name = "navi_info_rest.png"; break;
    case 4:
      if (accessory.cameraType == 3 || accessory.cameraType == 4) {
        // The name is built from the value, so 60 gives "navi_info_speed_60.png". There need not
        // be a picture for every value, hence the check at the end.
        name = "navi_info_speed_" + std::to_string(accessory.value) + ".png";
      } else if (accessory.cameraType == 1) {
        name = "navi_info_light.png";
      } else {
        name = "navi_info_camera.png";
      }
      break;
    default: return {};
  }
  // A name without a picture falls back to the camera sign. This covers the toll and rest signs as
  // well, not just the speed ones.
  return imageNamedIfPresent(name) ? name : std::string("navi_info_camera.png");
}

// Empty when no search parameter or no destination is set; callers then show a blank name.
std::string RouteNavigationViewController::destinationName() const {
  const auto& parameter = RouteSearchDataManager::defaultManager().searchParameter();
  return parameter && parameter->destPoint() ? parameter->destPoint()->name() : std::string();
}

void RouteNavigationViewController::setScale(int level) {
  if (GVMapView* map = GVMapView::defaultMapView()) map->setScale(level, true);
}

void RouteNavigationViewController::didUpdateEvent(const _RouteGuidanceEventPoint& event,
                                                   const _RouteGuidanceAccessoryPoint& accessory) {
  // Arrival switches location updates off, so events that come later stop here and can't replace
  // the destination panel. The view check is needed because the labels below don't exist before
  // loading.
  if (!manager_->canUpdateLocation() || event.type != 1 || !isViewLoaded()) return;
  if (GVMapView* map = GVMapView::defaultMapView()) map->setRouteArrowSegmentIndex(event.pointIndex, event.actionLength);
  const std::string next = stringFromUTF16Buffer(event.nextName);
  // An empty name leaves the previous road on the label instead of blanking it. The same goes for
  // the current road below.
  if (!next.empty()) {
    nextRoadLabel_->setText(next);
    adjustLabelFont();
  }
  const std::string road = stringFromUTF16Buffer(event.roadName);
  if (!road.empty()) currentRoadLabel_->setText(road);
  distanceLabel_->setText(RouteUtillity::distanceToString(event.distance));
  totalDistanceLabel_->setText(RouteUtillity::distanceToString(event.remainDistance));
  // Only codes from 0 to 63 are looked up. One inside the range but without an icon, such as 63,
  // also ends up empty and changes no panel.
  const std::string icon = event.action >= 0 && event.action <= 63 ? intersectionImageName(event.action) : std::string();
  if (!icon.empty()) {
    // The first event with an icon replaces the completion panel here. All panels are hidden first
    // because they lie on top of one another.
    hideAllViews();
    trafficView_->setHidden(false);
    intersectionImageView_->setImage(imageNamed(icon));
    // The codes with the goal icon overwrite the road name set above with the destination's name,
    // so the font has to be fitted again.
    if (event.action >= 60) {
      nextRoadLabel_->setText(destinationName());
      adjustLabelFont();
    }
  }
  const std::string sign = accessoryImageName(accessory);
  if (!sign.empty()) {
    accessoryImageView_->setImage(imageNamed(sign));
    rightView_->setHidden(true);
    accessoryImageView_->setHidden(false);
  } else {
    rightView_->setHidden(false);
    accessoryImageView_->setHidden(true);
  }
  // Has to come last: it copies the icon, distance and road from the large panel as they stand
  // after the changes above.
  updateSimilarView();
}

// The type behind `param` depends on the code: UTF-16 text for a prompt, an event point for a near
// junction. The other cases don't read it. The result is 1 except for a prompt that was not
// spoken, which gives 0.
int32_t RouteNavigationViewController::didCallback(int32_t code, void* param) {
  switch (code) {
    case kRouteGuidancePrompt: return playTTSWithData(static_cast<const RGChar*>(param)) ? 1 : 0;
    case kRouteGuidanceOffRoute: manager_->reCalculate(); return 1;
    case kRouteGuidanceJunctionNear: {
      const auto* event = static_cast<const _RouteGuidanceEventPoint*>(param);
      const auto& result = manager_->result();
      // An index of -1 means this junction has no picture, so neither the zoom nor the view
      // changes.
      if (event == nullptr || event->imageIndex == -1 || !result) return 1;
      // Must be set before the picture is shown, because showEnlargementViewAnimated reads the
      // image info of the current index.
      result->setCurrentImageIndex(event->imageIndex);
      // Zooms in to 17 for the junction, and back to 16 once it is passed. With tracking mode 0
      // the map keeps the scale it has.
      if (GVMapView* map = GVMapView::defaultMapView(); map && map->userTrackingMode() != 0) setScale(17);
      showEnlargementViewAnimated(true);
      int32_t next = result->currentImageIndex() + 1;
      while (!result->hasImageInfoAtIndex(next)) ++next;
      result->setNextImageIndex(next);
      manager_->downloadEnlargementImage();
      return 1;
    }
    case kRouteGuidanceJunctionPassed:
      if (GVMapView* map = GVMapView::defaultMapView(); map && map->userTrackingMode() != 0) setScale(16);
      // Also runs for junctions whose picture was never shown; it then merely hides a hidden view
      // and leaves the panels visible.
      hideEnlargementViewAnimated(false);
      return 1;
    case kRouteGuidanceArrival: {
      playTTSWithText(kArrivalText);
      // Stops didUpdateEvent from bringing the manoeuvre panel back over the destination panel
      // shown next.
      manager_->setCanUpdateLocation(false);
      hideAllViews();
      destinationView_->setHidden(false);
      setText(destinationView_.get(), kDestinationNameTag, destinationName());
      // The alert gets a weak reference to the controller through shared_from_this, so the
      // controller must be owned by a shared_ptr. Navigation is not ended here but when the alert
      // is dismissed.
      auto alert = std::make_shared<GVTimerAlertView>(std::string(), kArrivalText,
                                                      std::weak_ptr<AlertViewDelegate>(std::dynamic_pointer_cast<AlertViewDelegate>(shared_from_this())),
                                                      std::string("确定(5)"));
      alert->setTag(kArrivalAlertTag);
      alert->setDuration(5);
      // Kept so that the destructor can detach the controller from an alert that is still showing.
      arrivalAlert_ = alert;
      alert->show();
      return 1;
    }
    default: return 1;
  }
}

void RouteNavigationViewController::alertViewDidDismissWithButtonIndex(AlertView& alertView, int) {
  if (alertView.tag() != kArrivalAlertTag) return;
  if (auto* timed = dynamic_cast<GVTimerAlertView*>(&alertView)) {
    // The button may be pressed before the five seconds are over, so the countdown is stopped to
    // keep it from firing on a dismissed alert.
    if (auto timer = timed->timer()) timer->invalidate();
  }
  // This may release the last reference to the alert, so alertView must not be used after this
  // line.
  arrivalAlert_.reset();
  manager_->cancel();
  NotificationCenter::defaultCenter().post(kGVShowRouteNavigationNotification, Value(false));
}

// Background mode 2 silences speech and returns false. Empty text counts as success although
// nothing is spoken.
bool RouteNavigationViewController::playTTSWithText(const std::string& text) {
  if (manager_->backgroundMode() == 2) return false;
  if (text.empty()) return true;
  // Each "." becomes "点", the spoken decimal point, so "3.5公里" is passed on as "3点5公里". This
  // affects all dots, including those that end a sentence.
  return iFlyTTSManager::defaultManager().speak(replaceAll(text, ".", "点"), false);
}

// Speaks the engine's own prompts. Unlike playTTSWithText it leaves dots as they are and passes
// true as the second argument; a null prompt counts as success.
bool RouteNavigationViewController::playTTSWithData(const RGChar* text) {
  if (manager_->backgroundMode() == 2) return false;
  if (text == nullptr) return true;
  return iFlyTTSManager::defaultManager().speak(stringFromUTF16Buffer(text), true);
}

std::string RouteNavigationViewController::netErrorText(const std::string& text) {
  const auto offline = OfflineMapDataManager::defaultManager();
  // Without an offline map manager the network counts as reachable, so the text asks the user to
  // retry and not to check the settings.
  const bool unreachable = offline && offline->isNotReachable();
  return stringWithFormat("%@,%@", {text, unreachable ? "请检查网络设置!" : "网络故障，请稍后重试！"});
}

void RouteNavigationViewController::playNetErrorAlertWithText(const std::string& text) { playTTSWithText(netErrorText(text)); }

// Builds the distance for speech, cut and not rounded to tenths of a kilometre: 850 gives "850米",
// 1050 gives "1公里", 1150 gives "1点一公里" and 1999 gives "1点9公里".
std::string RouteNavigationViewController::distanceToProString(int32_t metres) {
  if (metres < 1000) return std::to_string(metres) + "米";
  const int32_t k = metres / 1000;
  const int32_t r = metres % 1000;
  // From 100 km on the tenth is dropped, so 123456 gives "123公里".
  if (r < 100 || metres >= 100000) return std::to_string(k) + "公里";
  if (r < 200) return std::to_string(k) + "点一公里";
  if (r < 300) return std::to_string(k) + "点二公里";
  return std::to_string(k) + "点" + std::to_string(r / 100) + "公里";
}

// Fits the next road's name into its two-line label by choosing a smaller font for longer names.
// Call it after each change of the text, since it measures what the label holds.
void RouteNavigationViewController::adjustLabelFont() {
  // Measuring is done at 24 points whatever font the label has now, so repeated calls don't shrink
  // the text step by step.
  const auto measuring = Font::named("Helvetica-Bold", 24);
  const Size size = sizeOfText(nextRoadLabel_->text(), *measuring, Size{nextRoadLabel_->frame().width(), 200},
                               LineBreakMode::TruncatingTail);
  // Counts lines of 29 points: a height of 58 gives 2 lines and keeps size 24, 87 gives 3 and size
  // 20, 116 gives 4 and size 15.
  const int lines = int(std::ceil(size.height / 29.0));
  const double points = lines >= 4 ? 15 : lines == 3 ? 20 : 24;
  nextRoadLabel_->setFont(Font::named("Helvetica-Bold", points));
}

// Callers follow this by showing a single panel, which keeps at most one of the four visible. The
// road strip and the junction picture are not touched.
void RouteNavigationViewController::hideAllViews() {
  startView_->setHidden(true);
  completionView_->setHidden(true);
  trafficView_->setHidden(true);
  destinationView_->setHidden(true);
}

void RouteNavigationViewController::updateSimilarView() {
  if (auto* icon = dynamic_cast<ImageView*>(smallTrafficView_->viewWithTag(kSmallIconTag))) {
    icon->setImage(intersectionImageView_->image());
  }
  setText(smallTrafficView_.get(), kSmallDistanceTag, distanceLabel_->text());
  setText(smallTrafficView_.get(), kSmallRoadTag, nextRoadLabel_->text());
}

void RouteNavigationViewController::showEnlargementViewAnimated(bool animated) {
  const auto& result = manager_->result();
  const auto info = result ? result->currentImageInfo() : nullptr;
  if (!info || !isViewLoaded()) return;
  const auto pattern = info->loadPatternImage();
  const auto arrow = info->loadArrowImage();
  // Both layers must load before anything changes. If one is missing, the manoeuvre panel stays up
  // instead of giving way to half a picture.
  if (!pattern || !arrow) return;
  containerView_->setHidden(true);
  enlargementView_->setHidden(false);
  if (auto* view = dynamic_cast<ImageView*>(enlargementView_->viewWithTag(kPatternTag))) view->setImage(pattern);
  if (auto* view = dynamic_cast<ImageView*>(enlargementView_->viewWithTag(kArrowTag))) view->setImage(arrow);
  updateSimilarView();
  if (!animated) return;
  const Rect frame = enlargementView_->frame();
  // Moves the view just above the screen so that the animation can slide it down: in portrait from
  // y = -240 to 0. The frame was read before this move and still holds the proper size.
  enlargementView_->setFrame(Rect(frame.x(), -frame.height(), frame.width(), frame.height()));
  auto enlargement = enlargementView_;
  View::animateWithDuration(kEnlargementSeconds, [enlargement, frame] {
    enlargement->setFrame(Rect(0, 0, frame.width(), frame.height()));
  });
}

void RouteNavigationViewController::hideEnlargementViewAnimated(bool animated) {
  if (!isViewLoaded()) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Shared by both paths: run at once without animation, otherwise when the slide ends. The
  // controller may be gone by then, so the weak pointer is checked before any member is used.
  auto finish = [this, weak] {
    if (!weak.lock()) return;
    enlargementView_->setHidden(true);
    containerView_->setHidden(false);
    // Clears both layers so that the hidden view doesn't hold on to the old junction's images.
    if (auto* view = dynamic_cast<ImageView*>(enlargementView_->viewWithTag(kPatternTag))) view->setImage(nullptr);
    if (auto* view = dynamic_cast<ImageView*>(enlargementView_->viewWithTag(kArrowTag))) view->setImage(nullptr);
  };
  if (!animated) {
    finish();
    return;
  }
  const Rect frame = enlargementView_->frame();
  auto enlargement = enlargementView_;
  View::animateWithDuration(
      kEnlargementSeconds, [enlargement, frame] { enlargement->setFrame(Rect(frame.x(), -frame.height(), frame.width(), frame.height())); },
      [finish, enlargement, frame](bool) {
        finish();
        // Puts the view back at the top after finish has hidden it. In the opposite order the
        // picture would reappear for a moment, and without this step a later unanimated show would
        // stay off screen.
        enlargement->setFrame(Rect(frame.x(), 0, frame.width(), frame.height()));
      });
}

void RouteNavigationViewController::routeCalculateStart() {
  // Calling view() builds the tree if needed; the labels used below are null until then.
  if (!isViewLoaded()) view();
  // A placeholder for the old road name. It stays until an event brings a road name that isn't
  // empty.
  currentRoadLabel_->setText("...");
  hideAllViews();
  startView_->setHidden(false);
  if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(startView_->viewWithTag(kStartIndicatorTag))) {
    indicator->startAnimating();
  }
}

void RouteNavigationViewController::routeCalculateFinished() {
  if (!isViewLoaded()) view();
  hideAllViews();
  completionView_->setHidden(false);
  const auto& result = manager_->result();
  // Without a result the totals read as zero, but the panel and the announcement still appear.
  const int32_t distance = result ? result->totalDistance() : 0;
  const int32_t minutes = result ? result->totalTime() : 0;
  setText(completionView_.get(), kCompletionNameTag, destinationName());
  setText(completionView_.get(), kCompletionTotalsTag,
          "全程距离: " + RouteUtillity::distanceToString(distance) + "  全程时间: " + RouteUtillity::minutesToString(minutes));
  // The distance is worded by distanceToProString for speech, while the panel above uses the
  // written form. The completion panel then stays until the first event with an icon.
  playTTSWithText("路线计算完毕，导航开始，全程" + distanceToProString(distance) + "，大约需要" +
                  RouteUtillity::minutesToString(minutes) + "，请按实际交通规则行驶");
  setScale(16);
}

void RouteNavigationViewController::routeCalculateFailed() { playNetErrorAlertWithText("路线规划失败"); }

void RouteNavigationViewController::routeCalculateNoResult() { playTTSWithText("没有找到合适的驾车路线，请重新选择起终点"); }

// Hides the current toast and forgets it; may be called when there is none.
void RouteNavigationViewController::dropToast() {
  if (!currentToastView_) return;
  currentToastView_->hide();
  currentToastView_.reset();
}

void RouteNavigationViewController::routeReCalculateStart() {
  // Recalculation can start again while the last toast is still up, so that one is removed first
  // and only one is held at a time.
  dropToast();
  currentToastView_ = GVToastView::toastViewWithText("偏航规划中...");
  // Lets touches through, so the toast doesn't block the views under it during a recalculation.
  currentToastView_->setPassthroughTouches(true);
  currentToastView_->showInView(*view());
}

void RouteNavigationViewController::routeReCalculateFinished() {
  setScale(16);
  playTTSWithText("偏航规划成功");
  dropToast();
  NotificationCenter::defaultCenter().post(kGVRouteReCalculateFinishedNotification, Value(true));
}

// Tries again at once and without a message until the count reaches kRecalculationAttempts. Then
// it removes the toast, speaks the error and sets the count back to zero, so the next failure
// starts a new round.
void RouteNavigationViewController::routeReCalculateFailed() {
  ++gFailedRecalculations;
  if (gFailedRecalculations >= kRecalculationAttempts) {
    gFailedRecalculations = 0;
    dropToast();
    playNetErrorAlertWithText("偏航规划失败");
  } else {
    manager_->reCalculate();
  }
}

// Removes the toast and any junction picture at once, without the slide. The panels stay as they
// are, and a view that was never loaded is not built for this.
void RouteNavigationViewController::routeCalculateCanceled() {
  dropToast();
  hideEnlargementViewAnimated(false);
}
