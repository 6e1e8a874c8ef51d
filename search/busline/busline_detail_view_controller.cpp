/*
 * Shows the manager's selected bus line as head labels and a table of stops. The line is not
 * copied: refreshInfoView and the table callbacks read it from manager_ each time, and the
 * observer refreshes the screen when the selected line changes. A tap on a stop stores the focus
 * in the manager, posts a presentation change and returns to the root screen. The map button does
 * the same in full mode without touching the focus, while the reverse button only starts a query
 * and leaves the screen open.
 */
#include "search/busline/busline_detail_view_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/busline/busline_layouts.hpp"
#include "search/busline/busline_overlay.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;


BuslineDetailViewController::BuslineDetailViewController(std::shared_ptr<BuslsDataManager> manager)
    : ViewController(kLayout), manager_(manager ? std::move(manager) : BuslsDataManager::defaultManager()) {
  // The layouts have to be registered before the view is loaded from kLayout.
  registerBusLineLayouts();
  lineObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVSelectedBusLineInfoUpdateNotification, [this](const Notification&) {
        // The notification can come before the view is loaded, when there are no labels or table
        // to fill yet; viewDidLoad then does the first refresh.
        if (isViewLoaded()) refreshInfoView();
      });
}

void BuslineDetailViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<BuslineDetailViewController>(shared_from_this());
  // The buttons belong to this screen's own view, so handlers holding a strong reference would
  // keep the screen alive through itself.
  std::weak_ptr<BuslineDetailViewController> weak = self;
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(kTitle);
  navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  reverseLineButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleReverseButton();
  });
  mapButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleMapButton();
  });
  lineStopTableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  lineStopTableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  // Whatever the manager already holds is shown at once. Only a missing line or one without stops
  // is queried, and only if a uid is known; the answer comes in through the observer.
  refreshInfoView();
  const auto& line = manager_->selectedBusline();
  if ((!line || line->stations().size() == 0) && !uid_.empty()) manager_->querySelectedBuslineInfo(uid_);
}

void BuslineDetailViewController::refreshInfoView() {
  // The table reloads first, so that the scroll to the focused stop at the end works on the rows
  // of the current line.
  lineStopTableView_->reloadData();
  const auto& line = manager_->selectedBusline();
  nameLabel_->setText(line ? line->name().value_or(std::string()) : std::string());
  fromToLabel_->setText(line ? line->fromToDescription().value_or(std::string()) : std::string());
  // Both values must be positive: 12.34 and 2 give "全长12.3公里 票价2.00元", but a price of 0 empties
  // the whole label. Clearing it also removes the text of the line shown before.
  if (line && line->distance() > 0 && line->price() > 0) {
    timeLabel_->setText(stringWithFormat("全长%.1f公里 票价%.2f元", {line->distance(), line->price()}));
  } else {
    timeLabel_->setText(std::string());
  }
  const std::string start = line ? line->startTime().value_or(std::string()) : std::string();
  const std::string end = line ? line->endTime().value_or(std::string()) : std::string();
  // The times are shown as a pair or not at all: a start without an end puts kNoTime in both
  // labels.
  const bool known = !start.empty() && !end.empty();
  startTime_->setText(known ? start : std::string(kNoTime));
  endTime_->setText(known ? end : std::string(kNoTime));
  const int32_t focus = manager_->focusStationIndex();
  // A focus below 0 or past the last stop leaves the scroll position as it is.
  if (line && focus >= 0 && size_t(focus) < line->stations().size()) {
    lineStopTableView_->scrollToRowAtIndexPath(IndexPath{0, focus}, TableViewScrollPositionMiddle, false);
  }
}

// The highlighted colour is set along with the normal one, so that the name keeps its colour while
// the row is pressed. Both cases set both colours, because a reused cell may still carry the other
// style.
void BuslineDetailViewController::updateStyleOfCell(TableViewCell& cell, bool focus) {
  if (auto* name = dynamic_cast<Label*>(cell.contentView().viewWithTag(kNameTag))) {
    name->setTextColor(focus ? kFocusColor : kTextColor);
    name->setHighlightedTextColor(focus ? kFocusColor : kTextColor);
  }
}

int BuslineDetailViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  const auto& line = manager_->selectedBusline();
  return line ? int(line->stations().size()) : 0;
}

std::optional<double> BuslineDetailViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> BuslineDetailViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                           const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    // If the layout gives no cell, a plain one takes its place. The lookups by tag below skip any
    // view they do not find, so such a cell needs no special case.
    cell = std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(kCellLayout, nullptr));
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    GVTableView::formatCell60Background(*cell);
  }
  const auto& line = manager_->selectedBusline();
  // Without a line an empty array stands in, so the name is set to an empty text instead of
  // reading from a missing line.
  const Value stations = line ? line->stations() : Value::array();
  const int count = int(stations.size());
  if (auto* number = dynamic_cast<Label*>(cell->contentView().viewWithTag(kNumberTag))) {
    // Rows count from 0 and stops from 1: row 0 shows "01", row 9 "10" and row 99 "100".
    number->setText(stringWithFormat("%02d", {path.row + 1}));
  }
  if (auto* name = dynamic_cast<Label*>(cell->contentView().viewWithTag(kNameTag))) {
    name->setText(path.row < count ? stations[size_t(path.row)]["name"].asString() : std::string());
  }
  if (auto* badge = dynamic_cast<ImageView*>(cell->contentView().viewWithTag(kBadgeTag))) {
    // The first row is tested before the last, so a line with a single stop gets the first-stop
    // badge.
    const char* image = path.row == 0 ? "bg_station_num_first.png"
                        : path.row == count - 1 ? "bg_station_num_last.png"
                                                : "bg_station_num.png";
    badge->setImage(imageNamed(image));
  }
  updateStyleOfCell(*cell, path.row == manager_->focusStationIndex());
  return cell;
}

void BuslineDetailViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  GVUserActionStatistics::accumulate("I_BL_PD_CELL");
  table.deselectRowAtIndexPath(path, true);
  const int32_t old = manager_->focusStationIndex();
  // Only the two rows concerned are restyled, without a reload. A row that is off screen has no
  // cell here and gets its style when tableViewCellForRowAtIndexPath builds it.
  if (path.row != old) {
    if (auto cell = table.cellForRowAtIndexPath(IndexPath{0, old})) updateStyleOfCell(*cell, false);
    if (auto cell = table.cellForRowAtIndexPath(path)) updateStyleOfCell(*cell, true);
    manager_->setFocusStationIndex(path.row);
  }
  GVUserActionStatistics::accumulate("I_BL_PD_DT");
  manager_->setFocusStationIndex(path.row);
  // Posted after the focus is stored, so an observer that asks the manager finds the tapped stop.
  // A tap on the stop already in focus comes here too and also leads back to the map.
  NotificationCenter::defaultCenter().post(GVSelectedBusLinePresentationChangedNoitfication,
                                           Value::dictionary({{"delay", BuslineOverlay::kPresentationDelaySeconds}}));
  returnToMap();
}

void BuslineDetailViewController::handleMapButton() {
  GVUserActionStatistics::accumulate("I_BL_MAP");
  // The "full" mode sets this message apart from the one a tapped stop sends, which names no mode.
  NotificationCenter::defaultCenter().post(
      GVSelectedBusLinePresentationChangedNoitfication,
      Value::dictionary({{"presentationMode", "full"}, {"delay", BuslineOverlay::kPresentationDelaySeconds}}));
  returnToMap();
}

void BuslineDetailViewController::handleReverseButton() {
  GVUserActionStatistics::accumulate("I_BL_PD_RS");
  // Nothing is redrawn here; the labels and stops change once the manager announces the new line
  // and the observer refreshes.
  manager_->queryReverseBuslineInfo();
}

// Goes back one screen, whereas returnToMap drops the whole stack down to its root. Outside a
// navigation controller both do nothing.
void BuslineDetailViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BuslineDetailViewController::returnToMap() {
  if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

bool BuslineDetailViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}
