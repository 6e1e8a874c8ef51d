/*
 * Hosts a search controller's bar, banner and container in one view and serves as its delegate and
 * parent context. When a search begins, the screen either finishes at its own delegate's wish or
 * starts the spinner; the result notification stops the spinner and may call that delegate again.
 * Words and places reported by the bar go to the history, and showMapAroundSearch takes the answer
 * to the map. The data manager and the history fall back to the shared ones when none was given.
 */
#include "search/nearby/circum_view_controller.hpp"

#include "core/ui/gv_compatibility.hpp"
#include "core/ui/orientation_policy.hpp"
#include "core/ui/reverse_animated.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "search/nearby/nearby_navigation.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {
constexpr int kSearchAroundMode = 7;
}  // namespace

std::shared_ptr<CircumViewController> CircumViewController::create(std::shared_ptr<POISearchDataManager> manager,
                                                                   std::shared_ptr<GVCircumDataManager> history) {
  return std::make_shared<CircumViewController>(std::move(manager), std::move(history));
}

CircumViewController::CircumViewController(std::shared_ptr<POISearchDataManager> manager,
                                           std::shared_ptr<GVCircumDataManager> history)
    : ViewController("CircumViewController"), manager_(std::move(manager)), history_(std::move(history)) {
  poiSearchController_ = POISearchController::create(true, nullptr);
  if (manager_) poiSearchController_->setDataManager(manager_);
  resultObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVPOIResultChangedNotification, [this](const Notification&) { handleResultChanged(); });
}

CircumViewController::~CircumViewController() = default;

POISearchDataManager& CircumViewController::manager() const {
  return manager_ ? *manager_ : *POISearchDataManager::defaultManager();
}

void CircumViewController::setCenterPOI(std::shared_ptr<JsonPOIInfo> centre) {
  centerPOI_ = std::move(centre);
  // The centre is passed on at once and again in viewDidLoad, so it may be set before or after the
  // view loads.
  poiSearchController_->setCentrePOI(centerPOI_);
}

void CircumViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 460));
  root->setBackgroundColor(Color::white(1));
  setView(root);
}

void CircumViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<CircumViewController>(shared_from_this());
  View& root = *view();
  POISearchController& bar = *poiSearchController_;
  // This screen owns the search controller, so the links back are weak to avoid an ownership
  // cycle. They need the screen to be held by a shared_ptr, as create returns it.
  bar.setParentContextController(std::weak_ptr<ViewController>(self));
  bar.setDelegate(std::weak_ptr<POISearchDelegate>(self));
  bar.setCentrePOI(centerPOI_);
  View& barView = *bar.view();
  root.addSubview(bar.view());
  const Rect barFrame = barView.frame();
  // The banner is optional. When there is one, it keeps its own height and is placed directly
  // below the bar, at the bar's width.
  if (View* banner = bar.bannerView()) {
    const Rect b = banner->frame();
    banner->setFrame(Rect(barFrame.x(), barFrame.maxY(), barFrame.width(), b.height()));
    root.addSubview(banner->shared_from_this());
  }
  const double bannerBottom = bar.bannerView() ? bar.bannerView()->frame().maxY() : barFrame.maxY();
  const double bannerHeight = bar.bannerView() ? bar.bannerView()->frame().height() : 0;
  const auto& container = bar.containerView();
  // The container takes what the bar and banner leave. With a bar of 44 points at the top and a
  // banner of 30, a 460-point view gives a container starting at 74 and 386 high; without the
  // banner it starts at 44 and is 416 high.
  container->setFrame(Rect(barFrame.x(), bannerBottom, barFrame.width(),
                           root.bounds().height() - barFrame.height() - bannerHeight));
  container->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root.addSubview(container);
  bar.expandViewWithAnimation(false);
  bar.setMode(POISearchModeInputEmpty);
  // The bar was added first, so the banner and container would otherwise cover it wherever they
  // overlap.
  root.bringSubviewToFront(&barView);
  // isKeyboradOn_ is read only here, so setting it after the view has loaded has no effect.
  if (isKeyboradOn_ && bar.searchBar()) bar.searchBar()->becomeFirstResponder();
  setTitle(bar.title());

  activityIndicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityIndicatorView_->setCenter(Point{root.bounds().width() / 2, root.bounds().height() / 2});
  activityIndicatorView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                              ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  // The spinner is not started here, so it stays hidden until handleSearchDidBegin runs.
  activityIndicatorView_->setHidesWhenStopped(true);
  root.addSubview(activityIndicatorView_);
}

bool CircumViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

void CircumViewController::handleSearchDidBegin() {
  auto delegate = delegate_.lock();
  if (delegate && delegate->cirumViewControllerShouldFinishAfterSearchBegan(*this)) {
    // Screens stacked above this one are removed first, without animation, so this screen is on
    // top when the delegate is told to finish. The spinner is not started on this path.
    if (NavigationController* navigation = navigationController()) navigation->popToViewController(this, false);
    delegate->cirumViewControllerDidFinish(*this);
    return;
  }
  if (activityIndicatorView_) activityIndicatorView_->startAnimating();
}

void CircumViewController::handleResultChanged() {
  // The observer is registered in the constructor, so a result can arrive before viewDidLoad has
  // made the spinner.
  if (activityIndicatorView_) activityIndicatorView_->stopAnimating();
  auto& search = manager();
  const auto visible = search.resultPager().visibleResults();
  auto delegate = delegate_.lock();
  // The cancel call here follows a successful search: it needs at least one visible result and a
  // centre place. An empty answer just stops the spinner and leaves the screen as it is.
  if (visible && !visible->empty() && search.centrePOI() && delegate) delegate->cirumViewControllerDidCancel(*this);
}

void CircumViewController::handleSearchCanceled() {
  NavigationController* navigation = navigationController();
  // More than one controller on the stack means this screen was pushed, so a pop can leave it.
  if (navigation && navigation->viewControllers().size() > 1) {
    navigation->popViewControllerAnimated(true);
  } else if (navigation && GVCompatibility::presentingViewControllerGVCompatibly(*navigation)) {
    // The root of a stack presented from a callout: popping cannot leave it, so the stack goes.
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*navigation, true);
  }
  // The action is counted even when neither branch above applied.
  GVUserActionStatistics::accumulate("I_S_C_BCK");
}

void CircumViewController::circumHistoryAddKeyword(const std::string& text) {
  (history_ ? *history_ : *GVCircumDataManager::defaultManager()).addKeyword(text);
}

void CircumViewController::circumHistoryAddPointInfo(const std::shared_ptr<GVPointInfo>& point) {
  (history_ ? *history_ : *GVCircumDataManager::defaultManager()).addPointInfo(point);
}

void CircumViewController::showMapAroundSearch() {
  auto& search = manager();
  const auto visible = search.resultPager().visibleResults();
  // The bar popped this screen already; the stack it was on is the root one or its own.
  NavigationController* navigation = nearbyNavigationController(*this);
  auto& center = NotificationCenter::defaultCenter();
  // The mode and title are dealt with before the map is pushed, and the focus is posted after it.
  // Without a navigation controller only the push is skipped; the notifications still go out.
  center.post(GVSetBaseViewModeNotification, kSearchAroundMode);
  MapSearchAroundTitle::refresh(true);
  if (navigation) ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
  if (visible && !visible->empty()) {
    center.post(GVFocusAnnotationNotification,
                GVFocusAnnotation{GVPlaceAnnotation::forPlace(visible->front()), false, false, 0});
  }
}
