// The search bar: its views, modes, pane, typing and buttons. Starting a search and routing its
// answer are in poi_search_controller_routing.cpp.
#include "search/bar/poi_search_controller.hpp"


#include "core/ui/view_switch_animation.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "search/main_screen_notifications.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kControllerTag = "POISearchController";
// How far below the screen's bottom edge the closed pane is parked: with a screen ending at 568
// its top lies at 824.
constexpr double kPaneHiddenBelowScreen = 256;
// The distance the suggestion list and the common page travel when one replaces the other.
constexpr double kPaneSwitchOffset = 69;

// Hooks and the main bar, shared by all search bars in the process. `main` is a plain pointer that
// owns nothing, so the destructor of the registered bar must clear it.
struct Seams {
  POISearchController::VoicePresenter voice;
  POISearchController::NearbyPageBuilder nearby;
  POISearchController::FavoriteSelector favorite;
  POISearchController::BusLineProbe busLine;
  POISearchController* main = nullptr;
  ObserverToken mainTextObserver;
};

Seams& seams() {
  static NeverDestroyed<Seams> value;
  return *value;
}

std::shared_ptr<Button> barButton(const Rect& frame, const std::string& title) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color::white(0.25), ControlStateNormal);
  button->setTitleColor(Color::rgb255(0, 122, 255), ControlStateHighlighted);
  button->setTitleColor(Color::white(0.4, 0.5), ControlStateDisabled);
  button->titleLabel().setFont(Font::systemFont(14));
  return button;
}

}  // namespace

// An empty function is accepted by these setters. The code that calls a hook tests it first:
// without a voice presenter the voice button logs a warning, and without a bus-line probe
// hasResultInList() counts no bus line.
void POISearchController::setVoiceSearchPresenter(VoicePresenter presenter) { seams().voice = std::move(presenter); }
void POISearchController::setNearbyPageBuilder(NearbyPageBuilder builder) { seams().nearby = std::move(builder); }
void POISearchController::setFavoriteSelector(FavoriteSelector selector) { seams().favorite = std::move(selector); }
void POISearchController::setSelectedBusLineProbe(BusLineProbe probe) { seams().busLine = std::move(probe); }

const POISearchController::FavoriteSelector& POISearchController::favoriteSelector() { return seams().favorite; }
const POISearchController::NearbyPageBuilder& POISearchController::nearbyPageBuilder() { return seams().nearby; }
const POISearchController::BusLineProbe& POISearchController::busLineProbe() { return seams().busLine; }

POISearchController* POISearchController::mainPOISearchController() { return seams().main; }

void POISearchController::registerAsMainPOISearchController(POISearchController* controller) {
  // The old observer goes first because its closure holds the former controller as a plain
  // pointer. Passing null thus just unregisters, which is what the destructor relies on.
  seams().mainTextObserver.remove();
  seams().main = controller;
  if (!controller) return;
  seams().mainTextObserver = NotificationCenter::defaultCenter().addObserver(
      GVSetMainPOISearchControllerTextNoitification, [controller](const Notification& n) {
        // The text may come as a std::string or as a string Value. Any other object, or none,
        // clears the bar.
        if (const auto* text = std::any_cast<std::string>(&n.object)) {
          controller->setSearchBarText(*text);
        } else if (const auto* value = std::any_cast<Value>(&n.object); value && value->isString()) {
          controller->setSearchBarText(value->asString());
        } else {
          controller->setSearchBarText(std::nullopt);
        }
      });
}

// Construction takes two steps because observeNotifications() calls shared_from_this(), which
// needs a shared_ptr that already owns the object and so cannot run in the constructor.
std::shared_ptr<POISearchController> POISearchController::create(bool isFromCircum, std::shared_ptr<JsonPOIInfo> centrePOI) {
  auto controller = std::shared_ptr<POISearchController>(new POISearchController(isFromCircum, std::move(centrePOI)));
  controller->observeNotifications();
  return controller;
}

POISearchController::POISearchController(bool isFromCircum, std::shared_ptr<JsonPOIInfo> centrePOI)
    : centrePOI_(std::move(centrePOI)), isFromCircum_(isFromCircum) {
  setTitle("搜索");
}

POISearchController::~POISearchController() {
  observers_.clear();
  RunLoop::main().cancelPerforms(this);
  if (suggestViewController_) {
    // Delayed filters are scheduled with the suggestion controller as their target, so cancelling
    // those of `this` does not reach them.
    RunLoop::main().cancelPerforms(suggestViewController_.get());
    suggestViewController_->setDelegate({});
  }
  if (commonViewController_) commonViewController_->setDelegate({});
  // Checked first because dataManager() dereferences the default manager when the bar has none of
  // its own.
  if (dataManager_ || POISearchDataManager::defaultManager()) {
    auto& manager = dataManager();
    // The manager may by now report to another bar, whose delegate must stay. It is cleared just
    // when it is still this one.
    if (manager.delegate().get() == static_cast<POISearchDataManagerDelegate*>(this)) manager.setDelegate({});
  }
  handlerWaitingForTransitionToMapFinish_ = nullptr;
  if (seams().main == this) registerAsMainPOISearchController(nullptr);
}

// The bar's own manager when it has one, else the shared one. One of the two must exist, since the
// result is a reference.
POISearchDataManager& POISearchController::dataManager() const {
  return dataManager_ ? *dataManager_ : *POISearchDataManager::defaultManager();
}

void POISearchController::accumulate(std::string_view key) const { GVUserActionStatistics::accumulate(key); }

void POISearchController::observeNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  // The observers hold the bar weakly: a strong pointer in a closure kept in observers_ would make
  // the bar own itself and never be destroyed.
  std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
  const auto with = [weakSelf](auto fn) {
    return [weakSelf, fn](const Notification&) {
      if (auto self = weakSelf.lock()) fn(*self);
    };
  };
  // New results bring up the list button when the bar is in plain map mode. While the user is
  // typing the mode stays, and changeToMapModeAnimated() looks at the results once the pane
  // closes.
  observers_.push_back(center.addObserver(GVPOIResultChangedNotification, with([](POISearchController& self) {
    if (self.isViewLoaded() && self.hasResultInList() && self.mode_ == POISearchModeMap) self.setMode(POISearchModeMapResults, true);
  })));
  observers_.push_back(center.addObserver(GVSelectedBusLineInfoUpdateNotification,
                                          with([](POISearchController& self) { self.updateSearchRightInnerButton(); })));
  // Either a map transition or a base view's appearance starts a wait, and the matching end
  // notification below releases the stored handler.
  for (auto name : {GVTransitionToMapCustomAnimationDidBeginNotification, GVBaseViewWillAppearNotification}) {
    observers_.push_back(center.addObserver(name, with([](POISearchController& self) { self.increaseWaitingCount(); })));
  }
  for (auto name : {GVTransitionToMapCustomAnimationDidFinishNotification, GVBaseViewDidAppearNotification}) {
    observers_.push_back(center.addObserver(name, with([](POISearchController& self) { self.decreaseWaitingCount(); })));
  }
}

// ---- Views.

void POISearchController::loadView() {
  const double width = Screen::mainScreen().applicationFrame().width();
  // The view is just the bar's strip. The pane is a separate view that orderInHost() expects
  // beside it in the same host, not inside it.
  auto view = std::make_shared<View>(Rect(0, 0, width, kBarHeight));
  view->setBackgroundColor(Color::clear());
  setView(view);
  buildViews(*view);
}

// Creates the views with their starting frames. Which of them show, and where the field lies, is
// settled by setMode(), so a change of layout usually has to be made in both places. Views added
// later lie over earlier ones.
void POISearchController::buildViews(View& view) {
  const double width = view.bounds().width();
  searchTitleViewFullBackground_ = std::make_shared<View>(Rect(0, 0, width, kBarHeight));
  searchTitleViewFullBackground_->setBackgroundColor(Color::white(0.97));
  view.addSubview(searchTitleViewFullBackground_);

  searchBarContainer_ = std::make_shared<View>(Rect(0, 5, width, 44));
  searchBarContainer_->setBackgroundColor(Color::clear());
  view.addSubview(searchBarContainer_);

  // Two backgrounds share one frame: this slightly translucent one is for map mode, where the
  // full-width background is hidden, and the opaque one below is for the other modes.
  searchBarContainerBackground_ = std::make_shared<View>(Rect(10, 4, width - 60, 36));
  searchBarContainerBackground_->setBackgroundColor(Color::white(1, 0.96));
  searchBarContainerBackground_->layer().setBorderColor(Color::white(0.78));
  searchBarContainerBackground_->layer().setBorderWidth(1);
  searchBarContainerBackground_->layer().setCornerRadius(4);
  searchBarContainer_->addSubview(searchBarContainerBackground_);

  searchBarBackground_ = std::make_shared<View>(Rect(10, 4, width - 60, 36));
  searchBarBackground_->setBackgroundColor(Color::whiteColor());
  searchBarBackground_->layer().setBorderColor(Color::white(0.8));
  searchBarBackground_->layer().setBorderWidth(1);
  searchBarBackground_->layer().setCornerRadius(4);
  searchBarContainer_->addSubview(searchBarBackground_);

  searchBar_ = std::make_shared<TextField>(Rect(16, 4, width - 70, 36));
  searchBar_->setPlaceholder("搜索地点、公交线路");
  searchBar_->setFont(Font::systemFont(15));
  searchBar_->setReturnKeyType(ReturnKeySearch);
  searchBar_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  // An empty view 8 points wide that keeps the text away from the field's left edge.
  auto leftView = std::make_shared<View>(Rect(0, 0, 8, 36));
  leftView->setUserInteractionEnabled(false);
  searchBar_->setLeftView(leftView);
  searchBar_->setLeftViewMode(TextFieldViewMode::Always);
  searchBar_->setRightViewMode(TextFieldViewMode::Always);
  searchBarContainer_->addSubview(searchBar_);

  // Not added to the container: setMode() places it inside the field as its right view in the
  // modes that offer voice input.
  voiceButton_ = barButton(Rect(0, 0, 40, 36), "语音");
  voiceButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleVoiceButton(); });

  backButton_ = barButton(Rect(4, 4, 56, 36), "返回");
  backButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleBackButton(); });
  searchBarContainer_->addSubview(backButton_);
  listButton_ = barButton(Rect(width - 66, 4, 62, 36), "列表");
  listButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleSwitchListButton(); });
  searchBarContainer_->addSubview(listButton_);
  rightCancelButton_ = barButton(Rect(width - 58, 4, 54, 36), "取消");
  rightCancelButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleCancelButton(); });
  searchBarContainer_->addSubview(rightCancelButton_);
  // On the main map the screen's own more button lies over this spot; the gap keeps it free.
  searchGapViewWithEmpty_ = std::make_shared<View>(Rect(width - 50, 0, 50, 44));
  searchGapViewWithEmpty_->setUserInteractionEnabled(false);
  searchBarContainer_->addSubview(searchGapViewWithEmpty_);
  popSettingButton_ = barButton(Rect(width - 48, 4, 44, 36), "");
  popSettingButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handlePopSettingButton(); });
  searchBarContainer_->addSubview(popSettingButton_);

  // Begins 4 points above the bar's lower edge and reaches 26 points below it, so it hangs over
  // what lies under the bar.
  hintGuideView_ = std::make_shared<View>(Rect(width - 150, kBarHeight - 4, 140, 30));
  hintGuideView_->setBackgroundColor(Color::white(0.2, 0.85));
  auto hint = std::make_shared<Label>(Rect(0, 0, 140, 30));
  hint->setTag(123);
  hint->setText("点击这里查看结果列表");
  hint->setFont(Font::systemFont(12));
  hint->setTextColor(Color::whiteColor());
  hint->setTextAlignment(TextAlignment::Center);
  hint->setBackgroundColor(Color::clear());
  hintGuideView_->addSubview(hint);
  hintGuideView_->setHidden(true);

  // A search around a place names its centre in the banner, between the bar and the pane.
  bannerView_ = std::make_shared<View>(Rect(0, kBarHeight, width, isFromCircum_ ? kAroundBannerHeight : 0));
  bannerView_->setUserInteractionEnabled(false);
  if (isFromCircum_) {
    bannerView_->setBackgroundColor(Color::white(0.96));
    aroundTitle_ = AroundTitle::addTo(*bannerView_);
  }
  view.addSubview(bannerView_);
  shadowImageView_ = std::make_shared<View>(Rect(0, kBarHeight, width, 2));
  shadowImageView_->setBackgroundColor(Color::white(0.5, 0.35));
  shadowImageView_->setUserInteractionEnabled(false);
  view.addSubview(shadowImageView_);
  // Added after the banner and the shadow so that neither covers the hint.
  view.addSubview(hintGuideView_);

  // Called for its effect: it creates the pane if nothing has asked for it yet.
  containerView();
}

const std::shared_ptr<View>& POISearchController::containerView() {
  // Made on first request, so a host can fetch the pane before the bar's view is loaded. It starts
  // parked below the screen and is moved up by expandViewWithAnimation().
  if (!containerView_) {
    const Rect screen = Screen::mainScreen().applicationFrame();
    containerView_ = std::make_shared<View>(
        Rect(0, screen.maxY() + kPaneHiddenBelowScreen, screen.width(), screen.height() - kBarHeight));
    containerView_->setBackgroundColor(Color::white(0.96));
    containerView_->setClipsToBounds(true);
  }
  return containerView_;
}

void POISearchController::viewDidLoad() {
  searchBar_->setDelegate(std::static_pointer_cast<POISearchController>(shared_from_this()));
  searchBar_->addTarget(this, ControlEventEditingChanged, [this](Control&, const Event*) { searchBarTextDidChange(); });
  isSuggestionFiltering_ = false;
  layoutAroundTitle();
  if (mode_ != POISearchModeNone) {
    // setMode() returns at once when the mode is the one already held, so the mode is set aside
    // and applied again from None. Coming from None also forces the pane to be opened or parked,
    // whichever the mode needs.
    const unsigned given = mode_;
    mode_ = POISearchModeNone;
    setMode(given);
  } else {
    changeToMapModeAnimated(false);
  }
}

void POISearchController::setCentrePOI(std::shared_ptr<JsonPOIInfo> centre) {
  centrePOI_ = std::move(centre);
  if (isViewLoaded()) layoutAroundTitle();
}

double POISearchController::maxAroundLength() { return AroundTitle::maxLength(Screen::mainScreen().applicationFrame().size); }

void POISearchController::layoutAroundTitle() {
  if (centrePOI_ && aroundTitle_.aroundObject) aroundTitle_.layout(centrePOI_.get(), maxAroundLength());
}

// The bar's own navigation controller, else the key window's root when that is one. The result may
// be null.
NavigationController* POISearchController::navigationController() const {
  if (auto* own = ViewController::navigationController()) return own;
  if (Window* window = Application::sharedApplication().keyWindow()) {
    return dynamic_cast<NavigationController*>(window->rootViewController());
  }
  return nullptr;
}

// Looks nearer than navigationController() before falling back on it: a bar placed in another
// screen may have no stack of its own, while its parent is a navigation controller or sits in one.
NavigationController* POISearchController::nearestNavigationController() const {
  if (auto* own = ViewController::navigationController()) return own;
  if (auto parent = parent_.lock()) {
    if (auto* navigation = dynamic_cast<NavigationController*>(parent.get())) return navigation;
    if (auto* navigation = parent->navigationController()) return navigation;
  }
  return navigationController();
}

std::shared_ptr<POISearchParentContext> POISearchController::parentContext() const {
  // Null when the parent is gone or does not implement the context, so callers test it before each
  // use.
  return std::dynamic_pointer_cast<POISearchParentContext>(parent_.lock());
}

// ---- Modes.

void POISearchController::setMode(unsigned mode, bool animated) {
  // Typing calls this at each change of text, mostly with the mode unchanged. The early return
  // keeps those calls from laying out the bar again.
  if (mode == mode_) return;
  // Loads the view when needed, and viewDidLoad() may itself call setMode(). The old mode is
  // therefore read from mode_ further down, after this call, and not remembered before it.
  view();
  searchBar_->setRightView(nullptr);
  voiceButton_->removeFromSuperview();
  const double w = view()->bounds().width();
  struct Row {
    bool voice, list, cancel, settings, fullBackground, fieldBackground;
    double x, width;
  };
  // One row per mode: which parts show, then the field's x and width. On a bar 320 wide, map mode
  // gives 10 to 270, where the gap view begins; results mode gives 64 to 251, between the back
  // button and the list button at 254; the typing modes give 10 to 260, just before the cancel
  // button at 262.
  Row row{};
  switch (mode) {
    case POISearchModeMap: row = {true, false, false, true, false, false, 10, w - 60}; break;
    case POISearchModeMapResults: row = {false, true, false, false, true, true, 64, w - 133}; break;
    case POISearchModeInputEmpty: row = {true, false, true, false, true, true, 10, w - 70}; break;
    // Typing with text present, and any mode without a row of its own.
    default: row = {false, false, true, false, true, true, 10, w - 70}; break;
  }
  if (row.voice) searchBar_->setRightView(voiceButton_);
  listButton_->setHidden(!row.list);
  rightCancelButton_->setHidden(!row.cancel);
  popSettingButton_->setHidden(!row.settings);
  searchGapViewWithEmpty_->setHidden(!row.settings);
  searchTitleViewFullBackground_->setHidden(!row.fullBackground);
  searchBarBackground_->setHidden(!row.fieldBackground);
  if (mode == POISearchModeMapResults) {
    // The hint is offered until it has been shown once: hideGuideView() sets this default when it
    // takes a visible hint away.
    if (!UserDefaults::standard().boolForKey(KKeyGudieShowPOIListButton)) {
      hintGuideView_->setHidden(false);
      // A timer left from an earlier visit to this mode would hide the new hint too soon.
      hintPerform_.cancel();
      std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
      hintPerform_ = RunLoop::main().performAfterDelay(this, kHintSeconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->hideGuideView();
      });
    }
  } else {
    hideGuideView();
  }
  // Exactly one of the two looks is on: the light field background shows when the full-width one
  // is hidden. The back button likewise goes with the list button.
  searchBarContainerBackground_->setHidden(!searchTitleViewFullBackground_->isHidden());
  backButton_->setHidden(listButton_->isHidden());
  const Rect field = searchBarBackground_->frame();
  searchBarBackground_->setFrame(Rect(row.x, field.y(), row.width, field.height()));
  searchBarContainerBackground_->setFrame(searchBarBackground_->frame());
  // The text field sits inside the drawn border, 6 points in on the left and 4 on the right: a
  // border from 64 to 251 gives a field from 70 to 247.
  searchBar_->setFrame(Rect(row.x + 6, field.y(), row.width - 10, field.height()));
  const Rect container = searchBarContainer_->frame();
  searchBarContainer_->setFrame(Rect(container.x(), mode == POISearchModeMap ? 5 : 0, container.width(), container.height()));

  const bool wasExpanded = isModeExpanded(mode_);
  const bool expands = isModeExpanded(mode);
  // The pane moves when the bar changes between collapsed and expanded, or when there was no mode
  // yet. Going from empty input to text input leaves it where it is, so typing does not restart
  // the animation or overwrite the text saved for cancelling.
  if ((!wasExpanded || mode_ == POISearchModeNone) && expands) {
    expandViewWithAnimation(animated);
    // The pane opens on the common page, and searchBarTextDidChange() uses this flag to notice the
    // first typed text. A nearby search has no such page.
    if (!isFromCircum_) isCommonMode_ = true;
  } else if (!expands && (wasExpanded || mode_ == POISearchModeNone)) {
    shrinkViewWithAnimation(animated);
  }
  NotificationCenter::defaultCenter().post(GVShowPopSettingButtonInMainNotification);
  // Stored after the comparison above, which needs the old mode, and before orderInHost(), which
  // needs the new one.
  mode_ = mode;
  orderInHost();
}

void POISearchController::orderInHost() {
  View* host = view()->superview();
  // Until the bar is placed in a host there is nothing to order.
  if (!host) return;
  auto overlay = mapModeOverlay_.lock();
  if (mode_ == POISearchModeMap && overlay && overlay->superview() == host) {
    // The pane goes in first and the bar second, each directly below the overlay, which leaves the
    // order pane, bar, overlay from back to front. Swapping the two calls would put the pane over
    // the bar.
    host->insertSubviewBelow(containerView(), overlay.get());
    host->insertSubviewBelow(view(), overlay.get());
  } else if (mode_ != POISearchModeMap) {
    // The same rule without the overlay: the bar is raised last so that the pane stays behind it.
    host->bringSubviewToFront(containerView().get());
    host->bringSubviewToFront(view().get());
  }
}

void POISearchController::changeToMapModeAnimated(bool animated) {
  // Collapsing does not always lead to plain map mode: while results are held the bar returns to
  // the mode with the back and list buttons.
  setMode(hasResultInList() ? POISearchModeMapResults : POISearchModeMap, animated);
}

void POISearchController::updateSearchRightInnerButton() {
  if (!isViewLoaded()) return;
  // An open pane stays open and just switches between the empty and the text mode, while a closed
  // one follows the results.
  if (isExpended()) {
    setMode(searchBar_->text().empty() ? POISearchModeInputEmpty : POISearchModeInputText, false);
  } else {
    changeToMapModeAnimated(false);
  }
}

void POISearchController::setSearchBarText(const std::optional<std::string>& text) {
  // Makes sure the view is loaded, since the text field does not exist before that.
  view();
  // A tag of 1 marks a text set by code. searchBarTextDidChange() schedules no ordinary delayed
  // filter while it is set.
  searchBar_->setTag(1);
  searchBar_->setText(text.value_or(std::string()));
  searchBar_->setTag(0);
  if (isExpended()) updateSearchRightInnerButton();
}

bool POISearchController::hasResultInList() const {
  auto& manager = dataManager();
  const auto visible = manager.resultPager().visibleResults();
  // Places, bus lines or a selected bus line each suffice. A null page counts the same as an empty
  // one.
  if (visible && !visible->empty()) return true;
  if (manager.lineTotal() > 0) return true;
  return seams().busLine && seams().busLine();
}

// ---- The pane.

void POISearchController::lazyLoadScrollViewContent() {
  // The lists are built when the pane first opens and then kept, so later openings return here.
  if (suggestViewController_) return;
  auto self = std::static_pointer_cast<POISearchController>(shared_from_this());
  const Rect pane = containerView()->bounds();
  suggestViewController_ = std::make_shared<SuggestViewController>();
  suggestViewController_->setDelegate(std::weak_ptr<SuggestViewControllerDelegate>(self));
  suggestViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height()));
  suggestViewController_->setAddFavoriteToSource(addFavoriteToSuggestionSource_);
  suggestViewController_->setIsClearCellShow(isFromCircum_);
  suggestViewController_->setIsCircumHistoryShow(isFromCircum_);
  suggestViewController_->setIsPOIHistoryShow(!isFromCircum_);
  // A nearby search has one list, its own history, filtered at once with no text.
  // commonViewController_ stays null for such a bar, which is why other methods test it.
  if (isFromCircum_) {
    suggestViewController_->setEnableCloudSuggest(false);
    suggestViewController_->filter(std::nullopt);
    containerView_->addSubview(suggestViewController_->view());
    return;
  }
  suggestViewController_->setEnableCloudSuggest(true);
  commonViewController_ = std::make_shared<GVCommonlyViewController>();
  commonViewController_->setDelegate(std::weak_ptr<GVCommonlayViewDelegate>(self));
  commonViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height()));
  isCommonMode_ = true;
  containerView_->addSubview(suggestViewController_->view());
  // Added last and so in front, in agreement with isCommonMode_.
  containerView_->addSubview(commonViewController_->view());
}

void POISearchController::expandViewWithAnimation(bool animated) {
  // Must come first: the moves below use suggestViewController_ without a test.
  lazyLoadScrollViewContent();
  // Kept for the cancel button, which puts this text back.
  textBeforeExpanding_ = searchBar_->text();
  if (isMainPOISearchController()) {
    // The main bar locks the map's drawing while the pane is open. shrinkViewWithAnimation()
    // releases it, so the two must stay paired.
    if (GVMapView* map = GVMapView::defaultMapView()) map->setLockDrawing(true);
  }
  if (!isFromCircum_ && commonViewController_) commonViewController_->updateData();
  // The pane starts under the banner. Without a nearby search the banner has height 0, and its
  // lower edge is then the bar's own.
  const double top = bannerView_->frame().y() != 0 ? bannerView_->frame().maxY() : view()->frame().maxY();
  auto moves = [this, top] {
    const Rect frame = containerView_->frame();
    if (auto* host = containerView_->superview()) {
      // The pane fills the host from `top` down: in a host 568 high with top at 60 it becomes 508
      // high. Outside a host it keeps its height.
      containerView_->setFrame(Rect(frame.x(), top, frame.width(), host->bounds().height() - top));
    } else {
      containerView_->setFrame(Rect(frame.x(), top, frame.width(), frame.height()));
    }
    const Rect pane = containerView_->bounds();
    suggestViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height()));
    if (commonViewController_) commonViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height() + 1));
    shadowImageView_->setAlpha(0.5);
  };
  if (animated) {
    View::animateWithDuration(kPaneSeconds, moves);
  } else {
    moves();
  }
}

void POISearchController::shrinkViewWithAnimation(bool animated) {
  searchBarContainer_->superview()->bringSubviewToFront(searchBarContainer_.get());
  // Gives up the keyboard however the pane was closed, also when a new mode was set by code.
  dismissKeyboard();
  if (isMainPOISearchController()) {
    if (GVMapView* map = GVMapView::defaultMapView()) {
      map->setNeedsDisplayGL();
      // Releases the lock taken when the pane opened; otherwise the map would stay locked after
      // the pane is gone.
      map->setLockDrawing(false);
    }
  }
  const Rect screen = Screen::mainScreen().applicationFrame();
  auto moves = [this, screen] {
    const Rect frame = containerView()->frame();
    containerView_->setFrame(Rect(frame.x(), screen.maxY() + kPaneHiddenBelowScreen, frame.width(), frame.height()));
    shadowImageView_->setAlpha(1.0);
  };
  if (animated) {
    std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
    // The lists are put back in their resting order after the pane has left the screen, so the
    // user does not see them change. The completion runs later, when the bar may be gone, hence
    // the weak pointer.
    View::animateWithDuration(kPaneSeconds, moves, [weakSelf](bool) {
      if (auto self = weakSelf.lock()) self->changeSuggestion2Common(false);
    });
  } else {
    changeSuggestion2Common(false);
    moves();
  }
}

void POISearchController::changeCommon2suggestion(bool animated) {
  // Nothing to switch before the pane has been opened once.
  if (!suggestViewController_) return;
  auto* list = suggestViewController_->view().get();
  containerView_->bringSubviewToFront(list);
  // Set outside the animated block to give the slide its starting point: the list rises from 69 to
  // -1 while the common page moves up to -69.
  list->setFrame(Rect(0, kPaneSwitchOffset, list->frame().width(), list->frame().height()));
  auto moves = [this] {
    const Rect pane = containerView_->bounds();
    if (commonViewController_) commonViewController_->view()->setFrame(Rect(0, -kPaneSwitchOffset, pane.width(), pane.height()));
    suggestViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height()));
    shadowImageView_->setAlpha(0.5);
  };
  if (animated) {
    View::animateWithDuration(kPaneSwitchSeconds, moves);
  } else {
    moves();
  }
}

void POISearchController::changeSuggestion2Common(bool animated) {
  // A nearby search has no common page to return to.
  if (!commonViewController_) return;
  commonViewController_->scrollTotop();
  auto moves = [this] {
    const Rect pane = containerView_->bounds();
    suggestViewController_->view()->setFrame(Rect(0, kPaneSwitchOffset, pane.width(), pane.height()));
    commonViewController_->view()->setFrame(Rect(0, -1, pane.width(), pane.height()));
    shadowImageView_->setAlpha(1.0);
  };
  if (animated) {
    std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
    View::animateWithDuration(kPaneSwitchSeconds, moves, [weakSelf](bool) {
      // The common page is raised when the slide is over. Raising it earlier would cover the
      // suggestion list while it is still moving away.
      if (auto self = weakSelf.lock()) self->containerView_->bringSubviewToFront(self->commonViewController_->view().get());
    });
  } else {
    moves();
    containerView_->bringSubviewToFront(commonViewController_->view().get());
  }
}

void POISearchController::hideGuideView() {
  // The hint is recorded as seen just when it was visible. This is called from many places, and
  // without the test the first call would use up a hint the user never saw.
  if (hintGuideView_ && !hintGuideView_->isHidden()) {
    hintGuideView_->setHidden(true);
    UserDefaults::standard().setBool(KKeyGudieShowPOIListButton, true);
  }
}

// ---- Typing.

void POISearchController::scheduleFilter(double delaySeconds) {
  if (!suggestViewController_) return;
  // Drops the filter still waiting, so that of several quick changes the last one counts: three
  // letters typed within the delay give one filter with all three.
  RunLoop::main().cancelPerforms(suggestViewController_.get());
  std::weak_ptr<SuggestViewController> list = suggestViewController_;
  // Copied now: the delayed run filters with the text as it was when scheduled. A later change
  // that needs another filter replaces this one.
  const std::string text = searchBar_->text();
  const auto run = [list, text] {
    if (auto target = list.lock()) target->filter(text);
  };
  if (delaySeconds <= 0) {
    run();
    return;
  }
  filterPerform_ = RunLoop::main().performAfterDelay(suggestViewController_.get(), delaySeconds, run);
}

void POISearchController::searchBarTextDidChange() {
  // Done first so that the buttons fit the new text whichever branch is taken below.
  updateSearchRightInnerButton();
  const bool hasText = !searchBar_->text().empty();
  // The first text after the common page: the suggestion list slides in, and its first filter has
  // a delay of its own.
  if (hasText && isCommonMode_ && !isFromCircum_) {
    changeCommon2suggestion(true);
    isCommonMode_ = false;
    scheduleFilter(kFirstSuggestionDelaySeconds);
    return;
  }
  if (!hasText && !isCommonMode_ && !isFromCircum_) {
    // The text was erased. A filter still waiting would run for text that is no longer there.
    if (suggestViewController_) RunLoop::main().cancelPerforms(suggestViewController_.get());
    changeSuggestion2Common(true);
    isCommonMode_ = true;
    return;
  }
  // Reached when the right list is already in front, and at every change in a nearby search, which
  // has just one list. The tag is tested here and not at the top, so text set by code can still
  // switch the lists.
  if (searchBar_->tag() == 1) return;
  scheduleFilter(isSuggestionFiltering_ ? 0 : kSuggestionDelaySeconds);
}

// ---- Buttons and editing.

void POISearchController::dismissKeyboard() {
  if (searchBar_ && searchBar_->isFirstResponder()) searchBar_->resignFirstResponder();
}

void POISearchController::handleBackButton() {
  accumulate("I_M_C");
  std::weak_ptr<POISearchController> weakSelf = std::static_pointer_cast<POISearchController>(shared_from_this());
  // The work travels inside the notification: whoever handles the view switch runs the closure and
  // so decides when handleBack() happens. The weak pointer lets the bar be destroyed in the
  // meantime.
  NotificationCenter::defaultCenter().post(GVHandleViewSwitchAnimationNotification,
                                           GVViewSwitchAnimation{false, [weakSelf] {
                                                                   if (auto self = weakSelf.lock()) self->handleBack();
                                                                 }});
}

void POISearchController::handleBack() {
  hideGuideView();
  auto& center = NotificationCenter::defaultCenter();
  center.post(GVWipeUpAllAnnotationsNotification);
  center.post(GVHandleBaseViewUIUpdateNotification);
  // Asks for plain map mode directly. changeToMapModeAnimated() would go back to the results mode
  // if the manager still held results.
  setMode(POISearchModeMap);
}

void POISearchController::handleRouteButton() {
  hideGuideView();
  if (auto parent = parentContext(); parent && parent->respondsToHandleRouteButton()) parent->handleRouteButton();
}

void POISearchController::handlePopSettingButton() {
  hideGuideView();
  // Without a parent that answers to this, the tap does no more than hide the hint.
  if (auto parent = parentContext(); parent && parent->respondsToHandleSettingButton()) parent->handleSettingButton();
}

void POISearchController::handleSwitchListButton() {
  hideGuideView();
  showList();
}

void POISearchController::handleCancelButton() {
  // A filter still waiting belongs to text that is about to be replaced.
  if (suggestViewController_) RunLoop::main().cancelPerforms(suggestViewController_.get());
  searchBar_->setText(textBeforeExpanding_);
  // A host that set itself as delegate handles the cancelling alone: the bar then neither counts
  // the action nor changes its mode.
  if (auto host = delegate_.lock()) {
    host->handleSearchCanceled();
    return;
  }
  accumulate("I_S_R_BCK");
  changeToMapModeAnimated(true);
}

void POISearchController::handleVoiceButton() {
  const auto parent = parentContext();
  if (parent && parent->isCircumSearchScreen()) {
    accumulate("I_S_I_SPE");
  } else if (mode_ == POISearchModeMap) {
    accumulate("I_M_SPE");
  }
  // Taking the focus runs textFieldShouldBeginEditing(), which opens the pane and sets a typing
  // mode. Giving it up at once puts the keyboard away again before voice input starts.
  searchBar_->becomeFirstResponder();
  searchBar_->resignFirstResponder();
  View* host = view()->superview();
  if (!seams().voice) {
    logf(LogLevel::Warning, kControllerTag, "voice search is not in this build");
    return;
  }
  // The presenter needs a view to appear in, so a bar outside a host shows nothing.
  if (host) seams().voice(*this, *host);
}

bool POISearchController::textFieldShouldBeginEditing(TextField&) {
  // Counted before setMode() below, because the counters depend on the mode in which the user
  // tapped the field.
  if (mode_ == POISearchModeMap) accumulate("I_M_S_EDIT");
  if (mode_ == POISearchModeMapResults) accumulate("I_S_S_EDIT");
  NotificationCenter::defaultCenter().post(kGVHidePopSettingViewNotification);
  searchBarBackground_->layer().setBorderColor(Color::rgb255(60, 140, 240));
  setMode(searchBar_->text().empty() ? POISearchModeInputEmpty : POISearchModeInputText, true);
  // Comes after setMode(), which creates the suggestion list at the first opening. Text already in
  // the field thus has its suggestions without waiting for a change.
  if (suggestViewController_) suggestViewController_->filter(searchBar_->text());
  return true;
}

bool POISearchController::textFieldShouldEndEditing(TextField&) {
  searchBarBackground_->layer().setBorderColor(Color::white(0.8));
  return true;
}

void POISearchController::decreaseWaitingCount() {
  if (isWaitingForTransitionToMapFinish_ < 1) return;
  // Set to 0, not lowered by one: the first end notification completes the wait however many
  // beginnings came before. With a value of 2 the first call runs the handler and the second
  // returns above.
  isWaitingForTransitionToMapFinish_ = 0;
  // The handler is moved out and the member emptied before the call, so it runs once and may store
  // a new handler without that being wiped. The explicit null is needed because a moved-from
  // std::function has no specified state.
  if (auto handler = std::move(handlerWaitingForTransitionToMapFinish_)) {
    handlerWaitingForTransitionToMapFinish_ = nullptr;
    handler();
  }
}
