/*
 * Connects live location sharing to the main map screen. plugLocationShare gives the session
 * manager its surroundings, hands hooks to the other screens and registers the observers that turn
 * notifications into calls on the shared LocationShareMapMode. That object keeps the banner, the
 * friend's marker, the meet card, the invitation waiting to be accepted and the overlays hidden
 * under the share map. Entering and leaving the share map both go through
 * handleShowLocationShareMap, which sets the UI mode and then posts the notifications that refresh
 * distance and marker. Observers look the main screen up each time and do nothing while there is
 * none.
 */
#include "app/locshare/location_share_plug.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "account/locshare/location_share_data_manager.hpp"
#include "account/locshare/location_share_phone.hpp"
#include "account/locshare/screens/location_share_map_view_controller.hpp"
#include "account/locshare/screens/location_share_meet_card_vc.hpp"
#include "account/locshare/screens/location_share_overlay.hpp"
#include "account/locshare/screens/location_share_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/gv_device.hpp"
#include "core/server_addresses.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "map/view/gv_map_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "markers/gv_overlay.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "platform/contacts/address_book.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/alert_view.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "share/composer/kx_micro_blog_view_controller.hpp"
#include "share/gv_sms.hpp"
#include "stats/software_version_manager.hpp"
#include "taxi/screens/gv_taxi_overlay.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// The UI mode that leaving the share map does not go back to: when the last mode the screen kept
// has this value, handleShowLocationShareMap goes to the main mode instead.
constexpr int kNavigationMode = 4;

std::shared_ptr<LocationShareDataManager> manager() { return LocationShareDataManager::defaultManager(); }

// Null while there is no application delegate, so callers check the result before using it.
BaseViewController* mainScreen() {
  RIZarAppDelegate* delegate = RIZarAppDelegate::sharedDelegate();
  return delegate ? delegate->baseViewController() : nullptr;
}

// The device's own position for the manager's environment, read from the map at the moment of the
// call. Without a map, a shown user location or a position there is no fix, which callers get as
// nullopt and not as zeros.
std::optional<LocationShareFix> userFix() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map || !map->showsUserLocation() || !map->userLocation()) return std::nullopt;
  const GVUserLocation& location = *map->userLocation();
  const _ZGMapPoint point = location.mapPoint();
  // A map point of exactly (0, 0) counts as no position yet; without this it would be converted to
  // a coordinate and passed on as a real fix.
  if (point.x == 0 && point.y == 0) return std::nullopt;
  const _ZGLocationCoordinate2D coordinate = CoordinateTransformer::clientPointToCoordinate(point);
  return LocationShareFix{coordinate.latitude, coordinate.longitude, location.horizontalAccuracy()};
}

// The composite name of the first person with the number: as given (simplified), in its 3-4-4
// form, or as "+86 " and that form.
std::string contactName(const std::string& phone) {
  const std::string simple = simplePhoneNum(phone);
  if (simple.empty()) return "";
  const auto book = AddressBook::load();
  if (!book) return "";
  std::vector<std::string> forms{simple};
  // Numbers of fewer than 11 characters have no 3-4-4 form and are looked for only in the
  // simplified form.
  if (simple.size() >= 11) {
    forms.push_back(formatPhoneNum(simple));
    forms.push_back("+86 " + formatPhoneNum(simple));
  }
  // The forms are the outer loop, so the order of forms wins over the order of people: a person
  // whose number matches the simplified form is found before somebody earlier in the book who
  // matches only a later form.
  for (const std::string& form : forms) {
    for (const auto& person : book->people()) {
      for (const auto& number : person.phones) {
        // The book writes numbers as people do: compare them made plain too.
        if (number == form || simplePhoneNum(number) == form) return person.compositeName;
      }
    }
  }
  return "";
}

void alert(std::string title, std::string message) {
  auto view = std::make_shared<AlertView>(std::move(title), std::move(message), std::weak_ptr<AlertViewDelegate>(), "我知道了");
  view->show();
}

// The overlays that were visible when the share map opened, to be shown again when it closes. The
// pointers do not own: the main screen has to keep its overlays alive for as long as the share map
// is up. LocationShareMapMode holds this as a shared_ptr<void>, so the header does not need the
// type, and the cast back must name exactly this struct.
struct HiddenOverlays {
  std::vector<GVOverlay*> overlays;
};

// What is presented over the main screen: presentations of a screen inside the root navigation
// controller are that controller's.
ViewController* presentedOverMainScreen(BaseViewController& screen) {
  // The screen's own presentation is asked for first, then its navigation controller's; null means
  // that nothing covers the main screen.
  if (ViewController* presented = screen.presentedViewController()) return presented;
  NavigationController* navigation = screen.navigationController();
  return navigation ? navigation->presentedViewController() : nullptr;
}

}  // namespace

// Made on first use and not destroyed at exit, so the delayed blocks and hooks that hold its
// address stay valid for the whole run.
LocationShareMapMode& LocationShareMapMode::shared() {
  static NeverDestroyed<LocationShareMapMode> mode;
  return *mode;
}

// Opening the session list and accepting an invitation both begin here. With an empty uuid the
// user gets the alert and the caller returns before it has changed anything.
bool LocationShareMapMode::checkDeviceTokenIsValid() {
  if (!manager()->getUuid().empty()) return true;
  alert("", "通知标识未获取到，请稍后重试!");
  return false;
}

// Can be called repeatedly: the banner and the marker overlay are made once and reused, the
// banner's frame is taken from the main view again on each call, and the banner is inserted only
// when it is not in that view already.
void LocationShareMapMode::showMap(BaseViewController& screen) {
  if (!banner_) banner_ = std::make_shared<LocationShareMapViewController>();
  View& main = *screen.view();
  View& bannerView = *banner_->view();
  bannerView.setFrame(Rect(0, 0, main.bounds().width(), LocationShareMapViewController::kHeight));
  if (bannerView.superview() != &main) {
    // Under the meet card when it is up.
    if (meetCardVC(screen).view()->superview() == &main) {
      // meetCard_ cannot be null here, because the meetCardVC call in the condition creates the
      // card when it is missing. That call also adds one to the meet card statistic, although it
      // only asks where the card is.
      main.insertSubviewBelow(banner_->view(), meetCard_->view().get());
    } else {
      main.addSubview(banner_->view());
    }
  }
  bannerView.setHidden(false);
  // While the screen has no map view overlay_ stays null, so a later call tries again.
  if (!overlay_ && screen.mapView()) {
    overlay_ = std::make_shared<LocationShareOverlay>();
    screen.mapView()->addOverlay(overlay_);
  }
}

void LocationShareMapMode::removeMap(BaseViewController&) {
  // Banner and marker are only taken out of sight; both objects are kept, and the marker stays
  // added to the map, so the next showMap does not add a second one.
  if (banner_ && banner_->isViewLoaded()) banner_->view()->removeFromSuperview();
  if (overlay_) overlay_->setHidden(true);
}

// Four cases: show while the share map is up refreshes the wap state only; show from another mode
// hides the other overlays and switches the mode; leave while it is not up just marks the share
// hidden; leave while it is up undoes the switch. All but the third go on to the notifications at
// the end.
void LocationShareMapMode::handleShowLocationShareMap(BaseViewController& screen, bool show) {
  auto shareManager = manager();
  const LocationShareSession session = shareManager->currSession();
  // A distance of -1 or less stands for the wap state: -1 turns it on, 350 does not. Without a
  // session the distance is 0, so wap is off.
  const double distance = session ? shareManager->calCurrDistance(session) : 0;
  auto hidden = std::static_pointer_cast<HiddenOverlays>(hiddenOverlays_);
  if (!hidden) {
    hidden = std::make_shared<HiddenOverlays>();
    hiddenOverlays_ = hidden;
  }
  const bool alreadyShown = screen.uiMode() == BaseViewUIModeLocationShare;
  // A repeated show must not run the branch below: the overlays are hidden by now, so the list
  // would be cleared and refilled with nothing, and leaving the share map would bring none of them
  // back.
  if (show && alreadyShown) {
    // Another session (or the same) while the share map is up: the mode and the overlays it hid stay.
    shareManager->setHidden(false);
    if (banner_) banner_->setWapUI(distance <= -1);
    shareManager->setBWap(distance <= -1);
  } else if (show) {
    GVUserActionStatistics::accumulate("I_TA_MP");
    screen.setUiMode(BaseViewUIModeLocationShare);
    hidden->overlays.clear();
    for (GVOverlay* overlay : std::initializer_list<GVOverlay*>{screen.routeSearchOverlay(), screen.poiSearchOverlay(),
                                                                 screen.poiDotOverlay(), screen.busLineOverlay(),
                                                                 screen.favoriteOverlay(), screen.reversePointOverlay(),
                                                                 screen.taxiOverlay()}) {
      if (!overlay) continue;
      // Only what is visible now is remembered. With a route showing and the search result already
      // hidden, the list holds the route alone, and leaving shows the route again but not the
      // search result.
      if (!overlay->hidden()) hidden->overlays.push_back(overlay);
      overlay->setHidden(true);
    }
    // The hidden dots ask for nothing under the share map.
    if (POIDotOverlay* dots = screen.poiDotOverlay()) dots->stopTimer();
    shareManager->setHidden(false);
    const bool wap = distance <= -1;
    // The banner exists only after showMap has run, hence the check. The manager gets the same
    // flag in either case, and the screen's wap hook reads it from there.
    if (banner_) banner_->setWapUI(wap);
    shareManager->setBWap(wap);
    screen.clearCallouts();
  } else if (!alreadyShown) {
    shareManager->setHidden(true);
    return;  // not on the share map: nothing to leave
  } else {
    // Leaving the share map puts the user back in the session list, without animation.
    handleOpenLocationShareViewController(screen, false);
    for (GVOverlay* overlay : hidden->overlays) overlay->setHidden(false);
    hidden->overlays.clear();
    const auto last = screen.modes().lastUiMode();
    if (last && last->uiMode == kNavigationMode) {
      screen.setUiMode(BaseViewUIModeMain);
    } else {
      screen.restoreUiMode();
    }
    shareManager->setHidden(true);
  }
  // Map labels open no callout while the share is on the map.
  if (GVTextAnnotationOverlay* labels = screen.textAnnotationOverlay()) labels->setDisableShowCallout(show);
  auto& center = NotificationCenter::defaultCenter();
  center.post(GVFriendLocationShareChangedNotification, Value(true));
  center.post(GVUpdateDistanceLocationShareNotification, Value(distance));
  // The icon handler reads the manager's hidden flag, so this has to come after the setHidden call
  // of the branch taken above.
  center.post(GVLocationShareUpdateMapViewIconNotification);
  if (show) handleChangeViewRectOfLocationShare(screen);
}

// Brings both people into view. The friend's position is the centre when it is known, otherwise
// the user's own; when neither can be had the user gets an alert and the map stays as it is.
void LocationShareMapMode::handleChangeViewRectOfLocationShare(BaseViewController& screen) {
  GVUserActionStatistics::accumulate("I_TA_MP_LOC");
  const auto positions = manager()->getBothLocation(manager()->currSession());
  if (positions.empty()) {
    alert("位置共享", "获取位置信息失败，请稍后重试");
    return;
  }
  // The first entry is the friend's, and (-1, -1) there means that it is unknown. The second entry
  // then becomes the centre, so a list of one entry cannot be used in that case.
  const bool friendMissing = positions[0] == std::pair<double, double>(-1, -1);
  if (friendMissing && positions.size() < 2) {
    alert("位置共享", "获取位置信息失败，请稍后重试");
    return;
  }
  const auto centre = friendMissing ? positions[1] : positions[0];
  const auto toPoint = [](const std::pair<double, double>& position) {
    // The coordinate takes its two numbers in the opposite order to the pair, so second comes
    // first; isValidLocation below is called the same way round.
    return CoordinateTransformer::coordinateToClientPoint({position.second, position.first});
  };
  const _ZGMapPoint centrePoint = toPoint(centre);
  GVMapView* map = screen.mapView();
  if (!map) return;
  const GVRect visible = map->visibleMapRect();
  // The map is recentred only when the centre lies outside the visible part; the edges count as
  // inside. With origin x 100 and width 50, x 150 leaves the map alone and 151 moves it. The sums
  // are made in 64 bits, since origin plus size can pass the 32-bit range.
  if (centrePoint.x < visible.origin.x || centrePoint.x > int64_t{visible.origin.x} + visible.size.width ||
      centrePoint.y < visible.origin.y || centrePoint.y > int64_t{visible.origin.y} + visible.size.height) {
    map->setCenterCoordinate(centrePoint, false);
  }
  if (positions.size() >= 2) {
    // dx and dy become the largest distances from the centre, and the rectangle reaches that far
    // to both sides, so the centre stays in its middle. Centre (1000, 2000) and another position
    // (1300, 1900) give dx 300 and dy 100: origin (700, 1900), size 600 by 200. Invalid positions
    // are skipped, and the doubled size is capped at INT32_MAX to fit its field.
    int64_t dx = 0, dy = 0;
    for (const auto& position : positions) {
      if (!LocationShareDataManager::isValidLocation(position.second, position.first)) continue;
      const _ZGMapPoint point = toPoint(position);
      dx = std::max<int64_t>(dx, std::llabs(int64_t{point.x} - centrePoint.x));
      dy = std::max<int64_t>(dy, std::llabs(int64_t{point.y} - centrePoint.y));
    }
    const GVRect rect{{static_cast<int32_t>(centrePoint.x - dx), static_cast<int32_t>(centrePoint.y - dy)},
                      {static_cast<int32_t>(std::min<int64_t>(2 * dx, INT32_MAX)), static_cast<int32_t>(std::min<int64_t>(2 * dy, INT32_MAX))}};
    map->setVisibleMapRect(rect, EdgeInsets{44, 30, 50, 30}, false);
  }
  // The delayed call is keyed by &overlay_ and not by this, so cancelling a pending invitation,
  // which is keyed by this, leaves the callout alone. The overlay is checked when the delay ends.
  if (!friendMissing) {
    // The friend's callout, once the map has settled on both.
    RunLoop::main().performAfterDelay(&overlay_, kFriendCalloutDelaySeconds, [this] {
      if (overlay_) overlay_->showCallout();
    });
  }
}

LocationShareMeetCardVC& LocationShareMapMode::meetCardVC(BaseViewController& screen) {
  GVUserActionStatistics::accumulate("I_TA_MEET_N");
  if (!meetCard_) {
    meetCard_ = std::make_shared<LocationShareMeetCardVC>();
    meetCard_->view()->setFrame(screen.view()->bounds());
    meetCard_->changeRect();
  }
  return *meetCard_;
}

// The card goes up only for a reply that arrives while it is down. When it is already up, any call
// takes it down, with a reply or without; no reply and no card changes nothing.
void LocationShareMapMode::handleGetMeetCardForLocationShare(BaseViewController& screen, const Value* reply) {
  LocationShareMeetCardVC& card = meetCardVC(screen);
  const bool shown = card.view()->superview() != nullptr;
  if (reply && !shown) {
    // An expanded search keeps the card away, and the reply is dropped. The lookup asks for the
    // search controller that exists already.
    if (POISearchController* search = screen.existingSearchController(); search && search->isExpended()) return;
    View& main = *screen.view();
    // The card is kept between uses, so its frame is set again in case the main view's bounds have
    // changed since it was made.
    card.view()->setFrame(main.bounds());
    // The card is added as a plain subview and not presented, so its appearance call is made by
    // hand.
    card.viewWillAppear(false);
    main.addSubview(card.view());
    card.changeRect();
    card.setData(*reply);
    return;
  }
  if (shown) card.view()->removeFromSuperview();
}

void LocationShareMapMode::handleSendSMSForLocationShareMap(BaseViewController& screen, const Value& numbers) {
  std::vector<std::string> phones;
  for (const Value& number : numbers.asArray()) {
    // Entries that are not strings are skipped; an empty list still opens the composer.
    if (number.isString()) phones.push_back(number.asString());
  }
  GVSMS::sharedInstance()->shareBySMS("", phones, &screen);
}

// Zero is the border between not connected (negative) and connected. A change from -1 to 0 shows
// the toast, 1 to -1 shows the alert, and 0 to 1 shows nothing.
void LocationShareMapMode::handleLocationShareStatusChange(BaseViewController& screen, int oldStatus, int newStatus,
                                                           const LocationShareSession& session) {
  // Compares the shared pointers, so it is true only for the very session object the manager has
  // as current, not for another one with equal contents. A null session is never the current one.
  const bool currentSession = session && session == manager()->currSession();
  const std::string name = LocationShareDataManager::getFriendName(manager()->getFriend(session));
  if (oldStatus < 0 && newStatus >= 0) {
    if (View* top = GVToastView::topView()) GVToastView::toastViewWithText("已与\"" + name + "\"建立连接")->showInView(*top, 1.0);
  } else if (oldStatus >= 0 && newStatus < 0) {
    // The share map closes only when the lost session is the one it shows; losing another session
    // just brings the alert.
    if (currentSession && screen.uiMode() == BaseViewUIModeLocationShare) {
      NotificationCenter::defaultCenter().post(GVLocationShareShowMapNotification, Value(false));
    }
    screen.showAlert(kDisconnectedAlertTag, "", "你与\"" + name + "\"已断开共享", "我知道了", "");
  }
}

void LocationShareMapMode::handleOpenLocationShareViewController(BaseViewController& screen, bool animated) {
  if (!checkDeviceTokenIsValid()) return;
  if (ViewController* presented = presentedOverMainScreen(screen)) {
    // Whatever covers the main screen is dismissed first, without animation, because the list is
    // then presented from the main screen itself.
    if (ViewController* host = presented->presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*host, false);
  }
  auto list = std::make_shared<LocationShareViewController>();
  auto navigation = std::make_shared<KXFrameUINavigationController>(list);
  navigation->setNavigationBarHidden(true, false);
  navigation->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
  GVCompatibility::presentViewControllerGVCompatibly(screen, navigation, animated);
}

// Takes an invitation from a launch link or from the user's answer to processShortUrl's alert. It
// stores the invitation, leaves the share map, makes sure the user sees the session list or a
// toast, and accepts after kAcceptDelaySeconds.
void LocationShareMapMode::checkLocationShareViewController(BaseViewController& screen, const std::string& invitation) {
  if (!checkDeviceTokenIsValid()) return;
  acceptString_ = invitation;
  manager()->cancelRecentUpdate();
  // Leaving the share map opens the session list as well, so what is presented is looked up only
  // after this step.
  if (screen.uiMode() == BaseViewUIModeLocationShare) {
    NotificationCenter::defaultCenter().post(GVLocationShareShowMapNotification, Value(false));
  }
  if (ViewController* presented = presentedOverMainScreen(screen)) {
    // The session list shows the acceptance itself, unless it is covered or the version's first
    // launch (the introduction) hides it.
    auto* navigation = dynamic_cast<NavigationController*>(presented);
    ViewController* top = navigation ? navigation->topViewController() : presented;
    const bool listShowsIt = dynamic_cast<LocationShareViewController*>(top) && !top->presentedViewController() &&
                             !SoftwareVersionManager::defaultManager()->isCurrentVersionFirstLaunching();
    // The toast tells the user where to look when the list is not in front, for instance when
    // another screen is presented over it or a different page is on top of the stack.
    if (!listShowsIt) {
      if (View* view = GVToastView::topView()) {
        GVToastView::toastViewWithText("正在接受邀请中，请稍后进入\"实时位置共享\"查看")->showInView(*view, kAcceptingToastSeconds);
      }
    }
  } else {
    handleOpenLocationShareViewController(screen, false);
  }
  // The latest invitation within 0.2 s is the one accepted.
  RunLoop::main().cancelPerforms(this);
  // Invitation A at 0 s and B at 0.1 s: A's call is cancelled, acceptString_ holds B, and B alone
  // is accepted at about 0.3 s. The block reads acceptString_ when it runs, not when it is
  // scheduled.
  RunLoop::main().performAfterDelay(this, kAcceptDelaySeconds, [this] { delayAcceptLocationShare(); });
}

// " -42" and "+7" pass; "", "+", "12a" and "12 " (trailing space) do not. Only the form is
// checked, not the range, so a number too long for an int passes too.
bool LocationShareMapMode::isPureInt(const std::string& text) {
  // As a scanner reads an int: leading white space, a sign, digits, and nothing after them.
  size_t at = text.find_first_not_of(" \t\n\r\f\v");
  if (at == std::string::npos) return false;
  if (text[at] == '+' || text[at] == '-') ++at;
  const size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // The first half demands at least one digit after the sign, the second that nothing follows the
  // digits.
  return at > digits && at == text.size();
}

// Nothing is accepted here. The invitation is only stored, and the screen's answer to the alert
// comes back later through the hook that reads acceptString().
bool LocationShareMapMode::processShortUrl(BaseViewController& screen, const std::string& invitation, const std::string& name) {
  acceptString_ = invitation;
  std::string shown = name;
  if (isPureInt(name)) {
    // A name that is not a number is shown as it came; a number without a contact is shown as the
    // number.
    if (const std::string contact = manager()->searchFriendNameFromContact(name); !contact.empty()) shown = contact;
  }
  screen.showAlert(BaseViewController::kLocationShareInvitationAlertTag, "",
                   "\"" + shown + "\"想和你共享位置，是否现在接受邀请？", "取消", "确定");
  return true;
}

void LocationShareMapMode::handleUpdateMapViewLocationIcon(BaseViewController& screen) {
  if (GVMapView* map = screen.mapView()) map->setLocationForShare(!manager()->hidden());
}

void LocationShareMapMode::handleMeetCardForShareMicroBlog(BaseViewController& screen, const LocationShareMicroBlogPost& post) {
  auto composer = std::make_shared<KXMicroBlogViewController>();
  composer->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
  auto navigation = std::make_shared<KXFrameUINavigationController>(composer);
  navigation->setNavigationBarHidden(true, false);
  composer->setContent(post.text, post.picture);
  composer->changeFrameOfImageView(kMicroBlogPictureFrame);
  GVCompatibility::presentViewControllerGVCompatibly(screen, navigation, true);
}

void LocationShareMapMode::delayAcceptLocationShare() {
  auto shareManager = manager();
  // Links and bare session ids take different calls of the manager; an empty invitation goes the
  // way of a link.
  if (acceptString_.empty() || shareManager->isInvitationLink(acceptString_)) {
    shareManager->acceptShareUrl(acceptString_);
  } else {
    shareManager->acceptShare(acceptString_);
  }
  // Posted on both ways, once the acceptance has been handed to the manager.
  NotificationCenter::defaultCenter().post(GVLocationShareShowWaitingDlg);
}

// To be called once: a second call would register every observer again, and each notification
// would then be handled twice. The environment is set before the first use of manager() here, so
// that the manager starts with it in place.
void plugLocationShare() {
  LocationShareDataManager::Environment environment;
  // The surroundings are given as functions, so each value is read when the manager asks for it
  // and not fixed at launch.
  environment.uuid = [] { return GVDevice::currentDevice()->identifierForVendor(); };
  environment.fix = userFix;
  environment.serverBase = [] { return serverAddress(kMapUserServerSetting); };
  environment.contactName = contactName;
  environment.mobileNetworkCode = [] { return Settings::shared().integer(kSIMMobileNetworkCodeSetting, 0); };
  LocationShareDataManager::setDefaultEnvironment(std::move(environment));
  manager()->start();

  // The hooks are told apart by their place in this list alone, so their order has to follow the
  // declaration in BaseViewController.
  BaseViewController::setLocationShareHooks({
      [](BaseViewController& screen) { LocationShareMapMode::shared().showMap(screen); },
      [](BaseViewController& screen) { LocationShareMapMode::shared().removeMap(screen); },
      [] { return manager()->bWap(); },
      [](BaseViewController& screen) { LocationShareMapMode::shared().handleOpenLocationShareViewController(screen, true); },
      []() -> View* {
        LocationShareMapViewController* banner = LocationShareMapMode::shared().banner();
        // Null until the banner's view is loaded, so asking for it does not create it.
        return banner && banner->isViewLoaded() ? banner->view().get() : nullptr;
      },
      [] { RunLoop::main().cancelPerforms(&LocationShareMapMode::shared()); },
      [](BaseViewController& screen) {
        LocationShareMapMode& mode = LocationShareMapMode::shared();
        // The user's answer carries no invitation, so the one processShortUrl stored is used. The
        // argument refers to acceptString_ itself, and the assignment inside the call therefore
        // leaves it unchanged.
        mode.checkLocationShareViewController(screen, mode.acceptString());
      },
  });
  // The meet card's share: its words and picture go to the microblog composer over the map.
  LocationShareMeetCardVC::setSharer([](const std::string& text, ImageRef picture) {
    NotificationCenter::defaultCenter().post(GVLocationShareMeetCardForMicroBlogNotification,
                                             LocationShareMicroBlogPost{text, std::move(picture)});
  });
  AppLaunchURLReceiver::setLocationShareJoiner([](BaseViewController& screen, const std::string& invitation) {
    LocationShareMapMode::shared().checkLocationShareViewController(screen, invitation);
  });
  UserViewController::setLocationShareOpener([] {
    GVUserActionStatistics::accumulate("I_TA");
    if (BaseViewController* screen = mainScreen()) LocationShareMapMode::shared().handleOpenLocationShareViewController(*screen, true);
  });

  // The tokens are kept for the whole run, and with them the observers.
  static NeverDestroyed<std::vector<ObserverToken>> observers;
  auto& center = NotificationCenter::defaultCenter();
  observers->push_back(center.addMainThreadObserver(GVLocationShareShowMapNotification, [](const Notification& n) {
    // The pointer form of any_cast gives null when the object is of another type; such a
    // notification is ignored, as in the observers below that check their object.
    const auto* show = std::any_cast<Value>(&n.object);
    BaseViewController* screen = mainScreen();
    if (show && screen) LocationShareMapMode::shared().handleShowLocationShareMap(*screen, show->asBool());
  }));
  observers->push_back(center.addMainThreadObserver(GVLocationShareStatusChangeNotification, [](const Notification& n) {
    const auto* change = std::any_cast<LocationShareStatusChange>(&n.object);
    BaseViewController* screen = mainScreen();
    if (change && screen) {
      LocationShareMapMode::shared().handleLocationShareStatusChange(*screen, change->oldStatus, change->newStatus,
                                                                     change->session);
    }
  }));
  observers->push_back(center.addMainThreadObserver(GVLocationShareGetMeetCardNotification, [](const Notification& n) {
    BaseViewController* screen = mainScreen();
    // A null object is passed on here and not ignored: it means there is no meet answer, which
    // takes the card down.
    if (screen) LocationShareMapMode::shared().handleGetMeetCardForLocationShare(*screen, std::any_cast<Value>(&n.object));
  }));
  observers->push_back(center.addMainThreadObserver(GVLocationShareMapSendSMSNotification, [](const Notification& n) {
    const auto* numbers = std::any_cast<Value>(&n.object);
    BaseViewController* screen = mainScreen();
    if (numbers && screen) LocationShareMapMode::shared().handleSendSMSForLocationShareMap(*screen, *numbers);
  }));
  observers->push_back(center.addMainThreadObserver(GVLocationShareUpdateMapViewIconNotification, [](const Notification&) {
    if (BaseViewController* screen = mainScreen()) LocationShareMapMode::shared().handleUpdateMapViewLocationIcon(*screen);
  }));
  observers->push_back(center.addMainThreadObserver(GVLocationShareMeetCardForMicroBlogNotification, [](const Notification& n) {
    const auto* post = std::any_cast<LocationShareMicroBlogPost>(&n.object);
    BaseViewController* screen = mainScreen();
    if (post && screen) LocationShareMapMode::shared().handleMeetCardForShareMicroBlog(*screen, *post);
  }));
  // The distance after each fix while the share map shows.
  observers->push_back(center.addMainThreadObserver(kGVUserLocationDidChangeNotification, [](const Notification&) {
    auto shareManager = manager();
    // Fixes keep coming when no share is on the map; without this check a distance would be worked
    // out and posted for a hidden or absent session.
    if (shareManager->hidden() || !shareManager->currSession()) return;
    NotificationCenter::defaultCenter().post(GVUpdateDistanceLocationShareNotification,
                                             Value(shareManager->calCurrDistance(shareManager->currSession())));
  }));
  // The sessions are written when the application leaves the foreground.
  observers->push_back(center.addMainThreadObserver(ApplicationDidEnterBackgroundNotification,
                                                    [](const Notification&) { manager()->saveJsonDataChange(); }));
}
