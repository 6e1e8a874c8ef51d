/*
 * Shows the stored places or routes in one table, and lets the user open, rename, delete and
 * cloud-sync them. The manager owns the data: the table draws straight from its lists, so each
 * change here ends in reloadData, which also refreshes the edit button and the empty image. Sync
 * goes from the button through a sign-in choice to the manager, whose delegate calls come back as
 * status changes on the bottom bar. The screen registers itself as delegate before it starts a
 * run, and withdraws when it really leaves.
 */
#include "account/favorites/screens/favorite_view_controller.hpp"

#include <algorithm>

#include "account/favorites/screens/favorite_overlay.hpp"
#include "account/login/kx_login_manager.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

FavoriteViewController::SignedIn& signedInProbe() {
  static NeverDestroyed<FavoriteViewController::SignedIn> probe;
  return *probe;
}

FavoriteViewController::RouteOpener& routeOpener() {
  static NeverDestroyed<FavoriteViewController::RouteOpener> opener;
  return *opener;
}

// Tags by which a recycled cell's subviews are found again, since the cell itself keeps no typed
// pointers to them.
constexpr int kIconTag = 6, kNameTag = 5, kSecondLineTag = 3, kRouteTitleTag = 100;

}  // namespace

void FavoriteViewController::setSignedInProbe(SignedIn probe) { signedInProbe() = std::move(probe); }
void FavoriteViewController::setRouteOpener(RouteOpener opener) { routeOpener() = std::move(opener); }

FavoriteViewController::FavoriteViewController(std::shared_ptr<FavoriteDataManager> manager,
                                               std::shared_ptr<DunamiSDKManager> dunami)
    : ViewController("FavoriteViewController"),
      manager_(manager ? std::move(manager) : FavoriteDataManager::defaultManager()),
      dunami_(dunami ? std::move(dunami) : DunamiSDKManager::sharedManager()) {
  setTitle("收藏夹");
}

FavoriteViewController::~FavoriteViewController() {
  // The login toast may sit in the navigation controller's view, outside this screen's own, so it
  // would stay up after the screen is gone.
  if (peloryLoadingToastView_) peloryLoadingToastView_->hide();
}

void FavoriteViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  // Handlers lock this weak reference when they fire and do nothing if the screen has gone; a
  // strong one would form a cycle through the controls the screen owns.
  std::weak_ptr<ViewController> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<FavoriteViewController>(weak.lock()); };
  bar->setBackBarButtonItem("我", this, [self](Control&, const Event*) {
    if (auto s = self()) s->goBack();
  });
  bar->setRightBarButtonItem("编辑", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleEditButton();
  });
  bar->setTitle("收藏夹");
  auto segments = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"地点", "路线"});
  segments->setFrame(Rect(0, 0, 120, 36));
  segments->setSelectedSegmentIndex(0, false);
  segments->addTarget(this, ControlEventValueChanged, [self](Control& control, const Event*) {
    if (auto s = self()) s->handleSegmentChanged(static_cast<GVSegmentedControl&>(control).selectedSegmentIndex());
  });
  segments_ = segments.get();
  bar->setTitleView(segments);

  const double top = bar->frame().maxY();
  const double width = root.bounds().width(), height = root.bounds().height();
  auto empty = std::make_shared<ImageView>(imageNamedIfPresent("route_no_result.png"));
  empty->setFrame(Rect(width / 2 - 24, top + 60, 48, 48));
  root.addSubview(empty);
  noneResultView_ = empty;

  auto table = std::make_shared<TableView>(Rect(0, top, width, height - top));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::clear());
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  // The sync bar covers the bottom of the table, so the inset lets the last row scroll clear of
  // it.
  table->setContentInset(EdgeInsets{0, 0, kSyncBarHeight, 0});
  auto me = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
  table->setDataSource(me);
  table->setDelegate(me);
  root.addSubview(table);
  favoriteTableView_ = table;

  // The sync bar under the places.
  auto bar2 = std::make_shared<View>(Rect(0, height - kSyncBarHeight, width, kSyncBarHeight));
  bar2->setBackgroundColor(Color::rgb255(50, 54, 60));
  bar2->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  auto result = std::make_shared<Label>(Rect(12, 6, width - 110, 38));
  result->setTextColor(Color::whiteColor());
  result->setFont(Font::systemFont(14));
  result->setNumberOfLines(2);
  bar2->addSubview(result);
  labelSyncResult_ = result;
  // Has the same frame as the result label. showStatus() keeps at most one of the two visible.
  auto last = std::make_shared<Label>(Rect(12, 6, width - 110, 38));
  last->setTextColor(Color::whiteColor());
  last->setFont(Font::systemFont(13));
  last->setNumberOfLines(2);
  bar2->addSubview(last);
  labelLastSyncTime_ = last;
  auto waiting = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
  waiting->setFrame(Rect(width - 122, 15, 20, 20));
  waiting->setHidesWhenStopped(true);
  bar2->addSubview(waiting);
  waitingView_ = waiting;
  auto sync = std::make_shared<Button>(Rect(width - 92, 8, 80, 34));
  sync->setTitle("同步", ControlStateNormal);
  sync->setTitleColor(Color::whiteColor(), ControlStateNormal);
  sync->setBackgroundColor(Color::rgb255(60, 130, 220));
  sync->layer().setCornerRadius(4);
  sync->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleSyncButton();
  });
  bar2->addSubview(sync);
  buttonSync_ = sync;
  root.addSubview(bar2);
  statusView_ = bar2;

  // Must follow the building of the bar: showStatus() touches its labels and spinner as soon as
  // buttonSync_ is set.
  showNormalStatus();
  table->reloadData();
}

void FavoriteViewController::viewWillDisappear(bool) {
  // Covered by a screen pushed over it (the login form of its own sync): it has not gone.
  if (NavigationController* navigation = navigationController()) {
    const auto& stack = navigation->viewControllers();
    const bool stays = std::any_of(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; });
    // Both tests are needed: a popped screen is no longer in the stack, while one that is still on
    // top is leaving together with the whole navigation controller. Only a covered screen keeps
    // its run and its delegate roles.
    if (stays && navigation->topViewController() != this) return;
  }
  canclePeloryLoading();
  if (dunami_->dunamiSDKManagerDelegate().get() == this) dunami_->setDunamiSDKManagerDelegate(nullptr);
  // Cancels only a run that reports to this screen. It has to come before the delegate is cleared,
  // or this test would fail and the run would go on.
  if (manager_->isSynchronizing() && manager_->delegate().get() == this) manager_->cancelSynchronize();
  if (manager_->delegate().get() == this) manager_->setDelegate(nullptr);
}

Button* FavoriteViewController::editButton() const {
  return navigationBar_ ? dynamic_cast<Button*>(navigationBar_->rightBarView()) : nullptr;
}

void FavoriteViewController::toast(const std::string& text, double seconds) {
  lastToast_ = text;
  if (view()) GVToastView::toastViewWithText(text)->showInView(*view(), seconds);
}

void FavoriteViewController::goBack() {
  // Popping or dismissing may release the last owner of this screen while its method is still
  // running.
  auto keep = shared_from_this();
  NavigationController* navigation = navigationController();
  // Pops only when this screen is on top with another beneath it. Otherwise it dismisses, taking
  // the navigation controller along if there is one, and if nothing was presented and
  // needsDismiss_ is unset it does nothing.
  if (navigation && navigation->viewControllers().size() > 1 && navigation->topViewController() == this) {
    navigation->popViewControllerAnimated(true);
  } else if (needsDismiss_ || presentingViewController() || (navigation && navigation->presentingViewController())) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(navigation ? static_cast<ViewController&>(*navigation) : *this, true);
  }
}

// ---- The list.

int FavoriteViewController::rowCount() const {
  // Category 0 is places and 1 is routes. Every row-to-index conversion in this class starts from
  // this count, so it must be read from the same list that is then indexed.
  return static_cast<int>(category_ == 0 ? manager_->POIs().size() : manager_->routes().size());
}

int FavoriteViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  const int count = rowCount();
  // The table's row query doubles as the refresh of the edit button and the empty image, so any
  // reloadData() brings both in line with the list.
  if (Button* edit = editButton()) edit->setEnabled(count > 0);
  if (noneResultView_) noneResultView_->setHidden(count > 0);
  return count;
}

std::shared_ptr<TableViewCell> FavoriteViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                       const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier("FavoriteCell");
  const double width = table.bounds().width();
  // Subviews are built once per cell, for both categories together. The code below then hides or
  // fills them on each use, so a cell can pass from a place to a route.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "FavoriteCell");
    cell->setFrame(Rect(0, 0, width, kRowHeight));
    auto icon = std::make_shared<ImageView>(nullptr);
    icon->setFrame(Rect(10, 15, 30, 30));
    icon->setTag(kIconTag);
    auto name = std::make_shared<Label>(Rect(48, 9, 260, 24));
    name->setTag(kNameTag);
    name->setFont(Font::systemFont(16));
    auto second = std::make_shared<Label>(Rect(48, 34, 260, 18));
    second->setTag(kSecondLineTag);
    second->setFont(Font::systemFont(13));
    second->setTextColor(Color::rgb255(140, 140, 140));
    // A route's start and end, with the arrow between them.
    auto routeTitle = std::make_shared<GVLabelImageLabelView>(Rect(48, 9, 260, 24));
    routeTitle->setTag(kRouteTitleTag);
    routeTitle->setUserInteractionEnabled(false);
    routeTitle->setFontSize(16);
    routeTitle->setTextColor(Color::black());
    routeTitle->setImageName("arrow_list.png");
    routeTitle->setIsForceStartEndMode(true);
    cell->contentView().addSubview(icon);
    cell->contentView().addSubview(name);
    cell->contentView().addSubview(second);
    cell->contentView().addSubview(routeTitle);
    GVTableView::formatCell60Background(*cell);
  }
  auto* icon = dynamic_cast<ImageView*>(cell->viewWithTag(kIconTag));
  auto* name = dynamic_cast<Label*>(cell->viewWithTag(kNameTag));
  auto* second = dynamic_cast<Label*>(cell->viewWithTag(kSecondLineTag));
  auto* routeTitle = dynamic_cast<GVLabelImageLabelView*>(cell->viewWithTag(kRouteTitleTag));
  const int count = rowCount();
  if (path.row < 0 || path.row >= count || !icon || !name || !second || !routeTitle) return cell;
  // Rows run backwards through the stored list, the last item on top: with 5 items, row 0 is index
  // 4 and row 4 is index 0. openRowOnMap, renameRow and deleteRow use the same formula and must
  // change together with this one.
  const size_t index = static_cast<size_t>(count - path.row - 1);
  // Edit mode drops the icon, so the text moves left into its place and narrows from 260 to 216.
  const double textX = isEditing_ ? 10 : 48, textWidth = isEditing_ ? 216 : 260;
  if (category_ == 0) {
    const auto& place = manager_->POIs()[index];
    routeTitle->setHidden(true);
    name->setHidden(false);
    icon->setImage(isEditing_ ? nullptr : imageNamedIfPresent("list_poi_star.png"));
    name->setText(place->name());
    second->setText(place->addr());
    // Without an address the name's label takes the full height of 60 instead of the upper line
    // from 9 to 33.
    name->setFrame(place->addr().empty() ? Rect(textX, 0, textWidth, 60) : Rect(textX, 9, textWidth, 24));
    second->setFrame(Rect(textX, 34, textWidth, 18));
    // A recycled cell may still carry a rename button from edit mode.
    cell->setAccessoryView(nullptr);
    if (isEditing_) {
      auto rename = std::make_shared<Button>(Rect(0, 0, 44, 44));
      rename->setImage(imageNamedIfPresent("list_rename.png"), ControlStateNormal);
      rename->setImage(imageNamedIfPresent("list_rename_press.png"), ControlStateHighlighted);
      rename->setImageEdgeInsets(EdgeInsets{9, 9, 9, 9});
      // The tag holds the row as drawn, not the list index; renameRow() converts it. Rows that
      // shift must therefore be redrawn, as the full reload after a deletion does.
      rename->setTag(path.row);
      std::weak_ptr<ViewController> weak = weak_from_this();
      rename->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
        if (auto s = std::static_pointer_cast<FavoriteViewController>(weak.lock())) s->renameRow(sender.tag());
      });
      cell->setAccessoryView(rename);
    }
  } else {
    const auto& route = manager_->routes()[index];
    // A missing end point and one with an empty name are treated alike and get a placeholder, so
    // the title always has two parts.
    const std::string start = route->startPoint && !route->startPoint->name().empty() ? route->startPoint->name() : "未知起点";
    const std::string end = route->endPoint && !route->endPoint->name().empty() ? route->endPoint->name() : "未知终点";
    // Walking is the fallback picture for a route that is neither bus nor car.
    const char* image = route->isTypeBus() ? "list_poi_bus.png" : route->isTypeCar() ? "list_poi_car.png" : "list_poi_walk.png";
    icon->setImage(isEditing_ ? nullptr : imageNamedIfPresent(image));
    name->setHidden(true);
    routeTitle->setHidden(false);
    routeTitle->setFrame(Rect(textX, 9, textWidth, 24));
    routeTitle->setTitleList({start, end});
    second->setText(route->description);
    second->setFrame(Rect(textX, 34, textWidth, 18));
    cell->setAccessoryView(nullptr);
  }
  return cell;
}

void FavoriteViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (!isEditing_) openRowOnMap(path.row);
}

void FavoriteViewController::openRowOnMap(int row) {
  const int count = rowCount();
  if (row < 0 || row >= count) return;
  const size_t index = static_cast<size_t>(count - row - 1);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(GVSwitchTablebarNotification, Value(int64_t{100}));
  // goBack() may let go of the last outside reference to this screen.
  auto keep = shared_from_this();
  if (category_ == 0) {
    const auto place = manager_->POIs()[index];
    // The order matters: the overlay loads no places while the favourites are hidden, so they are
    // shown first, then the stars are reloaded, and only then is this place's annotation looked
    // up. With no current overlay or no matching star, no focus is posted and the screen just
    // closes.
    manager_->setHidden(false);
    GVFocusAnnotation focus;
    const auto overlay = FavoriteOverlay::current();
    if (overlay) {
      overlay->reload();
      focus.annotation = overlay->annotationForPlace(place.get());
    }
    focus.delaySeconds = 0.8;
    if (focus.annotation) center.post(GVFocusAnnotationNotification, focus);
    goBack();
    return;
  }
  const auto route = manager_->routes()[index];
  goBack();
  // The delayed block captures the route and not the screen, which may be gone 0.8 seconds after
  // goBack(). The preference is set before the opener runs, so the opener can already read it.
  RunLoop::main().performAfterDelay(nullptr, 0.8, [route] {
    UserDefaults::standard().setBool(kGetRouteFromFavoriteKey, true);
    if (const auto& opener = routeOpener()) {
      opener(route);
    } else {
      log(LogLevel::Info, "FavoriteViewController", "the route screens are not available in this build");
    }
  });
}

void FavoriteViewController::renameRow(int row) {
  const int count = rowCount();
  // Only places can be renamed; a call made while routes are shown is ignored.
  if (category_ != 0 || row < 0 || row >= count) return;
  auto screen = std::make_shared<FavoriteAddToController>(manager_);
  screen->setInfo(manager_->POIs()[static_cast<size_t>(count - row - 1)]);
  screen->setRenameMode(true);
  // As its delegate, this screen has to take the rename screen off the stack, which
  // favoriteAddToFinished() does. The rename screen pops itself only when it has no delegate.
  screen->setDelegate(std::static_pointer_cast<FavoriteViewController>(shared_from_this()));
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(screen, true);
}

void FavoriteViewController::deleteRow(int row) {
  const int count = rowCount();
  if (row < 0 || row >= count) return;
  const size_t index = static_cast<size_t>(count - row - 1);
  if (category_ == 0) {
    manager_->removePOIAtIndex(index);
  } else {
    // Kept on disk at once, as a removed place is.
    manager_->removeRouteAtIndex(index);
    manager_->saveRoutes();
  }
  // Reloads the whole table because every later row moves up by one, and with it the rename tags
  // and the row-to-index mapping.
  if (favoriteTableView_) favoriteTableView_->reloadData();
}

void FavoriteViewController::tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle style, const IndexPath& path) {
  if (style == TableViewCellEditingStyleDelete) deleteRow(path.row);
}

void FavoriteViewController::handleSegmentChanged(int index) {
  GVUserActionStatistics::accumulate("I_FM_SEG");
  // Any index other than 1 falls back to places, so category_ is only ever 0 or 1.
  category_ = index == 1 ? 1 : 0;
  if (favoriteTableView_) {
    // Routes are not synced and their bar slides away, so their list needs no room at the bottom.
    favoriteTableView_->setContentInset(EdgeInsets{0, 0, category_ == 0 ? kSyncBarHeight : 0, 0});
    favoriteTableView_->reloadData();
  }
  if (statusView_ && view()) {
    const double height = view()->bounds().height();
    View::animateWithDuration(0.3, [bar = statusView_, height, places = category_ == 0] {
      Rect frame = bar->frame();
      // For routes the bar's top is put at the view's bottom edge, just out of sight. It is moved
      // rather than hidden, so that the change can be animated.
      frame.origin.y = places ? height - kSyncBarHeight : height;
      bar->setFrame(frame);
    });
  }
}

void FavoriteViewController::handleEditButton() {
  GVUserActionStatistics::accumulate("I_FM_EDIT");
  isEditing_ = !isEditing_;
  if (favoriteTableView_) favoriteTableView_->setEditing(isEditing_, true);
  if (navigationBar_) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The button is replaced to change its title, and the new one needs its own handler.
    // editButton() looks up the bar's current right view each time, so it finds the replacement.
    navigationBar_->setRightBarButtonItem(isEditing_ ? "完成" : "编辑", this, [weak](Control&, const Event*) {
      if (auto s = std::static_pointer_cast<FavoriteViewController>(weak.lock())) s->handleEditButton();
    });
  }
  // Cells choose their icon, text frames and rename button from isEditing_ when they are drawn, so
  // they must be drawn again.
  if (favoriteTableView_) favoriteTableView_->reloadData();
}

// ---- Sync.

void FavoriteViewController::handleSyncButton() {
  if (manager_->isSynchronizing()) {
    // Shown before the cancel call, so that if the manager reports the cancellation during that
    // call, the normal status set by the callback is not overwritten by this one.
    showStatus(Canceling);
    manager_->cancelSynchronize();
    return;
  }
  handleLoginEvent();
}

void FavoriteViewController::handleLoginEvent() {
  const auto self = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
  // Three cases, in order: the probe says the user is signed in, so sync at once; a Pelory login
  // exists, so use its own sync; otherwise ask how to sign in. An unset probe counts as not signed
  // in.
  const auto& probe = signedInProbe();
  if (probe && probe()) {
    // Set before the run starts, so that its first callback, the begin, reaches this screen.
    manager_->setDelegate(self);
    manager_->synchronize();
    return;
  }
  if (dunami_->isPeloryLogined()) {
    // Without its map user server session the run waits for it: its arrival starts the run here.
    dunami_->setDunamiSDKManagerDelegate(self);
    manager_->setDelegate(self);
    manager_->peloryFavoriteSynchronization();
    return;
  }
  signInSheet_ = std::make_shared<GVActionSheet>(HJApi::isHJAppInstalled() ? std::vector<std::string>{"Dunami登录", "KX登录"}
                                                                            : std::vector<std::string>{"KX登录"});
  signInSheet_->setDelegate(self);
  // Over everything, the tab bar too.
  View* host = GVToastView::topView() ? GVToastView::topView() : view().get();
  if (host) signInSheet_->showInView(*host);
}

void FavoriteViewController::gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) {
  // Counts from the first choice, so the sheet's other buttons come out negative and are ignored.
  // With two titles 0 is Dunami and 1 is KX; with one title 0 is KX.
  const int32_t index = buttonIndex - sheet.firstOtherButtonIndex();
  // Read from the sheet that was shown rather than by asking again whether the app is installed,
  // so the index matches what the user saw. It is read before the reset below, which may free the
  // sheet; nothing after that touches it.
  const bool withMessagingApp = !sheet.titles().empty() && sheet.titles().front() == "Dunami登录";
  signInSheet_.reset();
  if (buttonIndex == GVActionSheet::kNotFoundIndex || index < 0) return;
  const auto self = std::static_pointer_cast<FavoriteViewController>(shared_from_this());
  if (withMessagingApp && index == 0) {
    dunami_->setDunamiSDKManagerDelegate(self);
    dunami_->loginPelory();
    return;
  }
  if (index != (withMessagingApp ? 1 : 0)) return;
  manager_->setDelegate(self);
  manager_->synchronize();
}

void FavoriteViewController::notifyPeloryLoginState(DunamiSDKManager& dunami, int state) {
  NavigationController* navigation = navigationController();
  // The navigation controller's view is preferred, so the toast does not depend on this screen's
  // own view being visible.
  View* host = navigation ? navigation->view().get() : view().get();
  if (state == PeloryLoginStateCodeReceived) {
    // An earlier spinner is taken down first, since the member can track only one.
    canclePeloryLoading();
    peloryLoadingToastView_ = GVToastView::toastViewWithIndicatorAndText("正在登录...");
    if (host) peloryLoadingToastView_->showInView(*host);
  } else if (state == PeloryLoginStateMapServerLoggedIn) {
    canclePeloryLoading();
  } else if (state == PeloryLoginStateFailed) {
    canclePeloryLoading();
    // Recorded by hand because toast() would show it in this screen's view instead of the host.
    lastToast_ = "登录出错,请稍后重试";
    if (host) GVToastView::toastViewWithText(lastToast_)->showInView(*host, 2.0);
  }
  // Tests the session itself and not the reported state, so the sync starts on whichever
  // notification first finds the session present.
  if (dunami.isMapServerLogined()) {
    NotificationCenter::defaultCenter().post(GVKXLoginFinishedNotification);
    manager_->setDelegate(std::static_pointer_cast<FavoriteViewController>(shared_from_this()));
    manager_->peloryFavoriteSynchronization();
    // One sync per login: once it has started, the screen stops listening, so later login states
    // do not start another. A delegate set by someone else is left alone.
    if (dunami.dunamiSDKManagerDelegate().get() == this) dunami.setDunamiSDKManagerDelegate(nullptr);
  }
}

void FavoriteViewController::canclePeloryLoading() {
  if (peloryLoadingToastView_) peloryLoadingToastView_->hide();
  peloryLoadingToastView_.reset();
}

void FavoriteViewController::showStatus(Status status) {
  status_ = status;
  // Before the view is built only the status is kept. The button stands for the whole bar here, as
  // all its parts are created together.
  if (!buttonSync_) return;
  const bool syncing = status == Syncing;
  // Only a running sync offers to cancel. While cancelling, the title is back to "同步" but the
  // spinner keeps turning.
  buttonSync_->setTitle(syncing ? "取消" : "同步", ControlStateNormal);
  if (syncing || status == Canceling) {
    waitingView_->startAnimating();
  } else {
    waitingView_->stopAnimating();
  }
  // The result label serves Success, Syncing and Canceling, the last-sync label only Normal. The
  // text for Success is not set here; the finish callback fills in the count.
  labelSyncResult_->setHidden(status != Success && status != Syncing && status != Canceling);
  labelLastSyncTime_->setHidden(status != Normal);
  if (syncing) labelSyncResult_->setText("正在同步...");
  if (status == Canceling) labelSyncResult_->setText("正在取消...");
}

void FavoriteViewController::showNormalStatus() {
  showStatus(Normal);
  if (!labelLastSyncTime_) return;
  // Without a stored date, the label invites the user to sign in and sync instead of showing a
  // time.
  const auto last = UserDefaults::standard().dateForKey(kFavoriteLastSyncTimeKey);
  labelLastSyncTime_->setText(last ? "上次同步：" + formatDate(*last, "yyyy-MM-dd HH:mm")
                                   : "登录后可将收藏的地点同步到云端");
}

void FavoriteViewController::favoriteSynchronizeDidBegin() { showStatus(Syncing); }

void FavoriteViewController::favoriteSynchronizeDidFinished(const Value& result) {
  // Only a finished run writes this time, so a failed or cancelled one leaves the earlier date on
  // show. The label itself picks it up at the next showNormalStatus(), because the result text
  // stays up for now.
  UserDefaults::standard().setObject(kFavoriteLastSyncTimeKey, Value(Date(Clock::current()->wallTime())));
  showStatus(Success);
  if (labelSyncResult_) {
    // A SyncPOICount of 3 reads "共同步3个地点".
    labelSyncResult_->setText(stringWithFormat("共同步%@个地点", {std::to_string(result["SyncPOICount"].asInt())}));
  }
  if (favoriteTableView_) favoriteTableView_->reloadData();
}

void FavoriteViewController::favoriteSynchronizeDidFailWithError(const Error&) {
  showNormalStatus();
  // The list is drawn again because the run may have changed some places before it failed.
  if (favoriteTableView_) favoriteTableView_->reloadData();
  toast("网络故障，请稍后重试！", 1.0);
}

void FavoriteViewController::favoriteSynchronizeDidCancel() {
  showNormalStatus();
  if (favoriteTableView_) favoriteTableView_->reloadData();
}

void FavoriteViewController::favoriteAddToFinished(FavoriteAddToController&) {
  if (NavigationController* navigation = navigationController()) {
    // Called after a save and also when the user just leaves, so the rename screen is popped
    // either way. Popping to this screen, not by one step, also clears anything else above it.
    navigation->popToViewController(this, true);
  }
  if (favoriteTableView_) favoriteTableView_->reloadData();
}
