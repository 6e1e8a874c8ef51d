#include "search/shuttle/zg_shuttle_screens.hpp"

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {
constexpr double kScreenWidth = 320, kScreenHeight = 460;
// The main screen shows its map tab on this (it owns the constant).
constexpr std::string_view kSwitchTablebarNotification = "GVSwitchTablebarNotification";
constexpr int kTablebarIdMap = 100;
constexpr Color kGreyText{0.6, 0.6, 0.6, 1};
constexpr Color kBackground = Color::rgb255(244, 244, 246);

std::shared_ptr<TableView> clearTable(View& parent) {
  auto table = std::make_shared<TableView>(
      Rect(0, GVNavigationBar::kHeight, kScreenWidth, kScreenHeight - GVNavigationBar::kHeight));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::clear());
  parent.addSubview(table);
  return table;
}

// The view behind the table, tiled with "common_bg.png".
class PatternedView final : public View {
 public:
  explicit PatternedView(const Rect& frame) : View(frame), pattern_(imageNamedIfPresent("common_bg.png")) {}
  void drawRect(BitmapContext& context, const Rect& rect) override {
    if (!pattern_) return;
    context.setFillPattern(pattern_);
    context.fillRect(rect);
  }

 private:
  ImageRef pattern_;
};

std::shared_ptr<View> patternedView() {
  auto view = std::make_shared<PatternedView>(Rect(0, 0, kScreenWidth, kScreenHeight));
  view->setBackgroundColor(kBackground);
  return view;
}
}  // namespace

// ---- The line cell.

ZGShuttleLineCell::ZGShuttleLineCell() : TableViewCell(TableViewCellStyleDefault, kIdentifier) {
  setFrame(Rect(0, 0, kScreenWidth, ZGShuttleLineViewController::kRowHeight));
  shuttleName_ = std::make_shared<Label>(Rect(15, 8, 290, 22));
  shuttleName_->setFont(Font::systemFont(16));
  shuttleName_->setTextColor(Color::rgb255(50, 52, 54));
  from_ = std::make_shared<Label>(Rect(15, 32, 120, 20));
  to_ = std::make_shared<Label>(Rect(150, 32, 120, 20));
  for (const auto& label : {from_, to_}) {
    label->setFont(Font::systemFont(13));
    label->setTextColor(kGreyText);
  }
  arrow_ = std::make_shared<ImageView>(Rect(135, 36, 15, 12));
  arrow_->setImage(imageNamedIfPresent("arrow_list.png"));
  for (const auto& label : {shuttleName_, from_, to_}) {
    label->setBackgroundColor(Color::clear());
    contentView().addSubview(label);
  }
  contentView().addSubview(arrow_);
}

void ZGShuttleLineCell::showLine(const ZGShuttleLineInfo& line) {
  shuttleName_->setText(line.name);
  from_->setText(line.from);
  const Rect from = from_->frame();
  const double fromWidth = sizeOfText(line.from, *from_->font()).width;
  from_->setFrame(Rect(from.x(), from.y(), fromWidth, from.height()));
  const Rect arrow = arrow_->frame();
  arrow_->setFrame(Rect(from.x() + fromWidth, arrow.y(), arrow.width(), arrow.height()));
  to_->setText(line.to);
  const Rect to = to_->frame();
  to_->setFrame(Rect(arrow_->frame().maxX(), to.y(), sizeOfText(line.to, *to_->font()).width, to.height()));
}

// ---- The company screen.

ZGShuttleViewController::ZGShuttleViewController(std::shared_ptr<ZGShuttleMgr> manager)
    : ViewController("ZGShuttleViewController"), manager_(manager ? std::move(manager) : ZGShuttleMgr::sharedZGShuttleMgr()) {}

ZGShuttleViewController::~ZGShuttleViewController() {
  if (tableView_) tableView_->setDelegate({});
}

void ZGShuttleViewController::loadView() {
  auto view = patternedView();
  tableView_ = clearTable(*view);
  setView(view);
}

void ZGShuttleViewController::viewDidLoad() {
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
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
    GVTableView::formatCell60Background(*cell);
  }
  const auto& companies = manager_->cityList();
  cell->textLabel().setText(path.row >= 0 && size_t(path.row) < companies.size() ? companies[size_t(path.row)]->companyName
                                                                                : std::string());
  return cell;
}

void ZGShuttleViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0) return;
  manager_->selectShuttleCityEvent(uint32_t(path.row));
  std::weak_ptr<ZGShuttleViewController> weak = std::static_pointer_cast<ZGShuttleViewController>(shared_from_this());
  manager_->setEvent(weak, [weak](const std::any& result) {
    if (auto screen = weak.lock()) screen->shuttleLineCallBack(result);
  });
}

void ZGShuttleViewController::shuttleLineCallBack(const std::any& result) {
  const auto* number = std::any_cast<Value>(&result);
  if (!number || !number->isNumber() || number->asInt() != 0) return;
  if (NavigationController* navigation = navigationController()) {
    navigation->pushViewController(std::make_shared<ZGShuttleLineViewController>(manager_), true);
  }
}

void ZGShuttleViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- The line screen.

ZGShuttleLineViewController::ZGShuttleLineViewController(std::shared_ptr<ZGShuttleMgr> manager)
    : ViewController("ZGShuttleLineViewController"),
      manager_(manager ? std::move(manager) : ZGShuttleMgr::sharedZGShuttleMgr()) {}

ZGShuttleLineViewController::~ZGShuttleLineViewController() {
  if (tableView_) tableView_->setDelegate({});
  if (confirmation_) confirmation_->setDelegate({});
}

void ZGShuttleLineViewController::loadView() {
  auto view = patternedView();
  tableView_ = clearTable(*view);
  setView(view);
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
  auto cell = std::dynamic_pointer_cast<ZGShuttleLineCell>(table.dequeueReusableCellWithIdentifier(ZGShuttleLineCell::kIdentifier));
  if (!cell) {
    cell = std::make_shared<ZGShuttleLineCell>();
    GVTableView::formatCell60Background(*cell);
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
  const auto& line = manager_->shuttleLineInfo();
  if (line && !line->name.empty()) showAlertView(line->name);
}

void ZGShuttleLineViewController::showAlertView(const std::string& name) {
  confirmation_ = std::make_shared<QCustomActionSheet>(Rect(0, 0, kScreenWidth, 0));
  confirmation_->setDelegate(std::static_pointer_cast<ZGShuttleLineViewController>(shared_from_this()));
  confirmation_->setTitleName(stringWithFormat("将\"%@\"选为班车线路", {name}));
  confirmation_->addButtonWithTitle("确定", kConfirm);
  confirmation_->addButtonWithTitle("取消", kCancel);
  confirmation_->showInWindow();
}

void ZGShuttleLineViewController::actionSheetOperationType(QCustomActionSheet&, int32_t operationType) {
  if (operationType == kConfirm) {
    manager_->saveShuttleLineInfo();
    manager_->setShowRealTimeShuttle(true);
    manager_->forceUpdateRealTimeShuttleEvent();
    NotificationCenter::defaultCenter().post(KUpdateZGShuttleNotification);
    if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
    NotificationCenter::defaultCenter().post(kSwitchTablebarNotification, Value(kTablebarIdMap));
  } else if (operationType == kCancel) {
    manager_->setShuttleLineInfo(nullptr);
  }
}

void ZGShuttleLineViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
