/*
 * Runs the route search screen: two end fields, a bus/car/walk switch, a history list and a result
 * list. Changes of an end, the mode or a preference lead to calculateIfNeeded, which checks the
 * ends, builds the query and queues one request; the pool answers through the connectionItem
 * callbacks, and handleRouteResult shows the routes, a hint row or a message. The result is also
 * put in RouteSearchDataManager, from which pushMapView takes the chosen route. The screen works
 * either pushed, with a back button, or as a lasting page when disableBackButton_ is set; the two
 * differ in how they leave and reset.
 */
#include "route/search/gv_route_search_view_controller.hpp"

#include <cstdio>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/ui/reverse_animated.hpp"
#include "core/ui/view_switch_animation.hpp"
#include "map/view/gv_map_view.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/model/route_utillity.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "route/search/route_result_cells.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr const char* kSearchScreenTag = "GVRouteSearchViewController";
constexpr std::string_view kCarOptionKey = "CarRouteOptionKey";
// The "Free" switch is kept in noExpress_ and the "Fee" switch in noToll_; the pair is easy to mix
// up wherever both are read or written.
constexpr std::string_view kCarFreeKey = "CarRouteFreeSwitch";
constexpr std::string_view kCarFeeKey = "CarRouteFeeSwitch";
constexpr const char* kOK = "我知道了";
const Color kBlue = Color::rgb255(46, 123, 228);
const Color kGrey = Color::rgb255(153, 153, 153);

// Built on first use and not destroyed at exit, so there is no destruction order to mind. It
// starts empty, and callTaxi tests it before calling.
GVRouteSearchViewController::TaxiCaller& taxiCaller() {
  static NeverDestroyed<GVRouteSearchViewController::TaxiCaller> caller;
  return *caller;
}

// Starts as the standard environment and is shared by all instances of the screen. A replacement
// may leave a function empty, which is why the callers test each one before using it.
RouteSearchScreenEnvironment& screenEnvironment() {
  static NeverDestroyed<RouteSearchScreenEnvironment> environment(RouteSearchScreenEnvironment::standard());
  return *environment;
}

void countEvent(std::string_view key) { GVUserActionStatistics::accumulate(key); }

// Gives an empty string when no mode was saved yet; the readers treat that as bus.
std::string storedMode() { return UserDefaults::standard().stringForKey(kCalculateRouteModeKey).value_or(""); }

// True for a point with no name or with "长按" in its name. A null point gives false, so callers may
// pass an end that is not set.
bool needsHistoryEntry(const std::shared_ptr<GVPointInfo>& point) {
  return point && (point->name().empty() || point->name().find("长按") != std::string::npos);
}

std::shared_ptr<Label> makeLabel(const Rect& frame, double size, Color color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  return label;
}

}  // namespace

RouteSearchScreenEnvironment RouteSearchScreenEnvironment::standard() {
  RouteSearchScreenEnvironment env;
  // No map view and no valid fix both come out as nullopt, which calculateIfNeeded answers by
  // waiting for a position.
  env.userPosition = []() -> std::optional<_ZGMapPoint> {
    GVMapView* view = GVMapView::defaultMapView();
    if (!view || !view->userLocationValid()) return std::nullopt;
    return view->userLocation()->mapPoint();
  };
  // Without an offline manager the network counts as reachable, so a failed request then shows the
  // general error text.
  env.isNetworkUnreachable = [] {
    auto offline = OfflineMapDataManager::defaultManager();
    return offline && offline->isNotReachable();
  };
  return env;
}

void GVRouteSearchViewController::setEnvironment(RouteSearchScreenEnvironment env) { screenEnvironment() = std::move(env); }

void GVRouteSearchViewController::setTaxiCaller(TaxiCaller caller) { taxiCaller() = std::move(caller); }

std::shared_ptr<GVRouteSearchViewController> GVRouteSearchViewController::create() {
  return std::make_shared<GVRouteSearchViewController>();
}

// Loads the car preferences, which outlive the screen in the user defaults. The bus preference is
// not loaded, because getOption keeps it in memory alone.
GVRouteSearchViewController::GVRouteSearchViewController() : ViewController("GVRouteSearchViewController") {
  auto& defaults = UserDefaults::standard();
  carSearchCond_ = static_cast<int>(defaults.integerForKey(kCarOptionKey));
  noExpress_ = defaults.boolForKey(kCarFreeKey);
  noToll_ = defaults.boolForKey(kCarFeeKey);
  // The callback holds a bare pointer to this object, so the registration must not outlive the
  // screen.
  locationObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      kGVUserLocationDidChangeNotification, [this](const Notification&) { handleUserLocationDidChange(); });
}

// The run loop and the connection pool both file this screen's work under its address, so that
// work is withdrawn before the address becomes invalid.
GVRouteSearchViewController::~GVRouteSearchViewController() {
  RunLoop::main().cancelPerforms(this);
  GVConnectionPool::defaultConnectionPool().removeTask(this);
}

// Needs a shared_ptr that already owns the object, as create() provides. It can't be used in the
// constructor, where shared_from_this has no owner to find.
std::shared_ptr<GVRouteSearchViewController> GVRouteSearchViewController::self() {
  return std::static_pointer_cast<GVRouteSearchViewController>(shared_from_this());
}

// Turns the row of the bus preference page into the code sent with the query. Rows 0, 1 and 3 are
// renumbered: the default row 0 is sent as 3, row 1 as 0 and row 3 as 1. An unknown row is sent as
// 0, like row 1.
int GVRouteSearchViewController::busConditionFor(int cond) {
  switch (cond) {
    case 0: return 3;
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 4;
    case 5: return 5;
    default: return 0;
  }
}

// ---- View set-up.

void GVRouteSearchViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  bar->setUseBackgroundShadow(false);
  navigationBar_ = bar.get();
  // The handlers hold the screen weakly. A strong pointer would form a cycle: the screen owns its
  // views, the views own their handlers, and the handlers would own the screen.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto weakSelf = [weak] { return std::static_pointer_cast<GVRouteSearchViewController>(weak.lock()); };
  // A screen with disableBackButton_ set starts without this button and gets one from
  // handleUIOfResultForToolbar once an answer is in.
  if (!disableBackButton_) {
    bar->setBackBarButtonItem("返回", this, [weakSelf](Control&, const Event*) {
      if (auto s = weakSelf()) s->handleBackButton();
    });
  }
  // The images must stay in the order bus, car, walk: the segment index is used directly as the
  // mode number, here and in segmentDidChange.
  auto segments = std::make_shared<GVAnimatedSegmentedControl>(
      std::vector<ImageRef>{imageNamed("segment_bus.png"), imageNamed("segment_car.png"), imageNamed("segment_walk.png")},
      std::vector<ImageRef>{imageNamed("segment_bus_press.png"), imageNamed("segment_car_press.png"),
                            imageNamed("segment_walk_press.png")});
  segments->setFrame(Rect(0, 0, 152, 38));
  segments->setSelectedBackgroundView(std::make_shared<ImageView>(imageNamed("segment_select.png")));
  segments->addTarget(this, ControlEventValueChanged, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->segmentDidChange();
  });
  iconsegmentControl_ = segments.get();
  bar->setTitleView(segments);

  // An empty or "Bus" value means bus, "Car" means car, and any other text means walk.
  // calculateIfNeeded reads the saved value by the same rule, so both places must change together.
  const std::string mode = storedMode();
  curMode_ = mode.empty() || mode == "Bus" ? ModeBus : mode == "Car" ? ModeCar : ModeWalk;
  iconsegmentControl_->setSelectedSegmentIndex(curMode_);

  // Keeps a start point set before the view was loaded; otherwise the search starts from the
  // user's position.
  if (!startPoint_) startPoint_ = GVPointInfo::currentLocation();
  const double top = bar->frame().maxY();
  // Both builders must run before the update calls below, which write to the labels and tables
  // they create. The lists begin 92 below the bar because that is the height of the field block.
  buildFields(root, top);
  buildLists(root, top + 92);
  updateStartButton();
  updateEndButton();
  // Shows the option line as a side effect in bus and car mode, so the line that hides it again
  // has to come later.
  setSearchOptionLabel(curMode_);
  searchHistoryTable_->setHidden(false);
  searchLineView_->setHidden(true);
  searchingView_->setHidden(true);
  resultTableView_->setHidden(true);
  messageArea_->setHidden(true);

  bool added = false;
  auto& history = RouteSearchHistoryManager::defaultManager();
  // Points handed in from outside did not pass through the editor, so those without a proper name
  // are put into the history here.
  if (endPoint_ && needsHistoryEntry(endPoint_)) {
    history.addRecord(*endPoint_);
    added = true;
  }
  if (startPoint_ && startPoint_->name() != GVPointInfo::kCurrentLocationName && needsHistoryEntry(startPoint_)) {
    history.addRecord(*startPoint_);
    added = true;
  }
  if (added) searchHistoryTable_->reloadData();
  // With both ends known this starts a search at once, and it touches the tables and panels, so it
  // must stay after their creation.
  calculateIfNeeded();
  // This cell is the extra row behind the last record; a tap on it is recognised in
  // tableViewDidSelectRowAtIndexPath by its row number.
  clearCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "ClearCell");
  clearCell_->setFrame(Rect(0, 0, searchHistoryTable_->bounds().width(), 60));
  clearCell_->textLabel().setText("清空历史记录");
  clearCell_->textLabel().setTextAlignment(TextAlignment::Center);
  clearCell_->textLabel().setTextColor(Color::white(0.4));
  historyDataSource_.setClearCell(clearCell_);
}

// Builds the block with the two end buttons and the exchange button. The members keep plain
// pointers, while the view tree owns the objects.
void GVRouteSearchViewController::buildFields(View& root, double top) {
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto weakSelf = [weak] { return std::static_pointer_cast<GVRouteSearchViewController>(weak.lock()); };
  auto fields = std::make_shared<View>(Rect(0, top, width, 92));
  fields->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  fields->setBackgroundColor(Color::white(1));
  root.addSubview(fields);
  // Slot 0 starts at y 4 and slot 1 at y 48, each 40 high, so the second ends at 88 and leaves 4
  // of the 92 free. With a width of 320 the buttons end at x 260 and the exchange button starts at
  // 268.
  for (int slot = 0; slot < 2; ++slot) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(10, 4 + slot * 44, width - 70, 40));
    button->setBackgroundColor(Color::rgb255(248, 248, 248));
    auto holder = makeLabel(Rect(8, 10, 40, 20), 13, Color::white(0.4));
    auto hint = makeLabel(Rect(50, 8, width - 130, 24), 16, kGrey);
    // The labels lie on top of the button. With interaction switched off, touches on them go to
    // the button instead.
    holder->setUserInteractionEnabled(false);
    hint->setUserInteractionEnabled(false);
    button->addSubview(holder);
    button->addSubview(hint);
    // The slot is captured by value because the loop variable is gone by the time of a tap.
    button->addTarget(this, ControlEventTouchUpInside, [weakSelf, slot](Control&, const Event*) {
      if (auto s = weakSelf()) slot == 0 ? s->handleEditStartPoint() : s->handleEditEndPoint();
    });
    fields->addSubview(button);
    (slot == 0 ? startView_ : endView_) = button.get();
    (slot == 0 ? startPlaceHolder_ : endPlaceHolder_) = holder.get();
    (slot == 0 ? startPlaceHint_ : endPlaceHint_) = hint.get();
  }
  auto exchange = Button::buttonWithType(ButtonType::Custom);
  exchange->setFrame(Rect(width - 52, 26, 40, 40));
  exchange->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  // Falls back to a text arrow when the image can't be loaded, so the button stays visible.
  if (auto image = imageNamed("button_exchange.png")) {
    exchange->setImage(image, ControlStateNormal);
  } else {
    exchange->setTitle("⇅", ControlStateNormal);
    exchange->setTitleColor(kBlue, ControlStateNormal);
    exchange->titleLabel().setFont(Font::systemFont(22));
  }
  exchange->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->handleExchangeButton();
  });
  fields->addSubview(exchange);
  exchangeButton_ = exchange.get();
}

// Stacks the option line, both tables, the waiting sign and the message area in one panel. They
// overlap, and what the user sees depends on which of them are hidden.
void GVRouteSearchViewController::buildLists(View& root, double top) {
  const double width = root.bounds().width();
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto weakSelf = [weak] { return std::static_pointer_cast<GVRouteSearchViewController>(weak.lock()); };
  auto panel = std::make_shared<View>(Rect(0, top, width, root.bounds().height() - top));
  panel->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root.addSubview(panel);
  resultPanel_ = panel.get();
  const double height = panel->bounds().height();

  auto line = std::make_shared<View>(Rect(0, 0, width, 40));
  line->setBackgroundColor(Color::rgb255(250, 250, 250));
  auto option = Button::buttonWithType(ButtonType::Custom);
  option->setFrame(Rect(0, 0, width, 40));
  option->setTitleColor(Color::white(0.3), ControlStateNormal);
  option->titleLabel().setFont(Font::systemFont(14));
  option->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  option->setTitleEdgeInsets(EdgeInsets{0, 8, 0, 0});
  option->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->handleSearchOpt();
  });
  line->addSubview(option);
  // The tag ends 20 short of the right border. setSearchOptionLabel changes its width later but
  // keeps that edge.
  auto tag = std::make_shared<ImageView>(Rect(width - 72, 6, 52, 28));
  line->addSubview(tag);
  panel->addSubview(line);
  searchLineView_ = line.get();
  routeOptionBtn_ = option.get();
  searchOptionImageView_ = tag.get();

  auto s = self();
  historyFrame_ = Rect(0, 4, width, height - 4);
  // Round 0 makes the history table, round 1 the result table, which leaves 40 at the top for the
  // option line. Both have this screen as data source and delegate, so every table method must
  // first check which table is asking.
  for (int i = 0; i < 2; ++i) {
    auto table = std::make_shared<TableView>(i == 0 ? historyFrame_ : Rect(0, 40, width, height - 40));
    table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
    table->setBackgroundColor(Color::clear());
    table->setDataSource(s);
    table->setDelegate(s);
    panel->addSubview(table);
    (i == 0 ? searchHistoryTable_ : resultTableView_) = table.get();
  }
  std::weak_ptr<ViewController> weakScreen = weak_from_this();
  // taxiLine_ owns the footer's content and its callback, and the table is given just the view, so
  // the object must live as long as the screen.
  taxiLine_ = std::make_unique<RouteTaxiLine>(width, [weakScreen] {
    if (auto screen = std::static_pointer_cast<GVRouteSearchViewController>(weakScreen.lock())) screen->callTaxiDelegate();
  });
  // Stays hidden until handleRouteResult finds taxi fees in an answer.
  taxiLine_->footView()->setHidden(true);
  resultTableView_->setTableFooterView(taxiLine_->footView());

  auto searching = std::make_shared<View>(Rect(0, 60, width, 40));
  auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator->setFrame(Rect(width / 2 - 60, 10, 20, 20));
  searching->addSubview(indicator);
  auto searchingLabel = makeLabel(Rect(width / 2 - 32, 8, 120, 24), 15, Color::white(0.4));
  searchingLabel->setText("正在搜索...");
  searching->addSubview(searchingLabel);
  panel->addSubview(searching);
  searchingView_ = searching.get();
  indicatorView_ = indicator.get();

  auto message = std::make_shared<View>(Rect(0, 40, width, 160));
  auto image = std::make_shared<ImageView>(imageNamed("route_no_result.png"));
  image->setFrame(Rect(width / 2 - 24, 10, 48, 48));
  message->addSubview(image);
  auto label = makeLabel(Rect(10, 66, width - 20, 24), 15, Color::white(0.4));
  label->setTextAlignment(TextAlignment::Center);
  message->addSubview(label);
  auto retry = Button::buttonWithType(ButtonType::Custom);
  retry->setFrame(Rect(width / 2 - 60, 100, 120, 40));
  retry->setTitle("重试", ControlStateNormal);
  retry->setTitleColor(kBlue, ControlStateNormal);
  // The cap of 4 keeps the left edge of the picture unstretched. A missing picture leaves a plain
  // text button.
  if (auto normal = imageNamed("button_route_normal.png")) retry->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
  if (auto press = imageNamed("button_route_press.png")) retry->setBackgroundImage(press->stretchableImage(4, 0), ControlStateHighlighted);
  retry->addTarget(this, ControlEventTouchUpInside, [weakSelf](Control&, const Event*) {
    if (auto s = weakSelf()) s->handleRefresh();
  });
  message->addSubview(retry);
  panel->addSubview(message);
  messageArea_ = message.get();
  alertLabel_ = label.get();
  alertBtn_ = retry.get();
}

// ---- Fields and roles.

std::string GVRouteSearchViewController::remembered(bool slotA) const {
  // Slot A is the field held in startView_, whatever role it plays now. The texts are stored by
  // role, so the slot must be translated: before an exchange slot A reads startPointStr_, after
  // one it reads endPointStr_. Since an exchange also swaps the strings, a text "X" typed in slot
  // A is still found there.
  return (slotA != exchanged_) ? startPointStr_ : endPointStr_;
}

// Picks the string by the same rule as remembered, so what is written for a slot is read back for
// it.
void GVRouteSearchViewController::setRemembered(bool slotA, std::string text) {
  ((slotA != exchanged_) ? startPointStr_ : endPointStr_) = std::move(text);
}

void GVRouteSearchViewController::updateField(Label* holder, Label* hint, const std::shared_ptr<GVPointInfo>& point,
                                              bool startRole) {
  // The labels are null until viewDidLoad has run; setting an end earlier simply skips the
  // drawing, which viewDidLoad does later.
  if (!holder || !hint) return;
  holder->setText(startRole ? "起点" : "终点");
  if (point) {
    hint->setText(point->name());
    hint->setTextColor(kBlue);
  } else {
    hint->setText(startRole ? "选择起点" : "选择目的地");
    hint->setTextColor(kGrey);
  }
}

// startPoint_ belongs to slot A, not to the start role. After an exchange the same point is drawn
// with the caption "终点".
void GVRouteSearchViewController::updateStartButton() {
  updateField(startPlaceHolder_, startPlaceHint_, startPoint_, !exchanged_);
}

void GVRouteSearchViewController::updateEndButton() { updateField(endPlaceHolder_, endPlaceHint_, endPoint_, exchanged_); }

// Swaps the roles and not the points: startPoint_ and endPoint_ stay in their slots, the flag
// flips, and the views trade places. The remembered texts are stored by role, so they must be
// swapped with the flag.
void GVRouteSearchViewController::handleExchangeButton() {
  countEvent("I_R_S_EX");
  exchanged_ = !exchanged_;
  std::swap(startPointStr_, endPointStr_);
  if (startView_ && endView_) {
    // Both frames are copied first; reading the second one after the first view had moved would
    // put both views in the same place.
    const Rect a = startView_->frame();
    const Rect b = endView_->frame();
    View::animateWithDuration(0.2, [&] {
      startView_->setFrame(b);
      endView_->setFrame(a);
    });
  }
  updateStartButton();
  updateEndButton();
  calculateIfNeeded();
}

// Undoes an exchange without animation and without a new search. It does nothing when the roles
// are already in their first order, so repeated calls are harmless.
void GVRouteSearchViewController::resetRoutePoints() {
  if (!exchanged_) return;
  exchanged_ = false;
  std::swap(startPointStr_, endPointStr_);
  if (startView_ && endView_) {
    const Rect a = startView_->frame();
    startView_->setFrame(endView_->frame());
    endView_->setFrame(a);
  }
  updateStartButton();
  updateEndButton();
}

// ---- Editing an end.

GVRouteEditViewController* GVRouteSearchViewController::editViewController() const {
  // Returns null when no editor is open, since editSlot closes one side before it opens the other.
  if (startEditViewController_) return startEditViewController_.get();
  return endEditViewController_.get();
}

// Opens the editor for one slot and lets go of the one for the other slot. The old page loses its
// delegate first, so a late callback from it can't be taken for an edit of the wrong end.
void GVRouteSearchViewController::editSlot(bool slotA) {
  auto& other = slotA ? endEditViewController_ : startEditViewController_;
  if (other) other->setDelegate(nullptr);
  other.reset();
  auto page = std::make_shared<GVRouteEditViewController>();
  page->setDelegate(self());
  (slotA ? startEditViewController_ : endEditViewController_) = page;
  // The page is told the role, not the slot: slot A after an exchange edits the destination, since
  // true != true gives false.
  page->setIsFromStartPoint(slotA != exchanged_);
  page->setCacheString(remembered(slotA));
  // The page is already stored in its slot pointer here, because the callbacks find the edited end
  // by comparing that pointer.
  page->doEnterAnimation(*this);
  // The same tap is counted under different keys, depending on whether results are on screen.
  if (!resultTableView_ || resultTableView_->isHidden()) {
    countEvent(slotA ? "I_R_S_I_C" : "I_R_E_I_C");
  } else if (slotA) {
    countByMode("I_R_B_S_R", "I_R_C_S_R", "I_R_W_S_R");
  } else {
    countByMode("I_R_B_E_R", "I_R_C_E_R", "I_R_W_E_R");
  }
}

void GVRouteSearchViewController::handleEditStartPoint() { editSlot(true); }
void GVRouteSearchViewController::handleEditEndPoint() { editSlot(false); }

void GVRouteSearchViewController::closeEditScreen(GVRouteEditViewController& page) {
  // The slot pointers reset below may be the last owners of the page, and the caller still holds a
  // reference to it.
  auto keep = page.shared_from_this();
  page.setDelegate(nullptr);
  page.doExitAnimation(*this);
  if (startEditViewController_.get() == &page) startEditViewController_.reset();
  if (endEditViewController_.get() == &page) endEditViewController_.reset();
}

void GVRouteSearchViewController::editViewControllerDidFinishedEdit(GVRouteEditViewController& page,
                                                                    const std::shared_ptr<GVPointInfo>& point, bool toSave) {
  // A null point leaves the editor open and the end unchanged.
  if (!point) return;
  // The current location and points whose coordinates are still the default value stay out of the
  // history, as neither could be used again as a fixed place.
  if (point->name() != GVPointInfo::kCurrentLocationName && point->mapPoint() != _ZGMapPoint{}) {
    RouteSearchHistoryManager::defaultManager().addRecord(*point);
    if (searchHistoryTable_) searchHistoryTable_->reloadData();
  }
  // Must be worked out before closeEditScreen, which clears the pointer being compared.
  const bool slotA = startEditViewController_.get() == &page;
  if (slotA) {
    startPoint_ = point;
    updateStartButton();
  } else {
    endPoint_ = point;
    updateEndButton();
  }
  // Without toSave an empty text is stored, so the next editor for this slot doesn't open with an
  // outdated one.
  setRemembered(slotA, toSave ? point->name() : std::string());
  // The editor is closed before the search, so an alert or result from calculateIfNeeded appears
  // with this screen in front.
  closeEditScreen(page);
  calculateIfNeeded();
}

void GVRouteSearchViewController::editViewControllerDidCancel(GVRouteEditViewController& page) { closeEditScreen(page); }

// Takes a point picked outside the editor's own finish callback. It goes to the start slot if that
// editor is open, and otherwise to the end slot, even when no editor is open. The editor is
// dropped without its exit animation.
void GVRouteSearchViewController::didPickItem(const std::shared_ptr<GVPointInfo>& point) {
  if (!point) return;
  RouteSearchHistoryManager::defaultManager().addRecord(*point);
  if (searchHistoryTable_) searchHistoryTable_->reloadData();
  if (startEditViewController_) {
    startPoint_ = point;
    startEditViewController_->setDelegate(nullptr);
    startEditViewController_.reset();
    updateStartButton();
  } else {
    endPoint_ = point;
    if (endEditViewController_) endEditViewController_->setDelegate(nullptr);
    endEditViewController_.reset();
    updateEndButton();
  }
  calculateIfNeeded();
}

// ---- Mode and preferences.

void GVRouteSearchViewController::countByMode(const char* bus, const char* car, const char* walk) const {
  // A mode that is neither bus nor car is counted as walk.
  countEvent(curMode_ == ModeBus ? bus : curMode_ == ModeCar ? car : walk);
}

void GVRouteSearchViewController::segmentDidChange() {
  countEvent("I_R_TYP");
  // Without the control the current mode is passed, which selectMode ignores.
  selectMode(iconsegmentControl_ ? iconsegmentControl_->selectedSegmentIndex() : curMode_);
}

// Brings the control, the option line and the saved mode into step. setSearchOptionLabel comes
// first because it sets curMode_, and the search started by saveRouteMode reads it.
void GVRouteSearchViewController::selectMode(int mode) {
  if (iconsegmentControl_ && iconsegmentControl_->selectedSegmentIndex() != mode) iconsegmentControl_->setSelectedSegmentIndex(mode);
  if (mode == curMode_) return;
  setSearchOptionLabel(mode);
  saveRouteMode(mode == ModeBus ? "Bus" : mode == ModeCar ? "Car" : "Walk");
}

void GVRouteSearchViewController::saveRouteMode(const std::string& mode) {
  // An unchanged saved mode ends here: no notification and no new search.
  if (storedMode() == mode) return;
  auto& defaults = UserDefaults::standard();
  defaults.setObject(kCalculateRouteModeKey, Value(mode));
  defaults.synchronize();
  NotificationCenter::defaultCenter().post(GVRouteCalculateModeDidChange);
  // Must follow the write above, because calculateIfNeeded chooses the query from the saved text
  // and not from curMode_.
  calculateIfNeeded();
}

// Sets the current mode and lays out the option line for it. The mode is stored even before the
// views exist, hence the early return after it.
void GVRouteSearchViewController::setSearchOptionLabel(int mode) {
  curMode_ = mode;
  if (!searchLineView_) return;
  const double width = resultPanel_->bounds().width();
  const double height = resultPanel_->bounds().height();
  if (mode == ModeWalk) {
    searchLineView_->setHidden(true);
    // Walking has no options, so the results move up into the room of the option line. The history
    // frame starts at y 4 and is 4 shorter than the panel, so this gives y 0 and the full height.
    resultTableView_->setFrame(Rect(0, historyFrame_.y() - 4, width, historyFrame_.height() + 4));
    return;
  }
  resultTableView_->setFrame(Rect(0, 40, width, height - 40));
  if (mode == ModeCar) {
    // The tag belongs to the bus preference and would otherwise remain after a switch to car.
    searchOptionImageView_->setImage(nullptr);
    std::string title = "路线选项";
    if (noExpress_ && noToll_) {
      title = stringWithFormat("%@、%@", {"不走高速", "避开收费路段"});
    } else if (noExpress_) {
      title = "不走高速";
    } else if (noToll_) {
      title = "避开收费路段";
    }
    routeOptionBtn_->setTitle(title, ControlStateNormal);
  } else {
    static constexpr const char* kTags[] = {nullptr, "tag_1.png", "tag_2.png", "tag_3.png", "tag_subway.png", "tag_bus.png"};
    // Preference 0 has no tag, and a value outside 0 to 5 is treated the same way instead of
    // reading past the array.
    const char* image = busSearchCond_ >= 0 && busSearchCond_ < 6 ? kTags[busSearchCond_] : nullptr;
    searchOptionImageView_->setImage(image ? imageNamed(image) : nullptr);
    // The subway and bus tags are wider than the numbered ones; the tag keeps its right edge.
    const Rect tag = searchOptionImageView_->frame();
    const double tagWidth = busSearchCond_ >= 4 ? 64 : 52;
    // With a width of 320 the tag ends at 300: preference 4 puts it at x 236 with width 64, and
    // going back to preference 1 puts it at 248 with width 52.
    searchOptionImageView_->setFrame(Rect(tag.maxX() - tagWidth, tag.y(), tagWidth, tag.height()));
    routeOptionBtn_->setTitle("路线选项", ControlStateNormal);
  }
  searchLineView_->setHidden(false);
}

// Opens the preference page with the present values; the answer comes back through getOption. Car
// values are read from the user defaults, while the bus value exists only in busSearchCond_.
void GVRouteSearchViewController::handleSearchOpt() {
  auto page = std::make_shared<GVRouteSearchOptionViewController>();
  page->setDelegate(self());
  auto& defaults = UserDefaults::standard();
  if (curMode_ == ModeCar) {
    countEvent("I_R_C_O_C");
    // Fee goes before free here, the order setOption expects, although the constructor reads them
    // the other way round.
    page->setOption(2, static_cast<int>(defaults.integerForKey(kCarOptionKey)), defaults.boolForKey(kCarFeeKey),
                    defaults.boolForKey(kCarFreeKey));
  } else if (curMode_ == ModeBus) {
    countEvent("I_R_B_O_C");
    page->setOption(1, busSearchCond_, false, false);
  }
  if (auto* navigation = routeScreenNavigation(*this)) navigation->pushViewController(page, true);
}

// Receives the choice from the preference page. The current mode decides what the number means, so
// the same option 2 is a car preference in one mode and a bus preference in the other. Unchanged
// values start no search, and walk mode ignores the call.
void GVRouteSearchViewController::getOption(int option, bool fee, bool free) {
  auto& defaults = UserDefaults::standard();
  if (curMode_ == ModeCar) {
    if (option != carSearchCond_ || fee != noToll_ || free != noExpress_) {
      defaults.setInteger(kCarOptionKey, option);
      carSearchCond_ = option;
      defaults.setBool(kCarFreeKey, free);
      noExpress_ = free;
      defaults.setBool(kCarFeeKey, fee);
      noToll_ = fee;
      // The fields must be set by now, since both the title and the query are built from them.
      setSearchOptionLabel(ModeCar);
      calculateIfNeeded();
    }
  } else if (curMode_ == ModeBus && option != busSearchCond_) {
    // Kept in memory and not written to the defaults, so a new screen begins with the preference
    // at its default.
    busSearchCond_ = option;
    setSearchOptionLabel(ModeBus);
    calculateIfNeeded();
  }
  defaults.synchronize();
}

// ---- The request.

double GVRouteSearchViewController::distanceBetweenEnds() const {
  // A missing end gives 0, which stays under the walking limit. Callers divide by 1000 to compare
  // with kilometres.
  if (!startPoint_ || !endPoint_) return 0;
  return CoordinateTransformer::distanceBetweenClientPoint1(startPoint_->mapPoint(), endPoint_->mapPoint());
}

// The single entry to a search, called after each change that may affect it. It returns quietly
// while an end or the view is missing, so callers needn't check. After that it ends in one of four
// ways: waiting for a position, an alert for equal ends, the too-far hint, or a queued request.
void GVRouteSearchViewController::calculateIfNeeded() {
  if (!startPoint_ || !endPoint_ || !isViewLoaded()) return;
  // Cleared first, and set again below if the position is still unknown, so the flag reflects the
  // latest attempt.
  waitingForUserLocation_ = false;
  for (const auto& point : {startPoint_, endPoint_}) {
    // The coordinates of a current-location point are refreshed for each search; other points keep
    // theirs.
    if (point->name() != GVPointInfo::kCurrentLocationName) continue;
    const auto position = screenEnvironment().userPosition ? screenEnvironment().userPosition() : std::nullopt;
    if (!position) {
      // From here either handleUserLocationDidChange or the delayed locationdown takes the search
      // up again.
      waitingForUserLocation_ = true;
      std::weak_ptr<ViewController> weak = weak_from_this();
      RunLoop::main().performAfterDelay(this, kLocationWaitSeconds, [weak] {
        if (auto s = std::static_pointer_cast<GVRouteSearchViewController>(weak.lock())) s->locationdown();
      });
      return;
    }
    point->setMapPoint(*position);
  }
  // Checked after the position is filled in, so a chosen place that equals the user's own position
  // is caught too.
  if (startPoint_->mapPoint() == endPoint_->mapPoint()) {
    showAlert(std::string(), "起终点相同，请重新输入");
    resultTableView_->setHidden(true);
    searchHistoryTable_->setHidden(false);
    return;
  }
  // Removes the message of the previous search, which would otherwise cover the new result.
  if (netError_) hideMessage();

  auto& manager = RouteSearchDataManager::defaultManager();
  // The parameter object belongs to the manager and is reused between searches, so the city names
  // are emptied to keep old ones out of this query.
  auto parameter = manager.searchParameter();
  parameter->setStartCity(std::string());
  parameter->setDestCity(std::string());
  // The ends are taken by role here, not by slot, since the fields may have been exchanged.
  parameter->setStartPoint(startRolePoint());
  parameter->setDestPoint(destRolePoint());

  tooFarToWalk_ = false;
  // A walk beyond the limit is answered on the spot: no request is sent, and the flag makes the
  // result table show one hint row that leads to car mode.
  if (curMode_ == ModeWalk && distanceBetweenEnds() / 1000 > kWalkLimitKilometres) {
    tooFarToWalk_ = true;
    searchHistoryTable_->setHidden(true);
    resultTableView_->setHidden(false);
    resultTableView_->reloadData();
    searchLineView_->setHidden(true);
    taxiLine_->footView()->setHidden(true);
    return;
  }
  const std::string mode = storedMode();
  std::string url;
  if (mode == "Car") {
    // Any car preference other than 0 is sent as 2; 0 stays 0.
    parameter->setCond(carSearchCond_ != 0 ? 2 : 0);
    parameter->setNoExpress(noExpress_);
    parameter->setNoToll(noToll_);
    url = manager.buildRouteSearchQuery();
  } else if (mode.empty() || mode == "Bus") {
    // The default row 0, for instance, is sent as 3.
    parameter->setCond(busConditionFor(busSearchCond_));
    url = manager.buildBusSearchQuery();
  } else {
    url = manager.buildWalkSearchQuery();
  }
  // Reset before the request, because the flag from an earlier bus answer would replace the new
  // routes with the hint row.
  crossCity_ = false;
  auto& pool = GVConnectionPool::defaultConnectionPool();
  // Withdraws this screen's earlier request, so the answer to old ends or an old mode can't
  // overwrite the new one.
  pool.removeTask(this);
  lastRequestURL_ = url;
  platform::log(LogLevel::Info, kSearchScreenTag, "route request: " + url);
  pool.addTask(GVConnectionItem::itemWithCmd(kRouteSearchCommand, url, self(), {}));
  searchHistoryTable_->setHidden(true);
  resultTableView_->setHidden(true);
  searchLineView_->setHidden(curMode_ == ModeWalk);
  // Also disables the option button; both connection callbacks undo this as their first step.
  setSearching(true);
}

// Can be called before the views exist, as the location observer is active from construction, so
// each pointer is tested.
void GVRouteSearchViewController::setSearching(bool searching) {
  if (searchingView_) searchingView_->setHidden(!searching);
  if (indicatorView_) searching ? indicatorView_->startAnimating() : indicatorView_->stopAnimating();
  if (routeOptionBtn_) routeOptionBtn_->setEnabled(!searching);
}

void GVRouteSearchViewController::handleUserLocationDidChange() {
  // Position changes arrive regularly; without this test each one would start a new search.
  if (!waitingForUserLocation_) return;
  const bool valid = screenEnvironment().userPosition && screenEnvironment().userPosition().has_value();
  if (valid) {
    calculateIfNeeded();
  } else {
    // The flag stays set, so a later valid position still starts the search.
    setSearching(false);
  }
}

// Runs when the waiting time is over. It tries once more and otherwise alerts the user, while the
// waiting flag stays set for a late position.
void GVRouteSearchViewController::locationdown() {
  const bool valid = screenEnvironment().userPosition && screenEnvironment().userPosition().has_value();
  if (valid) {
    calculateIfNeeded();
  } else {
    showAlert("定位失败", "请检查定位服务是否开启");
  }
}

void GVRouteSearchViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  setSearching(false);
  const auto text = item->responseString(true);
  std::shared_ptr<RouteResult> result;
  // An answer without text or one that can't be parsed leaves result null, which handleRouteResult
  // treats like an answer without routes.
  if (text) result = RouteSearchParser().parseRoute(*text);
  platform::log(LogLevel::Info, kSearchScreenTag,
                result ? stringWithFormat("route answer: %d routes", {static_cast<int64_t>(result->routes.size())})
                       : std::string("route answer: not usable"));
  handleRouteResult(result);
}

void GVRouteSearchViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const Error&) {
  setSearching(false);
  // An empty function counts as reachable, which leads to the general text. Both cases offer the
  // retry button.
  const bool unreachable = screenEnvironment().isNetworkUnreachable && screenEnvironment().isNetworkUnreachable();
  showMessage(unreachable ? "您的网络不可用，请检查网络设置后重试!" : "网络故障，请稍后重试！", true);
}

// Puts a message in place of the results. netError_ is set for every message, including "没有查询结果！",
// and tells calculateIfNeeded that there is one to remove.
void GVRouteSearchViewController::showMessage(const std::string& text, bool retry) {
  alertLabel_->setText(text);
  netError_ = true;
  messageArea_->setHidden(false);
  alertBtn_->setHidden(!retry);
  searchLineView_->setHidden(true);
  resultTableView_->setHidden(true);
}

void GVRouteSearchViewController::hideMessage() {
  messageArea_->setHidden(true);
  netError_ = false;
}

void GVRouteSearchViewController::handleRefresh() {
  // Hidden first, because calculateIfNeeded can return early, before it reaches its own call of
  // hideMessage.
  hideMessage();
  calculateIfNeeded();
}

// ---- Answers.

void GVRouteSearchViewController::handleRouteResult(const std::shared_ptr<RouteResult>& result) {
  auto& manager = RouteSearchDataManager::defaultManager();
  // Stored twice: the manager's copy serves pushMapView, the member serves the table methods. Both
  // must refer to the same result, or a tapped row would open a different route.
  manager.setResult(result);
  routeResult_ = result;
  // The footer needs a fee list that is present and not empty; otherwise it is hidden, so the line
  // of an earlier answer disappears.
  const bool taxi = result && result->taxiFees && !result->taxiFees->empty();
  if (taxi) taxiLine_->fill(result->taxiFeeString.value_or(std::string()));
  taxiLine_->footView()->setHidden(!taxi);
  resultTableView_->reloadData();
  if (result && result->hasRoutes()) {
    const auto& first = result->routes.front();
    auto parameter = manager.searchParameter();
    // Ends sent without usable coordinates take them from the first route of the answer;
    // coordinates that are already there are left alone.
    if (!parameter->isStartPointAvailable() && first->startPoint) parameter->startPoint()->setMapPoint(first->startPoint->mapPoint());
    if (!parameter->isDestPointAvailable() && first->endPoint) parameter->destPoint()->setMapPoint(first->endPoint->mapPoint());
    // Car and walk answers can go straight to the map with the first route. viewhasLoad_ is true
    // until viewDidAppear clears it, so while it is set the push is put off through dataIsReady_,
    // and no other screen is pushed before this one has appeared.
    if (isJumpToMap_ && (curMode_ == ModeCar || curMode_ == ModeWalk)) {
      result->selectedRouteIndex = 0;
      if (viewhasLoad_) {
        dataIsReady_ = true;
      } else {
        pushMapView();
      }
    }
    resultTableView_->setHidden(false);
    resultTableView_->scrollRectToVisible(Rect(0, 0, 2, 2), false);
    // Comes after the jump above because it clears isJumpToMap_; later answers on this page then
    // stay in the list.
    if (disableBackButton_) handleUIOfResultForToolbar();
  } else if (curMode_ == ModeBus) {
    // Set for each bus answer without routes, unusable ones included. The table then has one hint
    // row instead of none, which is why it is reloaded again after the reload above.
    crossCity_ = true;
    resultTableView_->setHidden(false);
    resultTableView_->reloadData();
    if (disableBackButton_) handleUIOfResultForToolbar();
  } else if (curMode_ == ModeCar) {
    showMessage("没有查询结果！", false);
    if (disableBackButton_) handleUIOfResultForToolbar();
  } else {
    // A walk answer without routes: the same message as by car, so the screen is never blank.
    showMessage("没有查询结果！", false);
  }
  // Counted for every answer that arrives, with or without routes; failed requests don't get here.
  countByMode("I_R_S_B", "I_R_S_C", "I_R_S_W");
}

void GVRouteSearchViewController::callTaxiDelegate() {
  countByMode("I_R_L_B_TAXI", "I_R_L_C_TAXI", "I_R_L_W_TAXI");
  callTaxi(startRolePoint(), destRolePoint());
}

void GVRouteSearchViewController::callTaxi(const std::shared_ptr<GVPointInfo>& start,
                                           const std::shared_ptr<GVPointInfo>& end) {
  // With no caller installed the tap is just logged, as calling an empty function would throw.
  if (!taxiCaller()) {
    platform::log(LogLevel::Info, kSearchScreenTag, "taxi ordering is not in this build");
    return;
  }
  taxiCaller()(start, end);
}

void GVRouteSearchViewController::pushMapView() {
  const auto result = RouteSearchDataManager::defaultManager().result();
  // This block serves the log alone. The index counts from 0 and is logged from 1, so index 0 of 3
  // reads "route 1 of 3".
  if (result) {
    if (auto route = result->selectedRoute()) {
      platform::log(LogLevel::Info, kSearchScreenTag,
                    stringWithFormat("route %d of %d chosen: %@", {result->selectedRouteIndex + 1,
                                                                  static_cast<int64_t>(result->routes.size()),
                                                                  route->description}));
    }
  }
  // A pushed screen tells the main screen first and then leaves for the map; the route tab's page
  // brings the map forward first.
  auto& center = NotificationCenter::defaultCenter();
  NavigationController* navigation = routeScreenNavigation(*this);
  if (!disableBackButton_) center.post(kGVShowRouteMiniDetailNotification);
  if (navigation) ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
  if (disableBackButton_) center.post(kGVShowRouteMiniDetailNotification);
}

void GVRouteSearchViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Everything below runs once, on the first appearance; coming back from the map must not push it
  // again.
  if (!viewhasLoad_) return;
  viewhasLoad_ = false;
  if (dataIsReady_) {
    // Cleared before the push, so the waiting result is used a single time.
    dataIsReady_ = false;
    pushMapView();
  }
}

// Gives the page without a back button a way to leave its results, and stops further answers from
// jumping to the map. handleBackButton and cancel undo the two.
void GVRouteSearchViewController::handleUIOfResultForToolbar() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  navigationBar_->setBackBarButtonItem("导航", this, [weak](Control&, const Event*) {
    if (auto s = std::static_pointer_cast<GVRouteSearchViewController>(weak.lock())) s->handleBackButton();
  });
  isJumpToMap_ = false;
}

// ---- Back and cancel.

void GVRouteSearchViewController::handleBackButton() {
  // The step back is counted only when results are being left, not the history list.
  if (resultTableView_ && !resultTableView_->isHidden()) countByMode("I_R_L_B_BACK", "I_R_L_C_BACK", "I_R_L_W_BACK");
  if (!disableBackButton_) return cancel();
  // The route tab's page: its bus preference is dropped and the main screen slides it back.
  searchHistoryTable_->reloadData();
  if (busSearchCond_ != 0) {
    busSearchCond_ = 0;
    searchOptionImageView_->setImage(nullptr);
  }
  // Restores the jump that handleUIOfResultForToolbar had switched off, so the next search behaves
  // like the first.
  isJumpToMap_ = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The clean-up is handed over as a callback inside the notification, so the page isn't emptied
  // at this point.
  GVViewSwitchAnimation request{false, [weak] {
    if (auto s = std::static_pointer_cast<GVRouteSearchViewController>(weak.lock())) s->cancel();
  }};
  NotificationCenter::defaultCenter().post(GVHandleViewSwitchAnimationNotification, std::move(request));
}

// Ends the search. A pushed screen clears the manager and is popped; the lasting page is set back
// to its opening state, because the same object is used again.
void GVRouteSearchViewController::cancel() {
  // Comes first, so an answer on its way can't fill the screen that is being emptied.
  GVConnectionPool::defaultConnectionPool().removeTask(this);
  // The pop can release the navigation stack's hold on this object while the method is still
  // running.
  auto keep = shared_from_this();
  if (!disableBackButton_) {
    RouteSearchDataManager::defaultManager().clear();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return;
  }
  // Takes away the button added by handleUIOfResultForToolbar.
  navigationBar_->setLeftBarView(nullptr);
  RouteSearchDataManager::defaultManager().clearData();
  searchHistoryTable_->reloadData();
  searchHistoryTable_->setHidden(false);
  resultTableView_->setHidden(true);
  startPoint_ = GVPointInfo::currentLocation();
  endPoint_.reset();
  updateStartButton();
  updateEndButton();
  startPointStr_.clear();
  endPointStr_.clear();
}

void GVRouteSearchViewController::showAlert(const std::string& title, const std::string& message,
                                            std::vector<std::string> others) {
  // Kept in a member so the alert stays alive while shown; a second alert replaces the first. The
  // delegate is empty, so its buttons cause no action here.
  alert_ = std::make_shared<AlertView>(title, message, std::weak_ptr<AlertViewDelegate>(), std::string(kOK), std::move(others));
  alert_->show();
}

// ---- Tables.

const JsonRoute* GVRouteSearchViewController::routeAtRow(int row) const {
  // Returns null for a row out of range or when there is no result. The pointer is borrowed from
  // routeResult_ and must not be kept past the next answer.
  if (!routeResult_ || row < 0 || row >= static_cast<int>(routeResult_->routes.size())) return nullptr;
  return routeResult_->routes[static_cast<size_t>(row)].get();
}

int GVRouteSearchViewController::tableViewNumberOfRowsInSection(TableView& table, int) {
  if (&table == searchHistoryTable_) return historyDataSource_.tableViewNumberOfRowsInSection(table, 0);
  // These cases show one hint row instead of routes. The cell, height and tap methods test for the
  // same cases, so a change here has to be made there as well.
  if ((curMode_ == ModeBus && crossCity_) || (curMode_ == ModeWalk && tooFarToWalk_)) return 1;
  return routeResult_ ? static_cast<int>(routeResult_->routes.size()) : 0;
}

std::shared_ptr<TableViewCell> GVRouteSearchViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                            const IndexPath& path) {
  if (&table == searchHistoryTable_) return historyDataSource_.tableViewCellForRowAtIndexPath(table, path);

  // The hint cases come before the route lookup, since their single row has no route behind it.
  if (curMode_ == ModeBus && crossCity_) {
    countEvent("I_R_B_C_S");
    return RouteResultCells::hintCell(table, RouteResultCells::kNoBusResult, "routedetail_mini_line.png", false);
  }
  if (curMode_ == ModeWalk && (tooFarToWalk_ || distanceBetweenEnds() / 1000 > kWalkLimitKilometres)) {
    countEvent("I_R_W_C_S");
    return RouteResultCells::hintCell(table, RouteResultCells::kTooFarToWalk, "routedetail_mini_line.png", true);
  }
  const JsonRoute* route = routeResult_ ? routeAtRow(path.row) : nullptr;
  // A row without a route gets an empty cell, because the table must be given one.
  if (!route) return RouteResultCells::hintCell(table, std::string(), "routedetail_mini_line.png", false);
  // A walking route inside a bus answer is shown as advice to walk; a tap on it in row 0 switches
  // the mode.
  if (curMode_ == ModeBus && route->isTypeWalk()) {
    countEvent("I_R_B_W_S");
    return RouteResultCells::hintCell(table, RouteResultCells::kBetterWalked, "routedetailnamebk.png", true);
  }
  if (route->isTypeCar()) return RouteResultCells::carCell(table, *route);
  if (route->isTypeWalk()) return RouteResultCells::walkCell(table, *route);
  return RouteResultCells::busCell(table, *route, view()->bounds().width(), busSearchCond_ == 0);
}

std::optional<double> GVRouteSearchViewController::tableViewHeightForRowAtIndexPath(TableView& table,
                                                                                   const IndexPath& path) {
  if (&table == searchHistoryTable_) return 60.0;
  if (curMode_ == ModeCar) return RouteResultCells::kCarRowHeight;
  if (curMode_ == ModeWalk) return RouteResultCells::kFootRowHeight;
  // Only bus mode reaches this point, as car and walk have returned above.
  if (crossCity_) return RouteResultCells::kFootRowHeight;
  const JsonRoute* route = routeAtRow(path.row);
  // The advice to walk in row 0 uses a hint cell and so needs the hint height, not one computed
  // from bus lines.
  if (!route || (path.row == 0 && route->isTypeWalk())) return RouteResultCells::kFootRowHeight;
  return RouteResultCells::busRowHeight(*route, view()->bounds().width());
}

void GVRouteSearchViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (&table == searchHistoryTable_) {
    auto& history = RouteSearchHistoryManager::defaultManager();
    const auto& records = history.routeHistoryArray();
    // Needed before the next test: with no records, row 0 would equal the size 0 and offer to
    // clear an empty history.
    if (records.empty()) return;
    // With three records, rows 0 to 2 are places and row 3 is the clear row.
    if (path.row == static_cast<int>(records.size())) {
      clearAlert_ = std::make_shared<AlertView>(std::string(), "清空全部历史记录？", self(), std::string("取消"),
                                                std::vector<std::string>{"清空"});
      clearAlert_->show();
      return;
    }
    if (path.row > static_cast<int>(records.size())) return;
    countEvent("I_S_R_SQ_U");
    // Takes its own pointer to the record, because records refers to the manager's list and
    // addRecord may change that list.
    auto record = records[static_cast<size_t>(path.row)];
    history.addRecord(*record);
    // A history tap fills the end slot, also after an exchange, when that slot has the start role.
    endPoint_ = record;
    updateEndButton();
    searchHistoryTable_->reloadData();
    calculateIfNeeded();
    return;
  }
  const JsonRoute* first = routeResult_ ? routeAtRow(0) : nullptr;
  if (curMode_ == ModeBus && path.row == 0 && first && first->isTypeWalk() && !crossCity_) {
    countEvent("I_R_B_S_W");
    // Set before selectMode, which starts the walk search; its answer then opens on the map right
    // away.
    isJumpToMap_ = true;
    selectMode(ModeWalk);
    return;
  }
  if (curMode_ == ModeBus && crossCity_) {
    countEvent("I_R_B_S_C");
    // The hint row stands for no route, so a tap tries the same ends by car.
    selectMode(ModeCar);
    return;
  }
  // The row is the too-far hint here, judged by the same limit as in calculateIfNeeded.
  if (curMode_ == ModeWalk && path.row == 0 && distanceBetweenEnds() / 1000 > kWalkLimitKilometres) {
    countEvent("I_R_W_S_C");
    selectMode(ModeCar);
    return;
  }
  if (curMode_ == ModeWalk) countEvent("I_R_W_I_C");
  // Rows are counted singly with the default preferences only; the row limit also keeps the index
  // inside the array of three keys.
  if (curMode_ == ModeCar && carSearchCond_ == 0 && !noExpress_ && !noToll_ && path.row < 3) {
    static constexpr const char* kKeys[] = {"I_R_C_I_ONE", "I_R_C_I_TWO", "I_R_C_I_THREE"};
    countEvent(kKeys[path.row]);
  }
  if (curMode_ == ModeBus && busSearchCond_ == 0 && path.row < 5) {
    static constexpr const char* kKeys[] = {"I_R_B_I_ONE", "I_R_B_I_TWO", "I_R_B_I_THREE", "I_R_B_I_FOUR", "I_R_B_I_FIVE"};
    countEvent(kKeys[path.row]);
  }
  // Must be written before pushMapView, which reads the selected route from the same result.
  if (auto result = RouteSearchDataManager::defaultManager().result()) result->selectedRouteIndex = path.row;
  pushMapView();
}

void GVRouteSearchViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  // Button 0 is "取消", so a different index means "清空". The address test keeps other alerts from
  // emptying the history.
  if (&alert == clearAlert_.get() && buttonIndex != 0) {
    RouteSearchHistoryManager::defaultManager().clear();
    searchHistoryTable_->reloadData();
  }
  // Done last, since this may free the alert that the parameter refers to.
  if (&alert == clearAlert_.get()) clearAlert_.reset();
}
