/*
 * Builds the views of the place list, turns the manager's pager into table rows, and passes taps
 * on to the map, web or bus-line screens. loadView creates the cells and labels, then viewDidLoad
 * places them, connects the table and calls refreshIndicator. That method copies the pager's
 * visible page into onePagePOIs_, which the table callbacks read together with the manager's fold
 * and line state. Turning a page either refreshes at once or starts a request whose answer or
 * failure comes back through handlePOIResultChanged to the same method. A change to the pager
 * therefore has to be followed by refreshIndicator, or the rows describe the old page.
 */
#include "search/results/poi_search_result_list_controller.hpp"

#include <cstdio>

#include "core/server_addresses.hpp"
#include "core/ui/orientation_policy.hpp"
#include "core/ui/reverse_animated.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/compass_indicator_util.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "search/results/poi_result_row_cell.hpp"
#include "widgets/gv_image.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;
using namespace result_list;

namespace {

// Both modes travel as the object of GVSetBaseViewModeNotification. The std::any then holds an
// int, so changing their type would also change what the observers have to cast to.
constexpr int kSearchAroundMode = 7;
constexpr int kMainMode = 1;

// Either function may be empty, so each is tested before it is called.
struct BusLineHooks {
  POISearchResultListController::BusLineQuery query;
  POISearchResultListController::BusLineListBuilder listBuilder;
};

// The hooks are shared by the whole process, not kept per controller. The static is built on the
// first call, so setting them does not depend on the initialisation order of other globals.
BusLineHooks& busLineHooks() {
  static NeverDestroyed<BusLineHooks> hooks;
  return *hooks;
}

// The pattern must contain exactly one conversion, for an int. The result is cut at 63 bytes; the
// longest use here, the unfold text, has 21 bytes of UTF-8 around its number and fits with room to
// spare.
std::string formatted(const char* pattern, int value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::shared_ptr<Label> plainLabel(const Rect& frame, double size, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  return label;
}

// The receiver must cast the object to the exact type given here: an int for a view mode, a bool
// for expanding the detail, a GVFocusAnnotation for a focus. Without an argument the object is an
// empty std::any.
void post(std::string_view name, std::any object = {}) {
  NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace

// Replaces both hooks together, for list controllers that already exist as well as later ones.
// Passing an empty function unplugs that hook.
void POISearchResultListController::setBusLineHooks(BusLineQuery query, BusLineListBuilder listBuilder) {
  busLineHooks() = BusLineHooks{std::move(query), std::move(listBuilder)};
}

// The controller does not register as the manager's delegate here: weakSelf needs a shared_ptr
// that already owns the object, and none exists during construction. Registration happens when a
// page is turned, and the unfolding search is handed weakSelf as well.
POISearchResultListController::POISearchResultListController(std::shared_ptr<POISearchDataManager> manager)
    : ViewController("POISearchResultListViewLayout"),
      manager_(manager ? std::move(manager) : POISearchDataManager::defaultManager()) {
  isDistanceFilter_ = false;
}

POISearchResultListController::~POISearchResultListController() {
  // Delayed calls on the main run loop target this object by its raw pointer, so they are
  // cancelled before the members go away.
  RunLoop::main().cancelPerforms(this);
  observers_.clear();
  // The delegate is reset only if it is this object. The manager can be shared, and a registration
  // made by another controller must survive this destructor.
  if (manager_ && manager_->delegate().get() == static_cast<POISearchDataManagerDelegate*>(this)) {
    manager_->setDelegate({});
  }
}

// A weak pointer lets the manager report back without keeping a closed list alive. The object must
// be owned by a shared_ptr, otherwise shared_from_this throws.
std::weak_ptr<POISearchDataManagerDelegate> POISearchResultListController::weakSelf() {
  return std::static_pointer_cast<POISearchResultListController>(shared_from_this());
}

void POISearchResultListController::accumulate(std::string_view key) const { GVUserActionStatistics::accumulate(key); }

bool POISearchResultListController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// The type depends on the manager's coupon mode as well as on the place. Cell creation, row height
// and the test for filling the view all go through here, so that they agree about each row.
int POISearchResultListController::cellTypeFromPOI(const JsonPOIInfo& place) const {
  return result_list::cellTypeFromPOI(place, manager().couponOnly());
}

// ---- The views.

void POISearchResultListController::loadView() {
  // A provisional size: the frames below are computed from it, and the autoresizing masks adapt
  // them when the view gets its real bounds.
  auto view = std::make_shared<View>(Rect(0, 0, 320, 460));
  view->setBackgroundColor(Color::white(0.96));
  const double width = view->bounds().width();
  resultView_ = std::make_shared<TableView>(Rect(0, GVNavigationBar::kHeight, width, view->bounds().height() - GVNavigationBar::kHeight));
  resultView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  resultView_->setBackgroundColor(Color::white(0.96));
  view->addSubview(resultView_);

  // The page controls: "previous", the "n/m" label and "next".
  pageCtrlCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "PageControlCell");
  // The controls are built as a table cell because the same object serves in two places, as the
  // last row of the table or as a bar floating over it.
  pageCtrlCell_->setFrame(Rect(0, 0, width, kFloatingPageControlHeight));
  // The row itself is not a target for taps, just the two buttons inside it, so it shows no
  // selection.
  pageCtrlCell_->setSelectionStyle(TableViewCellSelectionStyleNone);
  prevPageButton_ = std::make_shared<Button>(Rect(12, 12, 80, 36));
  prevPageButton_->setTitle("上一页", ControlStateNormal);
  prevPageButton_->setTitleColor(Color::rgb255(60, 60, 60), ControlStateNormal);
  prevPageButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { clickPrevPageButton(); });
  // At a width of 320 this button spans 228 to 308, mirroring the 12-point margin of the other
  // one. The label between them runs from 100 to 220, which leaves 8 points on each side.
  nextPageButton_ = std::make_shared<Button>(Rect(width - 92, 12, 80, 36));
  nextPageButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  nextPageButton_->setTitle("下一页", ControlStateNormal);
  nextPageButton_->setTitleColor(Color::rgb255(60, 60, 60), ControlStateNormal);
  nextPageButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { clickNextPageButton(); });
  pageIndicator_ = plainLabel(Rect(100, 12, width - 200, 36), 16, Color::white(0.3));
  pageIndicator_->setTextAlignment(TextAlignment::Center);
  pageIndicator_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  pageCtrlCell_->contentView().addSubview(prevPageButton_);
  pageCtrlCell_->contentView().addSubview(pageIndicator_);
  pageCtrlCell_->contentView().addSubview(nextPageButton_);

  // The more-lines row: the count at the right of its label, the caption after it.
  buslineInjectionCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "BuslineInjectionCell");
  lineCountLabel_ = plainLabel(Rect(12, 22, 48, 24), 17, Color::rgb255(56, 126, 187));
  lineCountLabel_->setTextAlignment(TextAlignment::Right);
  lineCaptionLabel_ = plainLabel(Rect(62, 22, 200, 24), 16, Color::rgb255(74, 74, 75));
  lineCaptionLabel_->setText("条相关公交线路");
  buslineInjectionCell_->contentView().addSubview(lineCountLabel_);
  buslineInjectionCell_->contentView().addSubview(lineCaptionLabel_);
  buslineInjectionCell_->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);

  // The text is left empty here because it contains the total count, which is filled in when the
  // table asks for the row.
  unfoldCell_ = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "UnfoldCell");
  unfoldTextLabel_ = plainLabel(Rect(12, 22, width - 24, 24), 16, Color::rgb255(56, 126, 187));
  unfoldTextLabel_->setTextAlignment(TextAlignment::Center);
  unfoldTextLabel_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  unfoldCell_->contentView().addSubview(unfoldTextLabel_);

  // The radius notice, under the bar until it slides away.
  overCoverView_ = std::make_shared<View>(Rect(0, kNoticeTopWithoutFilter, width, kNoticeHeight));
  overCoverView_->setBackgroundColor(Color::rgb255(255, 246, 214));
  overCoverLable_ = plainLabel(Rect(10, 0, width - 20, kNoticeHeight), 13, Color::rgb255(120, 90, 30));
  overCoverLable_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  overCoverView_->addSubview(overCoverLable_);
  overCoverView_->setHidden(true);
  // Added after the table, so the notice is drawn over the first rows instead of pushing them
  // down.
  view->addSubview(overCoverView_);
  setView(view);
}

void POISearchResultListController::viewDidLoad() {
  auto self = std::static_pointer_cast<POISearchResultListController>(shared_from_this());
  // A location set by the opener takes precedence. Otherwise the map's user location is copied
  // once, so the distances in the rows keep one base while the user moves. If neither exists, rows
  // without a centre place show no distance.
  if (!originOfUserLocation_) {
    if (GVMapView* map = GVMapView::defaultMapView(); map && map->userLocation()) {
      originOfUserLocation_ = map->userLocation()->copy();
    }
  }
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  // The category name is preferred as the title; a missing or empty one falls back to the typed
  // keyword.
  std::string title = manager().categoryOfUserQueryKeyword().value_or(std::string());
  if (title.empty()) title = manager().userQueryKeyword().value_or(std::string());
  navigationBar_->setTitle(title);
  if (!backButtonName_.empty()) {
    navigationBar_->setBackBarButtonItem(backButtonName_, this, [this](Control&, const Event*) { handleBackButton(); });
  }
  GVTableView::formatCell60Background(*pageCtrlCell_);
  GVTableView::formatCell60Background(*unfoldCell_);

  waitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  // With all four margins flexible, the spinner stays centred when the view is resized.
  waitingView_->setCenter(Point{view()->bounds().width() / 2, view()->bounds().height() / 2});
  waitingView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                    ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(waitingView_);
  // The paging buttons clear this flag. While it is set, a new answer may show the notice about
  // the widened radius again.
  enableEnlarge_ = true;

  if (needsFilterView() && !filterContainerView_) loadFilterView();
  if (filterContainerView_) {
    view()->bringSubviewToFront(filterContainerView_.get());
    layoutFilterView();
    const Rect frame = resultView_->frame();
    const double height = filterContainerView_->frame().height();
    // The table's top moves down by the height of the filter bar and its height shrinks by the
    // same amount, so its bottom edge stays put. A bar of 34 points costs the table 34 points.
    resultView_->setFrame(Rect(frame.x(), frame.y() + height, frame.width(), frame.height() - height));
  }
  if (manager().lineTotal() > 2) prepareLineCountLabel();
  for (Button* button : {prevPageButton_.get(), nextPageButton_.get()}) {
    // The 7-point caps at the left and right keep the ends of the button image undistorted while
    // its middle stretches.
    const EdgeInsets caps{0, 7, 0, 7};
    button->setBackgroundImage(GVImage::imageNamed("button_page_normal.png", caps), ControlStateNormal);
    button->setBackgroundImage(GVImage::imageNamed("button_page_press.png", caps), ControlStateHighlighted);
  }
  // The table needs its source before refreshIndicator reloads it below, or that first reload
  // would find no rows.
  resultView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  resultView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));

  updateFilterButtons();
  // Has to come after the navigation bar and the filter bar are in place, because their frames
  // decide whether the page controls become a row or float.
  refreshIndicator();

  // The text is set before the animation starts. At load the asked radius is the manager's initial
  // constant, whereas later answers use its current circumRadius. With a centre place but no
  // widening, the notice is handled without animation; with no centre place it stays hidden.
  if (manager().centrePOI() && manager().enlargeType() != 0) {
    formatCoverViewLable(POISearchDataManager::kInitialCircumRadius, manager().coverRadius(), manager().enlargeType());
    startCoverAnim(true);
  } else if (manager().centrePOI()) {
    startCoverAnim(false);
  } else {
    overCoverView_->setHidden(true);
  }
  // Raised last, so the bar covers the notice and the filter bar where they overlap it.
  view()->bringSubviewToFront(navigationBar_.get());
}

void POISearchResultListController::prepareLineCountLabel() {
  const int32_t total = manager().lineTotal();
  lineCountLabel_->setText(formatted("%d", total));
  // The number keeps a share of the label's width by its digits; the caption takes the rest.
  static constexpr double kFullWidth = 48;
  const Rect frame = lineCountLabel_->frame();
  const double right = frame.maxX();
  const double width = kFullWidth * lineCountLabelShare(total);
  const double given = frame.width() - width;
  lineCountLabel_->setFrame(Rect(right - width, frame.y(), width, frame.height()));
  const Rect caption = lineCaptionLabel_->frame();
  lineCaptionLabel_->setFrame(Rect(caption.x() - given, caption.y(), caption.width(), caption.height()));
  GVTableView::formatCell60Background(*buslineInjectionCell_);
}

// ---- Refreshing.

std::shared_ptr<JsonPOIInfo> POISearchResultListController::basePoint() const {
  // A centre place outranks the user's location. The result may be null, which the caller has to
  // test.
  if (manager().centrePOI()) return manager().centrePOI();
  return originOfUserLocation_;
}

bool POISearchResultListController::shouldAppendIndicatorCell() const {
  // The rule needs the real bounds, and asking for view() on an unloaded controller would be the
  // wrong moment to create it. This check is also what makes the const_cast below harmless to the
  // loading state.
  if (!isViewLoaded()) return false;
  std::vector<int> types;
  // The types come from onePagePOIs_, not from the pager, so refreshIndicator must store the new
  // page before it asks this question.
  for (const auto& place : onePagePOIs_) types.push_back(cellTypeFromPOI(*place));
  const auto& pager = manager().resultPager();
  const double filterHeight = needsFilterView() && filterContainerView_ ? filterContainerView_->frame().height() : 0;
  return result_list::shouldAppendIndicatorCell(navigationBar_ ? navigationBar_->frame().maxY() : GVNavigationBar::kHeight,
                                                busLineRows(manager().lineTotal(), pager.canPrevious()), types,
                                                filterHeight, const_cast<POISearchResultListController*>(this)->view()->bounds().height());
}

// Ends in one of four states: no places and no controls, controls as the last table row, an unfold
// row in their place, or controls floating at the bottom of the view. It can be called repeatedly,
// because each branch first detaches the controls from where they no longer belong.
void POISearchResultListController::refreshIndicator() {
  auto& pager = manager().resultPager();
  const auto visible = pager.visibleResults();
  if ((!visible || visible->empty()) && !onePagePOIs_.empty() && pager.canPrevious()) {
    // The service gave no places for a page it had counted: keep the page shown before and stop
    // offering pages beyond what arrived.
    platform::logf(LogLevel::Warning, "POISearchResultListController", "page %d came back empty; keeping page %d",
                   pager.currentPage() + 1, pager.currentPage());
    // Suppose the pager stands on index 2, counted 35 places and received 20. The log says page 3
    // came back empty and page 2 is kept, the total becomes 20, and the pager steps back to index
    // 1.
    pager.setTotalCount(int32_t(pager.results().size()));
    pager.previousPage();
  }
  // Read a second time because the step back above may have changed the visible page.
  const auto shown = pager.visibleResults();
  onePagePOIs_ = shown ? *shown : std::vector<std::shared_ptr<JsonPOIInfo>>{};
  // The reload is still needed here, since it removes the rows of the page shown before.
  if (onePagePOIs_.empty()) {
    pageCtrlCell_->removeFromSuperview();
    resultView_->reloadData();
    return;
  }
  pageIndicator_->setText(pageLabel(pager.currentPage(), pager.totalCount(), pager.countPerPage()));
  prevPageButton_->setHidden(!pager.canPrevious());
  nextPageButton_->setHidden(!pager.canNext());
  // Tested before the fold state. If the answer is also folded, the extra row still turns out
  // right, because the cell callback looks at the fold state first. Controls already inside the
  // table are left for the table to manage.
  if (shouldAppendIndicatorCell()) {
    if (pageCtrlCell_->superview() == view().get()) pageCtrlCell_->removeFromSuperview();
    resultView_->reloadData();
    return;
  }
  if (manager().isFoldOn()) {
    pageCtrlCell_->removeFromSuperview();
    resultView_->reloadData();
    return;
  }
  // Controls that were a table row must leave the table before they can float. If they float
  // already they stay attached, and just their frame is updated.
  if (pageCtrlCell_->superview() != view().get()) pageCtrlCell_->removeFromSuperview();
  resultView_->reloadData();
  const Rect frame = pageCtrlCell_->frame();
  // In a view 460 points high the bar starts at 400 and ends at the bottom edge.
  pageCtrlCell_->setFrame(Rect(frame.x(), view()->bounds().height() - kFloatingPageControlHeight, view()->bounds().width(),
                               kFloatingPageControlHeight));
  // The view may still grow to the window's height after loading: floating controls keep to its bottom.
  pageCtrlCell_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  // Inserted directly above the table, so the bar covers the rows but stays below the views
  // stacked higher, such as the notice and the navigation bar.
  if (pageCtrlCell_->superview() != view().get()) view()->insertSubviewAbove(pageCtrlCell_, resultView_.get());
}

// The common end of a successful and a failed request. Before loadView has run there is no table,
// and the call does nothing.
void POISearchResultListController::handlePOIResultChanged() {
  if (!resultView_) return;
  // Comes before the early return below, otherwise an empty answer would leave the spinner running
  // and the buttons blocked.
  endWaitWithAnimating();
  const auto& pager = manager().resultPager();
  const auto visible = pager.visibleResults();
  const bool emptyPage = !visible || visible->empty();
  if (emptyPage && manager().searchKeyword().value_or(std::string()).empty()) return;
  refreshIndicator();
  // Bus lines belong to the first page, so there the list scrolls to section 0. On other pages, or
  // without lines, it scrolls to the first place in section 1. Both branches check that the target
  // row exists before scrolling to it.
  if (manager().lineTotal() >= 1 && !pager.canPrevious()) {
    if (tableViewNumberOfRowsInSection(*resultView_, 0) > 0) {
      resultView_->scrollToRowAtIndexPath(IndexPath::forRow(0, 0), TableViewScrollPositionTop, false);
    }
  } else if (!onePagePOIs_.empty()) {
    resultView_->scrollToRowAtIndexPath(IndexPath::forRow(0, 1), TableViewScrollPositionTop, false);
  }
  layoutFilterView();
  updateFilterButtons();
  // Once a page has been turned, enableEnlarge_ is false and a widened search takes the second
  // branch, so the notice is not announced again for every further page.
  if (enableEnlarge_ && manager().enlargeType() != 0 && manager().centrePOI()) {
    formatCoverViewLable(manager().circumRadius(), manager().coverRadius(), manager().enlargeType());
    startCoverAnim(true);
  } else if (manager().centrePOI()) {
    startCoverAnim(false);
  }
}

void POISearchResultListController::dataManagerDidFinishResult(POISearchDataManager&, const std::any&) {
  handlePOIResultChanged();
}

// The error is not read here. If the request left the pager on an empty page, refreshIndicator
// steps back to the page before it.
void POISearchResultListController::dataManagerDidFailWithError(POISearchDataManager&, const std::optional<Error>&) {
  handlePOIResultChanged();
}

// Each call must be matched by endWaitWithAnimating, which handlePOIResultChanged does. Until then
// the filter and page buttons ignore touches, so they cannot start a second request.
void POISearchResultListController::beginWaitWithAnimating() {
  if (waitingView_) waitingView_->startAnimating();
  setSearchButtonsUserInteraction(false);
}

void POISearchResultListController::endWaitWithAnimating() {
  if (waitingView_) waitingView_->stopAnimating();
  setSearchButtonsUserInteraction(true);
}

void POISearchResultListController::setSearchButtonsUserInteraction(bool on) {
  // The filter buttons are null when no filter bar was created, hence the test. The back button is
  // not in the list, so the user can leave while a request is running.
  for (Button* button : {distanceButton_.get(), categoryFilterButton_.get(), sortingButton_.get(), prevPageButton_.get(),
                         nextPageButton_.get()}) {
    if (button) button->setUserInteractionEnabled(on);
  }
}

// ---- Paging.

void POISearchResultListController::clickPrevPageButton() {
  accumulate("I_S_R_PP");
  enableEnlarge_ = false;
  // Going back does not wait for the service: the pager is moved and the list refreshed in the
  // same call.
  manager().resultPager().previousPage();
  manager().setDelegate(weakSelf());
  refreshIndicator();
  post(GVPOIResultChangedNotification);
}

void POISearchResultListController::clickNextPageButton() {
  accumulate("I_S_R_NP");
  enableEnlarge_ = false;
  // Set before nextPage, because the manager may be shared with other screens and the answer has
  // to reach this controller.
  manager().setDelegate(weakSelf());
  // True means the page must be fetched: the wait starts, and the list is refreshed when the
  // delegate is called. False means there is nothing to wait for, so the list is refreshed at
  // once.
  if (manager().resultPager().nextPage()) {
    beginWaitWithAnimating();
    return;
  }
  refreshIndicator();
  post(GVPOIResultChangedNotification);
}

// ---- Rows.

int POISearchResultListController::tableViewNumberOfRowsInSection(TableView&, int section) {
  const auto& pager = manager().resultPager();
  if (section == 0) return busLineRows(manager().lineTotal(), pager.canPrevious());
  int rows = int(onePagePOIs_.size());
  // At most one extra row follows the places, either for unfolding or for the page controls. A
  // folded page of 10 places has 11 rows; an empty page has none. The cell, height and selection
  // callbacks recognise the extra row by its index being equal to the number of places.
  if (!onePagePOIs_.empty() && (manager().isFoldOn() || shouldAppendIndicatorCell())) ++rows;
  return rows;
}

std::shared_ptr<TableViewCell> POISearchResultListController::busLineCell(int row) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, "POISearchResultTableCell");
  GVTableView::formatCell60Background(*cell);
  const Value& lines = manager().linesOfFirstPage();
  // A missing array or an index past its end gives an empty value, and the row then appears with
  // blank texts instead of reading out of range.
  const Value line = lines.isArray() && size_t(row) < lines.size() ? lines[size_t(row)] : Value();
  cell->imageView().setImage(imageNamedIfPresent(busLineIsSubway(line) ? "icon_sub_list.png" : "icon_bus_list.png"));
  cell->textLabel().setText(line["name"].isString() ? line["name"].asString() : std::string());
  if (Label* detail = cell->detailTextLabel()) detail->setText(busLineFromToDescription(line).value_or(std::string()));
  cell->setAccessoryType(TableViewCellAccessoryNone);
  return cell;
}

// The more-lines, unfold and page-control rows are single cells kept by the controller. Place rows
// are recycled by the table.
std::shared_ptr<TableViewCell> POISearchResultListController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                            const IndexPath& path) {
  if (path.section == 0) {
    if (path.row == 2) return buslineInjectionCell_;
    return busLineCell(path.row);
  }
  if (path.row >= int(onePagePOIs_.size())) {
    if (manager().isFoldOn()) {
      unfoldTextLabel_->setText(formatted(kUnfoldFormat, manager().resultPager().totalCount()));
      return unfoldCell_;
    }
    // The cell may still be floating over the table, so it is detached first. Its mask is cleared
    // because the table now sets its frame; refreshIndicator restores the mask when the cell
    // floats again.
    pageCtrlCell_->removeFromSuperview();
    pageCtrlCell_->setAutoresizingMask(ViewAutoresizingNone);
    return pageCtrlCell_;
  }
  const auto& place = onePagePOIs_[size_t(path.row)];
  const int type = cellTypeFromPOI(*place);
  // The identifier is derived from the type, so a recycled cell already has the matching layout
  // and background and just needs new content.
  const std::string identifier = reuseIdentifierForCellType(type);
  auto cell = std::dynamic_pointer_cast<POIResultRowCell>(table.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    cell = std::make_shared<POIResultRowCell>(type, identifier);
    if (type == kCellPlain) {
      GVTableView::formatCell60Background(*cell);
    } else {
      GVTableView::formatCell90Background(*cell);
    }
  }
  std::optional<std::string> distance;
  // Without a base point the distance stays empty, and the cell is told so rather than being given
  // a zero.
  if (auto base = basePoint()) distance = CompassIndicatorUtil::stringDistanceFromPoint(base->coordinate(), place->coordinate());
  cell->show(*place, path.row, distance);
  return cell;
}

std::optional<double> POISearchResultListController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  // The unfold and page-control rows share the height of the bus-line rows, and this test also
  // keeps the index below within onePagePOIs_.
  if (path.section == 0 || path.row >= int(onePagePOIs_.size())) return kLineRowHeight;
  return rowHeightForCellType(cellTypeFromPOI(*onePagePOIs_[size_t(path.row)]));
}

std::optional<IndexPath> POISearchResultListController::tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& path) {
  // Refuses selection of the page-control row. The unfold row, at the same index, stays
  // selectable.
  if (path.section == 1 && path.row >= int(onePagePOIs_.size()) && !manager().isFoldOn()) return std::nullopt;
  return path;
}

void POISearchResultListController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
  post(kGVStopTrackingLocationNotification);
  auto& manager = this->manager();
  if (path.section == 1 && path.row >= int(onePagePOIs_.size())) {
    if (!manager.isFoldOn()) return;
    // Repeats the same keyword and centre with folding disabled. The full answer replaces the
    // folded one through the delegate, as after a page turn.
    manager.poiSearch(manager.userQueryKeyword().value_or(std::string()), manager.centrePOI(),
                      POISearchDataManager::kOptionDisableFold, true, weakSelf());
    beginWaitWithAnimating();
    accumulate("I_S_R_M");
    return;
  }
  if (path.section == 1) {
    selectPlace(onePagePOIs_[size_t(path.row)]);
    return;
  }
  NavigationController* navigation = navigationController();
  if (path.row < 2) {
    accumulate("I_S_R_BCELL");
    const Value& lines = manager.linesOfFirstPage();
    const std::string uid = lines.isArray() && size_t(path.row) < lines.size() && lines[size_t(path.row)]["uid"].isString()
                                ? lines[size_t(path.row)]["uid"].asString()
                                : std::string();
    // Without a hook the tap is just logged, yet the list still closes back to the root screen. A
    // line without a usable uid passes an empty string.
    if (busLineHooks().query) {
      busLineHooks().query(uid);
    } else {
      platform::logf(LogLevel::Warning, "POISearchResultListController", "the bus-line detail is not plugged in");
    }
    if (navigation) navigation->popToRootViewControllerAnimated(true);
    return;
  }
  accumulate("I_S_R_BMORE");
  std::shared_ptr<ViewController> lineList;
  if (busLineHooks().listBuilder) lineList = busLineHooks().listBuilder(manager.userQueryKeyword().value_or(std::string()));
  // An unset builder and one that returns null end the same way: a log entry, and the list stays
  // on screen.
  if (!lineList) {
    platform::logf(LogLevel::Warning, "POISearchResultListController", "the bus-line list is not plugged in");
    return;
  }
  if (navigation) navigation->pushViewController(lineList, true);
}

// Leaves the list in one of four ways: a coupon search opens a web page, a search around a place
// pushes the map on top, a list marked for backward focus pops one screen, and anything else pops
// to the root.
void POISearchResultListController::selectPlace(const std::shared_ptr<JsonPOIInfo>& place) {
  auto& manager = this->manager();
  accumulate("I_S_R_PD");
  if (!manager.isFromCircum()) accumulate("I_S_R_CLK");
  NavigationController* navigation = navigationController();
  if (manager.couponOnly()) {
    accumulate("I_CPOITEM_CLK");
    accumulate("I_PD_DST_CLK");
    auto browser = std::make_shared<GVWebBrowser>();
    browser->setUrlString(serverURL(kMobileWebServerSetting, "app/poi/couponv1.html?pid=" + place->uid()));
    browser->setLeftButtonText("返回");
    browser->setPreLoadingTitle(place->name());
    browser->setUseNavigationBarAsWebViewControl(true);
    if (navigation) navigation->pushViewController(browser, true);
    return;
  }
  const bool stacked = navigation && !navigation->viewControllers().empty();
  auto annotation = GVPlaceAnnotation::forPlace(place);
  // The map is pushed over the list here, so going back returns to the results. The mode and title
  // are set before the push; the old detail is reset before the new focus is posted, and the
  // detail is expanded last.
  if (isAroundSearchResult_ && stacked && !isBackwardFocusPOI_) {
    if (manager.isFromCircum()) {
      const int page = manager.resultPager().currentPage();
      // The first three pages have their own counters: index 0 is counted as I_CIRCUMPAGE1_ITEM
      // and index 2 as I_CIRCUMPAGE3_ITEM. Later pages add to the general counter alone.
      if (page <= 2) accumulate(formatted("I_CIRCUMPAGE%d_ITEM", page + 1));
      accumulate("I_CIRCUM_ITEM");
    }
    post(GVSetBaseViewModeNotification, kSearchAroundMode);
    MapSearchAroundTitle::refresh(false);
    ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
    post(kGVResetPOIMiniDetailNotification);
    post(GVFocusAnnotationNotification, GVFocusAnnotation{annotation, false, false, 0});
    post(kGVExpandPOIMiniDetailNotification, false);
    return;
  }
  bool animated = true;
  if (isAroundSearchResult_ && isBackwardFocusPOI_ && stacked) {
    // This flag goes into the focus annotation; the pop itself is animated in both branches.
    animated = false;
    navigation->popViewControllerAnimated(true);
  } else if (navigation) {
    navigation->popToRootViewControllerAnimated(true);
  }
  post(kGVResetPOIMiniDetailNotification);
  post(GVFocusAnnotationNotification, GVFocusAnnotation{annotation, animated, false, 0});
}

void POISearchResultListController::handleBackButton() {
  auto& manager = this->manager();
  if (!manager.isFromCircum()) accumulate("I_S_R_LIST_BCK");
  // The running request is cancelled before the screen closes, so its answer is not left to arrive
  // at a list on its way out.
  manager.cancel();
  if (manager.isFromCircum()) {
    accumulate("I_R_LIST_BCKCIRCUM");
    // Leaving a list shown directly for a search around a place also clears the map and returns it
    // to the main mode. The flag is reset last because the checks above still depend on it.
    if (manager.isShowList()) {
      post(GVWipeUpAllAnnotationsNotification);
      post(GVSetBaseViewModeNotification, kMainMode);
      manager.setIsFromCircum(false);
    }
  }
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  post(GVHandleBaseViewUIUpdateNotification);
}
