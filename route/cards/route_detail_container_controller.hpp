#pragma once
// RouteDetailContainerController: one card per route of a route result over the main map, inside
// a GVCardContainerView. The user pages sideways between the routes and drags the card up to read
// the selected route's steps. A car route gets a CarRouteDetailHeaderViewController; another route
// gets the card the transit cards register (setOtherRouteCardBuilder), or, until they do, a
// summary card with the route's description. The container keeps the shared route result's
// selection and the map in step with the card under the pager, draws page dots for two or more
// routes, and tells the main map screen by notifications (no object) when the cards show, expand
// or hide. Cards leave the screen into a pool, from which the next result takes them back.
//
// Main thread only. The main screen makes one and keeps it for its life.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/model/json_route.hpp"
#include "widgets/gv_card_container_view.hpp"

inline constexpr const char* kGVRouteMiniDetailDidShowNotification = "GVRouteMiniDetailDidShowNotification";
inline constexpr const char* kGVRouteMiniDetailDidExpandNotification = "GVRouteMiniDetailDidExpandNotification";
inline constexpr const char* kGVRouteMiniDetailDidHideNotification = "GVRouteMiniDetailDidHideNotification";

class RouteDetailContainerController : public platform::ViewController, public GVCardContainerViewDataSource {
 public:
  static constexpr double kCardHeight = 85;

  // A card for a route that is not a car route; it receives its route through `setRoute`.
  class RouteCard {
   public:
    virtual ~RouteCard() = default;
    virtual void setRoute(std::shared_ptr<JsonRoute> route) = 0;
  };
  using CardBuilder = std::function<std::shared_ptr<GVCardViewController>()>;
  // Process-wide; the built card must also derive from RouteCard.
  static void setOtherRouteCardBuilder(CardBuilder builder);

  RouteDetailContainerController();
  ~RouteDetailContainerController() override;

  void loadView() override;
  void viewDidLoad() override;

  void setSelectRoute(std::shared_ptr<JsonRoute> route, const std::vector<std::shared_ptr<JsonRoute>>* routes);
  void setSelectIndex(int index);
  void selectCurrentRoute();
  std::shared_ptr<JsonRoute> currentRoute() const;
  void show();
  void hide();
  void expand();
  bool isShowingFullscreen();
  int routeType() const { return selectRoute_ ? selectRoute_->type : 0; }
  int cardState() const { return cardContainerView_ ? cardContainerView_->state() : 0; }
  void updateRouteSwitchIndicateView(int index);
  void didReceiveMemoryWarning() override;

  const std::vector<std::shared_ptr<JsonRoute>>& routes() const { return routes_; }
  const std::shared_ptr<JsonRoute>& selectRoute() const { return selectRoute_; }
  const std::vector<std::shared_ptr<GVCardViewController>>& cardViewControllers() const { return cardViewControllers_; }
  GVCardViewController* selectCurrentCardViewController() const { return selectCurrentCardViewController_; }
  const std::vector<std::shared_ptr<GVCardViewController>>& viewControllerPool() const { return viewControllerPool_; }
  GVCardContainerView* cardContainerView() const { return cardContainerView_.get(); }
  platform::View* routeSwitchIndicateView() const { return routeSwitchIndicateView_.get(); }

  // GVCardContainerViewDataSource
  int32_t numberOfCardsInContainerView(GVCardContainerView& container) override;
  double containerViewHeightForCardAtColumn(GVCardContainerView& container, int32_t column) override;
  std::shared_ptr<GVCardViewController> containerViewViewForCardAtColumn(GVCardContainerView& container,
                                                                         int32_t column) override;
  void containerViewDidSelectCardViewController(GVCardContainerView& container, GVCardViewController* card,
                                                bool drag) override;
  void containerViewDidChangeState(GVCardContainerView& container, int32_t state, int32_t prevState,
                                   bool animated) override;

 private:
  enum class CardKind { Car, Other };
  std::shared_ptr<GVCardViewController> viewControllerFromPool(CardKind kind);
  static CardKind kindOf(const GVCardViewController& card);
  static void giveRoute(GVCardViewController& card, std::shared_ptr<JsonRoute> route);

  std::vector<std::shared_ptr<JsonRoute>> routes_;
  std::shared_ptr<JsonRoute> selectRoute_;
  std::vector<std::shared_ptr<GVCardViewController>> cardViewControllers_;
  GVCardViewController* selectCurrentCardViewController_ = nullptr;
  std::vector<std::shared_ptr<GVCardViewController>> viewControllerPool_;
  std::shared_ptr<GVCardContainerView> cardContainerView_;
  std::shared_ptr<platform::View> routeSwitchIndicateView_;
};
