/*
 * Shows one page of found lines at a time, taken from the manager's pager, which stays the owner
 * of page number, totals and loaded results. Loading the view draws whatever the pager already
 * holds and starts a search only if that is nothing. The page buttons move the pager; a page that
 * has to be fetched comes back through the results notification, which ends the spinner and
 * redraws. The single page cell is shared between two places, the screen's own view for short
 * pages and the table's last row for longer ones, so both the redraw and the table callbacks must
 * keep it in one of them.
 */
#include "search/busline/busline_search_result_view_controller.hpp"

#include "search/busline/busline_layouts.hpp"

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

// A null manager falls back to the shared one. The observer is registered here and not when the
// view loads, so a results notification can arrive while there is no view yet;
// handleBuslineSearchResultChange checks for that.
BuslineSearchResultViewController::BuslineSearchResultViewController(std::shared_ptr<BuslsDataManager> manager)
    : ViewController(kLayout), manager_(manager ? std::move(manager) : BuslsDataManager::defaultManager()) {
  registerBusLineLayouts();
  resultsObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVBusLineSearchResultsChangeNotification, [this](const Notification&) { handleBuslineSearchResultChange(); });
}

BuslineSearchResultViewController::~BuslineSearchResultViewController() = default;

void BuslineSearchResultViewController::viewDidLoad() {
  // shared_from_this needs an owning shared_ptr, so the weak pointer is made here and not in the
  // constructor. The button handlers hold it weakly because the screen owns the buttons, and a
  // strong capture would keep the screen alive through its own children.
  auto self = std::static_pointer_cast<BuslineSearchResultViewController>(shared_from_this());
  std::weak_ptr<BuslineSearchResultViewController> weak = self;
  // The manager repeats its own stored keyword when the pager asks for a further page. Lines put
  // in by setFirstPage come without one, so it is handed over here; the screen's keyword must
  // therefore be set before the view loads.
  manager_->setSearchKeyWord(searchKeyWord_);
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(kTitle);
  navigationBar_->setBackBarButtonItem(searchKeyWord_, this, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleBackButton();
  });
  GVTableView::formatCell60Background(*pageCtrlCell_);
  waitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  const Rect bounds = view()->bounds();
  const Rect frame = waitingView_->frame();
  // Centred once by hand; the four flexible margins set next keep it centred when the view changes
  // size, for example on rotation.
  waitingView_->setFrame(Rect((bounds.width() - frame.width()) / 2, (bounds.height() - frame.height()) / 2, frame.width(),
                              frame.height()));
  waitingView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                    ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(waitingView_);
  resultView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  resultView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  refreshIndicator();
  // refreshIndicator has just filled onePageBuslines_ from the pager, so this test must follow it.
  // A page already stored by setFirstPage is shown without a request, while a new query would
  // reset the pager and lose it.
  if (onePageBuslines_.empty()) manager_->searchBusLine(searchKeyWord_, true);
  for (const auto& button : {prevPageButton_, nextPageButton_}) {
    if (auto normal = imageNamedIfPresent("button_page_normal.png")) {
      button->setBackgroundImage(normal->stretchableImage(7, 0), ControlStateNormal);
    }
    if (auto pressed = imageNamedIfPresent("button_page_press.png")) {
      button->setBackgroundImage(pressed->stretchableImage(7, 0), ControlStateHighlighted);
    }
  }
  prevPageButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->clickPrevPageButton();
  });
  nextPageButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->clickNextPageButton();
  });
}

void BuslineSearchResultViewController::refreshIndicator() {
  BuslineResultPager& pager = manager_->resultPager();
  // The pager may have no page to show; an empty list then gives a table without rows.
  onePageBuslines_ = pager.visibleResults().value_or(std::vector<std::shared_ptr<JsonBuslineInfo>>());
  // Rounds the page count up by cutting off the fraction: with 10 a page, 25 lines give 24 / 10 +
  // 1 = 3.4, shown as 3, and 30 lines give 3.9, also 3. The pager counts pages from 0, so the
  // label adds 1.
  const double pages = double(pager.totalCount() - 1) / double(pager.countPerPage()) + 1;
  pageIndicator_->setText(stringWithFormat("%d/%d", {pager.currentPage() + 1, int(pages)}));
  prevPageButton_->setHidden(!pager.canPrevious());
  nextPageButton_->setHidden(!pager.canNext());
  resultView_->setHidden(false);
  resultView_->reloadData();
  const size_t count = onePageBuslines_.size();
  // One to five lines fill at most 300 of height, so the page cell is placed on the screen's view
  // at 400, beneath them. With six or more it belongs to the table as its last row, and with none
  // it is taken off the view.
  if (count >= 1 && count <= kMostRowsWithoutPageRow) {
    const Rect frame = pageCtrlCell_->frame();
    pageCtrlCell_->setFrame(Rect(frame.x(), kPageCellTop, frame.width(), kRowHeight));
    // The cell may still sit in the table from a longer page, so it is moved only when its parent
    // is another view.
    if (pageCtrlCell_->superview() != view().get()) {
      pageCtrlCell_->removeFromSuperview();
      view()->addSubview(pageCtrlCell_);
    }
  } else if (pageCtrlCell_->superview() == view().get()) {
    pageCtrlCell_->removeFromSuperview();
  }
  // Row 0 must exist before the table is asked to scroll to it. Without the scroll a new page
  // would open at the old page's offset.
  if (count > 0) resultView_->scrollToRowAtIndexPath(IndexPath{0, 0}, TableViewScrollPositionTop, false);
}

void BuslineSearchResultViewController::clickPrevPageButton() {
  GVUserActionStatistics::accumulate("I_S_R_B_PP");
  manager_->resultPager().previousPage();
  refreshIndicator();
}

void BuslineSearchResultViewController::clickNextPageButton() {
  GVUserActionStatistics::accumulate("I_S_R_B_NP");
  // True means the page has to be fetched, so the old rows stay under the spinner until the
  // results notification. The manager posts that for a failed or rejected search too, so the
  // spinner does not hang on an error. False means the pager can show its page at once.
  if (manager_->resultPager().nextPage()) {
    waitingView_->startAnimating();
  } else {
    refreshIndicator();
  }
}

void BuslineSearchResultViewController::handleBuslineSearchResultChange() {
  if (!isViewLoaded()) return;
  waitingView_->stopAnimating();
  refreshIndicator();
}

void BuslineSearchResultViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int BuslineSearchResultViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  // Five lines give five rows; six give seven, the last being the page cell.
  return int(onePageBuslines_.size()) + (hasPageRow() ? 1 : 0);
}

std::optional<double> BuslineSearchResultViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kRowHeight;
}

std::shared_ptr<TableViewCell> BuslineSearchResultViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                                 const IndexPath& path) {
  // A row past the lines is the page row. The cell is taken off the screen's view first, in case a
  // shorter page had placed it there.
  if (path.row < 0 || size_t(path.row) >= onePageBuslines_.size()) {
    if (pageCtrlCell_->superview() == view().get()) pageCtrlCell_->removeFromSuperview();
    return pageCtrlCell_;
  }
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessoryNone);
    GVTableView::formatCell60Background(*cell);
    cell->textLabel().setFont(Font::systemFont(16));
    cell->textLabel().setTextColor(Color::rgb255(50, 52, 54));
    if (Label* detail = cell->detailTextLabel()) {
      detail->setFont(Font::systemFont(14));
      detail->setTextColor(Color::rgb255(150, 152, 154));
    }
  }
  const JsonBuslineInfo& line = *onePageBuslines_[size_t(path.row)];
  cell->textLabel().setText(line.name().value_or(std::string()));
  if (Label* detail = cell->detailTextLabel()) detail->setText(line.fromToDescription().value_or(std::string()));
  cell->imageView().setImage(imageNamed(line.isSubway() ? "icon_sub_list.png" : "icon_bus_list.png"));
  return cell;
}

std::optional<IndexPath> BuslineSearchResultViewController::tableViewWillSelectRowAtIndexPath(TableView&,
                                                                                              const IndexPath& path) {
  // Refuses selection of the page row, which has no line behind it; its buttons do the work.
  if (path.row < 0 || size_t(path.row) >= onePageBuslines_.size()) return std::nullopt;
  return path;
}

void BuslineSearchResultViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  if (path.row < 0 || size_t(path.row) >= onePageBuslines_.size()) return;
  GVUserActionStatistics::accumulate("I_S_R_BUSL");
  table.deselectRowAtIndexPath(path, true);
  // The detail request goes out before the screen leaves the stack. The manager ignores an empty
  // uid, but the return to the root screen happens either way.
  manager_->querySelectedBuslineInfo(onePageBuslines_[size_t(path.row)]->uid().value_or(std::string()));
  if (NavigationController* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

bool BuslineSearchResultViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}
