/*
 * Shows a table of three sections: a fixed row of category buttons, the data source's entries and
 * a row for clearing them. loadView builds the table and the two fixed cells, and viewDidLoad
 * connects the table to this object. Taps are handed to the delegate, while clearing goes through
 * an alert whose answer empties the data source. The table reads the list live but takes the clear
 * row from a stored flag, so updateClearCellIfNeeds has to run before each reload that follows a
 * change of the list.
 */
#include "search/bar/gv_commonly_view_controller.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/bar/suggest_view_controller.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

// The order matters beyond the display: a title's position gives its button's tag and the number
// in its statistics event.
const std::vector<std::string>& GVCommonlyViewController::headerTitles() {
  static NeverDestroyed<std::vector<std::string>> titles(
      std::vector<std::string>{"美食", "酒店", "公交站", "银行", "超市", kMoreTitle});
  return *titles;
}

GVCommonlyViewController::GVCommonlyViewController(std::shared_ptr<GVCommonDataSource> dataSource)
    : dataSource_(dataSource ? std::move(dataSource) : GVCommonDataSource::defaultDataSource()) {}

GVCommonlyViewController::~GVCommonlyViewController() {
  // The alert is closed with the cancel index, the answer that clears nothing, so it does not stay
  // on screen after the page that handles it is gone.
  if (alertView_ && alertView_->isVisible()) alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), false);
}

void GVCommonlyViewController::loadView() {
  auto view = std::make_shared<View>(Rect(0, 0, 320, 400));
  view->setBackgroundColor(Color::white(0.96));
  tableView_ = std::make_shared<TableView>(view->bounds());
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(Color::white(0.96));
  view->addSubview(tableView_);
  setView(view);

  // The header and footer cells are made once and kept as members; the table gets these same
  // objects back at every reload.
  headerView_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "CommonHeader");
  headerView_->setSelectionStyle(TableViewCellSelectionStyleNone);
  headerView_->setBackgroundColor(Color::whiteColor());
  const auto& titles = headerTitles();
  // Six titles give slots of about 53.3 points. Each button is inset by 4 on both sides, so the
  // third starts near 110.7 and is about 45.3 wide.
  const double width = 320.0 / static_cast<double>(titles.size());
  for (size_t i = 0; i < titles.size(); ++i) {
    auto button = std::make_shared<Button>(Rect(double(i) * width + 4, 12, width - 8, 44));
    button->setTitle(titles[i], ControlStateNormal);
    button->setTitleColor(Color::white(0.25), ControlStateNormal);
    button->setTitleColor(Color::rgb255(0, 122, 255), ControlStateHighlighted);
    button->setBackgroundColor(Color::white(0.93));
    button->setTag(kFirstCategoryTag + static_cast<int>(i));
    button->addTarget(this, ControlEventTouchUpInside,
                      [this](Control& sender, const Event*) { clickButton(static_cast<Button&>(sender)); });
    headerView_->contentView().addSubview(button);
  }
  footerView_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "CommonFooter");
  GVTableView::formatCell60Background(*footerView_);
  footerView_->textLabel().setText(SuggestViewController::kClearRowTitle);
  footerView_->textLabel().setTextAlignment(TextAlignment::Center);
  footerView_->textLabel().setTextColor(Color::white(0.4));
}

// The connection is made here and not in the constructor because shared_from_this needs a
// shared_ptr that already owns the controller. The table gets weak pointers, since the controller
// owns the table and strong ones would form a cycle.
void GVCommonlyViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<GVCommonlyViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  updateClearCellIfNeeds();
  tableView_->reloadData();
}

void GVCommonlyViewController::updateData() {
  // Called for its effect, not its result: the table is made in loadView, and tableView_ is used
  // unchecked below.
  view();
  updateClearCellIfNeeds();
  tableView_->reloadData();
  scrollTotop();
}

void GVCommonlyViewController::scrollTotop() {
  if (tableView_) tableView_->setContentOffset({0, 0}, false);
}

void GVCommonlyViewController::updateClearCellIfNeeds() { showsClearCell_ = !dataSource_->commonDataList().empty(); }

// With three entries the sections have 1, 3 and 1 rows. With an empty list, once the flag is
// updated, they have 1, 1 and 0, the middle row being the prompt.
int GVCommonlyViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
  if (section == 0) return 1;
  if (section == 2) return showsClearCell_ ? 1 : 0;
  const size_t count = dataSource_->commonDataList().size();
  return count == 0 ? 1 : static_cast<int>(count);
}

std::optional<double> GVCommonlyViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  return indexPath.section == 0 ? kHeaderHeight : kRowHeight;
}

std::shared_ptr<TableViewCell> GVCommonlyViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                         const IndexPath& indexPath) {
  if (indexPath.section == 0) return headerView_;
  if (indexPath.section == 2) return footerView_;
  const auto& list = dataSource_->commonDataList();
  if (list.empty()) {
    auto cell = SuggestRowCell::promptCell(SuggestViewController::kEmptyPrompt);
    cell->setUserInteractionEnabled(false);
    return cell;
  }
  // A row beyond the end falls back to the first entry instead of reading past the list, which is
  // known to be non-empty here.
  const auto& entry = list[static_cast<size_t>(indexPath.row) < list.size() ? indexPath.row : 0];
  // The handler is kept for a cell of the table this controller owns, so a strong pointer could
  // keep the page alive through its own cell.
  std::weak_ptr<GVCommonlyViewController> weakSelf = std::static_pointer_cast<GVCommonlyViewController>(shared_from_this());
  auto cell = SuggestRowCell::dequeue(tableView, [weakSelf](int, const std::string& name) {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto host = self->delegate()) host->upText(name);
  });
  cell->show(entry->name(), entry->addr(), SuggestRowCell::Icon::History, indexPath.row);
  return cell;
}

void GVCommonlyViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section == 2) {
    alertView_ = std::make_shared<AlertView>(std::string(), SuggestViewController::kClearQuestion,
                                             std::static_pointer_cast<GVCommonlyViewController>(shared_from_this()),
                                             std::optional<std::string>("取消"), std::vector<std::string>{"清空"});
    alertView_->show();
    return;
  }
  if (indexPath.section != 1) return;
  const auto& list = dataSource_->commonDataList();
  // Also covers the prompt row, which has row 0 while the list is empty.
  if (static_cast<size_t>(indexPath.row) >= list.size()) return;
  // A copy of the pointer, not a reference into the list: the delegate may record the search,
  // which reorders the list while the entry is still in use.
  auto entry = list[static_cast<size_t>(indexPath.row)];
  // Asked before the delegate runs, because recording the entry through addData takes it out of
  // the frequent words and would change the event.
  GVUserActionStatistics::accumulate(dataSource_->isFrequentWord(*entry) ? "I_POICOMMWORD" : "I_S_I_SG_H");
  if (auto host = delegate()) host->didSelectItemFrom(std::static_pointer_cast<GVPointInfo>(entry), false);
}

// Turns the tag back into a position: 123 gives 3, so the delegate receives "银行" and the event is
// I_POICOMMITEM_3.
void GVCommonlyViewController::clickButton(Button& button) {
  const auto& titles = headerTitles();
  const int index = button.tag() - kFirstCategoryTag;
  if (index < 0 || static_cast<size_t>(index) >= titles.size()) return;
  if (auto host = delegate()) host->didSelectItemFrom(titles[static_cast<size_t>(index)], false);
  GVUserActionStatistics::accumulate(stringWithFormat("I_POICOMMITEM_%d", {index}));
}

void GVCommonlyViewController::scrollViewWillBeginDragging(ScrollView&) {
  if (auto host = delegate()) host->commonlyViewControllerWillBeginDragging();
}

void GVCommonlyViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  if (buttonIndex != alert.cancelButtonIndex()) {
    dataSource_->clear();
    // The flag has to follow the emptied list before the reload, or the clear row would stay under
    // the prompt.
    updateClearCellIfNeeds();
    if (tableView_) tableView_->reloadData();
  }
  // Released last, because `alert` may be the very object this member keeps alive.
  alertView_.reset();
}
