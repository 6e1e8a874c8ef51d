/*
 * Connects the account, login and favourites code to the map, search, route and settings screens,
 * which ask for it through hooks. plugAccountScreens installs these hooks and loads the stored
 * favourites; the small classes before it adapt the shared managers to the interfaces that the
 * screens expect. Most hooks look up their manager or the navigation when they are called, so they
 * answer with the state of that moment. Saving the favourites, opening the login form and
 * selecting a star on the map also run through hooks set here.
 */
#include "app/account/account_screens.hpp"

#include "account/favorites/favorite_data_manager.hpp"
#include "account/favorites/screens/favorite_add_to_controller.hpp"
#include "account/favorites/screens/favorite_overlay.hpp"
#include "account/favorites/screens/favorite_view_controller.hpp"
#include "account/login/kx_login_delegate.hpp"
#include "account/login/kx_login_manager.hpp"
#include "account/screens/kx_login_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "core/gv_device.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_data_view_controller.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/search/gv_favorite_dot_controller.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "search/cards/place_card_services.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "settings/feedback_view_controller.hpp"
#include "settings/setting_controller.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {

// The route screens' picker reads the favourites through this.
class FavoritePlaces : public GVFavoritePlaces {
 public:
  // Asks the manager on each call, so the picker sees favourites added or removed since it was
  // plugged in.
  std::vector<std::shared_ptr<JsonPOIInfo>> POIs() override { return FavoriteDataManager::defaultManager()->POIs(); }
  void setHidden(bool hidden) override { FavoriteDataManager::defaultManager()->setHidden(hidden); }
};

// The favourites' sync under the messaging-app account.
class MessagingAppAccount : public FavoriteMessagingAppAccount {
 public:
  bool isPeloryLogined() const override { return DunamiSDKManager::defaultManager().isPeloryLogined(); }
  bool isMapServerLogined() const override { return DunamiSDKManager::defaultManager().isMapServerLogined(); }
  void submitLoginMapServerNetRequest() override { DunamiSDKManager::defaultManager().submitLoginMapServerNetRequest(); }
  std::string sessionID() const override { return DunamiSDKManager::defaultManager().peloryUserInfo()->kxSessionID; }
  std::string userID() const override { return DunamiSDKManager::defaultManager().peloryUserInfo()->kxUserID; }
};

// The login form answers the favourites' sync when it opened it.
class SyncLoginDelegate : public KXLoginDelegate {
 public:
  // Both outcomes are passed on, because the sync that opened the form waits for one of them.
  void KXLoginDidCancel() override { FavoriteDataManager::defaultManager()->KXLoginDidCancel(); }
  void KXLoginDidFinish() override { FavoriteDataManager::defaultManager()->KXLoginDidFinish(); }
};

// Selects a favourite's star on the map (after the screen that chose it has gone).
void focusFavorite(const std::shared_ptr<JsonPOIInfo>& place) {
  auto favorites = FavoriteDataManager::defaultManager();
  // The stars are shown first, since a hidden star could not be seen when selected. This happens
  // even when there is no overlay or no place.
  favorites->setHidden(false);
  const auto overlay = FavoriteOverlay::current();
  if (!overlay || !place) return;
  // Reloaded before the lookup, so a favourite added since the last load has its star too.
  overlay->reload();
  GVFocusAnnotation focus;
  // The overlay is asked by the object's address, so this finds the star only when the caller
  // passes the stored object itself.
  focus.annotation = overlay->annotationForPlace(place.get());
  if (!focus.annotation) {
    // The suggestion list holds a copy: its star is the stored place at the same position.
    const long index = favorites->findPOI(*place);
    // A negative index means that no stored place matches. Then there is no star to select, and no
    // notification is posted.
    if (index >= 0) focus.annotation = overlay->annotationForPlace(favorites->POIs()[static_cast<size_t>(index)].get());
  }
  focus.delaySeconds = 0.8;
  if (focus.annotation) platform::NotificationCenter::defaultCenter().post(GVFocusAnnotationNotification, focus);
}

// A favourite route opened from the favourites screen: the current one-route result, shown the way a
// route search's result is (the map in route mode, the route's card, its line over its frame).
void openFavoriteRoute(const std::shared_ptr<JsonRoute>& route) {
  if (!route) return;
  // Built before the notifications, so that whoever draws the card and the line finds this route
  // as the current result.
  RouteSearchDataManager::defaultManager().buildFromRoute(route);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(GVSetBaseViewModeNotification, platform::Value(1));
  center.post(GVSetBaseViewModeNotification, platform::Value(2));
  center.post(kGVShowRouteMiniDetailNotification);
  center.post(kGVRouteOverlayNotification);
  // The insets keep the route's frame away from the edges of the map, where the route's card needs
  // room. Without a map this step is skipped.
  if (GVMapView* map = GVMapView::defaultMapView()) map->setVisibleMapRect(route->frame(), platform::EdgeInsets{72, 20, 105, 20}, true);
}

// Hands the end of the add screen opened from a place card back to that card.
class FavoriteAddRelay final : public FavoriteAddToDelegate {
 public:
  explicit FavoriteAddRelay(std::function<void()> finished) : finished_(std::move(finished)) {}
  void favoriteAddToFinished(FavoriteAddToController&) override {
    // The callback may be empty: a place card need not ask to be told.
    if (finished_) finished_();
  }

 private:
  std::function<void()> finished_;
};

// One slot for the process. Storing a new relay releases the previous one, along with the callback
// it held.
std::shared_ptr<FavoriteAddRelay>& cardFavoriteRelay() {
  static platform::NeverDestroyed<std::shared_ptr<FavoriteAddRelay>> relay;
  return *relay;
}

}  // namespace

// Has to run before the screens are used, because they get their favourites, account data and
// builders from the hooks set here. The builders create a new screen at each call, so no screen
// exists yet when this returns.
void plugAccountScreens() {
  DunamiSDKManager::setCommonQueryParameters(&commonQueryParameters);
  KXLoginManager::setEnvironment({&SoftwareVersionManager::currentVersion, &commonQueryParameters,
                                  [] { return GVDevice::currentDevice()->identifierForVendor(); }});
  auto login = KXLoginManager::defaultLoginManager();
  auto favorites = FavoriteDataManager::defaultManager();
  favorites->setCloudAccount(login);
  // The manager gets an adapter without state of its own; each question goes on to the
  // messaging-app manager.
  favorites->setMessagingAppAccount(std::make_shared<MessagingAppAccount>());
  favorites->loadFromArchive();
  // One delegate serves each login form that the sync opens. It can be shared because it holds no
  // state, and being static it outlives the forms.
  static const auto syncLogin = std::make_shared<SyncLoginDelegate>();
  favorites->setLoginFormOpener([](FavoriteDataManager& manager) {
    // The manager's delegate is the screen that started the sync. The cast gives null when there
    // is no delegate or it isn't a view controller, and then no form can be pushed.
    auto screen = std::dynamic_pointer_cast<platform::ViewController>(manager.delegate());
    platform::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation) {
      // No form opens here, so the sync is told of a cancel; otherwise it would wait for an answer
      // that can't come.
      manager.KXLoginDidCancel();
      return;
    }
    auto form = std::make_shared<KXLoginViewController>();
    form->setDelegate(syncLogin);
    form->setBackButtonText("收藏管理");
    navigation->pushViewController(form, true);
  });
  FavoriteDataManager::setOverlayHider([](bool hidden) {
    // Hides or shows the favourites' layer on the map; without a map there is nothing to switch.
    if (GVMapView* map = GVMapView::defaultMapView()) map->setOpenGLOverlayHidden(GVOverlayTypeFavorite, hidden);
  });
  FavoriteViewController::setRouteOpener(&openFavoriteRoute);
  // The first hook answers whether a badge is hidden, the second reports a tap on it.
  UserViewController::setBadgeHooks({[](int id) { return BadgeChainManager::defaultManager()->hiddenForBadge(id); },
                                     [](int id) { BadgeChainManager::defaultManager()->tapOnBadge(id); }});
  // The account is asked for at each use, so signing in or out later needs no new hook.
  FeedbackViewController::setSignedInAccount([] { return KXLoginManager::defaultLoginManager()->uin(); });
  // The statistics upload and the configuration requests name the signed-in account.
  UserOpDataManager::sharedInstance()->environment().uin = [] { return KXLoginManager::defaultLoginManager()->uin(); };
  // Counts as signed in when the display name differs from the placeholder shown without an
  // account.
  FavoriteViewController::setSignedInProbe(
      [] { return KXLoginManager::defaultLoginManager()->displayName() != kNotSignedInName; });

  // The favourites are kept in two places: whether they are hidden goes to the user defaults, the
  // places themselves to the archive.
  BaseViewController::setFavoriteArchiveSaver([] {
    const auto manager = FavoriteDataManager::defaultManager();
    platform::UserDefaults::standard().setBool(kOptionHideFavorite, manager->hidden());
    manager->saveToArchive();
  });
  // A favourite centre of a search around it keeps the favourites' own marker only.
  POISearchResultOverlay::setFavoriteQuery(
      [](const JsonPOIInfo& place) { return FavoriteDataManager::defaultManager()->isPOIExist(place); });
  BaseViewController::setFavoriteOverlayBuilder([] {
    auto overlay = std::make_shared<FavoriteOverlay>();
    // Made current because focusFavorite finds its overlay through FavoriteOverlay::current();
    // before that it has no star to select.
    overlay->setAsCurrent();
    return overlay;
  });
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::Favorites, [] {
    auto screen = std::make_shared<FavoriteViewController>();
    screen->setNeedsDismiss(true);
    return screen;
  });
  BaseViewController::setEntryScreenBuilder(BaseViewController::EntryScreen::UserPage,
                                            [] { return std::make_shared<UserViewController>(); });
  BaseViewController::setTabScreenBuilder(TablebarIdMe, [] { return std::make_shared<UserViewController>(); });
  UserViewController::setRootNavigation([]() -> platform::NavigationController* {
    // The context is looked up at the call, not copied, so it may be set after this function has
    // run. Without one the page gets null.
    const auto& context = PlaceCardServices::shared().presentingContext;
    return context ? context() : nullptr;
  });
  UserViewController::setScreenBuilder(UserViewController::Row::Favorites, [] {
    auto screen = std::make_shared<FavoriteViewController>();
    screen->setNeedsDismiss(true);
    return screen;
  });
  UserViewController::setScreenBuilder(UserViewController::Row::OfflineMaps,
                                       [] { return std::make_shared<OfflineDataViewController>(); });
  UserViewController::setScreenBuilder(UserViewController::Row::Settings,
                                       [] { return std::make_shared<SettingController>(); });

  // The place cards: the star button adds through the add screen, or removes a favourite.
  PlaceCardServices& cards = PlaceCardServices::shared();
  cards.isFavorite = [](const JsonPOIInfo& place) { return FavoriteDataManager::defaultManager()->isPOIExist(place); };
  // Opens the add screen for the place. Without a place or a navigation controller nothing opens
  // and finished is not called.
  cards.addFavorite = [](std::shared_ptr<JsonPOIInfo> place, std::function<void()> finished) {
    const auto& context = PlaceCardServices::shared().presentingContext;
    platform::NavigationController* navigation = context ? context() : nullptr;
    if (!place || !navigation) return;
    auto screen = std::make_shared<FavoriteAddToController>();
    screen->setInfo(std::move(place));
    // The screen holds its delegate weakly: the one open add screen keeps its relay here.
    cardFavoriteRelay() = std::make_shared<FavoriteAddRelay>(std::move(finished));
    // Needs the relay stored in its slot first: a relay held by the screen alone would be gone at
    // once.
    screen->setDelegate(cardFavoriteRelay());
    navigation->pushViewController(screen, true);
  };
  cards.removeFavorite = [](const JsonPOIInfo& place) {
    auto manager = FavoriteDataManager::defaultManager();
    // The sign is checked before the conversion, since -1 as a size_t would be a huge index. A
    // place that isn't a favourite is left alone.
    if (const long index = manager->findPOI(place); index >= 0) manager->removePOIAtIndex(static_cast<size_t>(index));
  };
  GVRouteEditViewController::setFavoritePlaces(std::make_shared<FavoritePlaces>());
  // The suggestions fetch the list anew each time they ask, so they follow later changes.
  SuggestDataSource::setSharedFavoriteSource([] { return FavoriteDataManager::defaultManager()->POIs(); });
  // Choosing a favourite in the search list leads to focusFavorite, which copes with the copies
  // that list holds.
  POISearchController::setFavoriteSelector(&focusFavorite);
}
