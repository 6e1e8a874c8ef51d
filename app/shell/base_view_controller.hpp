#pragma once
// BaseViewController: the main map screen, first and permanent screen of the application. It owns
// the one map view (always its bottom subview) and what lies over it: the location button, the
// zoom panel and slider, the bottom tab bar with its four tabs and the tab area, the bars of the
// UI modes. It drives the map from one display link (the frame loop), serves relayout requests
// (GVHandleBaseViewUIUpdateNotification) once on the next frame, keeps the UI-mode stack and
// reads and writes the archive "startup2.dat".
//
// The tab screens belong to their features: each registers how its screen is built
// (setTabScreenBuilder); the main screen builds it on first use and keeps it.
//
// Main thread only.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/route_navigation_screen.hpp"
#include "app/shell/ui_mode_screen.hpp"
#include "app/shell/ui_mode_stack.hpp"
#include "core/ui/reverse_animated.hpp"
#include "core/ui/view_switch_animation.hpp"
#include "map/view/gv_location_button.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "platform/foundation/display_link.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/foundation/value.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "route/search/gv_map_point_picker_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "taxi/screens/taxi_host_screen.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/gv_navigation_bar.hpp"

class DisclaimerViewController;
class GVAnnotationView;
class GVOverlay;
class GVTextAnnotationOverlay;
class JsonPOIInfo;
class POIDetailContainerController;
class RouteResultManager;
class RouteDetailContainerController;
class RouteDetailForMapViewController;
class RouteSearchResultOverlay;
namespace platform {
class AlertView;
class ImageView;
}  // namespace platform
class LocationOverlay;
class POIDotOverlay;
class POISearchResultOverlay;
class ReversePointResultOverlay;
class BuslineOverlay;

// The user default of the favourites' hidden state, written when the favourites' archive is
// saved and dropped when the main screen loads.
inline constexpr std::string_view kOptionHideFavorite = "OptionHideFavorite";

enum TablebarId : int {
  TablebarIdMap = 100,
  TablebarIdRoute = 101,
  TablebarIdDiscover = 102,
  TablebarIdMe = 103,
};
// Shows the driving notice over the main screen before navigation starts; object: the asker
// (const void*), which the notice's acceptance (GVDisclaimerAcceptedNotification) carries back.
inline constexpr std::string_view GVShowDisclaimerNotification = "GVShowDisclaimerNotification";
// No object: the route's cards ask the main screen to show the route on the map.
inline constexpr std::string_view GVShowRouteMapViewNotification = "GVShowRouteMapViewNotification";

// What the layout pass reads of the features over the map (results, cards, routes). Each
// feature that owns one of these answers it through the provider; without one, nothing is shown.
struct BaseViewLayoutFacts {
  int placeResultCount = 0;
  int busLineResultCount = 0;
  bool placeCardVisible = false;
  int placeCardState = 0;
  int routeCardState = 0;
  bool routeHasRoutes = false;
  bool isNavigating = false;
};

class GVTaxiUI;
class GVTaxiOverlay;

class BaseViewController : public platform::ViewController,
                           public GVMapViewDelegate,
                           public GVActionSheetDelegate,
                           public UIModeScreen,
                           public ReverseAnimatedMapScreen,
                           public GVMapPointPickerViewControllerDelegate,
                           public POISearchParentContext {
 public:
  static constexpr int kTabAreaTag = 666;
  static constexpr int kMarkDiscoverTag = 50;
  static constexpr int kMarkSelfTag = 55;
  static constexpr double kTabBarHeight = 49;
  static constexpr double kLocationButtonSize = 40;

  // Where the map opens when no archive says otherwise: the middle of the sample city.
  static constexpr double kDefaultLongitude = 117.2830;
  static constexpr double kDefaultLatitude = 31.8610;
  static constexpr int kDefaultLevel = 15;

  using TabScreenBuilder = std::function<std::shared_ptr<platform::ViewController>()>;
  // A feature's tab screen (route 101, discover 102, me 103); a tab without one stays on the map.
  static void setTabScreenBuilder(int tablebarId, TabScreenBuilder builder);
  // A route or discover tab screen with requests of its own adopts this: every tab action
  // cancels them.
  class CancellableTabScreen {
   public:
    virtual ~CancellableTabScreen() = default;
    virtual void cancel() = 0;
  };

  // mapRoot: the map data folder with a trailing '/'. Registers the notifications it observes.
  explicit BaseViewController(std::string mapRoot);
  ~BaseViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void mapViewDidUpdateUserLocation(GVMapView& view, const GVUserLocation& location) override;
  void mapViewDidFailToLocateUserWithError(GVMapView& view, const platform::Error& error) override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation,
                                                 double durationSeconds) override;
  // Navigation's traffic button for the orientation, the guidance laid out for it, a relayout.
  void layoutViewForOrientation(platform::InterfaceOrientation orientation);

  // Null before the view loads or when no OpenGL ES context can be made.
  GVMapView* mapView() const { return baseView_.get(); }

  // ---- The overlays of the map, bottom to top: the clicked label, the result dots, the numbered
  // results, the long-pressed point (the user's own position lies under them all). Null before
  // the view loads or without a map view.
  void initOverlays();
  void releaseOverlays();
  // The taxi screen's timers stop and it goes (the main screen goes).
  void releaseTaxiUI();
  void observeTaxiNotifications();
  GVTextAnnotationOverlay* textAnnotationOverlay() const { return textAnnotationOverlay_.get(); }
  POIDotOverlay* poiDotOverlay() const { return poiDotOverlay_.get(); }
  POISearchResultOverlay* poiSearchOverlay() const { return poiSearchOverlay_.get(); }
  ReversePointResultOverlay* reversePointOverlay() const { return reversePointOverlay_.get(); }
  // The selected bus line's stops and course; hidden while the location-share map is up.
  BuslineOverlay* busLineOverlay() const { return busLineOverlay_.get(); }
  LocationOverlay* locationOverlay() const { return locationOverlay_.get(); }

  // ---- The frame loop.
  void startAnimationTimer();
  void stopAnimationTimer();
  platform::DisplayLink* displayLink() const { return displayLink_.get(); }
  void animationLoop(double timestamp);
  // Also drops an invitation whose acceptance was still waiting (location sharing's hook).
  void hibernate(int level);
  void finishDrawing();
  void closeBaseViewOpenGLResource();
  void openBaseViewOpenGLResource();
  bool isOpeningOfStreetView() const { return isOpeningOfStreetView_; }
  void setStreetViewPresenterBlock(std::function<void()> block) { streetViewPresenterBlock_ = std::move(block); }
  // Whether a full-screen card covers the map (asked each frame; the cards' owners set it).
  void setFullscreenCardProvider(std::function<bool()> provider) { fullscreenCard_ = std::move(provider); }
  bool isChangeUIPending() const { return isChangeUI_; }
  // Layout passes run so far.
  int layoutPassCount() const { return layoutPasses_; }

  // ---- The tab bar and the tab area.
  int getTablebarId();
  void switchSelectButton(platform::View* button);
  void switchSelectMapButton();
  void handleTabButton(platform::Button& sender);
  // Cancels the tabs' requests: place search's, and those of the route and discover tab screens
  // (built first when missing).
  void cancelNetRequestForSwitchTablebar();
  void handleSwitchTablebar(std::optional<int> tablebarId);
  void handleClearRouteInTableBar();
  void addViewInTableBar(const std::shared_ptr<platform::View>& view);
  void removeViewInTableBar();
  void hideViewInTableBar() override;
  void showViewInTableBar() override;
  bool hasViewInTableBar() const { return hasSubViewInTableBar_; }
  // The tab's screen, built on first use; null for the map tab or a tab without a builder.
  platform::ViewController* tabScreen(int tablebarId);
  platform::ViewController* existingTabScreen(int tablebarId) const;
  platform::View* tableBarView() const { return tableBarView_.get(); }
  platform::Button* tabButton(int tablebarId) const;

  // ---- The layout pass.
  void changeUI();
  void setLayoutFactsProvider(std::function<BaseViewLayoutFacts()> provider) { layoutFacts_ = std::move(provider); }

  // ---- The sliding transition (GVHandleViewSwitchAnimationNotification; none: nothing).
  void handleViewSwitchAnimationNotification(const GVViewSwitchAnimation* request);
  // A picture of the main view as it is now, the size of its bounds.
  std::shared_ptr<platform::ImageView> getCaptureView();

  // ---- Zoom slider, zoom buttons and left-hand layout (base_view_zoom_controls.cpp).
  // Set once the zoom slider's guide was shown: it is shown once per installation.
  static constexpr std::string_view kKeyZoomSliderIntro = "KKeyZoomSliderIntro";
  platform::View* zoomView() const { return zoomView_.get(); }
  platform::Button* zoomInButton() const { return zoomInButton_.get(); }
  platform::Button* zoomOutButton() const { return zoomOutButton_.get(); }
  // The slider: its track (the view and its picture), the open frame the layout gives it, and the
  // drag button (the thumb), which lies over the track in the main view.
  platform::View* zoomSlideView() const { return zoomSlideView_.get(); }
  platform::ImageView* zoomSlideImageView() const { return zoomSlideImageView_.get(); }
  platform::Rect zoomSlideViewFrame() const { return zoomSlideViewFrame_; }
  platform::Button* zoomButton() const { return zoomButton_.get(); }
  platform::View* guideView() const { return guideView_.get(); }
  bool useLeftHand() const { return useLeftHand_; }
  // The drag button's control events. A drag zooms the map by the distance from where it began:
  // 80 points down halve the scale, 80 up double it; letting go springs the thumb back and closes
  // the track after a pause.
  void zoomTouchDown();
  void handleZoomButtonMove(const platform::Event* event);
  void resetZoomButtonPosition();
  // Ends a zoom drag at once, without animation (UI-mode changes, tab switches, a lost touch).
  void zoomTouchCancel();
  void showSlideView();
  void hideSlideView();
  // The one-time guide to the slider (each time the screen has appeared); its button removes it.
  void showZoomSliderIntro();
  void handleZoomSliderIntro();
  // The zoom buttons: tag 1 zooms in, any other out.
  void handleZoomButton(platform::Button& sender);
  // The zoom buttons follow the map's level (called when the scale changed).
  void updateMapZoomTool();
  void mapZoomToolHiddenDidChange();
  void handleSetZoomViewAlpha(double alpha);
  // Whether a single tap may reach the map: not while the discover tab rests over it.
  bool isAllowClickInMap() override;
  void setBaseViewFrame(const platform::Rect& frame);
  // The slider's thumb shows while a finger is on the map and hides a while after.
  void showZoomButton() override;
  void hideZoomButtonAfterDelay() override;
  void handleTouchTimer();

  // ---- Location button, tracking modes and locating (base_view_location.cpp).
  platform::View* locationButton() const { return locationButton_.get(); }
  void setNeedsAlertLocatingFailure(bool needs) { needsAlertLocatingFailure_ = needs; }
  bool needsAlertLocatingFailure() const { return needsAlertLocatingFailure_; }
  // Adds the time spent in a tracking mode to its statistics key.
  void recordRunningTimeInLocationState(int mode);
  // The locate-me button: 0 → 1 → 2 → 1 … (from 2 the map is flattened again).
  void handleLocationButton();
  // Shows the user's position and follows it.
  void startLocating();
  // GVShowMyLocationNotification: locates by hand and opens the user's own callout.
  void handleShowMyLocation();
  void startUpdatingHeading();
  void stopUpdatingHeading();
  // GVUserTrackingModeDidChangeNotification, its {"oldUserTrackingMode", "newUserTrackingMode"}.
  void handleUserTrackingModeDidChangeNotification(int oldMode, int newMode);
  // The map view tells them only during navigation while it does not follow the user.
  void touchesBeganEvent() override;
  void touchesEndedEvent() override;

  // ---- Navigation on the main screen (base_view_navigation.cpp).
  platform::View* routeNavigationToolbar() const { return routeNavigationToolbar_.get(); }
  // The 5-s wait after a touch, after which the map follows the user again during navigation.
  void startNaviTimer();
  void stopNaviTimer();
  bool hasNaviTimer() const { return naviTimer_ != nullptr; }
  void handleTimerEvent();
  // The tracking button of the navigation tool bar.
  void handleLocationTrack();
  platform::Button* locationTrackButton() const { return locationTrackButton_.get(); }
  // The navigation menu (the tool bar's menu button) and its answers.
  void handleStopNavigation();
  // The navigation aids: the guide swap when the map follows or not, the continue-navigation
  // control, the 15-s look at the whole route and the step list from the menu, a recalculated
  // route followed with heading.
  void shouldShowNavigationGuideView(bool show);
  void handleContinueNavigationButton();
  void handleRoutePreviewInNavButton();
  void handleRouteDetailInNavButton();
  void delaySetVisibleMapRect();
  void startPreviewNaviTimer(_ZGMapPoint center, int scale, int trackingMode);
  void handlePreviewTimerEvent(_ZGMapPoint center, int scale, int trackingMode);
  void handleGVRouteReCalculateFinished();
  bool isShowRoutePreviewInNav() const { return isShowRoutePreviewInNav_; }
  platform::Timer* naviTimer() const { return naviTimer_.get(); }
  void gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) override;
  GVActionSheet* routeNavigationActionSheet() const { return routeNavigationActionSheet_.get(); }
  platform::Button* navigationMenuButton() const { return navigationMenuButton_.get(); }
  // GVShowRouteNavigationNotification: YES enters navigation, NO leaves it, nothing does nothing.
  void handleShowRouteNavigation(std::optional<bool> show);
  // GVShowDisclaimerNotification: the driving notice over the main view for `observer`.
  void handleShowDisclaimer(const void* observer);
  DisclaimerViewController* disclaimerViewController() const { return disclaimerViewController_.get(); }
  // Leaves navigation: back to the mode it was entered from.
  void cancelRouteNavigation();
  // Whether guidance runs (the map view hears of it too, for its touch reports).
  bool isNavigating() const { return isNavigating_; }

  // ---- Floating tool bar, layer buttons, traffic switch and entries (base_view_floating_tool_bar.cpp,
  // base_view_entries.cpp).
  platform::Button* trafficButton() const { return trafficButton_.get(); }
  static constexpr double kFloatToolBarWidth = 312;
  static constexpr double kFloatToolBarHeight = 102;
  // The tool bar grows out of this point of its top edge, where the more button sits.
  static constexpr double kFloatToolBarAnchorX = 292;
  // The tool bar's left edge lies this far left of the more button's container.
  static constexpr double kFloatToolBarOffsetFromMoreButton = 256;
  static constexpr double kFloatToolBarAnimationSeconds = 0.15;
  static constexpr double kFloatToolBarClosedScale = 0.01;
  static constexpr double kTrafficToastSeconds = 0.5;
  platform::View* popSettingView() const { return popSettingView_.get(); }
  platform::View* moreButtonContainer() const { return moreButtonContaner_.get(); }
  platform::Button* moreButton() const { return moreButton_.get(); }
  // The more button's new-content mark (badge id 0).
  platform::View* moreButtonMark() const { return indicatorNewAtMore_.get(); }
  // The pop-up settings button; its container (the button's superview) is what shows and hides.
  platform::Button* popSettingButton() const { return popSettingButton_.get(); }
  platform::View* popSettingButtonContainer() const { return popSettingButtonContainer_.get(); }
  platform::Button* trafficMainButton() const { return trafficMainButton_.get(); }
  platform::Button* threeDMapMainButton() const { return threeDMapMainButton_.get(); }
  platform::Button* sateliteMainButton() const { return sateliteMainButton_.get(); }
  platform::ImageView* trafficImageView() const { return trafficImageView_.get(); }
  platform::ImageView* threeDMapImageView() const { return threeDMapImageView_.get(); }
  platform::ImageView* sateliteImageView() const { return sateliteImageView_.get(); }
  bool isFloatToolBarExpanded() const { return isFloatToolBarExpanded_; }
  bool isAnimatingFloatToolBar() const { return isAnimatingFloatToolBar_; }
  // Opens or closes the tool bar; a request equal to the state, or made during an animation, is dropped.
  void layoutFloatingToolBar(bool open, bool animated);
  // The more button: counts "I_M_MORE" and toggles the tool bar.
  void handleSettingButton() override;
  // Shows or hides the pop-up settings button's container for the mode and hangs the tool bar below it.
  void showPopSettingButton();
  // True when turning traffic on was refused: the current city has no traffic data.
  bool switchTrafficOn(bool on);
  // The traffic feed's word on a fetch: the notice of a switch turned on waits for it.
  void handleTrafficFetchReport(bool arrived);
  void handleTrafficButton();
  void handle2DMapButton();
  void handle3DMapButton();
  void handleSateliteButton();
  void handleHidePopSettingView() { hidePopSettingView(); }

  // The screens the entries open belong to their features, which plug them in here: each builder
  // makes the screen as its entry needs it (the favourites told to dismiss themselves). Without
  // one, the entry still counts and clears its badge, and logs that the screen is missing.
  enum class EntryScreen { UserPage, OfflineCityList, StreetviewRecommend, Favorites };
  using EntryScreenBuilder = std::function<std::shared_ptr<platform::ViewController>()>;
  static void setEntryScreenBuilder(EntryScreen entry, EntryScreenBuilder builder);
  // The favourites' stars, made with the other overlays below the search results (none: no stars).
  using OverlayBuilder = std::function<std::shared_ptr<GVOverlay>()>;
  static void setFavoriteOverlayBuilder(OverlayBuilder builder);
  // Writes the favourites' files (and their hidden flag) when the archive is saved, as the app
  // leaves the foreground or ends (none: no favourites in this build).
  static void setFavoriteArchiveSaver(std::function<void()> saver);
  GVOverlay* favoriteOverlay() const { return favoriteOverlay_.get(); }
  // Car navigation (route_navigation_screen.hpp), plugged in by the route feature at launch.
  static void setRouteNavigationScreen(std::shared_ptr<RouteNavigationScreen> screen);
  static RouteNavigationScreen* routeNavigationScreen();
  // Street view starting at a place (the feature's record) over a screen.
  using StreetViewStarter = std::function<void(platform::ViewController& from, const std::any& place)>;
  static void setStreetViewStarter(StreetViewStarter starter);
  // Badge ids: the me and discover tabs' marks, the offline city list, street view.
  static constexpr int kBadgeSelf = 0;
  static constexpr int kBadgeDiscover = 10;
  static constexpr int kBadgeCity = 2;
  static constexpr int kBadgeStreetView = 6;
  // The entry buttons down the map's right edge, under the more button: the offline city list,
  // street view, the favourites and the location-share sessions (find TA), each with its
  // new-content mark (none for the favourites). They belong to the plain map (UI mode 1), as the
  // search bar does.
  enum class EntryButton { OfflineCities, StreetView, Favorites, FindTA };
  static constexpr int kBadgeSetting = 1;
  static constexpr int kBadgeFindTA = 3;
  platform::View* entryBar() const { return entryBar_.get(); }
  platform::Button* entryButton(EntryButton entry) const;
  // The entry's mark, and the settings entry's (the pop-up settings button, badge id 1).
  platform::View* entryMark(EntryButton entry) const;
  platform::View* settingMark() const { return indicatorNewAtSetting_.get(); }
  void handleFindTAButton();
  void handleOptionButton();
  void handlePopSettingButton();
  void handleCityButton();
  void handleDownLoadNewMapData() { handleCityButton(); }
  void handleStreetButton();
  void collectButtonEvent();
  void handleRouteButton() override;
  RouteResultManager* routeResultManager() const { return routeResultManager_.get(); }
  // The street-view recommendations are done: without a place (empty) they are dismissed,
  // with one street view starts from them.
  void streetviewRecommendControllerDidFinish(platform::ViewController& controller, const std::any& place);
  void handleStartStreetviewFromPOIAnnotation(const std::any& place);

  // ---- Alerts and notices (base_view_alerts.cpp).
  static constexpr int kUpgradeAlertTag = 1;
  static constexpr int kNewOfflineMapsAlertTag = 2;
  static constexpr int kLocationShareInvitationAlertTag = 3;
  static constexpr double kUpgradeAlertDelaySeconds = 2;
  static constexpr double kOfflineInstallToastSeconds = 1;
  // The application's page in the store, opened by the upgrade alert.
  static constexpr std::string_view kAppStoreURLSetting = "AppStoreURL";
  // The one-time alert about the new offline maps, when data of the first version were found.
  void showFirstUseAlert();
  void handleSoftwareVersionDidUpdateNotification();
  void showUpgradingAlertView();
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex);
  // An alert whose buttons this screen answers, told apart by its tag (an empty `other`: the
  // cancel button alone).
  void showAlert(int tag, std::string title, std::string message, std::string cancel, std::string other);
  void handleShowOfflineDataInstall();

  // ---- Map gestures, annotation focus and clearing results (base_view_gestures.cpp).
  // The zoom buttons follow a new scale; the result dots follow every move.
  void mapViewDidChangePosition(GVMapView& view, bool scaleChanged) override;
  // A map label may be clicked unless the mini callout shows a marker: then the click only closes
  // the card (on the plain map, with the long-pressed point).
  bool mapViewShouldClickTextAnnotation(GVMapView& view) override;
  // A long press at a point of the main view (none: its origin) holds and looks up that map point.
  void handleLongPress(std::optional<platform::Point> point);
  // A tapped map label ({"name", "x", "y"}, map point) becomes the clicked text annotation.
  void handleTextAnnotationDidClick(const platform::Value& label);
  // A tap on the map that hit nothing closes the callout; on the plain map also the mini callout
  // and the long-pressed point.
  void handleMapViewDidSingleTap(bool hit);
  // GVFocusAnnotationNotification: now, or after its delay when positive.
  void handleFocusAnnotation(const GVFocusAnnotation& request);
  // Stops following the user and selects the annotation as the request says.
  void focusAnnotationWithDictionary(const GVFocusAnnotation& request);
  // Stops following the user and selects the annotation, centred and animated.
  void focusAnnotation(const std::shared_ptr<GVAnnotation>& annotation);
  // "POI": the place results; "Busls": the bus lines; anything else: both.
  void wipeUpSearchResult(std::string_view searchType);
  // GVWipeUpSearchResultNotification ({"searchType"}; without one, both).
  void handleWipeUpSearchResult(const platform::Value& request);
  // GVWipeUpAllAnnotationsNotification: the long-pressed point, every result, the clicked label.
  void handleWipeUpAllAnnotations();
  // The nearby page: a feature plugs in how it is made, given its centre place and whether the
  // discover tab was selected as it opened. The main screen pushes it on its navigation controller;
  // without a builder the entry only logs that it is missing.
  using NearbyPageBuilder =
      std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<JsonPOIInfo> centerPOI, bool fromDiscover)>;
  static void setNearbyPageBuilder(NearbyPageBuilder builder);
  void presentCirumSearchControllerWithPOI(std::shared_ptr<JsonPOIInfo> poi);
  // GVSetCircumSearchPointNotification: the nearby page around the notification's place.
  void handleSetCircumPointNotification(std::shared_ptr<JsonPOIInfo> poi);
  // The nearby button: around the user's position, or before the first fix around the map centre
  // ("地图中心点").
  void handleCircumButton();

  // ---- The place card strip over the map (base_view_place_cards.cpp): made on first use, the
  // main view's size, over the tab bar, under the bars of the modes.
  POIDetailContainerController* poiDetailContainerController();
  // The main view's bounds, less the search-around bar's 48 points at the top when below it.
  platform::Rect placeCardContainerFrame(bool belowSearchAroundBar);
  POIDetailContainerController* existingPoiDetailContainerController() const { return poiDetailContainerController_.get(); }
  // Puts a card container's view into the main view, where both containers go.
  void insertCardContainerView(const std::shared_ptr<platform::View>& cards);
  // A marker's card opens (GVShowPOIMiniDetailNotification): a result pages through the visible
  // results, any other marker has a strip of one.
  void handleShowCardNotification(const std::shared_ptr<GVAnnotationView>& view);
  void handlePOIMiniDetailDidShowNotification(bool animated);
  void handlePOIMiniDetailDidHideNotification();
  void handlePOIMiniDetailDidExpandNotification();
  // ---- The route on the map (base_view_route_cards.cpp): the route overlay, the route card
  // container (made on first use like the place cards) and the segment pager of route preview.
  RouteDetailContainerController* routeDetailContainerController();
  RouteDetailContainerController* existingRouteDetailContainerController() const { return routeDetailContainerController_.get(); }
  RouteDetailForMapViewController* routeMapController();
  RouteSearchResultOverlay* routeSearchOverlay() const { return routeSearchOverlay_.get(); }
  // GVShowRouteMiniDetailNotification: the selected route of the current result in UI mode 2.
  void handleShowRouteCardNotification();
  void handleRouteMiniDetailDidShowNotification(double delaySeconds);
  void handleRouteMiniDetailDidExpandNotification();
  // GVSwitchRouteNotification: a route tapped on the map.
  void handleSwitchRoute(int index);
  // GVShowRoutePreviewNotification: UI mode 6 at a step (−1: the overview).
  void handleShowRoutePreview(int index);
  void handleQuitCarRoutePreview();
  // NO in route preview: the route overlay then draws the selected route alone.
  bool allowDisplayMultiRoute() const;
  // ---- The search bar at the top (base_view_search_bar.cpp): made on first use and registered as
  // the main search controller; its pane and bar lie under the more button.
  POISearchController& searchController();
  POISearchController* existingSearchController() const { return poiSearchController_.get(); }
  void attachSearchBar();
  // The bar's route and pop-up settings buttons.
  bool respondsToHandleRouteButton() const override { return true; }
  bool respondsToHandleSettingButton() const override { return true; }

  // ---- The archive "startup2.dat" (in the user directory unless set).
  void setArchivePath(std::filesystem::path path) { archivePath_ = std::move(path); }
  void loadFromArchive();
  void saveToArchive();

  // ---- UI modes.
  UIModeStack& modes() { return uiModes_; }
  int uiMode() const { return uiModes_.uiMode(); }
  void setUiMode(int mode) { uiModes_.setUiMode(mode); }
  void restoreUiMode() { uiModes_.restoreUiMode(); }
  void setFrameController(KXFrameUINavigationController* controller) { frameController_ = controller; }

  // ---- ReverseAnimatedMapScreen: the screens above the map are the UI-mode stack's.
  std::shared_ptr<platform::ViewController> mapViewController() override { return shared_from_this(); }
  std::vector<std::shared_ptr<platform::ViewController>> stackedViewControllers() override {
    return uiModes_.stackedViewControllers();
  }
  void setStackedViewControllers(std::vector<std::shared_ptr<platform::ViewController>> controllers) override {
    uiModes_.setStackedViewControllers(std::move(controllers));
  }

  // ---- UIModeScreen.
  void cancelPendingWork() override;
  bool isViewLoaded() override { return ViewController::isViewLoaded(); }
  void loadViewForModeChange() override;
  KXFrameUINavigationController* frameController() override { return frameController_; }
  std::optional<UIModeMapPosition> mapPosition() override;
  void setMapPosition(const UIModeMapPosition& position) override;
  std::shared_ptr<GVAnnotation> placeCardAnnotation() override;
  int32_t placeCardState() override { return facts().placeCardState; }
  void refocusAnnotation(const std::shared_ptr<GVAnnotation>& annotation, int32_t cardState) override;
  void setToolBarGroupHidden(bool hidden) override;
  void hidePopSettingView() override;
  void setSearchOverlaysHidden(bool hidden) override;
  void setReversePointOverlayHidden(bool hidden) override;
  void setRouteOverlayHidden(bool hidden) override;
  void setRouteGuidanceOverlayHidden(bool hidden) override;
  void setTaxiOverlayHidden(bool hidden) override;
  void setExtraHeaderHeight(double height) override;
  void setClickAnnotationEnabled(bool enabled) override;
  void clearCallouts() override;
  void setTrafficButtonOriginY(double y) override;
  void setTrafficButtonHidden(bool hidden) override;
  void updateTrafficButton() override;
  void setUserTrackingMode(int mode) override;
  void stopTrackingLocation() override;
  void setFollowUserLocationEnabled(bool enabled) override;
  void setMapMode(int mode) override;
  void setSateliteMode(bool on) override;
  void flattenMapAnimated() override;
  void setCenterMoveDownFlag(bool on) override;
  void parkSearchBar() override;
  void hideSearchBar() override;
  bool isFromCircum() override { return isFromCircum_; }
  void setIsFromCircum(bool fromCircum) override { isFromCircum_ = fromCircum; }
  void showRouteTitleBarAndCard() override;
  void showRouteCard() override;
  void removeRouteTitleBar() override;
  void setNavigationButtonHidden(bool hidden) override;
  void setLocationShareButtonHidden(bool hidden) override;
  void showLocationShareMap() override;
  void removeLocationShareMap() override;
  // The bottom of the share map's banner; 0 before it is made.
  double locationShareMapBottom() const;
  bool isLocationShareFriendWithoutClient() override;
  void attachCurrentRoadDisplay() override;
  void doRouteNavViewShowAnimation() override;
  void doRouteNavHideAnimation() override;
  void dismissNavigationActionSheet() override;
  void cancelNavigationSession() override;
  void removeRouteDetailInNavigationView() override;
  void showPointPicker() override;
  void removePointPicker() override;
  // The map point picker of the route screens (base_view_point_picker.cpp): made once on entering
  // its mode; a picked point goes to the route search screen under the end edit screen.
  GVMapPointPickerViewController* pointPicker() const { return pointPicker_.get(); }
  void pickerViewControllerDidCancel(GVMapPointPickerViewController& picker) override;
  void pickerViewControllerDidPickItem(GVMapPointPickerViewController& picker,
                                       const std::shared_ptr<GVPointInfo>& point) override;
  void showRouteMapController() override;
  void removeRouteMapController() override;
  void showQuitPreviewButton() override;
  void hideQuitPreviewButton() override;
  void showSearchAroundBar() override;
  void removeSearchAroundBar() override;
  void setPlaceCardBelowSearchAroundBar(bool below) override;
  UIModeTaxiOrderState taxiOrderState() override;
  void setTaxiUIType(int type) override;
  void submitTaxiServiceCheckNetRequest() override;

  // ---- Taxi ordering over the map (base_view_taxi.cpp).
  // The taxi screen, made on first use with this screen and the taxi overlay.
  const std::shared_ptr<GVTaxiUI>& taxiUI();
  const std::shared_ptr<GVTaxiUI>& taxiUIIfMade() const { return taxiUI_; }
  GVTaxiOverlay* taxiOverlay() const { return taxiOverlay_.get(); }
  // GVShowTaxiNotification: a number opens (YES) or leaves (NO) the taxi screen; a
  // GVShowTaxiRequest opens it for a route's ends, or leaves it; anything else does nothing.
  void handleShowTaxiNotification(const std::any& object);
  void handleCloseTaxiNotification() { restoreUiMode(); }

  // ---- Returns from the route result, the point picker and the search-around map to the
  // screens that opened them (base_view_mode_returns.cpp).
  // The route card container of the route result, as the route feature plugs it in: the route
  // type it shows (nothing while there is none) and hiding it.
  struct RouteCardContainerHooks {
    std::function<std::optional<int>()> routeType;
    std::function<void()> hide;
  };
  static void setRouteCardContainerHooks(RouteCardContainerHooks hooks);
  void handleRouteDetailButtonBackEvent();
  void restoreUiModeAndHideRouteDetailContainer();
  void handleMapSearchAroundBackButton();
  void handleMapSearchAroundListButton();
  bool isPOISearchResultListControllerInStack();

  platform::View* routeDetailTitleBar() const { return routeDetailTitleBar_.get(); }
  platform::View* searchAroundBar() const { return mapSearchAroundNavigationBar_.get(); }
  // The search-around bar, made on first use.
  GVNavigationBar& mapSearchAroundNavigationBar();
  // Names the search-around bar after the place search (MapSearchAroundTitle::titleOf) and shows
  // its list button exactly when `showListButton` (base_view_place_cards.cpp).
  void refreshMapSearchAroundTitle(bool showListButton);
  platform::View* quitPreviewButton() const { return buttonQuitCarRoutePreview_.get(); }
  platform::View* locationShareButton() const { return locationShareButton_.get(); }
  // Location sharing plugs its side of UI mode 3 in here: the banner and the friend's marker on
  // entering and leaving the share map, whether the friend follows without the app, and the
  // session list behind the mode's share button. Without hooks the mode only makes way.
  struct LocationShareHooks {
    std::function<void(BaseViewController&)> showMap;
    std::function<void(BaseViewController&)> removeMap;
    std::function<bool()> friendWithoutClient;
    std::function<void(BaseViewController&)> openList;
    // The share map's banner over the main view, once made; nothing before.
    std::function<platform::View*()> mapView;
    // Drops the acceptance of an invitation that is still waiting to run.
    std::function<void()> cancelDelayedAccept;
    // The user agreed to the invitation the share asked about (alert 3): it is accepted.
    std::function<void(BaseViewController&)> acceptInvitation;
  };
  static void setLocationShareHooks(LocationShareHooks hooks);
  void cancelDelayedLocationShareAccept();
  void acceptLocationShareInvitation();

 private:
  static std::map<int, TabScreenBuilder>& tabScreenBuilders();
  void buildViews(platform::View& view);
  void buildTabBar(platform::View& view);
  void observeNotifications();
  void buildZoomControls(platform::View& view);
  void observeZoomNotifications();
  void recordZoomDrag(bool countRouteClick);
  void setZoomButtonImagesActive(bool active);
  void closeSlideViewFrame();
  void layoutZoomSliderGuide();
  bool zoomDuringNavigation() const;
  // Runs `fn` later unless the screen is gone first; `handle` cancels a pending one.
  void zoomPerformLater(platform::PerformHandle& handle, double delaySeconds, std::function<void()> fn);
  void buildLocationButton(platform::View& view);
  void observeLocationNotifications();
  void buildNavigationToolbar(platform::View& view);
  void observeNavigationNotifications();
  void setNavigating(bool navigating);
  // The screen stays awake while guidance runs or the map follows the user (unless always on).
  void updateIdleTimer(int trackingMode);
  void buildLayerButtons(platform::View& view);
  void observeToolBarNotifications();
  void buildFloatingToolBar(platform::View& view);
  std::shared_ptr<platform::Button> makeLayerSwitch(int index, const char* title, const char* icon,
                                                    std::shared_ptr<platform::ImageView>& iconView);
  double floatingToolBarTop() const;
  void setLayerSwitchSelected(platform::Button& button, platform::ImageView& icon, bool selected);
  void presentEntryScreen(EntryScreen entry, const char* what);
  void buildEntryButtons(platform::View& view);
  void updateEntryMarks();
  void observeAlertNotifications();
  void observeGestureNotifications();
  void observePlaceCardNotifications();
  void observeRouteCardNotifications();
  void clearMiniCalloutAndLongPressPoint();
  void updateBadgeMarks();
  // The features' facts, with the place card's own state.
  BaseViewLayoutFacts facts() const;
  double topOfMapArea() const;
  bool onMainView(const platform::View* view) const;

  std::string mapRoot_;
  std::filesystem::path archivePath_;
  std::shared_ptr<GVMapView> baseView_;
  std::shared_ptr<platform::Button> locationShareButton_;
  std::shared_ptr<platform::Button> buttonQuitCarRoutePreview_;
  std::shared_ptr<platform::View> tableBarView_;
  std::shared_ptr<platform::View> markDiscover_;
  std::shared_ptr<platform::View> markSelf_;
  std::shared_ptr<platform::View> indicatorNewAtMore_;
  std::shared_ptr<platform::View> indicatorNewAtSetting_;
  std::shared_ptr<platform::View> entryBar_;
  std::map<EntryButton, std::shared_ptr<platform::Button>> entryButtons_;
  std::map<EntryButton, std::shared_ptr<platform::View>> entryMarks_;
  std::shared_ptr<GVNavigationBar> routeDetailTitleBar_;
  std::shared_ptr<GVNavigationBar> mapSearchAroundNavigationBar_;
  std::map<int, std::shared_ptr<platform::ViewController>> tabScreens_;
  std::shared_ptr<LocationOverlay> locationOverlay_;
  std::shared_ptr<GVTextAnnotationOverlay> textAnnotationOverlay_;
  std::shared_ptr<POIDotOverlay> poiDotOverlay_;
  std::shared_ptr<POISearchResultOverlay> poiSearchOverlay_;
  std::shared_ptr<RouteSearchResultOverlay> routeSearchOverlay_;
  std::shared_ptr<GVTaxiOverlay> taxiOverlay_;
  std::shared_ptr<GVTaxiUI> taxiUI_;
  std::unique_ptr<TaxiHostScreen> taxiHost_;
  std::shared_ptr<RouteDetailContainerController> routeDetailContainerController_;
  std::shared_ptr<RouteDetailForMapViewController> routeMapController_;
  std::shared_ptr<ReversePointResultOverlay> reversePointOverlay_;
  std::shared_ptr<BuslineOverlay> busLineOverlay_;
  std::shared_ptr<GVOverlay> favoriteOverlay_;
  std::shared_ptr<POIDetailContainerController> poiDetailContainerController_;

  std::shared_ptr<platform::DisplayLink> displayLink_;
  std::function<void()> streetViewPresenterBlock_;
  std::function<bool()> fullscreenCard_;
  std::function<BaseViewLayoutFacts()> layoutFacts_;
  std::vector<platform::ObserverToken> observers_;
  KXFrameUINavigationController* frameController_ = nullptr;
  UIModeStack uiModes_{*this};

  bool hasSubViewInTableBar_ = false;
  bool isChangeUI_ = false;
  bool isOpeningOfStreetView_ = false;
  bool isFromCircum_ = false;
  int layoutPasses_ = 0;

  // Zoom slider, zoom buttons and left-hand layout.
  std::shared_ptr<platform::View> zoomView_;
  std::shared_ptr<platform::Button> zoomInButton_;
  std::shared_ptr<platform::Button> zoomOutButton_;
  std::shared_ptr<platform::View> zoomSlideView_;
  std::shared_ptr<platform::ImageView> zoomSlideImageView_;
  std::shared_ptr<platform::Button> zoomButton_;
  std::shared_ptr<platform::View> guideView_;
  std::shared_ptr<platform::ImageView> zoomSliderGuidePicture_;
  platform::Rect zoomSlideViewFrame_;
  bool useLeftHand_ = true;
  int zoomButtonPreviousY_ = -1;    // the drag's first y in the main view; -1 before it moved
  float zoomPreviousScale_ = 0;     // the map's continuous scale there
  float startZommScale_ = 0;        // the map's level at the gesture's first move; 0: no gesture
  platform::PerformHandle hideSlideViewPerform_;
  platform::PerformHandle touchTimerPerform_;

  // Location button, tracking modes and locating.
  std::shared_ptr<GVLocationButton> locationButton_;
  bool needsAlertLocatingFailure_ = false;

  // Navigation on the main screen.
  std::shared_ptr<platform::View> routeNavigationToolbar_;
  std::shared_ptr<platform::Button> locationTrackButton_;
  std::shared_ptr<platform::Button> navigationMenuButton_;
  std::shared_ptr<GVActionSheet> routeNavigationActionSheet_;
  std::shared_ptr<DisclaimerViewController> disclaimerViewController_;
  std::shared_ptr<platform::Timer> naviTimer_;
  bool isNavigating_ = false;
  bool isShowRoutePreviewInNav_ = false;
  // Set by the exit menu: leaving navigation then silences speech at once.
  bool forceStopVoiceOnLeave_ = false;
  std::shared_ptr<GVOverlay> routeGuidanceOverlay_;

  // Floating tool bar, layer buttons, traffic switch and entries.
  std::shared_ptr<platform::Button> trafficButton_;
  bool trafficNoticePending_ = false;
  std::shared_ptr<platform::View> moreButtonContaner_;
  std::shared_ptr<platform::Button> moreButton_;
  std::shared_ptr<platform::View> popSettingButtonContainer_;
  std::shared_ptr<platform::Button> popSettingButton_;
  std::shared_ptr<platform::View> popSettingView_;
  std::shared_ptr<platform::ImageView> popSettingBgImageView_;
  std::shared_ptr<platform::Button> trafficMainButton_;
  std::shared_ptr<platform::Button> threeDMapMainButton_;
  std::shared_ptr<platform::Button> sateliteMainButton_;
  std::shared_ptr<platform::ImageView> trafficImageView_;
  std::shared_ptr<platform::ImageView> threeDMapImageView_;
  std::shared_ptr<platform::ImageView> sateliteImageView_;
  std::shared_ptr<RouteResultManager> routeResultManager_;
  std::shared_ptr<GVMapPointPickerViewController> pointPicker_;
  // Open or opening; YES from the start, so that the first close lays the tool bar out.
  bool isFloatToolBarExpanded_ = true;
  bool isAnimatingFloatToolBar_ = false;

  // Alerts and notices.
  class AlertDelegate;
  std::shared_ptr<AlertDelegate> alertDelegate_;

  // Map gestures, annotation focus and clearing results.

  // The search bar.
  std::shared_ptr<POISearchController> poiSearchController_;
};
