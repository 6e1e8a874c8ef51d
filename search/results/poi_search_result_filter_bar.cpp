// The result list's filter bar (radius, category, sort, each opening a drop-down list whose
// choice searches again within the transaction) and the notice that the service widened the radius.
#include <algorithm>

#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/animation_curve.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/map_search_around_title.hpp"

using namespace platform;
using namespace result_list;

namespace {

constexpr double kEdgeInset = 4;
// The widths suit a bar 320 points wide. Two wide buttons cover 4 to 158 and 162 to 316; three
// buttons cover 4 to 105, 109 to 211 and 215 to 316, leaving gaps of 4 points in both cases.
constexpr double kWideButton = 154;
constexpr double kNarrowButton = 101;
constexpr double kMiddleButton = 102;
constexpr double kArrowFromRight = 10;
constexpr double kDimmedArrowAlpha = 0.4;
constexpr const char* kDisabledRadiusTitle = "5000米";
constexpr const char* kRecommended = "推荐排序";

// Kinds count from 1, because they double as list tags, while the arrays count from 0. A kind of 0
// would wrap round to a huge index.
size_t slot(FilterKind kind) { return size_t(kind) - 1; }

// The selected colour marks a button whose list is open, set by setArrows(); the disabled colour
// follows setButtonEnabled().
std::shared_ptr<Button> filterButton(const Rect& frame) {
  auto button = std::make_shared<Button>(frame);
  button->setTitleColor(Color::rgb255(60, 60, 60), ControlStateNormal);
  button->setTitleColor(Color::rgb255(56, 126, 187), ControlStateSelected);
  button->setTitleColor(Color::white(0.7), ControlStateDisabled);
  button->titleLabel().setFont(Font::systemFont(14));
  button->titleLabel().setLineBreakMode(LineBreakMode::TruncatingTail);
  return button;
}

std::shared_ptr<View> separator(const Rect& frame) {
  auto view = std::make_shared<View>(frame);
  view->setBackgroundColor(Color::white(0.85));
  return view;
}

}  // namespace

bool POISearchResultListController::needsEnableCategoryButton() const { return !manager().isSubCategoryOrphan(); }

// Anything but an array gives no options, entries that are not dictionaries are dropped, and a
// missing or non-string field becomes an empty string. Positions in the result can therefore
// differ from those in the manager's raw list.
std::vector<SortOption> POISearchResultListController::sortOptions() const {
  std::vector<SortOption> options;
  const Value& list = manager().sortOptions();
  if (!list.isArray()) return options;
  for (const Value& entry : list.asArray()) {
    if (!entry.isDictionary()) continue;
    options.push_back({entry["stype"].isString() ? entry["stype"].asString() : std::string(),
                       entry["desc"].isString() ? entry["desc"].asString() : std::string()});
  }
  return options;
}

bool POISearchResultListController::needsEnableSortingButton() const {
  const size_t count = sortOptions().size();
  // Two options are a choice; a single one counts only while the recommended order is not to be
  // removed.
  const bool choices = count > 1 || (count == 1 && !manager().needsRemoveRecommendRankOption());
  const auto& pager = manager().resultPager();
  // On the first page sorting also needs more than one visible result, as one place has no order
  // to change. Later pages skip that test, so a last page with a single result still offers
  // sorting.
  if (pager.currentPage() > 0) return choices;
  const auto visible = pager.visibleResults();
  return choices && visible && visible->size() > 1;
}

// A search around a point gets the bar regardless of category. Otherwise the user's keyword must
// belong to a category and at least one of the category and sort buttons must be usable.
bool POISearchResultListController::needsFilterView() const {
  if (manager().centrePOI()) return true;
  const bool category = !manager().categoryOfUserQueryKeyword().value_or(std::string()).empty();
  return category && (needsEnableCategoryButton() || needsEnableSortingButton());
}

// Creates the bar's views with provisional positions; layoutFilterView() then sizes, places and
// hides them for the current search. The button actions capture this directly, so the buttons must
// not fire after the controller is gone.
void POISearchResultListController::loadFilterView() {
  const double width = view()->bounds().width();
  filterContainerView_ = std::make_shared<View>(Rect(0, GVNavigationBar::kHeight, width, kFilterBarHeight));
  filterContainerView_->setBackgroundColor(Color::white(0.98));
  distanceButton_ = filterButton(Rect(kEdgeInset, 0, kNarrowButton, kFilterBarHeight));
  categoryFilterButton_ = filterButton(Rect(0, 0, kMiddleButton, kFilterBarHeight));
  sortingButton_ = filterButton(Rect(0, 0, kNarrowButton, kFilterBarHeight));
  distanceButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleDistanceButton(); });
  categoryFilterButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleCategoryButton(); });
  sortingButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleSortingButton(); });
  // At width 320 these lines fall at about 107 and 213, inside the gaps between three buttons, and
  // the single line at 160 falls in the gap between two.
  threeButtonSeparators_[0] = separator(Rect(width / 3, 7, 1, kFilterBarHeight - 14));
  threeButtonSeparators_[1] = separator(Rect(2 * width / 3, 7, 1, kFilterBarHeight - 14));
  twoButtonSeparator_ = separator(Rect(width / 2, 7, 1, kFilterBarHeight - 14));
  for (const auto& view : {distanceButton_, categoryFilterButton_, sortingButton_}) filterContainerView_->addSubview(view);
  for (const auto& view : {threeButtonSeparators_[0], threeButtonSeparators_[1], twoButtonSeparator_}) {
    filterContainerView_->addSubview(view);
  }
  auto bottomLine = separator(Rect(0, kFilterBarHeight - 1, width, 1));
  bottomLine->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  filterContainerView_->addSubview(bottomLine);
  view()->addSubview(filterContainerView_);
}

// Returns null until loadFilterView() has made the buttons, so callers must either check the
// result or know that the bar exists.
Button* POISearchResultListController::buttonFor(FilterKind kind) const {
  switch (kind) {
    case FilterKind::Radius: return distanceButton_.get();
    case FilterKind::Category: return categoryFilterButton_.get();
    case FilterKind::Sort: return sortingButton_.get();
  }
  return nullptr;
}

// Null until the kind's list is opened for the first time.
GVFilterListView* POISearchResultListController::filterList(FilterKind kind) const {
  return filterLists_[slot(kind)].get();
}

// Arranges the bar in one of three ways: radius and sort around a point whose category never has
// subcategories to offer, all three buttons around another point, or category and sort when there
// is no centre. It does nothing before the bar is loaded.
void POISearchResultListController::layoutFilterView() {
  if (!filterContainerView_) return;
  const double width = view()->bounds().width();
  const Rect bar = filterContainerView_->frame();
  filterContainerView_->setFrame(Rect(0, GVNavigationBar::kHeight, width, bar.height()));
  for (Button* button : {distanceButton_.get(), categoryFilterButton_.get(), sortingButton_.get()}) {
    button->setTitleEdgeInsets(EdgeInsets{0, 12, 0, 12});
  }
  const bool centre = manager().centrePOI() != nullptr;
  const double height = bar.height();
  // Changes only width and height and leaves the origin alone. The widths must be set before the
  // centring below, which reads them back from the frames.
  const auto size = [height](Button& button, double w) {
    button.setFrame(Rect(button.frame().x(), button.frame().y(), w, height));
  };
  if (centre && manager().isSubCategoryAlwaysOrphan()) {
    categoryFilterButton_->setHidden(true);
    distanceButton_->setHidden(false);
    size(*distanceButton_, kWideButton);
    size(*sortingButton_, kWideButton);
  } else if (centre) {
    categoryFilterButton_->setHidden(false);
    distanceButton_->setHidden(false);
    size(*distanceButton_, kNarrowButton);
    size(*sortingButton_, kNarrowButton);
    size(*categoryFilterButton_, kMiddleButton);
  } else {
    distanceButton_->setHidden(true);
    categoryFilterButton_->setHidden(false);
    size(*categoryFilterButton_, kWideButton);
    size(*sortingButton_, kWideButton);
  }
  const bool three = centre && !manager().isSubCategoryAlwaysOrphan();
  threeButtonSeparators_[0]->setHidden(!three);
  threeButtonSeparators_[1]->setHidden(!three);
  twoButtonSeparator_->setHidden(three);

  const double middleY = height / 2;
  // A button 154 wide gets its centre at 81, so its left edge sits on the inset of 4.
  distanceButton_->setCenter(Point{distanceButton_->frame().width() / 2 + kEdgeInset, middleY});
  if (centre) {
    categoryFilterButton_->setCenter(Point{width / 2, middleY});
  } else {
    // Without a centre place the radius button is hidden, and the category button takes its
    // position at the left.
    categoryFilterButton_->setCenter(Point{categoryFilterButton_->frame().width() / 2 + kEdgeInset, middleY});
  }
  sortingButton_->setCenter(Point{width - sortingButton_->frame().width() / 2 - kEdgeInset, middleY});

  for (FilterKind kind : {FilterKind::Radius, FilterKind::Category, FilterKind::Sort}) {
    Button& button = *buttonFor(kind);
    FilterButtonArrows& arrows = arrows_[slot(kind)];
    // The arrows are made on the first layout only; later passes just move them, so no duplicates
    // pile up in the buttons.
    if (!arrows.up) {
      arrows.up = std::make_shared<ImageView>(imageNamedIfPresent("ic_filter_up.png"));
      arrows.down = std::make_shared<ImageView>(imageNamedIfPresent("ic_filter_down.png"));
      // An image that could not be loaded leaves the view with no width; a size of 9 by 6 keeps
      // the placing below meaningful.
      if (arrows.up->frame().width() == 0) arrows.up->setFrame(Rect(0, 0, 9, 6));
      if (arrows.down->frame().width() == 0) arrows.down->setFrame(Rect(0, 0, 9, 6));
      button.addSubview(arrows.up);
      button.addSubview(arrows.down);
    }
    for (ImageView* arrow : {arrows.up.get(), arrows.down.get()}) {
      const Size s = arrow->frame().size;
      // The arrow's centre lies 10 points from the button's right edge, and the cast drops the
      // fraction: for a button 101 wide and an arrow 9 wide, 101 - 10 - 4.5 = 86.5 becomes 86.
      const double x = double(long(button.frame().width() - kArrowFromRight - s.width / 2));
      const double y = double(long(button.frame().height() / 2 - s.height / 2));
      arrow->setFrame(Rect(x, y, s.width, s.height));
    }
    arrows.up->setHidden(true);
    arrows.down->setHidden(false);
  }
}

// Finds the kind by comparing button addresses, then dims its down arrow along with the title. The
// down arrow is the one shown while the list is closed. Before the first layout there is no arrow,
// and only the button changes.
void POISearchResultListController::setButtonEnabled(Button& button, bool enabled) {
  button.setEnabled(enabled);
  for (FilterKind kind : {FilterKind::Radius, FilterKind::Category, FilterKind::Sort}) {
    if (buttonFor(kind) != &button) continue;
    if (auto& down = arrows_[slot(kind)].down) down->setAlpha(enabled ? 1.0 : kDimmedArrowAlpha);
  }
}

void POISearchResultListController::updateFilterButtons() {
  // A list opened from the search-around map leads back to it: the bar offers the list again.
  MapSearchAroundTitle::refresh(isBackwardFocusPOI_);
  // The title refresh above runs even without a bar; the rest needs the buttons.
  if (!filterContainerView_) return;
  auto& manager = this->manager();
  std::string category = manager.catalog_name().value_or(std::string());
  // The catalogue name comes first, with the search keyword standing in when it is missing or
  // empty.
  if (category.empty()) category = manager.searchKeyword().value_or(std::string());
  categoryFilterButton_->setTitle(category, ControlStateNormal);

  // Any one sign of an answer is enough to keep the radius usable: places here, places in another
  // city, lines or query hints. With none of them the button shows a fixed radius and is disabled.
  const bool holds = !manager.resultPager().results().empty() || !manager.searchResultSetInOtherCity().empty() ||
                     manager.lineTotal() > 0 || (manager.qcHint().isArray() && manager.qcHint().size() > 0);
  if (holds) {
    distanceButton_->setTitle(radiusButtonTitle(manager.enlargeType(), manager.coverRadius(), manager.circumRadius()),
                              ControlStateNormal);
    setButtonEnabled(*distanceButton_, true);
  } else {
    distanceButton_->setTitle(kDisabledRadiusTitle, ControlStateNormal);
    setButtonEnabled(*distanceButton_, false);
  }
  setButtonEnabled(*categoryFilterButton_, needsEnableCategoryButton());
  setButtonEnabled(*sortingButton_, needsEnableSortingButton());

  // The title falls back in steps: the description of the chosen sort key, then that of the first
  // sort rank, then the recommended order.
  std::string sortTitle = manager.sortKeyDescription().value_or(std::string());
  if (sortTitle.empty() && manager.firstSortRank() && !manager.firstSortRank()->empty()) {
    sortTitle = manager.descriptionForSortKey(*manager.firstSortRank()).value_or(std::string());
  }
  if (sortTitle.empty()) sortTitle = kRecommended;
  sortingButton_->setTitle(sortTitle, ControlStateNormal);
}

// Builds the rows of a list from the manager's current state. openFilterList() shows them and
// didSelectAtIndex() builds them again to interpret the chosen index, so both must see the same
// rows in the same order.
FilterItems POISearchResultListController::itemsFor(FilterKind kind) const {
  auto& manager = this->manager();
  switch (kind) {
    case FilterKind::Radius: return radiusItems(manager.circumRadius());
    case FilterKind::Category: {
      std::vector<std::string> firstLayer;
      // Only the first layer of the subcategories is offered; when there is none, an empty layer
      // is passed on with the keyword.
      if (const auto& content = manager.subCategoryContent(); content && !content->empty()) firstLayer = content->front();
      return categoryItems(firstLayer, manager.searchKeyword().value_or(std::string()));
    }
    case FilterKind::Sort: {
      std::optional<std::string> current = manager.sortKeyDescription();
      // Follows the same fallback as the sort button's title, except that an unknown order is
      // passed on as an empty string instead of the recommended title.
      if (!current || current->empty()) {
        current = manager.firstSortRank() ? manager.descriptionForSortKey(*manager.firstSortRank()) : std::nullopt;
      }
      return sortItems(sortOptions(), manager.needsRemoveRecommendRankOption(), current.value_or(std::string()));
    }
  }
  return {};
}

// Keeps the arrows and the button's selected state in step: up and selected while open, down and
// unselected while closed. Pieces not yet created are skipped.
void POISearchResultListController::setArrows(FilterKind kind, bool open) {
  FilterButtonArrows& arrows = arrows_[slot(kind)];
  if (arrows.up) arrows.up->setHidden(!open);
  if (arrows.down) arrows.down->setHidden(open);
  if (Button* button = buttonFor(kind)) button->setSelected(open);
}

// Opens the list of one kind, or closes it when it is already open. Each list is created on first
// use and kept, with its rows and current choice refreshed on each press.
void POISearchResultListController::openFilterList(FilterKind kind) {
  if (!filterContainerView_) return;
  accumulate(filterButtonKey(kind, manager().isFromCircum()));
  const FilterItems items = itemsFor(kind);
  std::vector<GVFilterListView::Entry> entries(items.items.begin(), items.items.end());
  auto& list = filterLists_[slot(kind)];
  if (list) {
    list->setArray(entries);
    list->setIndex(items.current, -1);
    // A second press on the same button hides the list again.
    list->setHidden(!list->isHidden());
  } else {
    const Rect bar = filterContainerView_->frame();
    // The list fills the space from the bar's lower edge to the bottom of the view.
    list = std::make_shared<GVFilterListView>(Rect(0, bar.maxY(), bar.width(), view()->bounds().height() - bar.maxY()));
    list->setDelegate(std::static_pointer_cast<POISearchResultListController>(shared_from_this()));
    // The tag is the only link from a list back to its kind; cancelSelect() and didSelectAtIndex()
    // rely on it.
    list->setTag(int(kind));
    list->setArray(entries);
    list->setIndex(items.current, -1);
    list->showInView(*view(), filterContainerView_.get());
  }
  // Closes the other kinds, so that at most one list is open at a time.
  for (FilterKind other : {FilterKind::Radius, FilterKind::Category, FilterKind::Sort}) {
    if (other != kind) closeFilterList(other);
  }
  // Reads the list's real state, since the press may just as well have hidden it.
  setArrows(kind, !list->isHidden());
}

void POISearchResultListController::closeFilterList(FilterKind kind) {
  if (auto& list = filterLists_[slot(kind)]) cancelSelect(*list);
}

void POISearchResultListController::handleDistanceButton() { openFilterList(FilterKind::Radius); }
void POISearchResultListController::handleCategoryButton() { openFilterList(FilterKind::Category); }
void POISearchResultListController::handleSortingButton() { openFilterList(FilterKind::Sort); }

// Serves both as the list's own cancel callback and as the way closeFilterList() and a selection
// close a list. The list is hidden whatever its tag, but the tag is checked before it is cast,
// since slot() would turn a stray value into an index outside the arrays.
void POISearchResultListController::cancelSelect(GVFilterListView& list) {
  list.setHidden(true);
  const int tag = list.tag();
  if (tag < 1 || tag > 3) return;
  setArrows(FilterKind(tag), false);
}

// Turns the chosen row into a new search: close the list, work out what the row means, store the
// sort key or parent category, then start the search and the waiting state.
void POISearchResultListController::didSelectAtIndex(GVFilterListView& list, int32_t l1, int32_t) {
  cancelSelect(list);
  const int tag = list.tag();
  if (tag < 1 || tag > 3) return;
  const FilterKind kind = FilterKind(tag);
  auto& manager = this->manager();
  isDistanceFilter_ = false;
  // Stops a notice slide still waiting from the previous answer, which would otherwise move the
  // table during the new search.
  cancelPendingNoticeSlide();
  // Worked out before the setters below touch the manager, because the rows are rebuilt from its
  // state and the index must still match what the user saw.
  const FilterSearch search =
      filterSearch(kind, itemsFor(kind), l1, manager.searchKeyword().value_or(std::string()), sortOptions());
  isDistanceFilter_ = search.isDistanceFilter;
  // The parent category and the sort key are stored before the search starts, and only when the
  // chosen row asks for them; otherwise the earlier values stay.
  if (search.parentCategory) manager.setParentCategoryOfSelectedWord(search.parentCategory);
  if (search.setsSortKey) manager.setSortKey(search.sortKey);
  enableEnlarge_ = true;
  manager.poiInTransactionSearch(search.keyword, search.radius, weakSelf());
  // Shows the radius at once, without waiting for the answer. A circum radius of 0 counts as
  // unset: with 0 and a cover radius of 2000 the title is "2000米".
  distanceButton_->setTitle(std::to_string(manager.circumRadius() != 0 ? manager.circumRadius() : manager.coverRadius()) + "米",
                            ControlStateNormal);
  beginWaitWithAnimating();
}

// ---- The radius notice.

void POISearchResultListController::formatCoverViewLable(int32_t askedRadius, int32_t coverRadius, int32_t enlargeType) {
  overCoverLable_->setText(radiusNoticeText(askedRadius, coverRadius, enlargeType));
  // The new text can have a different width, so the notice has to lay itself out again.
  overCoverView_->setNeedsLayout();
}

// Uses two guards: the run loop drops the waiting call, and the raised generation makes a callback
// that still runs see that it is out of date.
void POISearchResultListController::cancelPendingNoticeSlide() {
  ++noticeSlideGeneration_;
  RunLoop::main().cancelPerforms(this);
}

// Shows the notice above the table, then moves it away, after a delay with animation or at once
// without. Its frame is reset first, because performChange() moves it relative to where it stands.
void POISearchResultListController::startCoverAnim(bool animate) {
  const double width = view()->bounds().width();
  const bool withFilter = filterContainerView_ != nullptr;
  const double top = withFilter ? kNoticeTopWithFilter : kNoticeTopWithoutFilter;
  overCoverView_->setFrame(Rect(0, top, width, kNoticeHeight));
  overCoverView_->setHidden(false);
  // The order of these calls sets the stacking: notice, then filter bar, then navigation bar on
  // top. The notice can therefore slide up behind the bars instead of over them.
  if (navigationBar_) view()->bringSubviewToFront(overCoverView_.get());
  if (filterContainerView_) view()->bringSubviewToFront(filterContainerView_.get());
  if (navigationBar_) view()->bringSubviewToFront(navigationBar_.get());
  const double tableTop = withFilter ? top + kNoticeHeight : top;
  resultView_->setFrame(Rect(0, tableTop, width, view()->bounds().height() - tableTop));
  if (!animate) {
    performChange();
    return;
  }
  // Must come before the generation is read below. Cancelling raises the number, so a value taken
  // earlier would never match and the slide would not run.
  cancelPendingNoticeSlide();
  std::weak_ptr<ViewController> weak = shared_from_this();
  const uint64_t generation = noticeSlideGeneration_;
  // The weak pointer keeps the delay from holding the controller alive, and the generation check
  // ignores a slide that a newer search or notice has replaced.
  RunLoop::main().performAfterDelay(this, kNoticeDelaySeconds, [weak, generation] {
    auto self = std::static_pointer_cast<POISearchResultListController>(weak.lock());
    if (self && self->noticeSlideGeneration_ == generation) self->performAnim();
  });
}

// Sets the end state: the notice moves up by its own height and the table takes over the freed
// space. Calling it twice without startCoverAnim() in between would lift the notice by two
// heights.
void POISearchResultListController::performChange() {
  const double width = view()->bounds().width();
  const Rect notice = overCoverView_->frame();
  overCoverView_->setFrame(Rect(0, notice.y() - notice.height(), width, notice.height()));
  const double top = filterContainerView_ ? kNoticeTopWithFilter : kNoticeTopWithoutFilter;
  resultView_->setFrame(Rect(0, top, width, view()->bounds().height() - top));
  // The page control may sit elsewhere, so it is raised only when it is a direct child of this
  // view; there it stays above the resized table.
  if (pageCtrlCell_->superview() == view().get()) view()->bringSubviewToFront(pageCtrlCell_.get());
}

// Animates the same change that the immediate path applies, so both ways end with identical
// frames.
void POISearchResultListController::performAnim() {
  View::animateWithDuration(0.4, 0, AnimationOptionCurveEaseInOut, [this] { performChange(); });
}
