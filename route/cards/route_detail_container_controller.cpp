/*
 * Keeps two lists in step, the routes and one card for each, and serves them to the card container
 * as its data source. A selection made by code enters through setSelectRoute, which rebuilds the
 * cards when the list has changed, or through setSelectIndex, which only moves the pager. A drag
 * by the user comes back through containerViewDidSelectCardViewController into selectCurrentRoute,
 * which writes the selection to the shared route result and moves the map. State changes of the
 * container go out as notifications, but only while the view is visible. The container view is
 * made in viewDidLoad, so methods that may run earlier test for it or load the view first.
 */
#include "route/cards/route_detail_container_controller.hpp"

#include <algorithm>
#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/model/route_utillity.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_search_data_manager.hpp"
#include "search/main_screen_notifications.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_passthrough_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// The builder lives in a function-local static, made on the first call, so it can be registered
// before any container exists.
RouteDetailContainerController::CardBuilder& otherCardBuilder() {
  static NeverDestroyed<RouteDetailContainerController::CardBuilder> builder;
  return *builder;
}

// The card of a route that no transit card takes: its description, distance and time.
class RouteSummaryCardViewController : public GVCardViewController, public RouteDetailContainerController::RouteCard {
 public:
  RouteSummaryCardViewController() : GVCardViewController("RouteSummaryCardViewController") {}
  void loadView() override {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::whiteColor());
    root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    title_ = std::make_shared<Label>(Rect(12, 14, 296, 24));
    title_->setFont(Font::named("Helvetica-Bold", 17));
    title_->setTextColor(GVColor::blackTextColor());
    title_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    root->addSubview(title_);
    detail_ = std::make_shared<Label>(Rect(12, 44, 296, 20));
    detail_->setFont(Font::named("Helvetica", 14));
    detail_->setTextColor(GVColor::darkTextColor());
    detail_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    root->addSubview(detail_);
    setView(root);
    // A route given before the view was loaded has waited in route_; this puts it into the new
    // labels.
    update();
  }
  void setRoute(std::shared_ptr<JsonRoute> route) override {
    route_ = std::move(route);
    // The labels exist only once loadView has run, so until then the route is just kept.
    if (isViewLoaded()) update();
  }

 private:
  // Needs both labels. A null route leaves the texts as they were, so a reused card shows its
  // former route until it gets a real one.
  void update() {
    if (!route_) return;
    title_->setText(route_->description);
    detail_->setText(RouteUtillity::distanceToString(route_->distance) + " | " + RouteUtillity::minutesToString(route_->time));
  }
  std::shared_ptr<JsonRoute> route_;
  std::shared_ptr<Label> title_, detail_;
};

void post(std::string_view name) { NotificationCenter::defaultCenter().post(name); }

}  // namespace

// Affects only cards built from now on: cards on screen or in the pool stay, and the pool is
// searched before the builder is called.
void RouteDetailContainerController::setOtherRouteCardBuilder(CardBuilder builder) { otherCardBuilder() = std::move(builder); }

RouteDetailContainerController::RouteDetailContainerController() : ViewController("RouteDetailContainerController") {}

RouteDetailContainerController::~RouteDetailContainerController() = default;

void RouteDetailContainerController::loadView() {
  // Touches outside the cards reach the map beneath.
  auto root = std::make_shared<GVPassthroughView>(Rect(0, 0, 320, 480));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);
}

void RouteDetailContainerController::viewDidLoad() {
  ViewController::viewDidLoad();
  cardContainerView_ = std::make_shared<GVCardContainerView>(view()->bounds());
  cardContainerView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // shared_from_this yields the view controller base, which has no relation to the data source
  // interface, so the pointer goes down to this class first and then up to the interface. The
  // controller must therefore be owned by a shared_ptr before its view loads.
  cardContainerView_->setDatasource(
      std::static_pointer_cast<GVCardContainerViewDataSource>(std::static_pointer_cast<RouteDetailContainerController>(shared_from_this())));
  view()->addSubview(cardContainerView_);
  cardContainerView_->setWantsFullScreenLayout(true);
}

// Every card that is not the car card counts as Other, so summary cards and cards from the
// registered builder share one kind in the pool.
RouteDetailContainerController::CardKind RouteDetailContainerController::kindOf(const GVCardViewController& card) {
  return dynamic_cast<const CarRouteDetailHeaderViewController*>(&card) ? CardKind::Car : CardKind::Other;
}

// The two kinds of card have no common setRoute here: the car card is reached by its own class,
// the others through RouteCard. A card that is neither would get no route, which is why
// viewControllerFromPool replaces such a card.
void RouteDetailContainerController::giveRoute(GVCardViewController& card, std::shared_ptr<JsonRoute> route) {
  if (auto* car = dynamic_cast<CarRouteDetailHeaderViewController*>(&card)) {
    car->setRoute(std::move(route));
  } else if (auto* other = dynamic_cast<RouteCard*>(&card)) {
    other->setRoute(std::move(route));
  }
}

std::shared_ptr<GVCardViewController> RouteDetailContainerController::viewControllerFromPool(CardKind kind) {
  auto found = std::find_if(viewControllerPool_.begin(), viewControllerPool_.end(),
                            [kind](const auto& card) { return kindOf(*card) == kind; });
  if (found != viewControllerPool_.end()) {
    // The pointer is copied before the erase, which ends the iterator and drops the pool's own
    // reference. Leaving the pool also keeps one card from being handed to two routes.
    auto card = *found;
    viewControllerPool_.erase(found);
    return card;
  }
  if (kind == CardKind::Car) return std::make_shared<CarRouteDetailHeaderViewController>();
  std::shared_ptr<GVCardViewController> card = otherCardBuilder() ? otherCardBuilder()() : nullptr;
  // Covers three cases with the summary card: no builder registered, a builder that returned null,
  // and a card that does not derive from RouteCard and so could not receive a route.
  if (!card || !dynamic_cast<RouteCard*>(card.get())) card = std::make_shared<RouteSummaryCardViewController>();
  return card;
}

// A null route changes nothing. A null `routes` means that the route stands alone, so the list has
// one entry and no page dots are drawn.
void RouteDetailContainerController::setSelectRoute(std::shared_ptr<JsonRoute> route,
                                                    const std::vector<std::shared_ptr<JsonRoute>>* routes) {
  assertMainThread("RouteDetailContainerController::setSelectRoute");
  if (!route) return;
  // Called for its side effect: it loads the view, and with it the container view that the lines
  // below use without a test.
  view();
  selectRoute_ = route;
  const std::vector<std::shared_ptr<JsonRoute>> list = routes ? *routes : std::vector<std::shared_ptr<JsonRoute>>{route};
  // The lists are compared by pointer, not by content. With A and B on show, a call for B with the
  // same two objects keeps the cards and only selects index 1; a new search with equal routes in
  // new objects rebuilds them.
  if (list != routes_) {
    routes_ = list;
    for (auto& card : cardViewControllers_) {
      // A card must not be in the pool twice, or the loop below could give it to two routes.
      if (std::find(viewControllerPool_.begin(), viewControllerPool_.end(), card) == viewControllerPool_.end()) {
        viewControllerPool_.push_back(card);
      }
    }
    cardViewControllers_.clear();
    for (const auto& each : routes_) {
      // The old cards are in the pool by now, so they are reused here before new ones are made. A
      // null entry in the list gets a card of the other kind, which keeps both lists the same
      // length.
      auto card = viewControllerFromPool(each && each->isTypeCar() ? CardKind::Car : CardKind::Other);
      giveRoute(*card, each);
      cardViewControllers_.push_back(card);
    }
    // The reload comes after both lists are complete, because the container reads the count from
    // routes_ and the cards from cardViewControllers_.
    cardContainerView_->reloadData();
  }
  const auto found = std::find(routes_.begin(), routes_.end(), route);
  // A route that is not in the list falls back to the first card.
  const int index = found == routes_.end() ? 0 : static_cast<int>(found - routes_.begin());
  if (index < static_cast<int>(cardViewControllers_.size())) selectCurrentCardViewController_ = cardViewControllers_[index].get();
  cardContainerView_->selectCardViewControllerAtIndex(index, true);
  updateRouteSwitchIndicateView(index);
}

// Ignores an index without a card. It leaves selectRoute_, the shared result and the map alone;
// selectCurrentRoute brings those into line with the pager.
void RouteDetailContainerController::setSelectIndex(int index) {
  if (index < 0 || index >= static_cast<int>(cardViewControllers_.size())) return;
  selectCurrentCardViewController_ = cardViewControllers_[index].get();
  cardContainerView_->selectCardViewControllerAtIndex(index, true);
  updateRouteSwitchIndicateView(index);
}

// Takes the index from the pager and carries it to everything else: the members here, the shared
// result, the overlay, the map and the dots.
void RouteDetailContainerController::selectCurrentRoute() {
  if (!cardContainerView_) return;
  const int index = cardContainerView_->selectedCardViewControllerIndex();
  if (index < 0 || index >= static_cast<int>(routes_.size())) return;
  selectRoute_ = routes_[index];
  selectCurrentCardViewController_ = cardViewControllers_[index].get();
  auto& manager = RouteSearchDataManager::defaultManager();
  // Set before the overlay notification is posted, so that an observer reading the shared result
  // finds the new index.
  if (const auto& result = manager.result()) result->selectedRouteIndex = index;
  NotificationCenter::defaultCenter().post(kGVRouteOverlayNotification);
  // Fetched again after the post, since an observer may have changed the result, and held in a
  // local while the route is read from it.
  const auto result = manager.result();
  if (const auto selected = result ? result->selectedRoute() : nullptr) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->setVisibleMapRect(selected->frame(), EdgeInsets{72, 20, 105, 20}, true);
  }
  updateRouteSwitchIndicateView(index);
}

// Answers from the pager, not from selectRoute_, so the two can differ after setSelectIndex. Null
// before the view is loaded, when the index is taken as -1, and for an index outside the list.
std::shared_ptr<JsonRoute> RouteDetailContainerController::currentRoute() const {
  const int index = cardContainerView_ ? cardContainerView_->selectedCardViewControllerIndex() : -1;
  if (index < 0 || index >= static_cast<int>(routes_.size())) return nullptr;
  return routes_[index];
}

void RouteDetailContainerController::show() {
  View& root = *view();
  const bool wasHidden = root.isHidden();
  root.setHidden(false);
  // Only the change from hidden to visible is announced, so a repeated show is silent.
  if (!wasHidden) return;
  // containerViewDidChangeState posts nothing while the view is hidden, so the state reached
  // meanwhile is announced here: the mini state as shown, any other as expanded.
  post(cardState() == CardContainerStateMini ? kGVRouteMiniDetailDidShowNotification : kGVRouteMiniDetailDidExpandNotification);
}

void RouteDetailContainerController::hide() {
  View& root = *view();
  const bool wasVisible = !root.isHidden();
  root.setHidden(true);
  if (wasVisible) post(kGVRouteMiniDetailDidHideNotification);
}

void RouteDetailContainerController::expand() {
  if (cardContainerView_) cardContainerView_->expand(true);
}

bool RouteDetailContainerController::isShowingFullscreen() {
  // isViewLoaded comes first so that the question does not itself load the view. A full card
  // counts only when it is visible and the view sits in a superview.
  return isViewLoaded() && cardState() == CardContainerStateFull && !view()->isHidden() && view()->superview();
}

// The dots are thrown away and built anew on each call, since both their number and the selected
// one may have changed. With fewer than two routes the old strip is removed and none replaces it.
void RouteDetailContainerController::updateRouteSwitchIndicateView(int index) {
  if (routeSwitchIndicateView_) routeSwitchIndicateView_->removeFromSuperview();
  routeSwitchIndicateView_.reset();
  if (routes_.size() < 2) return;
  const auto normal = imageNamedIfPresent("control_page_normal.png");
  const auto selected = imageNamedIfPresent("control_page_select.png");
  const double w = normal ? std::floor(normal->size().width) : 8;
  const double h = normal ? std::floor(normal->size().height) : 8;
  const double n = static_cast<double>(routes_.size());
  const Rect bounds = view()->bounds();
  // The strip is centred on the bottom edge. Without the image, three routes in a view 320 wide
  // give a strip of 3 * 8 = 24 points at x = floor((320 - 24) / 2) = 148, with dots at 0, 8 and 16
  // inside it.
  routeSwitchIndicateView_ = std::make_shared<View>(Rect(std::floor((bounds.width() - n * w) / 2), bounds.height() - h, n * w, h));
  routeSwitchIndicateView_->setBackgroundColor(std::nullopt);
  routeSwitchIndicateView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                                ViewAutoresizingFlexibleTopMargin);
  for (size_t k = 0; k < routes_.size(); ++k) {
    auto dot = std::make_shared<ImageView>(Rect(k * w, 0, w, h));
    dot->setImage(static_cast<int>(k) == index ? selected : normal);
    routeSwitchIndicateView_->addSubview(dot);
  }
  view()->addSubview(routeSwitchIndicateView_);
}

// Drops only idle cards: a card taken for a route has left the pool, so those on screen are
// untouched.
void RouteDetailContainerController::didReceiveMemoryWarning() { viewControllerPool_.clear(); }

int32_t RouteDetailContainerController::numberOfCardsInContainerView(GVCardContainerView&) {
  return static_cast<int32_t>(routes_.size());
}

double RouteDetailContainerController::containerViewHeightForCardAtColumn(GVCardContainerView&, int32_t) { return kCardHeight; }

std::shared_ptr<GVCardViewController> RouteDetailContainerController::containerViewViewForCardAtColumn(GVCardContainerView&,
                                                                                                     int32_t column) {
  if (column < 0 || column >= static_cast<int32_t>(cardViewControllers_.size())) return nullptr;
  return cardViewControllers_[column];
}

void RouteDetailContainerController::containerViewDidSelectCardViewController(GVCardContainerView&, GVCardViewController*,
                                                                             bool drag) {
  // A selection by code has already updated the members and the dots, so only a drag needs to be
  // carried on from here.
  if (drag) selectCurrentRoute();
}

void RouteDetailContainerController::containerViewDidChangeState(GVCardContainerView&, int32_t state, int32_t, bool) {
  // A hidden view stays silent; show posts the matching notification when the cards appear.
  if (!isViewLoaded() || view()->isHidden()) return;
  if (state == CardContainerStateFull) {
    // Only the full state is counted, by the type of selectRoute_; without a selected route the
    // type is 0.
    switch (routeType()) {
      case JsonRoute::kTypeWalk:
        GVUserActionStatistics::accumulate("I_R_M_E_W");
        break;
      case JsonRoute::kTypeCar:
        GVUserActionStatistics::accumulate("I_R_M_E_C");
        break;
      case JsonRoute::kTypeBus:
        GVUserActionStatistics::accumulate("I_R_M_E_B");
        break;
      default:
        break;
    }
    post(kGVRouteMiniDetailDidExpandNotification);
  } else if (state == CardContainerStateHalf) {
    post(kGVRouteMiniDetailDidExpandNotification);
  } else if (state == CardContainerStateMini) {
    post(kGVRouteMiniDetailDidShowNotification);
  }
  // Posted after every state change of a visible view, whichever branch was taken above.
  post(GVShowPopSettingButtonInMainNotification);
}
