/*
 * Shows the bus or the car route options and hands the choice to the delegate when the page is
 * left. setOption stores the starting state, viewDidLoad builds both tables in the same place, and
 * setView shows the one for the type. The bus options and the car preference are single choices
 * kept in curOpt_, while the two car switches toggle independently. Taps change the page's own
 * state, which handleBack passes on as a whole; picking another bus option calls handleBack at
 * once, whereas car taps leave the page open.
 */
#include "route/search/gv_route_search_option_view_controller.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

void count(std::string_view key) { GVUserActionStatistics::accumulate(key); }

// Finds the tick by the tag given when the cell was built. Setting a null image matters for reused
// cells, which may still show an old tick.
void setCheck(TableViewCell& cell, bool on) {
  if (auto* check = dynamic_cast<ImageView*>(cell.viewWithTag(102))) check->setImage(on ? imageNamed("list_select.png") : nullptr);
}

}  // namespace

// The row index is the value kept in curOpt_ and passed to the delegate, and it also picks the key
// in kBusKeys, so a new order here needs the same order there.
const std::vector<std::string>& GVRouteSearchOptionViewController::busOptions() {
  static NeverDestroyed<std::vector<std::string>> options(
      std::vector<std::string>{"推荐方案", "时间短", "少步行", "少换乘", "地铁优先", "公交优先"});
  return *options;
}

const std::vector<std::string>& GVRouteSearchOptionViewController::carOptions() {
  static NeverDestroyed<std::vector<std::string>> options(std::vector<std::string>{"时间短", "距离短"});
  return *options;
}

// Call it before the view loads: it doesn't run setView, so a later change of type would not
// switch the tables.
void GVRouteSearchOptionViewController::setOption(int type, int currentSel, bool fee, bool free) {
  optionType_ = type;
  feeState_ = fee;
  curOpt_ = currentSel;
  freeWayState_ = free;
}

void GVRouteSearchOptionViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  auto bar = GVNavigationBar::navigationBarWithView(root);
  navigationBar_ = bar.get();
  // The handler holds the page weakly; a strong pointer would let the page, its bar and the
  // handler keep each other alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  bar->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto self = std::static_pointer_cast<GVRouteSearchOptionViewController>(weak.lock())) self->handleBack();
  });
  const double top = bar->frame().maxY();
  auto self = std::static_pointer_cast<GVRouteSearchOptionViewController>(shared_from_this());
  for (int i = 0; i < 2; ++i) {
    auto table = std::make_shared<TableView>(Rect(0, top + 10, root.bounds().width(), root.bounds().height() - top - 10));
    table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    table->setBackgroundColor(Color::clear());
    table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
    table->setDataSource(self);
    table->setDelegate(self);
    root.addSubview(table);
    (i == 0 ? busOptTable_ : carOptTable_) = table.get();
  }
  setView();
}

// Type 2 is car and type 1 is bus; another value leaves the title and both tables as they are.
void GVRouteSearchOptionViewController::setView() {
  if (optionType_ == 2) {
    navigationBar_->setTitle("驾车路线选项");
    busOptTable_->setHidden(true);
    carOptTable_->setHidden(false);
  } else if (optionType_ == 1) {
    navigationBar_->setTitle("公交路线选项");
    busOptTable_->setHidden(false);
    carOptTable_->setHidden(true);
  }
}

// The car table has the preferences in section 0 and one switch in each of sections 1 and 2.
int GVRouteSearchOptionViewController::numberOfSectionsInTableView(TableView& table) { return isBus(table) ? 1 : 3; }

int GVRouteSearchOptionViewController::tableViewNumberOfRowsInSection(TableView& table, int section) {
  if (isBus(table)) return static_cast<int>(busOptions().size());
  return section == 0 ? static_cast<int>(carOptions().size()) : 1;
}

std::shared_ptr<TableViewCell> GVRouteSearchOptionViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                                  const IndexPath& path) {
  const std::string identifier = isBus(table) ? "BUSRouteOptionsCell" : "CARRouteOptionsCell";
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    cell->setFrame(Rect(0, 0, table.bounds().width(), 60));
    auto text = std::make_shared<Label>(Rect(20, 18, table.bounds().width() - 80, 24));
    text->setTag(101);
    text->setFont(Font::systemFont(16));
    cell->contentView().addSubview(text);
    // In a table 320 wide the label spans x 20 to 260 and the tick 276 to 300; the flexible left
    // margin keeps the tick at the right edge when the width changes.
    auto check = std::make_shared<ImageView>(Rect(table.bounds().width() - 44, 18, 24, 24));
    check->setTag(102);
    check->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    cell->contentView().addSubview(check);
  }
  const int rows = tableViewNumberOfRowsInSection(table, path.section);
  // Background, text and tick are set again on every pass because a dequeued cell keeps those of
  // its former row. Of the six bus rows, 0 gets the upper background, 1 to 4 the middle one and 5
  // the lower one.
  if (path.section > 0) {
    GVTableView::formatCellBackground(cell);
  } else if (path.row == 0) {
    GVTableView::formatCellBackgroundUp(*cell, std::nullopt);
  } else if (path.row == rows - 1) {
    GVTableView::formatCellBackgroundDown(*cell, std::nullopt);
  } else {
    GVTableView::formatCellBackgroundMid(*cell, std::nullopt);
  }
  auto* text = dynamic_cast<Label*>(cell->viewWithTag(101));
  bool on = false;
  if (isBus(table)) {
    if (text) text->setText(busOptions()[static_cast<size_t>(path.row)]);
    on = path.row == curOpt_;
  } else if (path.section == 0) {
    if (text) text->setText(carOptions()[static_cast<size_t>(path.row)]);
    on = path.row == curOpt_;
  } else if (path.section == 1) {
    if (text) text->setText("不走高速");
    // True means motorways are avoided, not preferred.
    on = freeWayState_;
  } else {
    if (text) text->setText("避开收费路段");
    on = feeState_;
  }
  setCheck(*cell, on);
  return cell;
}

void GVRouteSearchOptionViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
  if (!isBus(table) && path.section == 1) {
    // Tested before the flip, so switching on is counted and switching off is not.
    if (!freeWayState_) count("I_R_C_O_FREE");
    freeWayState_ = !freeWayState_;
    if (auto cell = table.cellForRowAtIndexPath(path)) setCheck(*cell, freeWayState_);
    return;
  }
  if (!isBus(table) && path.section == 2) {
    if (!feeState_) count("I_R_C_O_FEE");
    feeState_ = !feeState_;
    if (auto cell = table.cellForRowAtIndexPath(path)) setCheck(*cell, feeState_);
    return;
  }
  if (path.row == curOpt_) return;
  // A negative curOpt_ means nothing is chosen yet. The old tick has to go before curOpt_ is
  // overwritten, as its row is found through it.
  if (curOpt_ >= 0) {
    if (auto old = table.cellForRowAtIndexPath(IndexPath::forRow(curOpt_, 0))) setCheck(*old, false);
  }
  if (auto cell = table.cellForRowAtIndexPath(path)) setCheck(*cell, true);
  curOpt_ = path.row;
  // The car page stays open so that the switches can be set too.
  if (!isBus(table)) {
    count(path.row == 0 ? "I_R_C_O_TM" : "I_R_C_O_NR");
    return;
  }
  static constexpr const char* kBusKeys[] = {"I_R_B_O_CM", "I_R_B_O_TM", "I_R_B_O_WK", "I_R_B_O_TF", "I_R_B_O_SU", "I_R_B_O_BS"};
  if (path.row >= 0 && path.row < 6) count(kBusKeys[path.row]);
  handleBack();
}

// Keeps the page alive to the end, since the delegate or the pop may release its last owner. The
// choice is delivered before the pop. If bus row 0 was chosen and row 2 is tapped, "I_R_B_O_WK"
// and then "I_R_B_O_BCK" are counted and getOption receives 2. Without a delegate the page just
// closes, uncounted.
void GVRouteSearchOptionViewController::handleBack() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    count(optionType_ == 2 ? "I_R_C_O_BCK" : "I_R_B_O_BCK");
    d->getOption(curOpt_, feeState_, freeWayState_);
  }
  if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
