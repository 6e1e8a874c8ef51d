/*
 * Runs the choice of a shuttle line from the list of companies to the confirmed line. Picking a
 * company makes the manager fetch its lines, and the line screen is pushed only when the manager's
 * callback reports success. Picking a line makes it the manager's current line at once, before the
 * user has confirmed it; the action sheet then either saves it and starts the display or clears
 * it. The screens keep no copy of the lists: they share one manager, which the first screen hands
 * to the second, and a row number is an index into the manager's current list.
 */
#include "search/shuttle/zg_shuttle_screens.hpp"

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {
constexpr int kTablebarIdMap = 100;
constexpr Color kGreyText{0.6, 0.6, 0.6, 1};

}  // namespace

// ---- The line cell.

ZGShuttleLineCell::ZGShuttleLineCell() : TableViewCell(TableViewCellStyleDefault, kIdentifier) {}

// Lays the lower row out from left to right, each width measured from its text. With the first
// stop at x 10 and 40 wide, the arrow moves to 50; if the arrow is 20 wide, the last stop starts
// at 70. Only x positions and label widths change; y and heights stay as the layout set them. A
// cell without its outlets is left alone.
void ZGShuttleLineCell::showLine(const ZGShuttleLineInfo& line) {
  if (!shuttleName_ || !from_ || !arrow_ || !to_) return;
  shuttleName_->setText(line.name);
  from_->setText(line.from);
  const Rect from = from_->frame();
  const double fromWidth = sizeOfText(line.from, *from_->font()).width;
  from_->setFrame(Rect(from.x(), from.y(), fromWidth, from.height()));
  const Rect arrow = arrow_->frame();
  arrow_->setFrame(Rect(from.x() + fromWidth, arrow.y(), arrow.width(), arrow.height()));
  to_->setText(line.to);
  const Rect to = to_->frame();
  // The arrow's frame is read again here because it has just moved; the earlier copy holds its old
  // position.
  to_->setFrame(Rect(arrow_->frame().maxX(), to.y(), sizeOfText(line.to, *to_->font()).width, to.height()));
}

// ---- The company screen.

ZGShuttleViewController::ZGShuttleViewController(std::shared_ptr<ZGShuttleMgr> manager)
    : ViewController(kLayout), manager_(manager ? std::move(manager) : ZGShuttleMgr::sharedZGShuttleMgr()) {
  registerShuttleLayouts();
}

ZGShuttleViewController::~ZGShuttleViewController() {
  // The layout fills the table outlet, so it can still be null if the view was never loaded.
  if (tableView_) tableView_->setDelegate({});
}

void ZGShuttleViewController::viewDidLoad() {
  // shared_from_this needs a screen that is already owned by a shared_ptr, so create it with
  // make_shared. The button handler captures only a weak pointer; a strong one would tie the
  // screen to its own navigation bar in a cycle.
  auto self = std::static_pointer_cast<ZGShuttleViewController>(shared_from_this());
  std::weak_ptr<ZGShuttleViewController> weak = self;
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(kTitle);
  navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  tableView_->reloadData();
}

int ZGShuttleViewController::tableViewNumberOfRowsInSection(TableView&, int) { return int(manager_->cityList().size()); }

std::optional<double> ZGShuttleViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> ZGShuttleViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                       const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  // Style, accessory and background are set once, when the cell is made; a reused cell needs only
  // a new text.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
    GVTableView::formatCell60Background(*cell);
  }
  const auto& companies = manager_->cityList();
  // A row outside the current list gets an empty text, which also wipes the name a reused cell
  // still shows.
  cell->textLabel().setText(path.row >= 0 && size_t(path.row) < companies.size() ? companies[size_t(path.row)]->companyName
                                                                                : std::string());
  return cell;
}

void ZGShuttleViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  // A negative row would turn into a huge index in the unsigned conversion below.
  if (path.row < 0) return;
  manager_->selectShuttleCityEvent(uint32_t(path.row));
  std::weak_ptr<ZGShuttleViewController> weak = std::static_pointer_cast<ZGShuttleViewController>(shared_from_this());
  // The manager holds one pending callback, so this replaces whatever was registered before.
  // Target and closure are both weak: if the user leaves before the answer comes, nothing is
  // pushed.
  manager_->setEvent(weak, [weak](const std::any& result) {
    if (auto screen = weak.lock()) screen->shuttleLineCallBack(result);
  });
}

// Pushes the line screen only for the number 0. An error does not cast to Value, so on failure the
// user stays on the companies and can tap again.
void ZGShuttleViewController::shuttleLineCallBack(const std::any& result) {
  const auto* number = std::any_cast<Value>(&result);
  if (!number || !number->isNumber() || number->asInt() != 0) return;
  if (NavigationController* navigation = navigationController()) {
    // Passing the manager on keeps both screens on the same lists, also when it is not the shared
    // one.
    navigation->pushViewController(std::make_shared<ZGShuttleLineViewController>(manager_), true);
  }
}

void ZGShuttleViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- The line screen.

ZGShuttleLineViewController::ZGShuttleLineViewController(std::shared_ptr<ZGShuttleMgr> manager)
    : ViewController(kLayout), manager_(manager ? std::move(manager) : ZGShuttleMgr::sharedZGShuttleMgr()) {
  registerShuttleLayouts();
}

ZGShuttleLineViewController::~ZGShuttleLineViewController() {
  if (tableView_) tableView_->setDelegate({});
  // The sheet exists only once a line has been picked, and other holders may outlive this screen,
  // so its link back is cut here.
  if (confirmation_) confirmation_->setDelegate({});
}

void ZGShuttleLineViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<ZGShuttleLineViewController>(shared_from_this());
  std::weak_ptr<ZGShuttleLineViewController> weak = self;
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(kTitle);
  navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  // Reloads once the data source is in place, so that the rows come from this screen.
  tableView_->reloadData();
}

int ZGShuttleLineViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return int(manager_->getShuttleLineTotalNum());
}

std::optional<double> ZGShuttleLineViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> ZGShuttleLineViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& path) {
  // The dynamic cast turns a missing or foreign cell into null, and both cases take the path that
  // makes a new one.
  auto cell = std::dynamic_pointer_cast<ZGShuttleLineCell>(table.dequeueReusableCellWithIdentifier(ZGShuttleLineCell::kIdentifier));
  if (!cell) {
    cell = std::dynamic_pointer_cast<ZGShuttleLineCell>(LayoutRegistry::shared().instantiate(ZGShuttleLineCell::kLayout, nullptr));
    // Fallback when the layout yields no line cell: a bare one without outlets. That is why the
    // labels are checked for null below and showLine returns early for it.
    if (!cell) cell = std::make_shared<ZGShuttleLineCell>();
    GVTableView::formatCell60Background(*cell);
    for (Label* label : {cell->from(), cell->to()}) {
      if (label) label->setTextColor(kGreyText);
    }
  }
  if (path.row >= 0) {
    if (auto line = manager_->getShuttleLineInfo(uint32_t(path.row))) cell->showLine(*line);
  }
  return cell;
}

void ZGShuttleLineViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0) return;
  manager_->didSelectShuttleLineEvent(uint32_t(path.row));
  // Read only after the selection call, which sets the manager's line. Without a line or with an
  // empty name no sheet appears, so there is nothing to confirm.
  const auto& line = manager_->shuttleLineInfo();
  if (line && !line->name.empty()) showAlertView(line->name);
}

// Asks whether the named line shall become the chosen one. The sheet is kept in confirmation_,
// replacing an earlier one, and its answer comes back through actionSheetOperationType.
void ZGShuttleLineViewController::showAlertView(const std::string& name) {
  confirmation_ = std::make_shared<QCustomActionSheet>(Rect(0, 0, view()->bounds().width(), 0));
  confirmation_->setDelegate(std::static_pointer_cast<ZGShuttleLineViewController>(shared_from_this()));
  confirmation_->setTitleName(stringWithFormat("将\"%@\"选为班车线路", {name}));
  confirmation_->addButtonWithTitle("确定", kConfirm);
  confirmation_->addButtonWithTitle("取消", kCancel);
  confirmation_->showInWindow();
}

// Confirming saves the line first, then switches the display on and polls at once instead of
// waiting for the next timer tick. Operation types other than the two buttons' do nothing.
void ZGShuttleLineViewController::actionSheetOperationType(QCustomActionSheet&, int32_t operationType) {
  if (operationType == kConfirm) {
    manager_->saveShuttleLineInfo();
    manager_->setShowRealTimeShuttle(true);
    manager_->forceUpdateRealTimeShuttleEvent();
    NotificationCenter::defaultCenter().post(KUpdateZGShuttleNotification);
    // Popping to the root can release the navigation stack's hold on this screen, so what follows
    // uses no member. The last notification carries the map's tab id to bring the map forward.
    if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
    NotificationCenter::defaultCenter().post(GVSwitchTablebarNotification, Value(kTablebarIdMap));
  } else if (operationType == kCancel) {
    // Drops the line that the tap had already put into the manager. Only the value in memory is
    // cleared; nothing is saved here.
    manager_->setShuttleLineInfo(nullptr);
  }
}

void ZGShuttleLineViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
