/*
 * Turns a route into a flat vector of rows and serves it to the table, with one extra row at the
 * end for the footer. updateUI rebuilds the vector from the route; selectCell inserts or erases
 * step rows in it as a group opens or closes, and the table is told of the same change. Taps on a
 * row and on its arrow button both end in selectCell, which either folds or posts a preview
 * notification. Row numbers index the vector directly, so the vector and the table must change
 * together.
 */
#include "route/cards/car_route_detail_view_controller.hpp"

#include "core/gv_device.hpp"
#include "core/image_resize.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/car_route_detail_header_view_controller.hpp"
#include "route/cards/car_route_detail_layouts.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "route/model/route_utillity.hpp"
#include "route/results/main_screen_mode.hpp"
#include "route/route_direction.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Built on first use and shared by all lists; it stays empty until setShareAction fills it.
std::function<void(const std::string&)>& shareAction() {
  static NeverDestroyed<std::function<void(const std::string&)>> action;
  return *action;
}

// Only the image and y change; x is kept because autoresizing may have moved it. In a row 104
// high, y 42 centres the 20-high arrow (42 + 10 = 52), while 28 serves the lower rows.
void placeArrow(TableViewCell& cell, bool unfolded, bool hasExit) {
  auto* arrow = dynamic_cast<ImageView*>(cell.contentView().viewWithTag(CarRouteDetailViewController::kArrowTag));
  if (!arrow) return;
  arrow->setImage(imageNamedIfPresent(unfolded ? "list_down.png" : "list_up.png"));
  const Rect frame = arrow->frame();
  arrow->setFrame(Rect(frame.x(), hasExit ? 42 : 28, frame.width(), frame.height()));
}

}  // namespace

// The base receives only the layout's name; the registration in the body has to happen before the
// view is loaded from it.
CarRouteDetailViewController::CarRouteDetailViewController()
    : ViewController(kLayout),
      favoriteToggle_(std::make_shared<RouteFavoriteToggle>([this] { updateCollectButton(); })) {
  registerCarRouteDetailLayouts();
}

// The root view shares ownership of the table, so the table can outlive the list and must not keep
// calling it.
CarRouteDetailViewController::~CarRouteDetailViewController() {
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

// Replaces the action for every list; an empty function brings back the logged message.
void CarRouteDetailViewController::setShareAction(std::function<void(const std::string&)> action) {
  shareAction() = std::move(action);
}

// Needs table_ and footer_ already set by the layout, and the list owned by a shared_ptr, as
// shared_from_this requires. The footer's handlers hold the list weakly because the list owns the
// footer, and a strong capture would keep both alive forever. The closing updateUI shows a route
// that was set before the view existed.
void CarRouteDetailViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<CarRouteDetailViewController>(shared_from_this());
  table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  std::weak_ptr<CarRouteDetailViewController> weak = self;
  if (auto* favorite = dynamic_cast<Button*>(footer_->viewWithTag(kFavoriteButtonTag))) {
    favorite->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto list = weak.lock()) list->buttonCollectEvent();
    });
  }
  if (auto* share = dynamic_cast<Button*>(footer_->viewWithTag(kShareButtonTag))) {
    share->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto list = weak.lock()) list->buttonSmsEvent();
    });
  }
  updateUI();
}

// Before the view is loaded the route is only stored. Afterwards the rows are rebuilt, which folds
// any open group.
void CarRouteDetailViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  assertMainThread("CarRouteDetailViewController::setRoute");
  route_ = std::move(route);
  if (isViewLoaded()) updateUI();
}

// Without a route the vector is empty and the table shows the footer row alone. With a route but
// no table the rows are still built, so items() and selectCell work without a view.
void CarRouteDetailViewController::updateUI() {
  items_.clear();
  if (!route_) {
    if (table_) table_->reloadData();
    return;
  }
  items_ = carRouteDetailRows(*route_);
  if (!table_) return;
  updateRouteDetailButtonsIcon();
  table_->reloadData();
  // The separators stay enabled but are drawn in a clear colour, so no lines are visible.
  if (GVDevice::currentDevice()->isIOS7()) {
    table_->setSeparatorStyle(TableViewCellSeparatorStyleSingleLine);
    table_->setSeparatorColor(Color::clear());
  }
}

void CarRouteDetailViewController::updateTableViewUI() {
  if (table_) table_->setContentOffset(Point{0, 0}, false);
}

// A rect that arrives before the table exists is dropped, not kept for later.
void CarRouteDetailViewController::setTableViewRect(const Rect& rect) {
  if (table_) table_->setFrame(rect);
}

Size CarRouteDetailViewController::contentSize() const { return table_ ? table_->contentSize() : Size(); }

// Reads the route's segments, not the rows, so folding does not affect it. Two steps "A" and "B"
// give "A;B;", and no route gives an empty string.
std::string CarRouteDetailViewController::shareText() const {
  std::string text;
  if (!route_) return text;
  for (const auto& segment : route_->segmentsTest) text += segment->textInfo + ";";
  return text;
}

// The extra row is the footer, at index items_.size(); it is there even when the route has no
// rows.
int CarRouteDetailViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(items_.size()) + 1;
}

// The step test comes before the use of item.item, which is null in a step row. With four entries,
// rows 0 and 3 are the end rows and row 4 is the footer; open groups push the end row down, so it
// is found by the vector's current size.
std::optional<double> CarRouteDetailViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  const int row = path.row;
  if (row >= static_cast<int>(items_.size())) return footer_ ? footer_->frame().height() : kRouteDetailFooterHeight;
  const CarRouteDetailRow& item = items_[row];
  if (item.step) return kStepRowHeight;
  if (row == 0 || row == static_cast<int>(items_.size()) - 1) return kEndRowHeight;
  return item.item->exitName.empty() ? kGroupRowHeight : kGroupWithExitHeight;
}

// The footer is one cell kept by the list, not a dequeued one, so its buttons keep the handlers
// added in viewDidLoad.
std::shared_ptr<TableViewCell> CarRouteDetailViewController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) {
  const int row = path.row;
  if (row >= static_cast<int>(items_.size())) return footer_;
  const CarRouteDetailRow& item = items_[row];
  if (item.step) return stepCell(*item.step);
  return groupCell(*item.item, row);
}

// Only a newly made cell gets the handler, as a reused one still carries its own. The handler does
// not capture a row number, because the cell will serve other rows later; buttonDetailEvent works
// out the row at the time of the press. Step cells have no such button and skip this.
std::shared_ptr<TableViewCell> CarRouteDetailViewController::rowCell(const std::string& identifier) {
  bool made = false;
  std::shared_ptr<TableViewCell> cell = dequeueRouteDetailCell(*table_, identifier, made);
  if (!made) return cell;
  if (auto* button = dynamic_cast<Button*>(cell->contentView().viewWithTag(kDetailButtonTag))) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
      if (auto list = std::static_pointer_cast<CarRouteDetailViewController>(weak.lock())) {
        list->buttonDetailEvent(static_cast<Button&>(sender));
      }
    });
  }
  return cell;
}

// A reused cell still shows its previous row, so everything that varies is set on each pass,
// including hiding the exit and moving the distance back. Start and end cells lack the exit and
// distance views; those lookups give null and are skipped.
std::shared_ptr<TableViewCell> CarRouteDetailViewController::groupCell(const CarRouteDetailItem& item, int row) {
  const bool end = row == 0 || row == static_cast<int>(items_.size()) - 1;
  std::shared_ptr<TableViewCell> cell =
      rowCell(row == 0 ? "CarRouteDetailStartCell" : end ? "CarRouteDetailEndCell" : "CarRouteDetailCell");
  View& content = cell->contentView();
  if (auto* name = dynamic_cast<Label*>(content.viewWithTag(kNameTag))) name->setText(item.name);
  const bool hasExit = !item.exitName.empty();
  if (auto* exit = dynamic_cast<GVAttributedTextLabel*>(content.viewWithTag(kExitTag))) {
    exit->setHidden(!hasExit);
    exit->setText(carRouteExitText(item));
  }
  if (auto* distance = dynamic_cast<Label*>(content.viewWithTag(kDistanceTag))) {
    distance->setText(RouteUtillity::distanceToString(item.distance));
    const Rect frame = distance->frame();
    distance->setFrame(Rect(frame.x(), hasExit ? 66 : 44, frame.width(), frame.height()));
  }
  placeArrow(*cell, item.isUnfold, hasExit);
  // During navigation selectCell ignores end rows that have no steps, so they get the background
  // without a selected look. Groups keep theirs because they still fold.
  if (end && isMainScreenNavigating()) {
    GVTableView::formatCell60NOSelectBackground(*cell);
  } else {
    GVTableView::formatCell60Background(*cell);
  }
  return cell;
}

// The icon is chosen by the action text, which is never empty. Steps get the background without
// selection while navigating, matching the early return in selectCell.
std::shared_ptr<TableViewCell> CarRouteDetailViewController::stepCell(const CarRouteDetailUnfoldItem& step) {
  std::shared_ptr<TableViewCell> cell = rowCell("CarRouteDetailUnfoldCell");
  View& content = cell->contentView();
  if (auto* icon = dynamic_cast<ImageView*>(content.viewWithTag(kStepIconTag))) icon->setImage(RouteDirection::getActionIcon(step.action()));
  if (auto* text = dynamic_cast<Label*>(content.viewWithTag(kStepTextTag))) text->setText(step.stepText());
  if (auto* distance = dynamic_cast<Label*>(content.viewWithTag(kStepDistanceTag))) distance->setText(step.distanceText());
  if (isMainScreenNavigating()) {
    GVTableView::formatCell60SubNOSelectBackground(*cell);
  } else {
    GVTableView::formatCell60SubBackground(*cell);
  }
  return cell;
}

ImageRef CarRouteDetailViewController::stretchImageWithName(const std::string& name) { return ImageResize::xStretchImageWithName(name); }

// updateCollectButton runs even without a footer, so favoriteImageName_ still follows the route.
void CarRouteDetailViewController::updateRouteDetailButtonsIcon() {
  if (footer_) dressRouteDetailFooterButtons(*footer_);
  updateCollectButton();
}

// The press is counted first, whether or not a share action is set.
void CarRouteDetailViewController::buttonSmsEvent() {
  GVUserActionStatistics::accumulate("I_R_SMS_CAR");
  if (shareAction()) {
    shareAction()(shareText());
  } else {
    log(LogLevel::Info, "CarRouteDetailViewController", "route sharing is not in this build");
  }
}

// The position may resolve to the footer's row, which selectCell then rejects.
void CarRouteDetailViewController::buttonDetailEvent(Button& sender) {
  if (!table_) return;
  if (const auto row = routeDetailRowOfButton(sender, *table_)) selectCell(*row);
}

void CarRouteDetailViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& path) {
  tableView.deselectRowAtIndexPath(path, true);
  selectCell(path.row);
}

// The range check also drops the footer row, whose index equals items_.size().
void CarRouteDetailViewController::selectCell(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) return;
  const bool navigating = isMainScreenNavigating();
  auto& center = NotificationCenter::defaultCenter();
  // Copied on purpose: the insert below can reallocate items_, and a reference into it would
  // dangle. The copy shares ownership of the item, so the reference to it taken later stays valid
  // even while rows move.
  const CarRouteDetailRow entry = items_[row];
  if (entry.step) {
    if (navigating) return;
    GVUserActionStatistics::accumulate("I_R_D_C_P");
    center.post(kGVShowRoutePreviewNotification, Value(int64_t(entry.step->segmentPosOfWhole)));
    return;
  }
  CarRouteDetailItem& item = *entry.item;
  const int n = static_cast<int>(item.unfoldItemList.size());
  if (n > 0) {
    // The flag lives in the shared item, so a cell built later for this row shows the right arrow.
    // The visible cell is updated directly below, because inserting or deleting the rows after it
    // does not refresh it.
    item.isUnfold = !item.isUnfold;
    if (table_) {
      if (auto cell = table_->cellForRowAtIndexPath(IndexPath::forRow(row, 0))) placeArrow(*cell, item.isUnfold, !item.exitName.empty());
    }
    // Steps sit directly after their group, so a group at row 2 with three steps covers rows 3, 4
    // and 5, both when opening and when closing.
    IndexPaths paths;
    for (int i = 1; i <= n; ++i) paths.push_back(IndexPath::forRow(row + i, 0));
    if (item.isUnfold) {
      GVUserActionStatistics::accumulate("I_R_D_C_C");
      // Each step goes one place further than the last, which keeps the driving order.
      for (int i = 0; i < n; ++i) items_.insert(items_.begin() + row + 1 + i, CarRouteDetailRow{nullptr, item.unfoldItemList[i]});
    } else {
      items_.erase(items_.begin() + row + 1, items_.begin() + row + 1 + n);
    }
    // items_ already has its new size here. The table asks for the row count again during the
    // update, and the count must agree with the rows announced as inserted or deleted.
    if (table_) {
      table_->beginUpdates();
      if (item.isUnfold) {
        table_->insertRowsAtIndexPaths(paths, TableViewRowAnimationTop);
      } else {
        table_->deleteRowsAtIndexPaths(paths, TableViewRowAnimationTop);
      }
      table_->endUpdates();
    }
    return;
  }
  // Reached by rows without steps. Row 0 posts -1 and other rows post the last segment index, 4
  // for a route of five segments; with no route or no segments that is -1 too.
  if (navigating) return;
  const int64_t last = route_ ? static_cast<int64_t>(route_->segmentsTest.size()) - 1 : -1;
  center.post(kGVShowRoutePreviewNotification, Value(row == 0 ? int64_t(-1) : last));
}

// The thick shadow shows only once content has moved up under the header; at offset 0, or when
// pulled below the top, the thin one shows. header_ is a plain pointer that the list does not own,
// so whoever set it must clear it before the header goes away.
void CarRouteDetailViewController::scrollViewDidScroll(ScrollView& scrollView) {
  if (!header_) return;
  const bool scrolled = scrollView.contentOffset().y > 0;
  if (header_->thickShadowImageView()) header_->thickShadowImageView()->setHidden(!scrolled);
  if (header_->thinShadowImageView()) header_->thinShadowImageView()->setHidden(scrolled);
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerDidScroll(*header_, scrollView);
}

// The container is given the header as the card being dragged, not this list, since the header is
// the card it knows.
void CarRouteDetailViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) {
    container->cardViewControllerDidEndDragging(*header_, scrollView, decelerate);
  }
}

void CarRouteDetailViewController::scrollViewWillBeginDecelerating(ScrollView& scrollView) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerWillBeginDecelerating(*header_, scrollView);
}

// The icon is not refreshed here; that comes through the callback handed to the toggle in the
// constructor.
void CarRouteDetailViewController::buttonCollectEvent() {
  GVUserActionStatistics::accumulate("I_R_D_FA_C");
  favoriteToggle_->press(route_);
}

void CarRouteDetailViewController::updateCollectButton() {
  favoriteImageName_ = favoriteToggle_->iconName(route_);
  if (footer_) setRouteDetailFavoriteIcon(*footer_, favoriteImageName_);
}
