/*
 * Shows groups of words as table rows of buttons and turns a tap into a search. In the normal mode
 * doSearchAround() makes the page the search manager's delegate, and the answer comes back to
 * dataManagerDidFinishResult(), which pushes a result list or goes on to the map. In "more" mode
 * the tap goes to doSearchInCity(), whose answer goes to searchDelegate_ instead. The mode, the
 * centre and the back-button choice are read while the view loads, so they must be set before
 * that. didBeginSearch_ records that a search may have changed the map, which handleBackButton()
 * then undoes.
 */
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"

#include <algorithm>

#include "core/ui/orientation_policy.hpp"
#include "core/ui/reverse_animated.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/bar/around_title.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/map_search_around_title.hpp"
#include "search/nearby/circum_view_controller.hpp"
#include "search/nearby/nearby_navigation.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Base view modes sent with GVSetBaseViewModeNotification: the first when results go to the map,
// the second when the page is left after a search.
constexpr int kMainPageSearchAroundMode = 7;
constexpr int kMainMode = 1;

constexpr double kLineTop = 35;
constexpr double kLineHeight = 44;
constexpr double kLineX = 16;
constexpr double kWordButtonWidth = 96;
constexpr double kWordButtonHeight = 44;
constexpr double kMainPageRowWidth = 320;
// Nonzero on purpose for wordButton(), which takes only views with tag 0 as lines of words.
constexpr int kHeadingIconTag = 101;
constexpr int kHeadingTextTag = 102;

// Part 3 gives "button_grid_3.png", or "button_grid_3_press.png" for the pressed state.
std::string buttonImageName(int part, bool pressed) {
  return "button_grid_" + std::to_string(part) + (pressed ? "_press.png" : ".png");
}

}  // namespace

std::shared_ptr<GVNearByMainPageViewController> GVNearByMainPageViewController::create(
    std::shared_ptr<POISearchDataManager> manager, std::shared_ptr<GVCircumJson> categoryData) {
  return std::make_shared<GVNearByMainPageViewController>(std::move(manager), std::move(categoryData));
}

GVNearByMainPageViewController::GVNearByMainPageViewController(std::shared_ptr<POISearchDataManager> manager,
                                                               std::shared_ptr<GVCircumJson> categoryData)
    : ViewController("GVNearByMainPageViewController"),
      manager_(std::move(manager)),
      categoryData_(categoryData ? std::move(categoryData) : GVCircumJson::create()) {
  // A copy: an answer to the query below does not change the array of this page.
  categoryArray_ = categoryData_->localCategory();
  loadData();
  // The configuration check found a newer category document: fetch it for the pages made later.
  if (UserDefaults::standard().boolForKey(KCircumCanUpdate)) categoryData_->queryConfig();
}

GVNearByMainPageViewController::~GVNearByMainPageViewController() {
  // The search observer set up in viewDidLoad() captures a bare this, so its token is dropped
  // before the page goes away.
  observers_.clear();
  if (manager().delegate().get() == this) manager().setDelegate({});
  if (toastView_) toastView_->hide();
}

// A page made without a manager works on the shared default one. manager_ itself stays null then,
// and is handed on like that to the result list.
POISearchDataManager& GVNearByMainPageViewController::manager() const {
  return manager_ ? *manager_ : *POISearchDataManager::defaultManager();
}

void GVNearByMainPageViewController::loadData() { favoriteCategoryArray_ = builtInCircumCategories(); }

void GVNearByMainPageViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 460));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));
  categoryTable_ = std::make_shared<TableView>(Rect(0, GVNavigationBar::kHeight, 320, 460 - GVNavigationBar::kHeight));
  categoryTable_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  categoryTable_->setBackgroundColor(Color::rgb255(240, 240, 240));
  categoryTable_->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  // The header lies over the top of the table, so the inset of its height keeps the first row
  // clear of it at rest.
  categoryTable_->setContentInset(EdgeInsets{kHeaderHeight, 0, 0, 0});
  root->addSubview(categoryTable_);

  userlocationView_ = std::make_shared<View>(Rect(0, GVNavigationBar::kHeight, 320, kHeaderHeight));
  userlocationView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  userlocationView_->setBackgroundColor(Color::clear());
  userlocationBack_ = std::make_shared<ImageView>(Rect(0, 0, 320, kHeaderHeight));
  userlocationBack_->setBackgroundColor(Color::rgb255(240, 240, 240).withAlpha(0.95));
  userlocationBack_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Hidden while the table is at rest; scrollViewDidScroll() shows it when rows move beneath the
  // header.
  userlocationBack_->setHidden(true);
  userlocationView_->addSubview(userlocationBack_);
  // The three labels are kept so that layoutHeader() can lay them out again for the actual centre
  // place.
  const AroundTitle title = AroundTitle::addTo(*userlocationView_);
  aroundPrefix_ = title.prefix;
  aroundObject_ = title.aroundObject;
  searchLabel_ = title.searchLabel;
  // The full catalogue, at the header's right end.
  catalogueButton_ = std::make_shared<Button>(Rect(320 - 84, 2, 76, 24));
  catalogueButton_->setTitle(std::string(kCatalogueTitle) + " ›", ControlStateNormal);
  catalogueButton_->setTitleColor(Color::rgb255(52, 132, 232), ControlStateNormal);
  catalogueButton_->setTitleColor(Color::rgb255(52, 132, 232).withAlpha(0.5), ControlStateHighlighted);
  catalogueButton_->titleLabel().setFont(Font::systemFont(12));
  catalogueButton_->setBackgroundColor(Color::clear());
  catalogueButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  userlocationView_->addSubview(catalogueButton_);
  root->addSubview(userlocationView_);
  setView(root);
}

void GVNearByMainPageViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<GVNearByMainPageViewController>(shared_from_this());
  // The button handlers hold the page weakly. The page owns the views that own the handlers, so a
  // strong pointer would form a cycle and the page would never be freed.
  std::weak_ptr<GVNearByMainPageViewController> weak = self;
  maxCircumLength_ = AroundTitle::maxLength(view()->bounds().size);

  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setUseBackgroundShadow(true);
  if (!disableBackButton_) {
    navigationBar_->setBackBarButtonItem("返回", this, [weak](Control&, const Event*) {
      if (auto page = weak.lock()) page->handleBackButton();
    });
  }
  categoryTable_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  categoryTable_->setDelegate(std::weak_ptr<TableViewDelegate>(self));

  // "More" mode stops here: with the header hidden the inset is cleared too, or an empty strip
  // would stay above the first row. No observers, search button or catalogue action are set up in
  // this mode.
  if (isPoiMode_) {
    navigationBar_->setTitle("更多");
    userlocationView_->setHidden(true);
    categoryTable_->setContentInset(EdgeInsets{});
    categoryTable_->reloadData();
    return;
  }

  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(GVPOIResultChangedNotification, [](const Notification&) {}));
  // Also catches searches begun elsewhere while this page exists, so that leaving it cleans up the
  // map after them too.
  observers_.push_back(center.addMainThreadObserver(GVSearchDidBeginNotification,
                                                    [this](const Notification&) { didBeginSearch_ = true; }));
  auto search = std::make_shared<Button>(Rect(0, 4, 48, 36));
  search->setTitle("搜索", ControlStateNormal);
  search->titleLabel().setFont(Font::systemFont(14));
  search->setTitleColor(Color::white(0.4), ControlStateNormal);
  search->setTitleColor(Color::white(0.4).withAlpha(0.5), ControlStateDisabled);
  search->setBackgroundImage(imageNamedIfPresent("button_route_normal.png"), ControlStateNormal);
  search->setBackgroundImage(imageNamedIfPresent("button_route_press.png"), ControlStateHighlighted);
  search->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto page = weak.lock()) page->handleSearchButton();
  });
  navigationBar_->setRightBarView(search);
  catalogueButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto page = weak.lock()) page->showAllCategories();
  });
  navigationBar_->setTitle("附近");
  layoutHeader();
  // Keeps the scroll indicator below the header, in step with the content inset.
  categoryTable_->setScrollIndicatorInsets(EdgeInsets{kHeaderHeight, 0, 0, 0});
  categoryTable_->reloadData();
  // The order matters: the bar is raised last and so ends up above the header, which is above the
  // table.
  view()->bringSubviewToFront(userlocationView_.get());
  view()->bringSubviewToFront(navigationBar_.get());
}

void GVNearByMainPageViewController::layoutHeader() {
  // centerPOI_ may be unset, in which case the layout gets a null place.
  AroundTitle{aroundPrefix_, aroundObject_, searchLabel_}.layout(centerPOI_.get(), maxCircumLength_);
}

bool GVNearByMainPageViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// ---- The grid.

int GVNearByMainPageViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return static_cast<int>(favoriteCategoryArray_.size());
}

std::optional<double> GVNearByMainPageViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  // The cast turns a negative row into a huge number, so this one test covers both ends of the
  // range.
  if (size_t(path.row) >= favoriteCategoryArray_.size()) return 0.0;
  return nearby_grid::rowHeight(favoriteCategoryArray_[size_t(path.row)].subItems.size());
}

std::shared_ptr<TableViewCell> GVNearByMainPageViewController::tableViewCellForRowAtIndexPath(TableView&,
                                                                                            const IndexPath& path) {
  // A row past the end shows the last group. This relies on there being at least one group.
  return groupCell(std::min(size_t(path.row), favoriteCategoryArray_.size() - 1));
}

// Builds a fresh cell on each call, with no reuse, so no title, tag or handler of another group
// can linger in it.
std::shared_ptr<TableViewCell> GVNearByMainPageViewController::groupCell(size_t group) {
  const GVCircumCategory& category = favoriteCategoryArray_[group];
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  cell->setFrame(Rect(0, 0, kMainPageRowWidth, nearby_grid::rowHeight(category.subItems.size())));
  cell->setBackgroundColor(Color::clear());
  cell->contentView().setBackgroundColor(Color::clear());
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);

  auto icon = std::make_shared<ImageView>(Rect(16, 9, 18, 18));
  icon->setImage(imageNamedIfPresent(category.titleIcon));
  icon->setTag(kHeadingIconTag);
  cell->contentView().addSubview(icon);
  auto heading = std::make_shared<Label>(Rect(40, 8, 200, 20));
  heading->setText(category.titleString);
  heading->setFont(Font::boldSystemFont(14));
  heading->setTextColor(category.titleColor);
  heading->setBackgroundColor(Color::clear());
  heading->setTag(kHeadingTextTag);
  cell->contentView().addSubview(heading);

  std::weak_ptr<GVNearByMainPageViewController> weak =
      std::static_pointer_cast<GVNearByMainPageViewController>(shared_from_this());
  // The number of lines follows from the word count, and the row height comes from the same count,
  // so both must stay in agreement with the line constants above.
  const size_t lines = nearby_grid::lineCount(category.subItems.size());
  for (size_t line = 0; line < lines; ++line) {
    auto lineView = std::make_shared<View>(Rect(kLineX, kLineTop + kLineHeight * double(line), 3 * kWordButtonWidth, kLineHeight));
    lineView->setBackgroundColor(Color::clear());
    for (size_t column = 0; column < 3; ++column) {
      const size_t word = line * 3 + column;
      auto button = std::make_shared<Button>(Rect(kWordButtonWidth * double(column), 0, kWordButtonWidth, kWordButtonHeight));
      // A provisional tag, replaced below for a real word. A filler keeps it, along with its white
      // background, and gets neither title nor action.
      button->setTag(101 + int(column));
      button->setBackgroundColor(Color::white(1));
      if (word < category.subItems.size()) {
        // The frame image depends on where the button sits in the grid, so the total number of
        // lines is needed as well as the current one.
        const int part = nearby_grid::framePart(line, lines, column);
        // The tag carries both group and word; handleButtonClick() uses it for the statistics and
        // wordButton() to find the row.
        button->setTag(nearby_grid::buttonTag(group, word));
        button->setTitle(category.subItems[word], ControlStateNormal);
        button->setTitleColor(Color::white(0.25), ControlStateNormal);
        button->titleLabel().setFont(Font::systemFont(14));
        // The white background gives way only when the image exists, so a missing image still
        // leaves a visible button.
        if (auto normal = imageNamedIfPresent(buttonImageName(part, false))) {
          button->setBackgroundColor(Color::clear());
          button->setBackgroundImage(normal->stretchableImage(8, 8), ControlStateNormal);
        }
        if (auto pressed = imageNamedIfPresent(buttonImageName(part, true))) {
          button->setBackgroundImage(pressed->stretchableImage(8, 8), ControlStateHighlighted);
        }
        button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
          if (auto page = weak.lock()) page->handleButtonClick(static_cast<Button&>(sender));
        });
      }
      lineView->addSubview(button);
    }
    cell->contentView().addSubview(lineView);
  }
  return cell;
}

Button* GVNearByMainPageViewController::wordButton(int tag) const {
  if (!categoryTable_) return nullptr;
  // The hundreds of the tag give the row, counted from 1: 203 / 100 - 1 is row 1, the second
  // group.
  const size_t row = size_t(tag / 100 - 1);
  auto cell = categoryTable_->cellForRowAtIndexPath(IndexPath::forRow(int(row), 0));
  if (!cell) return nullptr;
  // The heading's views carry tags of their own (101, 102): look in the lines of words only.
  for (const auto& line : cell->contentView().subviews()) {
    // groupCell() sets no tag on the line views, so they keep 0, while the heading's icon and text
    // are passed over.
    if (line->tag() != 0) continue;
    if (auto* button = dynamic_cast<Button*>(line->viewWithTag(tag))) return button;
  }
  return nullptr;
}

void GVNearByMainPageViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, false);
}

void GVNearByMainPageViewController::scrollViewDidScroll(ScrollView& scrollView) {
  if (!userlocationBack_) return;
  // Past the top inset the rows slide under the header, which then needs its background.
  const bool under = scrollView.contentOffset().y > -kHeaderHeight;
  // Being hidden while rows are under the header, or shown while none are, is the wrong state;
  // only then is the view touched, as this runs on every scroll step.
  if (userlocationBack_->isHidden() == under) userlocationBack_->setHidden(!under);
}

// ---- Searching.

void GVNearByMainPageViewController::handleButtonClick(Button& button) {
  const int tag = button.tag();
  GVUserActionStatistics::accumulate(nearby_grid::statisticsKeyForTag(tag));
  // The search word is the button's own title, so the text shown and the text searched cannot
  // differ.
  const std::string word = button.titleForState(ControlStateNormal).value_or("");
  if (!isPoiMode_) {
    doSearchAround(word);
    return;
  }
  // The delegate hears of the chosen word before the search starts.
  if (auto delegate = poiDelegate_.lock()) delegate->didSelectItemFrom(CommonItem(word), true);
  doSearchInCity(word);
}

void GVNearByMainPageViewController::doSearchAround(const std::string& word) {
  // Set here directly, so leaving the page resets the map even if the search fails or is
  // cancelled.
  didBeginSearch_ = true;
  auto& search = manager();
  // The flag is set before the search starts, so it already holds when the answer arrives.
  // handleBackButton() and doSearchInCity() clear it.
  search.setIsFromCircum(true);
  auto self = std::static_pointer_cast<GVNearByMainPageViewController>(shared_from_this());
  search.poiSearch(word, centerPOI_, 0, true, std::weak_ptr<POISearchDataManagerDelegate>(self));
  search.setAllCategorySelectedIndex(-1);
  // A second tap may come while the first toast is up; that one must be hidden before its pointer
  // is overwritten, or nothing here could take it down.
  hideToast();
  toastView_ = GVCancellableToastView::toastViewWithText(kSearchingText, self);
  toastView_->showInView(*view());
}

void GVNearByMainPageViewController::doSearchInCity(const std::string& word) {
  GVUserActionStatistics::accumulate("I_S_I_PLA");
  auto& search = manager();
  search.setIsFromCircum(false);
  // In "more" mode viewDidLoad() returned before registering its observer, so this post does not
  // set didBeginSearch_ on this page.
  NotificationCenter::defaultCenter().post(GVSearchDidBeginNotification);
  // The answer goes to searchDelegate_, not to this page, which is why no toast is shown: nothing
  // here would hide it when the search ends.
  search.poiSearch(word, centerPOI_, 0, true, searchDelegate_);
}

void GVNearByMainPageViewController::hideToast() {
  if (toastView_) toastView_->hide();
  toastView_.reset();
}

void GVNearByMainPageViewController::toastViewDidClickCancelButton(GVCancellableToastView&) {
  // Stops the search as well as the toast, so a cancelled search should not go on to open a result
  // screen.
  manager().cancel();
  hideToast();
}

// Three outcomes: already on top, nothing to do; deeper in the stack, the screens above are
// popped; not in the stack, false, and the callers then open nothing.
bool GVNearByMainPageViewController::comeBackToTop(NavigationController& navigation) {
  if (navigation.topViewController() == this) return true;
  if (!isInNavigationStack(navigation, this)) return false;
  // Without animation, because the callers push the next screen right after it.
  navigation.popToViewController(this, false);
  return true;
}

void GVNearByMainPageViewController::dataManagerDidFinishResult(POISearchDataManager& search, const std::any&) {
  hideToast();
  // The manager decides between list and map; the map branch makes its own check for an empty
  // result.
  if (!search.isShowList()) {
    handleShowMapAroundSearch();
    return;
  }
  const auto visible = search.resultPager().visibleResults();
  // Nothing opens when there are neither visible results nor lines. A positive lineTotal alone is
  // enough for the list.
  if ((!visible || visible->empty()) && search.lineTotal() <= 0) return;
  auto list = std::make_shared<POISearchResultListController>(manager_);
  list->setBackButtonName("返回");
  list->setIsAroundSearchResult(true);
  if (!isPoiMode_) list->setIsFromCircum(true);
  GVUserActionStatistics::accumulate("I_S_R_LIST");
  NavigationController* navigation = nearbyNavigationController(*this);
  if (!navigation) return;
  // Has to come before comeBackToTop(), which would pop the list. With a list already on top, a
  // further answer pushes no second one.
  if (dynamic_cast<POISearchResultListController*>(navigation->topViewController())) return;
  if (!comeBackToTop(*navigation)) return;
  navigation->pushViewController(list, true);
}

void GVNearByMainPageViewController::dataManagerDidFailWithError(POISearchDataManager&, const std::optional<Error>&) {
  hideToast();
}

void GVNearByMainPageViewController::handleShowMapAroundSearch() {
  auto& search = manager();
  const auto visible = search.resultPager().visibleResults();
  if ((!visible || visible->empty()) && search.lineTotal() <= 0) return;
  NavigationController* navigation = nearbyNavigationController(*this);
  // Removes any screen above this page, such as the catalogue, before the map is pushed. If the
  // page has left the stack, the map mode stays unchanged.
  if (!navigation || !comeBackToTop(*navigation)) return;
  auto& center = NotificationCenter::defaultCenter();
  // The mode and the title are set before the push, so the map appears already in search-around
  // mode.
  center.post(GVSetBaseViewModeNotification, kMainPageSearchAroundMode);
  MapSearchAroundTitle::refresh(true);
  ReverseAnimated::pushMapViewControllerAnimated(*navigation, true);
  center.post(kGVResetPOIMiniDetailNotification);
  // Comes after the reset of the mini detail, which could otherwise clear the new focus. An answer
  // with lines but no places focuses nothing.
  if (visible && !visible->empty()) {
    center.post(GVFocusAnnotationNotification, GVFocusAnnotation{GVPlaceAnnotation::forPlace(visible->front()), false, false, 0});
  }
}

// ---- Screens this page opens.

void GVNearByMainPageViewController::handleSearchButton() {
  GVUserActionStatistics::accumulate("I_S_C_SEARCH");
  // A new screen for each tap, given the centre before it is pushed. The member keeps the latest
  // one alive after it is popped.
  circumController_ = CircumViewController::create();
  circumController_->setCenterPOI(centerPOI_);
  if (NavigationController* navigation = nearbyNavigationController(*this)) navigation->pushViewController(circumController_, true);
}

std::shared_ptr<AllCategoryViewController> GVNearByMainPageViewController::instantiateAllCategoryViewController() {
  auto screen = std::make_shared<AllCategoryViewController>();
  screen->setBackButtonName("返回");
  // shared_from_this() requires that the page is already owned by a shared_ptr, as one made by
  // create() is.
  screen->setDelegate(std::static_pointer_cast<GVNearByMainPageViewController>(shared_from_this()));
  return screen;
}

void GVNearByMainPageViewController::showAllCategories() {
  allCategoryViewController_ = instantiateAllCategoryViewController();
  if (NavigationController* navigation = nearbyNavigationController(*this)) {
    navigation->pushViewController(allCategoryViewController_, true);
  }
}

// A catalogue word takes the same path as a grid word. The catalogue stays on the stack until an
// answer opens the next screen, when comeBackToTop() pops it.
void GVNearByMainPageViewController::allCategoryViewControllerDidSelectCategory(AllCategoryViewController&,
                                                                                const std::string& word) {
  doSearchAround(word);
}

void GVNearByMainPageViewController::allCategoryViewControllerDidCancel(AllCategoryViewController&) {
  if (NavigationController* navigation = nearbyNavigationController(*this)) navigation->popViewControllerAnimated(true);
  // Dropped on cancel only; after a chosen word the pointer stays until the catalogue is opened
  // again.
  allCategoryViewController_.reset();
}

void GVNearByMainPageViewController::handleBackButton() {
  auto& search = manager();
  auto& center = NotificationCenter::defaultCenter();
  // A page left without any search leaves the annotations and the map mode as they were.
  if (didBeginSearch_) {
    center.post(GVWipeUpAllAnnotationsNotification);
    center.post(GVSetBaseViewModeNotification, kMainMode);
    search.setIsFromCircum(false);
  }
  search.cancel();
  // The manager may be shared, so the delegate is cleared only if it is this page; one set for a
  // city search stays in place.
  if (search.delegate().get() == this) search.setDelegate({});
  observers_.clear();
  // The pop may release the navigation stack's pointer to this page, perhaps the last one. This
  // one keeps the page alive for the use of jumpFrom_ below.
  auto keep = shared_from_this();
  if (NavigationController* navigation = nearbyNavigationController(*this)) navigation->popViewControllerAnimated(true);
  // Told after the pop, so the source is called once the page has been taken off the stack. A
  // source that no longer exists is skipped.
  if (auto source = jumpFrom_.lock()) source->jumpingBack();
  GVUserActionStatistics::accumulate("I_S_C_BCK");
}
