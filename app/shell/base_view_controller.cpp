/*
 * Builds the main map screen, connects it to the rest of the application and carries its state
 * over launches. The constructor only subscribes to notifications; loadView then makes the
 * controls, and viewDidLoad puts the map beneath them and applies the stored options.
 * Notifications can therefore arrive before the views exist, and handlers have to allow for that.
 * The map itself may be missing, so uses of baseView_ are guarded. Location sharing plugs in
 * through a set of hooks, each of which may be empty. Drawing is locked while another screen
 * covers this one and unlocked when it returns.
 */
#include "app/shell/base_view_controller.hpp"

#include <cmath>

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/startup_archive.hpp"
#include "app/shell/ui_mode_bars.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/gv_device.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/location_overlay.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/screen.hpp"
#include "route/route_search_data_manager.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/city_data_manager.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/shuttle/zg_shuttle_mgr.hpp"
#include "settings/setting_keys.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_new_content_mark.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {
// One set of hooks for the whole process, made on first use, so a feature can plug in before a
// main screen exists. An empty function stands for a feature not plugged in, so callers test a
// hook before calling it.
BaseViewController::LocationShareHooks& locationShareHooks() {
  static platform::NeverDestroyed<BaseViewController::LocationShareHooks> hooks;
  return *hooks;
}
}  // namespace



// Process-long: builders are registered once by the features.
std::map<int, BaseViewController::TabScreenBuilder>& BaseViewController::tabScreenBuilders() {
  // Allocated once and never freed, so builders remain reachable even while other static objects
  // are being destroyed at exit.
  static auto* builders = new std::map<int, TabScreenBuilder>();
  return *builders;
}

// The pointer form of any_cast gives null on another type instead of throwing. It matches the
// exact type, so a bare int64_t or double yields nullopt; only an int or a numeric Value is
// accepted.
std::optional<int64_t> base_view_parts::numberIn(const std::any& object) {
  if (const int* number = std::any_cast<int>(&object)) return *number;
  if (const Value* value = std::any_cast<Value>(&object); value && value->isNumber()) return value->asInt();
  return std::nullopt;
}

// Tries a real bool first and falls back to numbers, where 0 is false and anything else true, so 2
// reads as true. An empty or unrelated payload gives nullopt, leaving the default to the caller.
std::optional<bool> base_view_parts::flagIn(const std::any& object) {
  if (const bool* flag = std::any_cast<bool>(&object)) return *flag;
  if (const Value* value = std::any_cast<Value>(&object); value && value->isBool()) return value->asBool();
  if (const auto number = numberIn(object)) return *number != 0;
  return std::nullopt;
}

// The button is returned without a target or a parent; the caller adds both. The tag lets a shared
// handler tell buttons apart.
std::shared_ptr<Button> base_view_parts::makeButton(const Rect& frame, const std::string& title, int tag) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color::white(0.2), ControlStateNormal);
  button->setTitleColor(Color::rgb255(0, 122, 255), ControlStateSelected);
  button->setBackgroundColor(Color::white(1, 0.92));
  button->setTag(tag);
  return button;
}

// Registering an id a second time replaces the earlier builder.
void BaseViewController::setTabScreenBuilder(int tablebarId, TabScreenBuilder builder) {
  tabScreenBuilders()[tablebarId] = std::move(builder);
}

BaseViewController::BaseViewController(std::string mapRoot) : mapRoot_(std::move(mapRoot)) { observeNotifications(); }

// Observers go first, so no notification reaches a screen that is being taken apart. Queued calls
// are cancelled next because they hold `this`, and the timer and overlays follow.
BaseViewController::~BaseViewController() {
  observers_.clear();
  releaseTaxiUI();
  RunLoop::main().cancelPerforms(this);
  stopAnimationTimer();
  releaseOverlays();
  // Others may still hold the map view, so it must stop calling back into this object.
  if (baseView_) baseView_->setDelegate(nullptr);
}

// Runs in the constructor, so shared_from_this can't be used here and the blocks capture `this`
// directly. That holds only because their tokens sit in observers_, which the destructor clears
// before anything else.
void BaseViewController::observeNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observeTaxiNotifications();
  // Only raises a flag; the rebuild itself doesn't happen inside the notification.
  observers_.push_back(center.addObserver(GVHandleBaseViewUIUpdateNotification, [this](const Notification&) {
    isChangeUI_ = true;
  }));
  // A payload without a number is passed on as nullopt instead of being dropped, so the handler
  // decides what a switch without a target means.
  observers_.push_back(center.addObserver(GVSwitchTablebarNotification, [this](const Notification& n) {
    const auto id = numberIn(n.object);
    handleSwitchTablebar(id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt);
  }));
  // The pointer looks into the notification's own payload, so the handler must not keep it. It is
  // null when the payload has another type.
  observers_.push_back(center.addObserver(GVHandleViewSwitchAnimationNotification, [this](const Notification& n) {
    handleViewSwitchAnimationNotification(std::any_cast<GVViewSwitchAnimation>(&n.object));
  }));
  observers_.push_back(center.addObserver(kGVClearRouteInTableBarNotification,
                                          [this](const Notification&) { handleClearRouteInTableBar(); }));
  // Without a usable number the current mode is set again, so a malformed request can't move the
  // screen to a mode nobody asked for.
  observers_.push_back(center.addObserver(GVSetBaseViewModeNotification, [this](const Notification& n) {
    const auto mode = numberIn(n.object);
    setUiMode(mode ? static_cast<int>(*mode) : uiMode());
  }));
  observers_.push_back(center.addObserver(GVShowRouteMapViewNotification, [this](const Notification&) {
    restoreUiMode();
  }));
  observers_.push_back(center.addObserver(GVBadgeChainVisibilityDidUpdateNotification,
                                          [this](const Notification&) { updateBadgeMarks(); }));
  observeZoomNotifications();
  observeLocationNotifications();
  observeNavigationNotifications();
  observeToolBarNotifications();
  observeAlertNotifications();
  observeGestureNotifications();
  observePlaceCardNotifications();
  observeRouteCardNotifications();
}

// ---- Construction.

void BaseViewController::loadView() {
  // Takes only the size of the application frame. The view's own coordinates start at 0, 0,
  // wherever the frame lies on the display.
  const Rect frame = Screen::mainScreen().applicationFrame();
  auto view = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  view->setBackgroundColor(Color::rgb255(235, 235, 241));
  setView(view);
  buildViews(*view);
}

// The order of the build calls is the stacking order, with the tab bar added last and so on top.
// viewDidLoad uses the zoom controls without testing them, so they must be made here.
void BaseViewController::buildViews(View& view) {
  const Rect bounds = view.bounds();
  buildLocationButton(view);
  buildZoomControls(view);
  buildLayerButtons(view);
  buildEntryButtons(view);
  // The traffic button is on the map only in navigation and taxi ordering; their modes show it.
  trafficButton_->setHidden(true);



  locationShareButton_ = makeButton(Rect(4, bounds.height() - 100, 40, 40), "共享", 0);
  locationShareButton_->setHidden(true);
  locationShareButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleFindTAButton(); });
  view.addSubview(locationShareButton_);

  buildNavigationToolbar(view);


  // The 8-point margins come from the offsets: in a view 320 wide and 460 high the button runs
  // from x 228 to 312 and from y 412 to 452.
  buttonQuitCarRoutePreview_ = makeButton(Rect(bounds.width() - 92, bounds.height() - 48, 84, 40), "退出预览", 0);
  buttonQuitCarRoutePreview_->setHidden(true);
  buttonQuitCarRoutePreview_->addTarget(this, ControlEventTouchUpInside,
                                        [this](Control&, const Event*) { handleQuitCarRoutePreview(); });
  view.addSubview(buttonQuitCarRoutePreview_);

  buildTabBar(view);
}

// Tab tags count up from TablebarIdMap in the order of the titles, so reordering the titles
// without the ids would send taps to the wrong tab.
void BaseViewController::buildTabBar(View& view) {
  const Rect bounds = view.bounds();
  tableBarView_ = std::make_shared<View>(Rect(0, bounds.height() - kTabBarHeight, bounds.width(), kTabBarHeight));
  tableBarView_->setBackgroundColor(Color::white(0.97));
  static constexpr const char* kTitles[] = {"地图", "路线", "发现", "我的"};
  // Each tab takes a quarter of the bar, and the marks are placed from the same width, 20 points
  // before the right edge of the third and fourth tabs. At 320 points a tab is 80 wide and the
  // marks start at x 220 and 300.
  const double width = bounds.width() / 4;
  for (int i = 0; i < 4; ++i) {
    auto button = makeButton(Rect(i * width, 0, width, kTabBarHeight), kTitles[i], TablebarIdMap + i);
    button->setBackgroundColor(Color::clear());
    // The cast to Button holds because this handler is attached only to buttons made in this loop.
    button->addTarget(this, ControlEventTouchUpInside,
                      [this](Control& sender, const Event*) { handleTabButton(static_cast<Button&>(sender)); });
    tableBarView_->addSubview(button);
  }
  view.addSubview(tableBarView_);

  // The marks of new content on the discover and me tabs ride on the tab bar, so they leave
  // the screen with it.
  markDiscover_ = GVNewContentMark::markAt(Point{width * 3 - 20, 6});
  markDiscover_->setTag(kMarkDiscoverTag);
  markSelf_ = GVNewContentMark::markAt(Point{width * 4 - 20, 6});
  markSelf_->setTag(kMarkSelfTag);
  // Added after the tab buttons, so the marks lie over them.
  for (const auto& mark : {markDiscover_, markSelf_}) tableBarView_->addSubview(mark);
}

// Sets up the map and everything that needs it, after loadView has made the controls. A map that
// already exists is kept and only resized, so its position and overlays survive a reload of the
// view. If the map can't be created, the screen still comes up with its controls.
void BaseViewController::viewDidLoad() {
  View& view = *this->view();
  if (baseView_) {
    baseView_->setFrame(view.bounds());
  } else {
    baseView_ = GVMapView::create(view.bounds(), this, mapRoot_);
    if (baseView_) {
      baseView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
      // A starting position only. loadFromArchive makes sure this method has run and applies the
      // saved dictionary afterwards, so a stored position has the last word.
      baseView_->setCenterCoordinate(
          CoordinateTransformer::coordinateToClientPoint({kDefaultLongitude, kDefaultLatitude}), kDefaultLevel, false,
          true);
      // The map's gestures count in the usage statistics; a locate by hand zooms to the city's level.
      baseView_->setStatisticsCounter([](std::string_view key) { UserOpDataManager::accumulate(key); });
      // An unknown city answers nullopt rather than a guessed level, which leaves the choice of
      // zoom to the map.
      baseView_->setCityScaleLookup([](const std::string& city) -> std::optional<int> {
        const auto known = CityDataManager::defaultManager().cityForKey(city);
        if (!known) return std::nullopt;
        return known->scale();
      });
      // The overlays need an existing map, so they are made here and only when the map is new;
      // repeating this for a kept map would make them twice.
      locationOverlay_ = LocationOverlay::create(*baseView_);
      initOverlays();
    }
  }
  if (baseView_) {
    // Index 0 puts the map beneath the controls loadView has already added; on top it would cover
    // them.
    view.insertSubview(baseView_, 0);
    baseView_->addScaleViewToView(view);
  }

  zoomView_->setHidden(true);
  useLeftHand_ = UserDefaults::standard().boolForKey(kSettingUseLeftHand);
  zoomSlideView_->setHidden(true);
  zoomSlideViewFrame_ = zoomSlideView_->frame();

  // Passes through the none mode first, so the main mode is always entered as a change from none,
  // whatever mode was set before.
  uiModes_.setUiMode(kBaseViewUIModeNone);
  uiModes_.setUiMode(BaseViewUIModeMain);

  setRouteOverlayHidden(true);
  setRouteGuidanceOverlayHidden(true);

  auto& defaults = UserDefaults::standard();
  auto statistics = UserOpDataManager::sharedInstance();
  if (baseView_) {
    const bool traffic = defaults.boolForKey(kOptionShowTraffic);
    baseView_->setShowTraffic(traffic);
    baseView_->startTrafficUpdates(TrafficDataManager::defaultManager());
    // The traffic manager is shared and may outlive this screen, so its report holds the screen
    // weakly. The report moves to the main thread before locking the pointer, so the screen is
    // both checked and used there, and a report for a screen that is gone is dropped.
    std::weak_ptr<BaseViewController> weakSelf =
        std::static_pointer_cast<BaseViewController>(shared_from_this());
    TrafficDataManager::defaultManager()->setFetchReport([weakSelf](bool arrived) {
      performOnMainThread(
          [weakSelf, arrived] {
            if (auto self = weakSelf.lock()) self->handleTrafficFetchReport(arrived);
          },
          false);
    });
    // Switched on only after the report is installed, so the first fetch already has somewhere to
    // report to.
    TrafficDataManager::defaultManager()->setOn(traffic);
    baseView_->setSateliteMode(defaults.boolForKey(kOptionShowSatelite));
  }
  // Records how the three map options stood when the view loaded. They are read from the settings,
  // not from the map, so they are counted even without one.
  if (statistics) {
    statistics->accumulateStatus("I_M_TF_S", defaults.boolForKey(kOptionShowTraffic));
    statistics->accumulateStatus("I_M_SA_S", defaults.boolForKey(kOptionShowSatelite));
    statistics->accumulateStatus("I_M_3D_S", defaults.boolForKey(kOptionShow3DMap));
  }
  // Cleared at each load of the view, so a stored choice to hide favourites doesn't carry over.
  defaults.removeObject(kOptionHideFavorite);

  startAnimationTimer();
  switchSelectMapButton();
  updateBadgeMarks();
  attachSearchBar();
  changeUI();
}


// Undoes what the covering screen may have changed: status bar, badge marks, tool bar and the
// drawing lock. The notification goes out after the map is unlocked, so its observers find a map
// that can draw, and the layout for the current orientation comes last.
void BaseViewController::viewWillAppear(bool) {
  // The map screen's own status bar, whatever the screen before it made of it.
  Application& application = Application::sharedApplication();
  application.setStatusBarStyle(GVDevice::currentDevice()->isIOS7() ? StatusBarStyle::LightContent
                                                                    : StatusBarStyle::Default);
  application.setStatusBarHidden(false);
  updateBadgeMarks();
  layoutFloatingToolBar(false, false);
  if (baseView_) {
    baseView_->setNeedsDisplayGL();
    baseView_->setLockDrawing(false);
  }
  NotificationCenter::defaultCenter().post(GVBaseViewWillAppearNotification);
  layoutViewForOrientation(application.statusBarOrientation());
}

// Repeats the redraw request and the unlock from viewWillAppear, so the map draws from here on
// even if it was locked again during the transition.
void BaseViewController::viewDidAppear(bool) {
  if (baseView_) {
    baseView_->setNeedsDisplayGL();
    baseView_->setLockDrawing(false);
  }
  NotificationCenter::defaultCenter().post(GVBaseViewDidAppearNotification);
  showZoomSliderIntro();
}

// Covered by another screen: nothing is drawn until it shows again.
void BaseViewController::viewDidDisappear(bool) {
  // The partner of the unlock in viewWillAppear and viewDidAppear; a new path that brings the map
  // back without them would show a frozen map.
  if (baseView_) baseView_->setLockDrawing(true);
}

void BaseViewController::didReceiveMemoryWarning() {
  if (baseView_) baseView_->hibernate(true);
}

// The two tab marks are made together, so testing one covers both. Before the tab bar exists the
// call does nothing, and viewDidLoad makes up for it by calling again. The optional indicator
// follows the same badge as the mark on the last tab.
void BaseViewController::updateBadgeMarks() {
  if (!markDiscover_) return;
  auto badges = BadgeChainManager::defaultManager();
  markDiscover_->setHidden(badges->hiddenForBadge(kBadgeDiscover));
  markSelf_->setHidden(badges->hiddenForBadge(kBadgeSelf));
  if (indicatorNewAtMore_) indicatorNewAtMore_->setHidden(badges->hiddenForBadge(kBadgeSelf));
  updateEntryMarks();
}

// ---- The archive.

void BaseViewController::loadFromArchive() {
  // A path set on this object takes precedence over the standard one. saveToArchive chooses in the
  // same way, so both use the same file.
  const auto path = archivePath_.empty() ? startupArchivePath() : archivePath_;
  if (auto dictionary = readStartupArchive(path)) {
    // Called for its side effect: it loads the view, and so creates the map, before the dictionary
    // is applied. Without it a first launch would find no map and skip the saved map state.
    view();
    if (baseView_) baseView_->loadFromDictionary(*dictionary);
    BadgeChainManager::defaultManager()->loadFromDictionary(*dictionary);
  }
  // Outside the test above, so the shuttle lines load even when there is no readable archive.
  ZGShuttleMgr::sharedZGShuttleMgr()->loadShuttleLineInfo();
}

// Saves to several places: map options to the settings, favourites through their saver, map state
// and badge chains into one dictionary file, then shuttle lines and offline maps through their
// managers. Without a map the two stored options keep their earlier values.
void BaseViewController::saveToArchive() {
  auto& defaults = UserDefaults::standard();
  if (baseView_) {
    defaults.setBool(kOptionShowTraffic, baseView_->showTraffic());
    defaults.setBool(kOptionShowSatelite, baseView_->sateliteMode());
  }
  // Reset on each save, so the flag can't carry over into the next session.
  defaults.setBool(kRouteNavigationFromPoiDetail, false);
  if (const auto& saveFavorites = base_view_parts::favoriteArchiveSaver()) saveFavorites();
  Value dictionary = Value::dictionary();
  if (baseView_) baseView_->saveToDictionary(dictionary);
  BadgeChainManager::defaultManager()->saveToDictionary(dictionary);
  ZGShuttleMgr::sharedZGShuttleMgr()->saveShuttleLineInfo();
  const auto path = archivePath_.empty() ? startupArchivePath() : archivePath_;
  // A failed write is logged and the method goes on, so the offline data is still saved.
  if (auto status = writeStartupArchive(path, dictionary); !status) {
    logf(LogLevel::Error, "BaseViewController", "the archive was not written: %s", status.error().description.c_str());
  }
  if (auto offline = OfflineMapDataManager::defaultManager()) offline->saveToArchive();
}

// ---- UIModeScreen: the switches with a view of this screen behind them. Those whose views
// belong to features not here yet (cards, route, location share, taxi) are listed in
// docs/app-shell.md and do nothing until the feature brings its view; the search bar's are in
// base_view_search_bar.cpp.

void BaseViewController::cancelPendingWork() {
  // Drops everything queued under this screen, not just mode changes; an upgrade alert still
  // waiting for its delay is queued under the same key.
  RunLoop::main().cancelPerforms(this);
  zoomTouchCancel();
}

void BaseViewController::loadViewForModeChange() { view()->setNeedsDisplay(); }

// Centre and scale are taken together so that setMapPosition can put both back. Without a map
// there is nullopt, not a position of zeros.
std::optional<UIModeMapPosition> BaseViewController::mapPosition() {
  if (!baseView_) return std::nullopt;
  return UIModeMapPosition{baseView_->centerCoordinate(), baseView_->scale()};
}

void BaseViewController::setMapPosition(const UIModeMapPosition& position) {
  if (baseView_) baseView_->setCenterCoordinate(position.centerMapPoint, position.scale, false);
}

// The focus request goes out first and the card state is put back afterwards, so the restored
// state is the one that stays if focusing changes the card.
void BaseViewController::refocusAnnotation(const std::shared_ptr<GVAnnotation>& annotation, int32_t cardState) {
  NotificationCenter::defaultCenter().post(GVFocusAnnotationNotification, GVFocusAnnotation{annotation});
  if (poiDetailContainerController_) poiDetailContainerController_->restoreCardState(cardState);
}

// The group holds the locate button only.
void BaseViewController::setToolBarGroupHidden(bool hidden) { locationButton_->setHidden(hidden); }

void BaseViewController::setRouteGuidanceOverlayHidden(bool hidden) {
  if (routeGuidanceOverlay_) routeGuidanceOverlay_->setHidden(hidden);
}

// The map takes whole points, so a fraction is cut off: 44.5 becomes 44.
void BaseViewController::setExtraHeaderHeight(double height) {
  if (baseView_) baseView_->setExtraHeaderHeight(static_cast<int>(height));
}

void BaseViewController::setClickAnnotationEnabled(bool enabled) {
  if (baseView_) baseView_->setClickAnnotationEnabled(enabled);
}

// The shared callout and mini callout let go of what they show.
void BaseViewController::clearCallouts() {
  // Asks only for callouts that already exist, so clearing doesn't create one just to empty it.
  if (GVCalloutView* callout = GVCalloutView::existingCalloutView()) callout->clear();
  if (GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView()) mini->clear();
}

void BaseViewController::setMapMode(int mode) {
  if (baseView_) baseView_->setMapMode(mode);
}

// The tool bar's satellite switch shows the map's mode.
void BaseViewController::setSateliteMode(bool on) {
  if (baseView_) baseView_->setSateliteMode(on);
  if (sateliteMainButton_) sateliteMainButton_->setSelected(on);
}

void BaseViewController::flattenMapAnimated() {
  if (baseView_) baseView_->setSkew(false, true);
}

void BaseViewController::setCenterMoveDownFlag(bool on) {
  if (baseView_) baseView_->setCenterMoveDownFlag(on);
}


// The bar is made on first use and kept. Its frame is set again at each showing, since the view's
// width may have changed since it was made.
void BaseViewController::showRouteTitleBarAndCard() {
  if (!routeDetailTitleBar_) {
    routeDetailTitleBar_ = makeRouteDetailTitleBar(view()->bounds().width(), this, [this](Control&, const Event*) {
      handleRouteDetailButtonBackEvent();
    });
  }
  routeDetailTitleBar_->setFrame(Rect(0, topOfMapArea(), view()->bounds().width(), routeDetailTitleBar_->frame().height()));
  view()->addSubview(routeDetailTitleBar_);
}

// Takes the bar off the screen but keeps the object for the next showing.
void BaseViewController::removeRouteTitleBar() {
  if (routeDetailTitleBar_) routeDetailTitleBar_->removeFromSuperview();
}

void BaseViewController::setNavigationButtonHidden(bool) {}

void BaseViewController::setLocationShareButtonHidden(bool hidden) { locationShareButton_->setHidden(hidden); }
// Replaces the whole set at once: a hook left empty in the new set is gone, even if the old set
// had it.
void BaseViewController::setLocationShareHooks(LocationShareHooks hooks) { locationShareHooks() = std::move(hooks); }

void BaseViewController::cancelDelayedLocationShareAccept() {
  if (locationShareHooks().cancelDelayedAccept) locationShareHooks().cancelDelayedAccept();
}

// The location-share sessions, over the map (the entry button and the share map's button).
void BaseViewController::handleFindTAButton() {
  if (locationShareHooks().openList) locationShareHooks().openList(*this);
}

void BaseViewController::acceptLocationShareInvitation() {
  if (locationShareHooks().acceptInvitation) locationShareHooks().acceptInvitation(*this);
}

// The share map is the location-share feature's; the overlays that make way for it (the bus line
// among them) are hidden and shown again by its handler, which knows which were visible.
void BaseViewController::showLocationShareMap() {
  if (locationShareHooks().showMap) locationShareHooks().showMap(*this);
}
void BaseViewController::removeLocationShareMap() {
  if (locationShareHooks().removeMap) locationShareHooks().removeMap(*this);
}
// The lower edge of the share map's banner, or 0 when the hook or the banner is missing, so layout
// can use the value without a test. A banner at y 20 with a height of 60 gives 80.
double BaseViewController::locationShareMapBottom() const {
  const View* banner = locationShareHooks().mapView ? locationShareHooks().mapView() : nullptr;
  return banner ? banner->frame().maxY() : 0;
}
// False while no hook is plugged in, so callers treat that like the ordinary case.
bool BaseViewController::isLocationShareFriendWithoutClient() {
  return locationShareHooks().friendWithoutClient && locationShareHooks().friendWithoutClient();
}


// Works out y afresh because the view's height may have changed since the button was built; x and
// size stay. In a view 460 high, the 40-point button goes to 460 - 40 - 8 = 412.
void BaseViewController::showQuitPreviewButton() {
  const Rect bounds = view()->bounds();
  const Rect frame = buttonQuitCarRoutePreview_->frame();
  buttonQuitCarRoutePreview_->setFrame(
      Rect(frame.x(), bounds.height() - frame.height() - 8, frame.width(), frame.height()));
  buttonQuitCarRoutePreview_->setHidden(false);
}

void BaseViewController::hideQuitPreviewButton() { buttonQuitCarRoutePreview_->setHidden(true); }

// Makes the bar on first use, so callers can set it up before it is shown. The reference stays
// good after removeSearchAroundBar, which only takes the bar off the screen.
GVNavigationBar& BaseViewController::mapSearchAroundNavigationBar() {
  if (!mapSearchAroundNavigationBar_) {
    mapSearchAroundNavigationBar_ = makeMapSearchAroundNavigationBar(
        view()->bounds().width(), this, [this](Control&, const Event*) { handleMapSearchAroundBackButton(); },
        [this](Control&, const Event*) { handleMapSearchAroundListButton(); });
  }
  return *mapSearchAroundNavigationBar_;
}

void BaseViewController::showSearchAroundBar() {
  // Called only to make sure the bar exists; the lines below use the member without a test.
  mapSearchAroundNavigationBar();
  mapSearchAroundNavigationBar_->setFrame(
      Rect(0, topOfMapArea(), view()->bounds().width(), mapSearchAroundNavigationBar_->frame().height()));
  view()->addSubview(mapSearchAroundNavigationBar_);
}

void BaseViewController::removeSearchAroundBar() {
  if (mapSearchAroundNavigationBar_) mapSearchAroundNavigationBar_->removeFromSuperview();
}

// The card opens to full height under the 48-point search-around bar, never over it.
Rect BaseViewController::placeCardContainerFrame(bool belowSearchAroundBar) {
  // The bar's height is added to y and taken from the height, so the lower edge stays put: a view
  // 460 high gives y 48 and height 412, or 0 and 460 without the bar.
  const Rect bounds = view()->bounds();
  const double bar = belowSearchAroundBar ? GVNavigationBar::kHeight : 0;
  return Rect(bounds.x(), bounds.y() + bar, bounds.width(), bounds.height() - bar);
}

// Moves a card that already exists and does nothing while this screen's view isn't loaded, because
// working out the frame would load it.
void BaseViewController::setPlaceCardBelowSearchAroundBar(bool below) {
  // A card not made yet gets its frame when it is made.
  if (poiDetailContainerController_ && isViewLoaded()) poiDetailContainerController_->view()->setFrame(placeCardContainerFrame(below));
}

// The y at which the title bar and the search-around bar are placed, so a change here moves both.
double BaseViewController::topOfMapArea() const { return 0; }

// True only for a direct child of the screen's view, not for views nested deeper. The loaded test
// comes before view(), so this const query can't trigger loading, and the const_cast is there only
// because view() isn't const.
bool BaseViewController::onMainView(const View* candidate) const {
  return candidate && ViewController::isViewLoaded() &&
         candidate->superview() == const_cast<BaseViewController*>(this)->view().get();
}
