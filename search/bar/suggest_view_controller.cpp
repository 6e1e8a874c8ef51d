/*
 * Drives the suggestion table: filter passes the typed text to the data source, the table
 * callbacks read the rows back through match(), and taps go out to the weakly held delegate. Two
 * numberings are in play: table rows, which are shifted by one while the location row leads, and
 * match() indices, which the arrows report. showsClearCell_ alone decides whether section 2 has a
 * row, so it has to be brought up to date before the table reloads. filter and setMatch also work
 * before the view is loaded, as they test tableView_ first.
 */
#include "search/bar/suggest_view_controller.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/suggest_row_cell.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// One clearer shared by all controllers, created on first use; an empty one means that nothing has
// been plugged in.
SuggestViewController::CircumHistoryClearer& circumClearer() {
  static NeverDestroyed<SuggestViewController::CircumHistoryClearer> clearer;
  return *clearer;
}

}  // namespace

void SuggestViewController::setCircumHistoryClearer(CircumHistoryClearer clearer) {
  circumClearer() = std::move(clearer);
}

// Falls back to a data source of its own, because the other methods use dataSource_ without a null
// test.
SuggestViewController::SuggestViewController(std::shared_ptr<SuggestDataSource> dataSource)
    : dataSource_(dataSource ? std::move(dataSource) : SuggestDataSource::create()) {}

// The data source is shared and can outlive the list, so it is unhooked here. A question still on
// screen is closed with the cancel index, the answer that clears nothing.
SuggestViewController::~SuggestViewController() {
  dataSource_->setDelegate({});
  if (alertView_ && alertView_->isVisible()) alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), false);
}

void SuggestViewController::loadView() {
  auto view = std::make_shared<View>(Rect(0, 0, 320, 400));
  view->setBackgroundColor(Color::white(0.96));
  tableView_ = std::make_shared<TableView>(view->bounds());
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setRowHeight(kRowHeight);
  tableView_->setBackgroundColor(Color::white(0.96));
  view->addSubview(tableView_);
  setView(view);
}

// The wiring needs shared_from_this, which does not work in the constructor, so the controller
// must be owned by a shared_ptr by the time its view loads. Until then the data source has no
// delegate from here.
void SuggestViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<SuggestViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  dataSource_->setDelegate(std::weak_ptr<SuggestCloudDataSouceDelegate>(self));
  clearCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "ClearCell");
  GVTableView::formatCell60Background(*clearCell_);
  clearCell_->textLabel().setText(kClearRowTitle);
  clearCell_->textLabel().setTextAlignment(TextAlignment::Center);
  clearCell_->textLabel().setTextColor(Color::white(0.4));
  updateClearCellIfNeeds();
  tableView_->reloadData();
}

// Like the three setters below, this keeps the flag for its getter and passes it on, but does not
// reload the table; an effect on the rows shows at the next reload.
void SuggestViewController::setIsPOIHistoryShow(bool on) {
  isPOIHistoryShow_ = on;
  dataSource_->setShowPOISearchHistory(on);
}
void SuggestViewController::setIsRouteHistoryShow(bool on) {
  isRouteHistoryShow_ = on;
  dataSource_->setShowRouteSearchHistory(on);
}
void SuggestViewController::setIsUserLocationShow(bool on) {
  isUserLocationShow_ = on;
  dataSource_->setEnableUserLocation(on);
}
void SuggestViewController::setIsCircumHistoryShow(bool on) {
  isCircumHistoryShow_ = on;
  dataSource_->setShowCircumSearchHistory(on);
}

// The clear row is decided after the data source has filtered, since it depends on the new match,
// and before the reload, which asks for the row counts. The list then jumps to the top, as the old
// scroll position belongs to other rows.
void SuggestViewController::filter(const std::optional<std::string>& keyword) {
  keyword_ = keyword;
  dataSource_->filter(keyword);
  updateClearCellIfNeeds();
  if (tableView_) {
    tableView_->reloadData();
    tableView_->setContentOffset({0, 0}, false);
  }
}

// Rows put in from outside come without the clear row; keyword_ stays as it was, and the next
// filter decides about the clear row anew.
void SuggestViewController::setMatch(std::vector<SuggestItem> rows) {
  dataSource_->setMatch(std::move(rows));
  showsClearCell_ = false;
  if (tableView_) tableView_->reloadData();
}

// With 3 rows, 0 to 2 give their own names, 3 gives the name of row 2 again, and 4 gives nothing.
// An empty list gives nothing for any index.
std::optional<std::string> SuggestViewController::wordAtIndex(int index) const {
  const auto& rows = dataSource_->match();
  if (index < 0 || rows.empty()) return std::nullopt;
  if (static_cast<size_t>(index) < rows.size()) return rows[static_cast<size_t>(index)].name();
  if (static_cast<size_t>(index) == rows.size()) return rows.back().name();
  return std::nullopt;
}

// setIsClearCellShow only stores its flag, so a change there takes effect when this runs next.
void SuggestViewController::updateClearCellIfNeeds() {
  showsClearCell_ = dataSource_->isHistoryMatched() && isClearCellShow_;
}

// The arrow of a row copies its word into the field: the list hears it as the data source's.
SuggestRowCell::ArrowAction SuggestViewController::arrowAction() {
  // The closure is weak because cells keep it and the table keeps cells: a strong reference would
  // close a cycle from the controller through its table back to itself.
  std::weak_ptr<SuggestViewController> weakSelf = std::static_pointer_cast<SuggestViewController>(shared_from_this());
  return [weakSelf](int index, const std::string&) {
    if (auto self = weakSelf.lock()) self->suggestDataSourceUpTextAtIndex(*self->dataSource_, index);
  };
}

bool SuggestViewController::userLocationLeads() const {
  return dataSource_->enableUserLocation() && dataSource_->keyword().value_or(std::string()).empty();
}

int SuggestViewController::tableViewNumberOfRowsInSection(TableView& tableView, int section) {
  if (section == 0) return 0;
  if (section == 2) return showsClearCell_ ? 1 : 0;
  const auto& rows = dataSource_->match();
  // An empty list with a leading location row has 2 rows, that row and the prompt, and must stay
  // selectable for the first one. Without it, only the prompt is left and selection is switched
  // off. The table remembers the setting, so each path sets it again.
  if (rows.empty() && !showsClearCell_ && dataSource_->hasEmptyPromptCell()) {
    if (userLocationLeads()) {
      tableView.setAllowsSelection(true);
      return 2;
    }
    tableView.setAllowsSelection(false);
    return 1;
  }
  tableView.setAllowsSelection(true);
  return static_cast<int>(rows.size()) + (userLocationLeads() ? 1 : 0);
}

std::shared_ptr<TableViewCell> SuggestViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                     const IndexPath& indexPath) {
  if (indexPath.section == 2) return clearCell_;
  const auto& rows = dataSource_->match();
  const bool leads = userLocationLeads();
  if (leads && indexPath.row == 0) {
    auto cell = SuggestRowCell::dequeue(tableView, arrowAction());
    // The location row is not part of match(), so it has no index to report; -1 hides its arrow.
    cell->show(GVPointInfo::kCurrentLocationName, "", SuggestRowCell::Icon::History, -1);
    return cell;
  }
  // With the location row leading, table row 3 is match index 2. In an empty list, row 1 becomes
  // index 0, which is past the end, and so shows the prompt.
  const int index = indexPath.row - (leads ? 1 : 0);
  if (index < 0 || static_cast<size_t>(index) >= rows.size()) {
    return SuggestRowCell::promptCell(kEmptyPrompt);
  }
  const SuggestItem& item = rows[static_cast<size_t>(index)];
  auto cell = SuggestRowCell::dequeue(tableView, arrowAction());
  const auto icon = item.kind == SuggestItemKind::Favorite ? SuggestRowCell::Icon::Favorite
                    : item.kind == SuggestItemKind::Online ? SuggestRowCell::Icon::Suggestion
                                                           : SuggestRowCell::Icon::History;
  // The cell gets the match index, not the table row, so that the arrow's number fits wordAtIndex.
  cell->show(item.name(), item.addr(), icon, index);
  return cell;
}

void SuggestViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section == 0) return;
  // Nothing is cleared yet: the tap only asks, and the work waits for
  // alertViewClickedButtonAtIndex.
  if (indexPath.section == 2) {
    GVUserActionStatistics::accumulate("I_S_R_H_C");
    alertView_ = std::make_shared<AlertView>(std::string(), kClearQuestion,
                                             std::static_pointer_cast<SuggestViewController>(shared_from_this()),
                                             std::optional<std::string>("取消"), std::vector<std::string>{"清空"});
    alertView_->show();
    return;
  }
  auto host = delegate();
  const auto& rows = dataSource_->match();
  if (isUserLocationShow_ && keyword_.value_or(std::string()).empty()) {
    if (indexPath.row == 0) {
      // The location item is made on the spot and carries only the name; no position is set here.
      auto me = std::make_shared<GVPointInfo>();
      me->setName(GVPointInfo::kCurrentLocationName);
      if (host) host->suggestViewControllerDidSelectItem(*this, SuggestItem::of(SuggestItemKind::RouteHistory, me));
      return;
    }
    const size_t index = static_cast<size_t>(indexPath.row - 1);
    // A tap on the prompt ends here without effect: its row 1 gives index 0, which is not below
    // the size of an empty list.
    if (index < rows.size() && host) host->suggestViewControllerDidSelectItem(*this, rows[index]);
    return;
  }
  const size_t index = static_cast<size_t>(indexPath.row);
  if (index < rows.size() && host) host->suggestViewControllerDidSelectItem(*this, rows[index]);
}

void SuggestViewController::scrollViewWillBeginDragging(ScrollView&) {
  if (auto host = delegate()) host->suggestViewControllerWillBeginDragging(*this);
}

// Clears either the nearby history or the search history, never both, depending on
// isCircumHistoryShow_. Cancelling changes no data, and both answers drop the alert.
void SuggestViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.cancelButtonIndex()) {
    if (isCircumHistoryShow_) {
      if (circumClearer()) circumClearer()();
    } else {
      dataSource_->searchHistory().clear();
    }
    // The rows again from their sources, for the same text.
    const auto keyword = dataSource_->keyword();
    dataSource_->setMatch(dataSource_->localRows(keyword.value_or(std::string())));
    // The rows of this second call are thrown away; only its flag is wanted, to decide whether the
    // clear row stays.
    bool matched = false;
    dataSource_->localRows(keyword.value_or(std::string()), &matched);
    showsClearCell_ = matched && isClearCellShow_;
    if (tableView_) tableView_->reloadData();
  }
  alertView_.reset();
}

// Unlike filter, this leaves the scroll offset and the clear row alone, as the answer may arrive
// while the user is already reading the list.
void SuggestViewController::suggestCloudDataDidFinishLoading(SuggestDataSource&) {
  if (tableView_) tableView_->reloadData();
}

// Reached from the data source and, through arrowAction, from the arrows of the rows; both end at
// the same delegate call.
void SuggestViewController::suggestDataSourceUpTextAtIndex(SuggestDataSource&, int index) {
  if (auto host = delegate()) host->suggestViewControllerUpTextAtIndex(*this, index);
}
