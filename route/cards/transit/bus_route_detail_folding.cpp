// Folding and unfolding the rows of the transit route list, and the taps that move the map.
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

// None as well for a table row at or past the end of items_, because such a row has no entry
// there.
std::optional<int> BusRouteDetailViewController::rowOfButton(const Button& sender) const {
  if (!table_) return std::nullopt;
  const auto row = routeDetailRowOfButton(sender, *table_);
  if (!row || *row >= static_cast<int>(items_.size())) return std::nullopt;
  return row;
}

// Counts the BusRouteDetailItem entries before `row`, not the row itself. Unfolded steps and
// blocks are skipped, so the number does not shift when rows open: for bus, block, bus, row 2
// gives 1.
int BusRouteDetailViewController::busRowsAbove(int row) const {
  int count = 0;
  for (int i = 0; i < row && i < static_cast<int>(items_.size()); ++i) {
    if (std::holds_alternative<std::shared_ptr<BusRouteDetailItem>>(items_[static_cast<size_t>(i)])) ++count;
  }
  return count;
}

void BusRouteDetailViewController::buttonDetailEvent(Button& sender) {
  if (const auto row = rowOfButton(sender)) foldRow(*row);
}

void BusRouteDetailViewController::buttonWalkNameEvent(Button& sender) {
  if (const auto row = rowOfButton(sender)) showWalkRow(*row);
}

void BusRouteDetailViewController::buttonBusNameEvent(Button& sender) {
  if (const auto row = rowOfButton(sender)) showBusRow(*row);
}

void BusRouteDetailViewController::buttonWalkDetailEvent(Button& sender) {
  if (const auto row = rowOfButton(sender)) showWalkBlock(*row);
}

void BusRouteDetailViewController::buildStepBlock(BusRouteDetailItem& item, double width) {
  const auto& block = item.unfoldSetItem();
  // Built once per item and then kept, so folding and unfolding again shows the same view.
  if (block->view) return;
  auto view = std::make_shared<View>(Rect(0, 0, width, 0));
  double y = 0, cellWidth = width;
  std::vector<std::shared_ptr<View>> steps;
  for (const auto& step : item.unfoldItemList) {
    std::shared_ptr<TableViewCell> cell = stepCell(*step);
    if (auto* line = dynamic_cast<ImageView*>(cell->contentView().viewWithTag(100))) {
      line->setImage(imageNamedIfPresent("routedetail_walkline.png"));
      line->setBackgroundColor(Color::rgb255(170, 170, 170));
    }
    const Rect frame = cell->frame();
    cell->setFrame(Rect(0, y, frame.width(), frame.height()));
    // The steps lie over the button added below; without this they would take the taps meant for
    // it.
    cell->setUserInteractionEnabled(false);
    // Each step starts where the one before ended: heights of, say, 40, 50 and 40 put the steps at
    // 0, 40 and 90 and make the block 130 high.
    y += frame.height();
    cellWidth = frame.width();
    steps.push_back(cell);
  }
  view->setFrame(Rect(0, 0, cellWidth, y));
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // One button behind the steps: a tap shows the walk on the map.
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(Rect(12, 0, width - 24, y));
  button->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  button->setBackgroundImage(imageNamedIfPresent("routedetail_bkbuttonpress.png"), ControlStateHighlighted);
  // The handler holds the list weakly. The list owns the item, the item its block, and the block
  // this button, so a strong pointer would close a cycle and keep the list alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    if (auto list = std::static_pointer_cast<BusRouteDetailViewController>(weak.lock())) list->buttonWalkDetailEvent(static_cast<Button&>(sender));
  });
  // Added before the steps so that it lies behind them, though it is made after the loop because
  // its height is their sum.
  view->addSubview(button);
  for (const auto& step : steps) view->addSubview(step);
  block->view = view;
}

// Flips one item and then brings icon, items_ and table into line with the new state. Rows of
// other kinds and items with nothing to unfold are ignored.
void BusRouteDetailViewController::foldRow(int m) {
  if (m < 0 || m >= static_cast<int>(items_.size())) return;
  const auto* entry = std::get_if<std::shared_ptr<BusRouteDetailItem>>(&items_[static_cast<size_t>(m)]);
  if (!entry) return;
  // A copy of the shared pointer, because `entry` points into items_ and the insert or erase below
  // may move or end what it points to.
  const std::shared_ptr<BusRouteDetailItem> item = *entry;
  if (item->unfoldItemList.empty()) return;
  item->isUnfold = !item->isUnfold;
  if (table_) {
    // The table may have no cell for the row, in which case only the icon change is skipped.
    if (auto cell = table_->cellForRowAtIndexPath(IndexPath::forRow(m, 0))) {
      if (auto* fold = dynamic_cast<Button*>(cell->contentView().viewWithTag(kFoldButtonTag))) {
        const std::string image = item->isUnfold ? "routedetail_unfold.png" : "routedetail_packup.png";
        fold->setImage(imageNamedIfPresent(image), ControlStateNormal);
        fold->setImage(imageNamedIfPresent(image), ControlStateHighlighted);
      }
    }
  }
  const bool walk = item->busRouteDetailType == BusRouteDetailItem::kWalk;
  if (item->isUnfold) GVUserActionStatistics::accumulate(walk ? "I_R_D_B_W" : "I_R_D_B_B");
  // A block is one row holding all steps; otherwise each unfolded entry gets its own row. The call
  // to front() relies on the return for an empty list above.
  const bool block = walk || item->unfoldItemList.front()->busRouteDetailUnfoldType == RouteDetailUnfoldItem::kWalkStep;
  IndexPaths paths;
  const auto at = items_.begin() + m + 1;
  if (block) {
    paths.push_back(IndexPath::forRow(m + 1, 0));
    if (item->isUnfold) {
      buildStepBlock(*item, table_ ? table_->bounds().width() : 320);
      items_.insert(at, item->unfoldSetItem());
    } else {
      items_.erase(at);
    }
  } else {
    const int k = static_cast<int>(item->unfoldItemList.size());
    // The opened rows follow directly after row m: m = 2 with three entries gives paths 3, 4 and
    // 5, the same places that are inserted into or erased from items_.
    for (int i = 1; i <= k; ++i) paths.push_back(IndexPath::forRow(m + i, 0));
    if (item->isUnfold) {
      items_.insert(at, item->unfoldItemList.begin(), item->unfoldItemList.end());
    } else {
      items_.erase(at, at + k);
    }
  }
  // items_ has already changed here, so the row count agrees with the paths given to the table.
  // Without a table the folding still holds in items_.
  if (!table_) return;
  table_->beginUpdates();
  if (item->isUnfold) {
    table_->insertRowsAtIndexPaths(paths, TableViewRowAnimationBottom);
  } else {
    table_->deleteRowsAtIndexPaths(paths, TableViewRowAnimationNone);
  }
  table_->endUpdates();
}

void BusRouteDetailViewController::showWalkRow(int row) {
  // Counted before the checks, so a press is recorded even when no preview follows.
  GVUserActionStatistics::accumulate("I_R_W_W_I");
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  if (!std::holds_alternative<std::shared_ptr<WalkRouteDetailItem>>(items_[static_cast<size_t>(row)])) return;
  const int last = static_cast<int>(items_.size()) - 1;
  // Preview numbers run one behind the rows, and the last row shares the number of the row before
  // it: with six items, row 1 gives 0, while rows 4 and 5 both give 3.
  NotificationCenter::defaultCenter().post(kGVShowRoutePreviewNotification, Value(int64_t(row == last ? row - 2 : row - 1)));
}

void BusRouteDetailViewController::showBusRow(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  if (!std::holds_alternative<std::shared_ptr<BusRouteDetailItem>>(items_[static_cast<size_t>(row)])) return;
  // The number of bus items above a bus item is its own zero-based index among them.
  NotificationCenter::defaultCenter().post(kGVShowRoutePreviewNotification, Value(int64_t(busRowsAbove(row))));
}

void BusRouteDetailViewController::showWalkBlock(int row) {
  GVUserActionStatistics::accumulate("I_R_B_W_I");
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  if (!std::holds_alternative<std::shared_ptr<RouteDetailUnfoldSetItem>>(items_[static_cast<size_t>(row)])) return;
  // The block lies below the item it belongs to, so that item is counted too and its index is k -
  // 1: for bus, bus, block, row 2 gives k = 2 and segment 1.
  const int k = busRowsAbove(row);
  if (header_) {
    // Passes the tap on as a click on the header card's top button, with null in place of a
    // button; a header without a delegate skips this step.
    if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerDidClickTopButton(*header_, nullptr);
  }
  NotificationCenter::defaultCenter().post(kGVRouteMiniDetailDidShowNotification);
  RouteDetailForMapViewController::setRouteSegment(k - 1, true);
}
