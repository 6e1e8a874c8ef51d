/*
 * Builds a fixed table of entry rows and turns a tap into a push onto the surrounding navigation
 * stack. The nearby, street-view and taxi rows act at once; the deals and coupon rows raise a
 * cancellable toast, start a request with the page as delegate, and move on only when the callback
 * arrives. Cells are made once in viewDidLoad and looked up with the Row value as index, so the
 * enum, the row table and the section mapping must agree. The plugged-in hooks are shared by all
 * pages and may be unset.
 */
#include "deals/screens/gv_discover_controller.hpp"

#include "account/screens/user_view_controller.hpp"
#include "core/ui/reverse_animated.hpp"
#include "deals/screens/gv_group_on_main_view_controller.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/window.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "search/nearby/nearby_navigation.hpp"
#include "search/nearby/nearby_screens.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "taxi/screens/taxi_notifications.hpp"
#include "widgets/gv_new_content_mark.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "GVDiscoverController";
constexpr int kSearchAroundMode = 7;
constexpr int kMainMode = 1;

// Shared by every page in the process. Each function may be empty, so each use tests it before
// calling.
struct Hooks {
  GVDiscoverController::BadgeChain badges;
  GVDiscoverController::StreetViewRecommendBuilder streetView;
  GVDiscoverController::TaxiModeStarter taxi;
};
Hooks& hooks() {
  static NeverDestroyed<Hooks> instance;
  return *instance;
}

struct RowText {
  GVDiscoverController::Row row;
  const char* title;
  const char* detail;
  int badge;  // 0: none
};
// The order must follow the Row enum: viewDidLoad appends one cell per entry and cells_ is then
// indexed by size_t(row). Coupon has the value 2, so it has to be the third entry here.
constexpr RowText kRows[] = {
    {GVDiscoverController::Row::Nearby, "附近", "周边的美食、酒店、银行…", 0},
    {GVDiscoverController::Row::GroupOn, "团购", "附近的团购优惠", GVDiscoverController::kGroupOnBadge},
    {GVDiscoverController::Row::Coupon, "优惠", "周边商家的优惠券", GVDiscoverController::kCouponBadge},
    {GVDiscoverController::Row::StreetView, "街景推荐", "看看城市的街景", GVDiscoverController::kStreetViewBadge},
    {GVDiscoverController::Row::Taxi, "打车", "叫一辆附近的出租车", GVDiscoverController::kTaxiBadge},
};

// Places or lines count. With no visible place but a line total of 3 this is true, so a caller
// that needs a place must still check the visible list itself.
bool hasResults(const POISearchDataManager& search) {
  const auto visible = search.resultPager().visibleResults();
  return (visible && !visible->empty()) || search.lineTotal() > 0;
}

}  // namespace

void GVDiscoverController::setBadgeChain(BadgeChain chain) { hooks().badges = std::move(chain); }
void GVDiscoverController::setStreetViewRecommendBuilder(StreetViewRecommendBuilder builder) {
  hooks().streetView = std::move(builder);
}
void GVDiscoverController::setTaxiModeStarter(TaxiModeStarter starter) { hooks().taxi = std::move(starter); }

// Notifications are registered after construction, so a page made directly with make_shared hears
// none until registerNotification is called. A null search means the default place manager.
std::shared_ptr<GVDiscoverController> GVDiscoverController::create(std::shared_ptr<GVTuanDataManager> manager,
                                                                   std::shared_ptr<POISearchDataManager> search) {
  auto page = std::make_shared<GVDiscoverController>(std::move(manager), std::move(search));
  page->registerNotification();
  return page;
}

GVDiscoverController::GVDiscoverController(std::shared_ptr<GVTuanDataManager> manager,
                                           std::shared_ptr<POISearchDataManager> search)
    : ViewController("GVDiscoverController"), manager_(std::move(manager)), search_(std::move(search)) {}

GVDiscoverController::~GVDiscoverController() {
  // The observers go first because the badge callback holds a bare this pointer.
  observers_.clear();
  if (this->search().delegate().get() == this) this->search().setDelegate({});
  // The manager may be shared and serve another delegate by now, so its request is cancelled only
  // while this page is still the delegate.
  if (manager_ && manager_->isDelegate(this)) {
    manager_->cancelRequest();
    manager_->setDelegate(nullptr);
  }
}

// Resolved on each call: a manager given to create wins, otherwise the default one is fetched at
// that moment.
POISearchDataManager& GVDiscoverController::search() const {
  return search_ ? *search_ : *POISearchDataManager::defaultManager();
}

std::shared_ptr<GVDiscoverController> GVDiscoverController::self() {
  return std::static_pointer_cast<GVDiscoverController>(shared_from_this());
}

std::shared_ptr<JsonPOIInfo> GVDiscoverController::centerPOI() const {
  return centerPOI_ ? centerPOI_ : currentNearbyCentre();
}

void GVDiscoverController::registerNotification() {
  // Clearing first keeps repeated calls from doubling the observers; jumpingBack runs this again
  // after each visit to the nearby page.
  observers_.clear();
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(GVPOIResultChangedNotification, [](const Notification&) {}));
  observers_.push_back(center.addMainThreadObserver(GVBadgeChainVisibilityDidUpdateNotification,
                                                    [this](const Notification&) { updateBadgeVisibility(); }));
}

void GVDiscoverController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::rgb255(240, 240, 240));
  navigationBar_ = GVNavigationBar::navigationBarWithView(*root);
  navigationBar_->setUseBackgroundShadow(true);
  navigationBar_->setTitle("发现");
  // The flag is read while the view loads, so doDisableBackButton must be called before that. A
  // later call changes neither the back button nor the footer.
  if (!disableBackButton_) {
    // The page owns the bar, so a strong pointer kept in the handler would tie the two together
    // and the page could not be freed.
    std::weak_ptr<GVDiscoverController> weak = self();
    navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
      if (auto page = weak.lock()) page->handleBackButton();
    });
  }
  const Rect bounds = root->bounds();
  tableView_ = std::make_shared<TableView>(
      Rect(0, GVNavigationBar::kHeight, bounds.size.width, bounds.size.height - GVNavigationBar::kHeight),
      TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  for (const RowText& text : kRows) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, "GVDiscoverCell");
    cell->textLabel().setText(text.title);
    if (Label* detail = cell->detailTextLabel()) detail->setText(text.detail);
    cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
    if (text.badge != 0) {
      // On a 320-point wide page the mark's x is 256. The flexible left margin keeps its distance
      // from the right edge when the cell's width changes.
      auto badge = GVNewContentMark::markAt(Point{bounds.size.width - 64, 18});
      badge->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
      // badgeView finds the mark again by this tag; without it updateBadgeVisibility would skip
      // the row.
      badge->setTag(kBadgeViewTag);
      cell->contentView().addSubview(badge);
    }
    cells_.push_back(cell);
  }
  // Each section's rows share one group of backgrounds.
  GVTableView::formatCellsBackground({cells_[0]});
  GVTableView::formatCellsBackground({cells_[1], cells_[2]});
  GVTableView::formatCellsBackground({cells_[3]});
  GVTableView::formatCellsBackground({cells_[4]});
  if (disableBackButton_) {
    auto footer = std::make_shared<Label>(Rect(0, 0, bounds.size.width, 44));
    footer->setText("更多好玩的，敬请期待");
    footer->setFont(Font::systemFont(13));
    footer->setTextColor(Color::white(0.6));
    footer->setTextAlignment(TextAlignment::Center);
    footer->setBackgroundColor(Color::clear());
    tableView_->setTableFooterView(footer);
  }
  auto page = self();
  tableView_->setDataSource(page);
  tableView_->setDelegate(page);
  root->addSubview(tableView_);
  root->bringSubviewToFront(navigationBar_.get());
  updateBadgeVisibility();
}

// Inverse of indexPathOf. Section 1 alone has two rows: its row 1 gives Coupon, whose value 2
// picks cells_[2]. Sections past 2 fall to Taxi, which fits the 4 sections
// numberOfSectionsInTableView reports.
GVDiscoverController::Row GVDiscoverController::rowAt(const IndexPath& indexPath) {
  switch (indexPath.section) {
    case 0: return Row::Nearby;
    case 1: return indexPath.row == 0 ? Row::GroupOn : Row::Coupon;
    case 2: return Row::StreetView;
    default: return Row::Taxi;
  }
}

// forRow takes the row first and the section second: Coupon is row 1 of section 1, StreetView row
// 0 of section 2.
IndexPath GVDiscoverController::indexPathOf(Row row) {
  switch (row) {
    case Row::Nearby: return IndexPath::forRow(0, 0);
    case Row::GroupOn: return IndexPath::forRow(0, 1);
    case Row::Coupon: return IndexPath::forRow(1, 1);
    case Row::StreetView: return IndexPath::forRow(0, 2);
    case Row::Taxi: return IndexPath::forRow(0, 3);
  }
  return {};
}

int GVDiscoverController::numberOfSectionsInTableView(TableView&) { return 4; }

int GVDiscoverController::tableViewNumberOfRowsInSection(TableView&, int section) { return section == 1 ? 2 : 1; }

std::shared_ptr<TableViewCell> GVDiscoverController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // Cells are kept by the page instead of coming from a reuse queue, so a path gets the same
  // object each time, with its mark attached.
  auto cell = cells_[size_t(rowAt(indexPath))];
  updateBadgeVisibility();
  return cell;
}

// Null before viewDidLoad has made the cells, and for Nearby, whose cell carries no mark.
View* GVDiscoverController::badgeView(Row row) const {
  if (cells_.empty()) return nullptr;
  return cells_[size_t(row)]->contentView().viewWithTag(kBadgeViewTag);
}

void GVDiscoverController::updateBadgeVisibility() {
  const auto& hidden = hooks().badges.hiddenForBadge;
  for (const RowText& text : kRows) {
    if (text.badge == 0) continue;
    // Without a chain the marks stay hidden. With one, a mark shows only when the chain answers
    // false for its number: false for 11 shows the group-buy mark.
    if (View* badge = badgeView(text.row)) badge->setHidden(!hidden || hidden(text.badge));
  }
}

void GVDiscoverController::tapOnBadge(int badgeId) {
  if (hooks().badges.tapOnBadge) hooks().badges.tapOnBadge(badgeId);
}

void GVDiscoverController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  switch (rowAt(indexPath)) {
    case Row::Nearby: showCircumView(); break;
    case Row::GroupOn: showGroupOnView(); break;
    case Row::Coupon: showCouponView(); break;
    case Row::StreetView: showStreetView(); break;
    case Row::Taxi: showCallTaxiView(); break;
  }
}

// May be null, so callers test the result before pushing.
NavigationController* GVDiscoverController::navigation() { return nearbyNavigationController(*this); }

void GVDiscoverController::showToast() {
  // Takes down a toast that is still up, so a second tap does not leave two on the screen.
  hideToast();
  toastView_ = GVCancellableToastView::toastViewWithText(kSearchingText, self());
  // Over the whole screen the page lies in (the main screen's, when it is a tab).
  View* over = view().get();
  if (NavigationController* stack = navigation(); stack && stack->topViewController()) over = stack->topViewController()->view().get();
  toastView_->showInView(*over);
}

void GVDiscoverController::hideToast() {
  if (toastView_) toastView_->hide();
  toastView_.reset();
}

void GVDiscoverController::showAlert(const char* message) {
  lastAlert_ = std::make_shared<AlertView>("", message, std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  lastAlert_->show();
}

// ---- Nearby.

void GVDiscoverController::showCircumView() {
  GVUserActionStatistics::accumulate("I_M_CIRCUM");
  // The page stops listening while the nearby page is open, and a map-back notification posted
  // meanwhile does not reach its handler. jumpingBack registers the regular observers again.
  observers_.clear();
  backFromMapObserver_.remove();
  auto page = makeNearbyPage(centerPOI(), std::weak_ptr<GVNearbyJumpSource>(self()));
  if (NavigationController* stack = navigation()) stack->pushViewController(page, true);
}

void GVDiscoverController::jumpingBack() { registerNotification(); }

// ---- Group-buy.

void GVDiscoverController::showGroupOnView() {
  GVUserActionStatistics::accumulate("I_M_GPO");
  tapOnBadge(kGroupOnBadge);
  // The toast goes up before the request so that a callback finds it to hide. From here the
  // delegate methods carry the flow: location result, deals request, then finished or failed.
  showToast();
  manager_->refreshLocationAsync(self());
}

// Only a taken position goes on to the deals, with the toast left up for that second step. An
// invalid one ends the flow with an alert; other values change nothing here.
void GVDiscoverController::tuanDataManagerLocationChangeWithResult(GVTuanDataManager&, int result) {
  if (result == GVTuanLocationTaken) {
    manager_->requestDealsInfo(self());
  } else if (result == GVTuanLocationInvalid) {
    hideToast();
    showAlert(GVGroupOnMainViewController::kLocationFailureText);
  }
}

void GVDiscoverController::tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager&, int result) {
  hideToast();
  NavigationController* stack = navigation();
  // Without a stack there is nowhere to push, and a place result list already on top is not
  // covered by deals that arrive late.
  if (!stack || dynamic_cast<POISearchResultListController*>(stack->topViewController())) return;
  auto screen = GVGroupOnMainViewController::create(manager_);
  // The result code is not judged here; the deals screen gets it whatever its value.
  screen->setDealResult(result);
  screen->setBackButtonName("返回");
  stack->pushViewController(screen, true);
}

void GVDiscoverController::tuanDataManagerDidFailWithError(GVTuanDataManager&, const Error&) {
  hideToast();
  showAlert(GVGroupOnMainViewController::kNetworkFailureText);
}

// ---- Coupons.

void GVDiscoverController::showCouponView() {
  GVUserActionStatistics::accumulate("I_M_CPO");
  tapOnBadge(kCouponBadge);
  auto& places = search();
  places.setIsFromCircum(true);
  // The centre is worked out at the tap. The delegate is passed weakly, so a search under way does
  // not by itself keep the page alive.
  places.poiSearch("优惠", centerPOI(), kCouponsOnly, true, std::weak_ptr<POISearchDataManagerDelegate>(self()));
  places.setAllCategorySelectedIndex(-1);
  showToast();
}

void GVDiscoverController::dataManagerDidFinishResult(POISearchDataManager& places, const std::any&) {
  hideToast();
  // The place manager's flag picks the form of the result: the map when it is off, the list when
  // it is on.
  if (!places.isShowList()) {
    handleShowMapAroundSearch();
    return;
  }
  NavigationController* stack = navigation();
  // An empty result ends quietly, with the toast gone and no list pushed. A list already on top is
  // not pushed a second time.
  if (!stack || dynamic_cast<POISearchResultListController*>(stack->topViewController()) || !hasResults(places)) return;
  auto list = std::make_shared<POISearchResultListController>(search_);
  list->setBackButtonName("返回");
  list->setIsAroundSearchResult(true);
  stack->pushViewController(list, true);
}

void GVDiscoverController::dataManagerDidFailWithError(POISearchDataManager&, const std::optional<Error>&) { hideToast(); }

void GVDiscoverController::handleShowMapAroundSearch() {
  std::weak_ptr<GVDiscoverController> weak = self();
  backFromMapObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVHandleBackFromCircumMapNotification, [weak](const Notification&) {
        if (auto page = weak.lock()) page->handleBackFromCircumMap();
      });
  auto& places = search();
  if (!hasResults(places)) return;
  MapSearchAroundTitle::refresh(true);
  NavigationController* stack = navigation();
  auto& center = NotificationCenter::defaultCenter();
  // A page with a navigation controller of its own posts the map mode before the push; a page
  // without one, such as a tab, pushes first and posts afterwards.
  if (ViewController::navigationController()) {
    center.post(GVSetBaseViewModeNotification, kSearchAroundMode);
    if (stack) ReverseAnimated::pushMapViewControllerAnimated(*stack, true);
  } else {
    if (stack) ReverseAnimated::pushMapViewControllerAnimated(*stack, true);
    center.post(GVSetBaseViewModeNotification, kSearchAroundMode);
  }
  center.post(kGVResetPOIMiniDetailNotification);
  const auto visible = places.resultPager().visibleResults();
  // hasResults also accepts lines alone, so the list can be null or empty here; the map then opens
  // with no place focused.
  if (visible && !visible->empty()) {
    center.post(GVFocusAnnotationNotification, GVFocusAnnotation{GVPlaceAnnotation::forPlace(visible->front()), false, false, 0});
  }
}

// Ends the search-around visit: the observer is dropped so it answers once, the annotations are
// wiped, and the mode goes from 7 back to 1.
void GVDiscoverController::handleBackFromCircumMap() {
  backFromMapObserver_.remove();
  auto& center = NotificationCenter::defaultCenter();
  center.post(GVWipeUpAllAnnotationsNotification);
  center.post(GVSetBaseViewModeNotification, kMainMode);
}

// ---- Street view and taxi.

void GVDiscoverController::showStreetView() {
  GVUserActionStatistics::accumulate("I_M_SVR");
  tapOnBadge(kStreetViewBadge);
  if (!hooks().streetView) {
    log(LogLevel::Info, kLogTag, "the street-view recommendations are not in this build");
    return;
  }
  auto screen = hooks().streetView(*this);
  // The builder may return null, in which case nothing is pushed.
  if (NavigationController* stack = navigation(); screen && stack) stack->pushViewController(screen, true);
}

void GVDiscoverController::showCallTaxiView() {
  GVUserActionStatistics::accumulate("I_M_C_T");
  tapOnBadge(kTaxiBadge);
  if (!hooks().taxi) {
    log(LogLevel::Info, kLogTag, "the taxi screens are not in this build");
    return;
  }
  pushMapView();
}

// The order matters to the starter: it runs last, when the map push has been requested and the
// notification posted.
void GVDiscoverController::pushMapView() {
  if (NavigationController* stack = navigation()) ReverseAnimated::pushMapViewControllerAnimated(*stack, true);
  // A number, as every poster of the taxi notification sends it.
  NotificationCenter::defaultCenter().post(GVShowTaxiNotification, Value(true));
  // This method is public and can be called without the check in showCallTaxiView, so the starter
  // is tested again.
  if (hooks().taxi) hooks().taxi();
}

// ---- Leaving.

void GVDiscoverController::toastViewDidClickCancelButton(GVCancellableToastView&) {
  // The deals and coupon rows share one toast that does not record which of them raised it, so
  // both managers are told to cancel.
  search().cancel();
  manager_->cancelRequest();
  hideToast();
}

void GVDiscoverController::cancel() {
  // The place manager may be shared, so its delegate is cleared only while it is this page. The
  // search itself is not cancelled, unlike with the toast's button.
  if (search().delegate().get() == this) search().setDelegate({});
  hideToast();
}

void GVDiscoverController::handleBackButton() {
  if (search().delegate().get() == this) search().cancel();
  search().setDelegate({});
  // Uses the page's own navigation controller, not navigation(), which can give the stack around a
  // tab page; popping that would remove another screen.
  if (NavigationController* stack = ViewController::navigationController()) stack->popViewControllerAnimated(true);
}
