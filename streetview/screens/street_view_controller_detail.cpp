// The street-view screen's detail bar and sharing.
#include <cstdlib>

#include "platform/foundation/log.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image_library.hpp"
#include "search/point_info_from_json_poi_info.hpp"
#include "search/reverse_point_data_manager.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "streetview/screens/street_view_share_session.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kDetailTag = "StreetViewController";
constexpr std::string_view kLongPressCategory = "长按选择的点";
constexpr double kFocusDelaySeconds = 0.8;

// A point record whose keys are the ones the map's long-press point and the route search read.
std::shared_ptr<JsonPOIInfo> pointRecord(std::optional<Value> x, std::optional<Value> y, const Value& name, const Value& addr,
                                         const std::string& svid) {
  // A missing coordinate, or a null name or address, leaves its key out instead of storing a null.
  // The panorama id goes under "xpinfo", where a place record keeps it, so the record can open the
  // same street view again.
  Value content = Value::dictionary();
  if (x) content.set("pointx", *x);
  if (y) content.set("pointy", *y);
  if (!name.isNull()) content.set("name", name);
  if (!addr.isNull()) content.set("addr", addr);
  content.set("xpinfo", Value::dictionary({{"svid", svid}, {"src", 1}}));
  auto record = JsonPOIInfo::initWithContent(content);
  record->setCategory(std::string(kLongPressCategory));
  return record;
}

}  // namespace

// ---- Detail bar.

bool StreetViewController::isShowingDetailView() const {
  // Openness is read from the position: the bar is open when its centre lies above the view's
  // lower edge. In a view 480 high, a bar 200 high with 30 showing has its centre at 550 when
  // closed and at 380 when open. This needs a bar more than twice as high as its handle. The
  // loaded checks keep a mere question from creating a view.
  if (!detailViewController_ || !detailViewController_->isViewLoaded() || !isViewLoaded()) return false;
  return detailViewController_->view()->center().y < const_cast<StreetViewController*>(this)->view()->bounds().height();
}

void StreetViewController::showDetailView(bool open, bool animated) {
  if (!isViewLoaded()) return;
  const double height = view()->bounds().height();
  const double width = navigationBar_ ? navigationBar_->frame().size.width : view()->bounds().width();
  // Made at first use and placed in the closed position, so the first opening slides up from the
  // handle.
  if (!detailViewController_) {
    detailViewController_ = std::make_shared<StreetViewDetailController>();
    const std::shared_ptr<View> bar = detailViewController_->view();
    bar->setFrame(Rect(0, height - StreetViewDetailController::kHandleHeight, width, bar->frame().size.height));
    view()->addSubview(bar);
  }
  // The delegate, place and name are set again at each call, because anyPOI may return a new
  // record each time.
  detailViewController_->setDelegate(this);
  auto record = anyPOI();
  detailViewController_->setPoi(record);
  detailViewController_->setDisplayName(!displayPOIName_.empty() ? displayPOIName_ : (record ? record->name() : std::string()));
  Button* handle = detailViewController_->handleButton();
  double targetY = 0;
  // The park view overrides a request to open: the target becomes the full height, which puts the
  // bar, handle included, below the lower edge. Otherwise a closed bar leaves kHandleHeight
  // showing.
  if (open && !isParkView_) {
    handle->setImage(imageNamed("button_close_details_normal.png"), ControlStateNormal);
    handle->setImage(imageNamed("button_close_details_press.png"), ControlStateHighlighted);
    targetY = height - detailViewController_->view()->frame().size.height;
  } else {
    handle->setImage(imageNamed("button_open_details_normal.png"), ControlStateNormal);
    handle->setImage(imageNamed("button_open_details_press.png"), ControlStateHighlighted);
    targetY = height - (isParkView_ ? 0 : StreetViewDetailController::kHandleHeight);
  }
  const std::shared_ptr<View> bar = detailViewController_->view();
  const Rect target(0, targetY, width, bar->frame().size.height);
  if (animated) {
    View::animateWithDuration(0.3, 0, AnimationOptionCurveEaseOut, [bar, target] { bar->setFrame(target); });
  } else {
    bar->setFrame(target);
  }
}

std::shared_ptr<JsonPOIInfo> StreetViewController::anyPOI() {
  // The place given at entry wins and is returned as it is. Without one, a record is built from
  // the spot, or else from the panorama's own position.
  if (poi_) return poi_;
  std::shared_ptr<JsonPOIInfo> record;
  if (streetPOI_) {
    const Value& content = streetPOI_->content();
    auto number = [&content](std::string_view key) -> std::optional<Value> {
      if (content[key].isNull()) return std::nullopt;
      return Value(content[key].asInt());
    };
    // Uses the panorama the screen was opened with, not the spot's own "svid". A coordinate the
    // spot lacks stays absent instead of becoming 0.
    record = pointRecord(number("pointx"), number("pointy"), content["name"], content["addr"], sStreetViewId_);
  } else {
    int32_t x = 0;
    int32_t y = 0;
    // Without a panorama view both coordinates stay 0.
    if (streetView_) streetView_->getOriginX(&x, &y);
    record = pointRecord(Value(x), Value(y), Value("街景点"), Value(), sStreetViewId_);
  }
  // Each record built here also replaces the map's long-press point, so a call to anyPOI is not a
  // plain read: showing the detail bar is enough to trigger it.
  ReversePointDataManager::defaultManager()->replaceReversePointWithPOI(record);
  return record;
}

void StreetViewController::handlePOIClicked() {
  // Drops work still queued for this screen, such as the hint pictures due a second after it
  // appears.
  RunLoop::main().cancelPerforms(this);
  // The counter is chosen before showDetailView moves the bar; afterwards the state would read the
  // other way round.
  GVUserActionStatistics::accumulate(isShowingDetailView() ? "I_SVD_MARKER_CLZ" : "I_SVD_MARKER_OPEN");
  showDetailView(!isShowingDetailView(), true);
}

void StreetViewController::streetViewDetailControllerDidClickHandle(StreetViewDetailController&) {
  GVUserActionStatistics::accumulate(isShowingDetailView() ? "I_SVD_CLZ" : "I_SVD_OPEN");
  showDetailView(!isShowingDetailView(), true);
}

// The detail's way back to the main screen: the street view closes over it; the root navigation,
// or null when there is none.
NavigationController* StreetViewController::closeToTheMainScreen() {
  // Delayed work is cancelled even when there is no root navigation and the screen stays open.
  // With one, its stack is popped to the bottom without animation first, so the animated dismissal
  // uncovers the main screen directly.
  RunLoop::main().cancelPerforms(this);
  const StreetViewScreenHost& host = StreetViewScreenHost::shared();
  NavigationController* root = host.frameController ? host.frameController() : nullptr;
  if (!root) return nullptr;
  root->popToRootViewControllerAnimated(false);
  GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*root, true);
  return root;
}

void StreetViewController::streetViewDetailControllerDidClickDestination(StreetViewDetailController&) {
  GVUserActionStatistics::accumulate("I_SVD_DST");
  // The record is taken before closing, while the panorama can still tell its position. The extra
  // reference keeps the screen alive when the dismissal releases its last owner.
  auto record = anyPOI();
  auto keep = self();
  NavigationController* root = closeToTheMainScreen();
  if (!root) return;
  const StreetViewScreenHost& host = StreetViewScreenHost::shared();
  // The hook may be unset or return null; the user then simply stays on the main screen.
  auto screen = host.routeSearchScreen ? host.routeSearchScreen(pointInfoFromJsonPOIInfo(record)) : nullptr;
  if (!screen) {
    log(LogLevel::Info, kDetailTag, "the route search screen is not in this build");
    return;
  }
  root->pushViewController(std::move(screen), true);
}

void StreetViewController::streetViewDetailControllerDidClickMap(StreetViewDetailController&) {
  GVUserActionStatistics::accumulate("I_SVD_MAP");
  auto record = anyPOI();
  auto keep = self();
  // The close comes first in the test, so the street view closes even when there is no record to
  // focus.
  if (!closeToTheMainScreen() || !record) return;
  // The place card closes, and the record's own marker is selected once the map is back: the
  // place a card showed, or the long-press point just made.
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(kGVResetPOIMiniDetailNotification);
  center.post(GVFocusAnnotationNotification, GVFocusAnnotation{GVPlaceAnnotation::forPlace(record), false, false, kFocusDelaySeconds});
}

// ---- Sharing.

StreetViewShareState StreetViewController::shareState() const {
  StreetViewShareState state;
  state.poi = poi_;
  state.streetPOI = streetPOI_;
  state.displayPOIName = displayPOIName_;
  state.isParkView = isParkView_;
  state.titleBarTitle = navigationBar_ ? navigationBar_->title().value_or(std::string()) : std::string();
  if (streetView_) {
    const _StreetViewInfo info = streetView_->streetviewInfo();
    state.view.heading = info.heading;
    state.view.pitch = info.pitch;
    state.view.zoom = info.zoom;
    // The engine's strings may be null and are copied here, so the state does not depend on the
    // panorama view afterwards.
    state.view.svid = info.svid ? info.svid : "";
    state.view.roadName = info.roadName ? info.roadName : "";
  }
  return state;
}

void StreetViewController::handleShareButton() {
  // Sharing starts only with the title bar in its shown position, so a press while it is away or
  // sliding is ignored.
  if (!isTitleBarShown() || !streetView_) return;
  GVUserActionStatistics::accumulate("I_SVG_SH");
  streetView_->handleDrawView();
  // Set before the picker opens: it blocks rotation and the title-bar toggle until the screen
  // appears again or the share ends.
  isOpeningShare_ = true;
  streetView_->pauseDeviceMotionLongTime();
  isPauseDeviceMotion_ = true;
  SVSnapshotRecord snapshot;
  streetView_->getCurrentImg(&snapshot);
  std::vector<uint8_t> pixels;
  // The pixels are copied because the snapshot's buffer belongs to this method and is freed right
  // after; free accepts null when no picture was made. An empty vector stands for no picture.
  if (snapshot.pixels && snapshot.byteSize > 0) pixels.assign(snapshot.pixels, snapshot.pixels + snapshot.byteSize);
  std::free(snapshot.pixels);
  const StreetViewShareState state = shareState();
  shareLink_ = generateURLToShare(state, Settings::shared().string(kStreetViewWebPageSetting));
  // Without a link, the share ends through the same path as a finished one, which restarts device
  // motion and clears both flags.
  if (!shareLink_) {
    shareDidFinish(-1);
    return;
  }
  // The session is given a shared pointer to this screen while the screen holds the session;
  // shareDidFinish lets go of it.
  shareSession_ = std::make_shared<StreetViewShareSession>(
      self(), state, *shareLink_, std::move(pixels),
      snapshot.width, snapshot.height);
  const auto& picker = StreetViewScreenHost::shared().sharePicker;
  if (!picker) {
    logf(LogLevel::Info, kDetailTag, "the share picker is not in this build; the link would be %s", shareLink_->urlToShare.c_str());
    shareSession_->shareViewControllerDidFinishWithType(GVShareFinishTypeReturned);
    return;
  }
  picker(*this, shareSession_);
}

// The end of a share (or of a share that could not start, type -1): the screen's normal state.
void StreetViewController::shareDidFinish(int finishType) {
  if (finishType == GVShareFinishTypeCancelled) GVUserActionStatistics::accumulate("I_SV_SH_C");
  shareSession_.reset();
  if (streetView_) {
    // Motion is started again before the short pause is applied, which undoes the long pause from
    // handleShareButton. Without a panorama only the flags are reset.
    streetView_->startDeviceMotion();
    streetView_->pauseDeviceMotionShortTime();
  }
  isPauseDeviceMotion_ = false;
  isOpeningShare_ = false;
}
