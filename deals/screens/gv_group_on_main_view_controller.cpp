/*
 * Runs the group-buying screen: a filter bar of three drop-down lists above a table of deals with
 * pull-to-refresh and paging. Deals, filters, location and icons belong to GVTuanDataManager; the
 * screen sends it requests, passing itself along, and updates the table, titles and header in the
 * tuanDataManager callbacks. The flags reloading_ and isLoadingMore_ keep refreshing and paging
 * apart, bDealsValid_ decides whether filtering is possible, and bNeedRefreshLocation_ decides
 * whether a refresh starts with a new position. Screens come from create(), which adds the
 * notification observers.
 */
#include "deals/screens/gv_group_on_main_view_controller.hpp"

#include <algorithm>

#include "core/image_resize.hpp"
#include "core/ui/orientation_policy.hpp"
#include "deals/screens/gv_group_on_cells.hpp"
#include "deals/screens/gv_tuan_error_toast_view.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/main_screen_notifications.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_strike_through_label_view.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// These tags mark subviews the screen adds itself, so that later calls find them again instead of
// adding more. They must differ from the tags of the views around them, such as 101 and 102 in the
// bar and those of GroupOnCellTag in a row.
constexpr int kOpenArrowTag = 1001;
constexpr int kClosedArrowTag = 1002;
constexpr int kStrikeLabelTag = 300;
const Color kTitleGrey = Color::white(0.4);
const Color kTitleSelected = Color::rgb255(46, 123, 228);

std::string textOf(const OptionalText& text) { return text.value_or(""); }

}  // namespace

// Observers are added here and not in the constructor because they need a weak pointer to the
// screen, which exists only once a shared_ptr owns it. The callbacks hold only that weak pointer,
// so they do not keep the screen alive.
std::shared_ptr<GVGroupOnMainViewController> GVGroupOnMainViewController::create(
    std::shared_ptr<GVTuanDataManager> manager) {
  auto screen = std::make_shared<GVGroupOnMainViewController>(std::move(manager));
  std::weak_ptr<GVGroupOnMainViewController> weak = screen;
  auto& center = NotificationCenter::defaultCenter();
  screen->iconObserver_ = center.addMainThreadObserver(GVGroupOnIconSourceChanged, [weak](const Notification& note) {
    auto self = weak.lock();
    if (!self) return;
    // The pointer form of any_cast gives null when the note carries some other type, so such a
    // note is passed on as a default Value instead of throwing.
    const Value* row = std::any_cast<Value>(&note.object);
    self->handleItemIconUploaded(row ? *row : Value());
  });
  screen->reachabilityObserver_ =
      center.addMainThreadObserver(kNetworkReachabilityChangedNotification, [weak](const Notification& note) {
        auto self = weak.lock();
        const auto* monitor = std::any_cast<std::shared_ptr<NetworkReachability>>(&note.object);
        if (self && monitor && *monitor) self->handleReachabilityStatusChanged((*monitor)->isReachable());
      });
  return screen;
}

GVGroupOnMainViewController::GVGroupOnMainViewController(std::shared_ptr<GVTuanDataManager> manager)
    : manager_(std::move(manager)) {}

GVGroupOnMainViewController::~GVGroupOnMainViewController() {
  // Drops the delayed error toasts that were scheduled with this object as their key.
  RunLoop::main().cancelPerforms(this);
  // The manager is shared and may by now serve another delegate; its request is cancelled and its
  // delegate cleared only while this screen is still the one registered.
  if (manager_ && manager_->isDelegate(this)) {
    manager_->cancelRequest();
    manager_->setDelegate(nullptr);
  }
}

// Needs a shared_ptr that already owns the screen, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<GVGroupOnMainViewController> GVGroupOnMainViewController::self() {
  return std::static_pointer_cast<GVGroupOnMainViewController>(shared_from_this());
}

// ---- the first result ----

void GVGroupOnMainViewController::setDealResult(std::optional<int> result) {
  // Only a result of 0 counts as success; no result at all is treated like a failure. Success also
  // asks for the filter lists and for the address of the current position, whose answers arrive in
  // the manager callbacks.
  if (result && *result == 0) {
    manager_->requestFilterInfo(self());
    manager_->refreshLocationReverseGeocoder(self());
    bDealsValid_ = true;
  } else {
    bDealsValid_ = false;
  }
  // A snapshot of the manager's categories; toggleList, resetCategoryArr and
  // updateFilterButtonState read this copy. The button update returns at once while there is no
  // filter bar, so this method may run before the view is loaded.
  categoryArray_ = categoryItems();
  updateFilterButtonState();
}

// ---- building the view ----

void GVGroupOnMainViewController::viewDidLoad() {
  // The build order matters: the table must exist before the refresh header is attached to it and
  // before setViewlayout sizes it, and the calls that bring views to the front leave the
  // navigation bar topmost, then the filter bar, then the table.
  auto root = view();
  const Rect bounds = root->bounds();
  auto background = std::make_shared<ImageView>(ImageResize::xyStretchImageWithName("bg_pic.png"));
  background->setFrame(bounds);
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  background->setUserInteractionEnabled(true);
  root->addSubview(background);

  navigationBar_ = GVNavigationBar::navigationBarWithView(*root);
  navigationBar_->setTitle("团购");
  if (!backButtonName_.empty()) {
    std::weak_ptr<GVGroupOnMainViewController> weak = self();
    navigationBar_->setBackBarButtonItem(backButtonName_, this, [weak](Control&, const Event*) {
      // The locked pointer keeps the screen alive until handleBackButton returns, even if popping
      // it releases the last other reference.
      if (auto screen = weak.lock()) screen->handleBackButton();
    });
  }

  if (!resultView_) {
    resultView_ = std::make_shared<TableView>(bounds, TableViewStyle::Plain);
    resultView_->setSeparatorColor(Color::clear());
    resultView_->setSeparatorStyle(TableViewCellSeparatorStyleNone);
    resultView_->setBackgroundColor(Color::clear());
    resultView_->setShowsVerticalScrollIndicator(true);
    resultView_->setDataSource(self());
    resultView_->setDelegate(self());
    resultView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    resultView_->setScrollsToTop(false);
    root->addSubview(resultView_);
  }
  if (!refreshHeader_) {
    refreshHeader_ = GVRefreshTableHeaderView::initWithExFrame(Rect(0, 0, bounds.size.width, kHeaderHeight));
    refreshHeader_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    refreshHeader_->setStartHidde(false);
    refreshHeader_->setDelegate(self());
    resultView_->setTableHeaderView(refreshHeader_);
    if (Label* location = refreshHeader_->curLocationLabel()) {
      // The manager may have no position yet; the header then says that the location could not be
      // obtained until a location callback replaces the text.
      const auto& poi = manager_->myLocationPoiInfo();
      location->setText(poi ? stringWithFormat("当前: %@", {poi->addr()}) : std::string("无法获取位置信息"));
    }
  }
  root->bringSubviewToFront(resultView_.get());
  waitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  waitingView_->setCenter({bounds.size.width / 2, bounds.size.height / 2});
  waitingView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                    ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  root->addSubview(waitingView_);

  // The registered layout calls connectFilterBar on this object, and that call is what sets
  // filterContainerView_. If nothing was built, the screen goes on without a bar, and the layout
  // methods return early.
  if (!filterContainerView_) LayoutRegistry::shared().instantiate(kGroupOnFilterLayout, this);
  if (filterContainerView_) {
    root->addSubview(filterContainerView_);
    root->bringSubviewToFront(filterContainerView_.get());
  }
  layoutPosition_ = 0;
  setViewlayout();

  tableFootView_ = std::make_shared<View>(Rect(0, 0, bounds.size.width, 80));
  tableFootView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  tableFootWaitingView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  tableFootWaitingView_->setFrame(Rect(100, 20, 20, 20));
  tableFootView_->addSubview(tableFootWaitingView_);
  auto loading = std::make_shared<Label>(Rect(10, 22, bounds.size.width, 20));
  loading->setFont(Font::boldSystemFont(13));
  loading->setTextColor(GVColor::grayTextColor());
  loading->setBackgroundColor(Color::clear());
  loading->setTextAlignment(TextAlignment::Center);
  loading->setText("加载中...");
  loading->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  tableFootView_->addSubview(loading);
  // The footer is attached once and then only shown or hidden. Its hidden state also serves as a
  // condition for starting the next page in scrollViewDidScroll.
  resultView_->setTableFooterView(tableFootView_);
  tableFootView_->setHidden(true);

  root->bringSubviewToFront(navigationBar_.get());
}

// Called by the filter bar layout while it is being instantiated. The region button is kept as
// distanceButton_, and its list as distanceFilterList_. The handlers capture a weak pointer, since
// the buttons belong to the screen and a strong one would form a cycle.
void GVGroupOnMainViewController::connectFilterBar(std::shared_ptr<View> bar, std::shared_ptr<Button> region,
                                                   std::shared_ptr<Button> category, std::shared_ptr<Button> sort) {
  filterContainerView_ = std::move(bar);
  distanceButton_ = std::move(region);
  categoryFilterButton_ = std::move(category);
  sortingButton_ = std::move(sort);
  std::weak_ptr<GVGroupOnMainViewController> weak = self();
  distanceButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleDistanceButton();
  });
  categoryFilterButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleCategoryButton();
  });
  sortingButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleSortingButton();
  });
}

// Lays out again because the width may have changed since the view was loaded or last shown.
void GVGroupOnMainViewController::viewWillAppear(bool) { layoutViewForOrientation(); }

void GVGroupOnMainViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) {
  layoutViewForOrientation();
}

bool GVGroupOnMainViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// The area from the lower edge of the filter bar to the bottom of the view that holds it, where
// the drop-down lists open. A bar at y 44 with height 35 in a view 480 high gives y 79 and height
// 401. While the bar has no superview the height is 0. The bar must exist.
Rect GVGroupOnMainViewController::listFrame() const {
  const Rect bar = filterContainerView_->frame();
  const double bottom = bar.origin.y + bar.size.height;
  const View* root = filterContainerView_->superview();
  return Rect(bar.origin.x, bottom, bar.size.width, (root ? root->bounds().size.height : bottom) - bottom);
}

void GVGroupOnMainViewController::layoutViewForOrientation() {
  // Everything below uses the bar, its buttons and the table, so nothing is done until the bar is
  // connected and the view is loaded.
  if (!filterContainerView_ || !isViewLoaded()) return;
  const double width = view()->bounds().size.width;
  filterContainerView_->setFrame(Rect(0, kFilterBarTop, width, 35));
  const double barHeight = filterContainerView_->frame().size.height;
  for (int tag : {101, 102}) {
    if (View* line = filterContainerView_->viewWithTag(tag)) {
      Rect frame = line->frame();
      // The lines go to one and two thirds of the width: at 320 that is about 106.7 and 213.3, and
      // the button centres below fall on 53.3, 160 and 266.7, the middles of the thirds.
      frame.origin.x = (tag == 101 ? 1 : 2) * width / 3;
      frame.size.width = 1;
      line->setFrame(frame);
    }
  }
  // The table starts higher than the bar's lower edge by the height of its refresh header. At rest
  // the header is therefore covered, and the first row begins 1 point below the bar.
  layoutPosition_ = barHeight + kFilterBarTop + 1 - kHeaderHeight;
  const std::pair<Button*, double> buttons[] = {
      {distanceButton_.get(), 101}, {categoryFilterButton_.get(), 102}, {sortingButton_.get(), 101}};
  const double centres[] = {width / 6, width / 2, 5 * width / 6};
  for (size_t i = 0; i < 3; ++i) {
    Button& button = *buttons[i].first;
    // Equal insets on both sides keep the title centred while leaving room on the right for the
    // arrow.
    button.setTitleEdgeInsets(EdgeInsets{0, 18, 0, 18});
    Rect bounds = button.bounds();
    bounds.size.width = buttons[i].second;
    button.setBounds(bounds);
    button.setCenter({centres[i], barHeight / 2});
    // Comes after the new bounds are set, because the arrows are placed from the button's width
    // and height.
    setButtonArrows(button);
  }
  // Lists are created on first use, so some may be null. The bar's frame must already be set here,
  // since listFrame is measured from it.
  for (GVFilterListView* list : {distanceFilterList_.get(), categoryFilterList_.get(), sortFilterList_.get()}) {
    if (list) list->setFrame(listFrame());
  }
  resultView_->setFrame(Rect(0, layoutPosition_, width, view()->bounds().size.height - layoutPosition_));
}

// Puts two arrow images on the button, one for the open and one for the closed state, of which one
// is visible at a time. The first call creates them; later calls find them by tag and only move
// them, leaving their visibility to toggleList.
void GVGroupOnMainViewController::setButtonArrows(Button& button) {
  const Size size = button.bounds().size;
  for (int tag : {kOpenArrowTag, kClosedArrowTag}) {
    View* arrow = button.viewWithTag(tag);
    if (!arrow) {
      auto image = std::make_shared<ImageView>(imageNamed(tag == kOpenArrowTag ? "ic_filter_up.png" : "ic_filter_down.png"));
      image->setTag(tag);
      image->setHidden(tag == kOpenArrowTag ? !button.isSelected() : button.isSelected());
      button.addSubview(image);
      arrow = image.get();
    }
    Rect frame = arrow->frame();
    // The arrow's centre lies 14 from the right edge, and rounding puts its origin on a whole
    // point: a button 101 wide with an arrow 9 wide gives 101 - 14 - 4.5 = 82.5, rounded to 83.
    frame.origin.x = std::round(size.width - 14 - frame.size.width / 2);
    frame.origin.y = std::round(size.height / 2 - frame.size.height / 2);
    arrow->setFrame(frame);
  }
}

void GVGroupOnMainViewController::setViewlayout() {
  layoutViewForOrientation();
  if (!filterContainerView_) return;
  // Titles are taken from the filter state in the manager, so choices it still holds show up on a
  // newly loaded view. An empty category or region means no filter and shows the general title.
  const auto& sorts = manager_->sortArray();
  const int index = manager_->iCurSortIndex();
  categoryFilterButton_->setTitle(manager_->strCategory().empty() ? "全部类别" : manager_->strCategory(), ControlStateNormal);
  // The index is checked against the list because the sort options may not have arrived yet or may
  // be fewer than the remembered index needs.
  sortingButton_->setTitle(sorts && index >= 0 && index < int(sorts->size()) ? textOf((*sorts)[index]->sDisplay) : "默认排序",
                           ControlStateNormal);
  distanceButton_->setTitle(manager_->strRegion().empty() ? "全城" : manager_->strRegion(), ControlStateNormal);
  for (Button* button : {distanceButton_.get(), categoryFilterButton_.get(), sortingButton_.get()}) {
    button->titleLabel().setFont(Font::systemFont(14));
    button->setTitleColor(kTitleGrey, ControlStateNormal);
    button->setTitleColor(kTitleSelected, ControlStateSelected);
  }
  // Must come last: when the deals are not valid it replaces the titles just set with the general
  // ones.
  updateFilterButtonState();
}

// A button can be used only when there are valid deals and its list has something to offer;
// otherwise it is disabled and its arrows fade to 0.4. Call it after a change to bDealsValid_ or
// to the filter lists, as nothing else here sets the enabled state.
void GVGroupOnMainViewController::updateFilterButtonState() {
  if (!filterContainerView_) return;
  const std::pair<Button*, bool> states[] = {
      {distanceButton_.get(), manager_->regionArray() && !manager_->regionArray()->empty()},
      {categoryFilterButton_.get(), !categoryArray_.empty()},
      {sortingButton_.get(), manager_->sortArray() && !manager_->sortArray()->empty()},
  };
  if (!bDealsValid_) {
    categoryFilterButton_->setTitle("全部类别", ControlStateNormal);
    sortingButton_->setTitle("默认排序", ControlStateNormal);
    distanceButton_->setTitle("全城", ControlStateNormal);
  }
  for (const auto& [button, hasItems] : states) {
    const bool enabled = bDealsValid_ && hasItems;
    button->setEnabled(enabled);
    for (int tag : {kOpenArrowTag, kClosedArrowTag}) {
      if (View* arrow = button->viewWithTag(tag)) arrow->setAlpha(enabled ? 1.0 : 0.4);
    }
  }
}

// ---- filter items ----

std::vector<GVFilterListView::Entry> GVGroupOnMainViewController::regionItems() const {
  // Row 0 stands for the whole city, which shifts the manager's regions by one: row 1 is its
  // record 0. didSelectAtIndex subtracts the 1 again, so the two must change together.
  std::vector<GVFilterListView::Entry> items{std::make_shared<GVFilterListItem>(GVFilterListItem{"全城", std::nullopt})};
  if (!manager_->regionArray()) return items;
  for (const auto& region : *manager_->regionArray()) {
    auto item = std::make_shared<GVFilterListItem>();
    item->sCategory_l1 = textOf(region->sDistrict_name);
    if (region->vBuzArea && !region->vBuzArea->empty()) {
      // The second level is shifted the same way by a leading entry for the whole district. Two
      // areas x and y give three rows, and row 2 is y, the manager's index 1. A district without
      // areas gets no second level.
      std::vector<std::string> names{"全部" + item->sCategory_l1};
      for (const auto& area : *region->vBuzArea) names.push_back(textOf(area));
      item->vCategory_l2 = std::move(names);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Built like regionItems, with the same shift by one on both levels, since didSelectAtIndex
// decodes the two lists with the same arithmetic.
std::vector<GVFilterListView::Entry> GVGroupOnMainViewController::categoryItems() const {
  std::vector<GVFilterListView::Entry> items{
      std::make_shared<GVFilterListItem>(GVFilterListItem{"全部类别", std::nullopt})};
  if (!manager_->categoryArray()) return items;
  for (const auto& category : *manager_->categoryArray()) {
    auto item = std::make_shared<GVFilterListItem>();
    item->sCategory_l1 = textOf(category->sCategory_l1);
    if (category->vCategory_l2 && !category->vCategory_l2->empty()) {
      std::vector<std::string> names{"全部" + item->sCategory_l1};
      for (const auto& name : *category->vCategory_l2) names.push_back(textOf(name));
      item->vCategory_l2 = std::move(names);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// There is no leading entry here, so a row number equals the manager's sort index and is passed on
// unchanged.
std::vector<GVFilterListView::Entry> GVGroupOnMainViewController::sortItems() const {
  std::vector<GVFilterListView::Entry> items;
  if (manager_->sortArray()) {
    for (const auto& sort : *manager_->sortArray()) items.emplace_back(textOf(sort->sDisplay));
  }
  return items;
}

// ---- opening and closing the lists ----

void GVGroupOnMainViewController::deselectButton(Button& button) {
  if (button.isSelected()) button.sendActionsForControlEvents(ControlEventTouchUpInside);
}

// Opens or closes the list of one button, with at most one open at a time. The list is passed as a
// reference to the member, so the object created on first opening is kept and merely hidden later.
// A list closed because another opens passes through here too and is counted under its own key.
void GVGroupOnMainViewController::toggleList(Button& button, std::shared_ptr<GVFilterListView>& list,
                                             std::string_view key) {
  GVUserActionStatistics::accumulate(key);
  for (Button* other : {distanceButton_.get(), categoryFilterButton_.get(), sortingButton_.get()}) {
    // Other lists are closed before this button changes state. If it were already selected, the
    // nested toggleList call for the other button would send it a touch in turn and close it
    // again.
    if (other != &button) deselectButton(*other);
  }
  button.setSelected(!button.isSelected());
  if (View* open = button.viewWithTag(kOpenArrowTag)) open->setHidden(!button.isSelected());
  if (View* closed = button.viewWithTag(kClosedArrowTag)) closed->setHidden(button.isSelected());
  // Only an opening creates the list; closing one that was never built does nothing more.
  if (!list && button.isSelected()) {
    list = std::make_shared<GVFilterListView>(listFrame());
    list->setDelegate(self());
    if (&button == distanceButton_.get()) {
      list->setArray(regionItems());
    } else if (&button == categoryFilterButton_.get()) {
      list->setArray(categoryArray_);
    } else {
      list->setArray(sortItems());
    }
    list->showInView(*view(), filterContainerView_.get());
    // Restores the last choice from the manager, after the entries are in place. The level indices
    // are those written by saveFilterListState, possibly by an earlier screen using the same
    // manager.
    if (&button == distanceButton_.get()) list->setIndex(manager_->iRegionL1, manager_->iRegionL2);
    else if (&button == categoryFilterButton_.get()) list->setIndex(manager_->iCategoryL1, manager_->iCategoryL2);
    else list->setIndex(manager_->iCurSortIndex(), 0);
  }
  if (list) {
    list->setHidden(!button.isSelected());
    list->setNeedsLayout();
  }
}

void GVGroupOnMainViewController::handleDistanceButton() { toggleList(*distanceButton_, distanceFilterList_, "I_GPO_DIS_BTN"); }
void GVGroupOnMainViewController::handleCategoryButton() {
  toggleList(*categoryFilterButton_, categoryFilterList_, "I_GPO_CATEG_BTN");
}
void GVGroupOnMainViewController::handleSortingButton() { toggleList(*sortingButton_, sortFilterList_, "I_GPO_SORT_BTN"); }

// The list is identified by its address; a list not yet created is null and cannot match.
void GVGroupOnMainViewController::cancelSelect(GVFilterListView& list) {
  if (&list == distanceFilterList_.get()) deselectButton(*distanceButton_);
  else if (&list == categoryFilterList_.get()) deselectButton(*categoryFilterButton_);
  else if (&list == sortFilterList_.get()) deselectButton(*sortingButton_);
}

void GVGroupOnMainViewController::didSelectAtIndex(GVFilterListView& list, int32_t l1, int32_t l2) {
  // The chosen filter sends its own request, so the refresh animation started below must not fetch
  // the location as well. The flag skips that for one refresh, and
  // refreshTableHeaderDidTriggerRefresh sets it again.
  if (manager_->curCityInfoValid()) bNeedRefreshLocation_ = false;
  // Stays -1 unless a request method is called, so an unknown list or a sort index out of range
  // shows no refresh.
  int sent = -1;
  const bool isRegion = &list == distanceFilterList_.get();
  if (isRegion || &list == categoryFilterList_.get()) {
    Button& button = isRegion ? *distanceButton_ : *categoryFilterButton_;
    deselectButton(button);
    std::string value;
    // Row 0 is the entry without a filter, which the manager gets as an empty value.
    if (l1 == 0) {
      value.clear();
      button.setTitle(isRegion ? "全城" : "全部类别", ControlStateNormal);
    } else {
      // The manager's record l1 - 1 and its level-2 name l2 - 1.
      std::optional<std::string> l1Name;
      // The names are copied out of the manager's records, so the value no longer depends on them
      // when the request is made.
      std::vector<std::string> l2Names;
      if (isRegion && manager_->regionArray() && l1 >= 1 && l1 <= int(manager_->regionArray()->size())) {
        const auto& region = (*manager_->regionArray())[l1 - 1];
        l1Name = textOf(region->sDistrict_name);
        if (region->vBuzArea) for (const auto& name : *region->vBuzArea) l2Names.push_back(textOf(name));
      } else if (!isRegion && manager_->categoryArray() && l1 >= 1 && l1 <= int(manager_->categoryArray()->size())) {
        const auto& category = (*manager_->categoryArray())[l1 - 1];
        l1Name = textOf(category->sCategory_l1);
        if (category->vCategory_l2) for (const auto& name : *category->vCategory_l2) l2Names.push_back(textOf(name));
      }
      if (l1Name) {
        // A second-level row of 1 or more picks that name; 0 or an index out of range picks the
        // whole first level. Rows 2 and 3 mean record 1 and its name 2, while rows 2 and 0 mean
        // the name of record 1 itself.
        value = l2 >= 1 && l2 <= int(l2Names.size()) ? l2Names[l2 - 1] : *l1Name;
        button.setTitle(value, ControlStateNormal);
      }
    }
    sent = isRegion ? manager_->filterRequestOnRegion(self(), value) : manager_->filterRequestOnCategory(self(), value);
  } else if (&list == sortFilterList_.get()) {
    deselectButton(*sortingButton_);
    const auto& sorts = manager_->sortArray();
    if (sorts && l1 >= 0 && l1 < int(sorts->size())) {
      sent = manager_->filterRequestOnSortInfo(self(), l1);
      sortingButton_->setTitle(textOf((*sorts)[l1]->sDisplay), ControlStateNormal);
    }
  }
  // A return value of 0 is the case in which a request went out; only then is the header pulled
  // open to wait for a result.
  if (sent == 0) showRefreshWithoutLocation();
  saveFilterListState();
}

void GVGroupOnMainViewController::showRefreshWithoutLocation() {
  // Imitates a pull by hand: the table is moved down by the header's height, then the header is
  // told that the drag has ended, as in scrollViewDidEndDraggingWillDecelerate.
  resultView_->setContentOffset({0, -kHeaderHeight}, false);
  refreshHeader_->refreshScrollViewDidEndDragging(*resultView_);
}

// Copies the selected rows to the manager so that toggleList can restore them. A list that was
// never opened has no rows to report, and the manager's values stay as they are. The sort index is
// not copied, as the manager is given it with the request.
void GVGroupOnMainViewController::saveFilterListState() {
  if (categoryFilterList_) {
    manager_->iCategoryL1 = categoryFilterList_->index1();
    manager_->iCategoryL2 = categoryFilterList_->index2();
  }
  if (distanceFilterList_) {
    manager_->iRegionL1 = distanceFilterList_->index1();
    manager_->iRegionL2 = distanceFilterList_->index2();
  }
}

// ---- refresh and paging ----

void GVGroupOnMainViewController::refreshTableHeaderDidTriggerRefresh(GVRefreshTableHeaderView&) {
  reloading_ = true;
  // A normal pull fetches the position first; the deals are requested from the location callback.
  // When the flag is off, a filter request is already under way, so nothing is sent and the flag
  // is set again for the next pull.
  if (bNeedRefreshLocation_) {
    manager_->refreshLocationAsync(self());
    manager_->refreshLocationReverseGeocoder(self());
  } else {
    bNeedRefreshLocation_ = true;
  }
}

// Ends the refresh state and lets the header close. The table and header must exist.
void GVGroupOnMainViewController::endReloading() {
  reloading_ = false;
  refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*resultView_);
}

void GVGroupOnMainViewController::hideFooter() {
  if (tableFootView_ && !tableFootView_->isHidden()) {
    tableFootWaitingView_->stopAnimating();
    tableFootView_->setHidden(true);
  }
}

void GVGroupOnMainViewController::scrollViewDidScroll(ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  // The header follows the pull only above the top edge and only while no refresh is running.
  if (!reloading_ && y < 0) refreshHeader_->refreshScrollViewDidScroll(scrollView);
  if (manager_->isReachMaxCount()) return;
  // The offset at which the bottom edge is reached, less the margin: content 2000 high in a table
  // 400 high loads the next page once y exceeds 1600 - kPagingMargin.
  const double end = scrollView.contentSize().height - scrollView.bounds().size.height - kPagingMargin;
  // Each condition prevents a needless request: one page at a time, none during a refresh, none
  // without deals, and only once a scroll is coasting after the finger has lifted.
  if (y > end && !isLoadingMore_ && !reloading_ && isDidBeginDecelerating_ && tableFootView_->isHidden() &&
      !manager_->dealsArray().empty()) {
    tableFootView_->setHidden(false);
    // Set before the request, since many scroll events follow each other here and the next one
    // must already see that a page is loading.
    isLoadingMore_ = true;
    tableFootWaitingView_->startAnimating();
    manager_->requestNextPageDealsInfo(self());
  }
}

void GVGroupOnMainViewController::scrollViewWillBeginDragging(ScrollView&) { isDidBeginDecelerating_ = false; }
void GVGroupOnMainViewController::scrollViewWillBeginDecelerating(ScrollView&) { isDidBeginDecelerating_ = true; }

void GVGroupOnMainViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
  // A drag that ends without coasting sends no deceleration event, so the flag is cleared here.
  if (!decelerate) isDidBeginDecelerating_ = false;
  if (!reloading_ && scrollView.contentOffset().y <= GVRefreshTableHeaderView::kTriggerOffset) {
    refreshHeader_->refreshScrollViewDidEndDragging(scrollView);
  }
}

// ---- manager callbacks ----

void GVGroupOnMainViewController::tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager&, int result) {
  // reloading_ is set by a refresh and isLoadingMore_ by paging, so the header is closed only when
  // the result belongs to a refresh.
  if (!isLoadingMore_ && reloading_) endReloading();
  hideFooter();
  const bool hasDeals = !manager_->dealsArray().empty();
  // A failure with deals still in the list leaves them usable; with none left, filtering is
  // switched off. Success without deals keeps bDealsValid_ as it was, so after a filter that
  // matches nothing the buttons can still be used to choose another.
  if (result != 0) {
    resultView_->reloadData();
    if (!hasDeals) bDealsValid_ = false;
  } else if (hasDeals) {
    bDealsValid_ = true;
  }
  if (isLoadingMore_) {
    isLoadingMore_ = false;
  } else {
    const IndexPaths visible = resultView_->indexPathsForVisibleRows();
    // A new list starts at its top, unless row 0 is already in view; after paging the position is
    // kept. Row 0 exists even without deals, because the empty row takes its place.
    if (!visible.empty() && visible.front().row != 0) {
      resultView_->scrollToRowAtIndexPath(IndexPath{0, 0}, TableViewScrollPositionMiddle, false);
    }
  }
}

void GVGroupOnMainViewController::tuanDataManagerDeleteRowsFrom(GVTuanDataManager&, int from, int to) {
  if (!resultView_ || from < 0 || to < from) return;
  if (from == to) {
    resultView_->reloadData();
    return;
  }
  IndexPaths rows;
  // The range excludes its end: from 5 to 8 removes rows 5, 6 and 7. The row count is read from
  // the manager, so its list must already be shortened when this is called. An empty range reloads
  // the whole table instead.
  for (int row = from; row < to; ++row) rows.push_back(IndexPath{0, row});
  resultView_->beginUpdates();
  resultView_->deleteRowsAtIndexPaths(rows, TableViewRowAnimationNone);
  resultView_->endUpdates();
}

void GVGroupOnMainViewController::tuanDataManagerInsertRowsFrom(GVTuanDataManager&, int from, int to) {
  if (!resultView_ || from < 0 || to < from) return;
  if (from == to) {
    resultView_->reloadData();
    return;
  }
  // The empty row stood for no deals; rows now arrive where it was.
  if (from == 0) {
    // With 20 new deals the table goes from 1 row to 20, not 21, so inserting 20 rows would not
    // match the row count.
    resultView_->reloadData();
    return;
  }
  IndexPaths rows;
  // As with deletion, the end is excluded: from 20 to 40 inserts rows 20 to 39, and the manager
  // must already hold those deals.
  for (int row = from; row < to; ++row) rows.push_back(IndexPath{0, row});
  resultView_->beginUpdates();
  resultView_->insertRowsAtIndexPaths(rows, TableViewRowAnimationNone);
  resultView_->endUpdates();
}

void GVGroupOnMainViewController::tuanDataManagerDidFinishReqFilterWithCmd(GVTuanDataManager&, int kind, int) {
  // New regions reset all three filters' titles and refill the lists already built, while new sort
  // options touch only the sorting button. Lists not yet built take the new entries when first
  // opened.
  if (kind == GVTuanFilterRegions) {
    if (distanceFilterList_) distanceFilterList_->setArray(regionItems());
    distanceButton_->setTitle("全城", ControlStateNormal);
    resetSortArr();
    resetCategoryArr();
  } else if (kind == GVTuanFilterSortInfos) {
    resetSortArr();
  }
  updateFilterButtonState();
}

void GVGroupOnMainViewController::resetSortArr() {
  const auto& sorts = manager_->sortArray();
  const int count = sorts ? int(sorts->size()) : 0;
  const int index = manager_->iCurSortIndex();
  if (sortFilterList_) {
    sortFilterList_->setArray(sortItems());
    // Selected again after the entries are replaced. Index 0 or one out of range leaves the list's
    // selection alone, and the button then shows the default order.
    if (index > 0 && index < count) sortFilterList_->setIndex(index, -1);
  }
  sortingButton_->setTitle(index > 0 && index < count ? textOf((*sorts)[index]->sDisplay) : std::string("默认排序"),
                           ControlStateNormal);
}

void GVGroupOnMainViewController::resetCategoryArr() {
  if (categoryFilterList_) {
    categoryFilterList_->setArray(categoryArray_);
    // The earlier choice is selected again only while a category filter is in force.
    if (!manager_->strCategory().empty()) categoryFilterList_->setIndex(manager_->iCategoryL1, manager_->iCategoryL2);
  }
  categoryFilterButton_->setTitle(manager_->strCategory().empty() ? "全部类别" : manager_->strCategory(),
                                  ControlStateNormal);
}

void GVGroupOnMainViewController::tuanDataManagerLocationChangeWithResult(GVTuanDataManager&, int result) {
  Label* location = refreshHeader_ ? refreshHeader_->curLocationLabel() : nullptr;
  // Both results update the address text, but only GVTuanLocationTaken goes on to request deals.
  // The refresh stays open here; the deals result ends it later.
  if ((result == GVTuanLocationAddress || result == GVTuanLocationTaken) && location) {
    const auto& poi = manager_->myLocationPoiInfo();
    if (poi) {
      // The text is replaced only when there is an address. Without one, the general text fills a
      // label that is still empty, and an older address stays.
      location->setText(stringWithFormat("当前: %@", {poi->addr()}));
    } else if (location->text().empty()) {
      location->setText("当前位置信息");
    }
    if (result == GVTuanLocationAddress) GVUserActionStatistics::accumulate("I_GPO_PULLREF_SUCC");
    else manager_->requestDealsInfo(self());
    refreshHeader_->setStartHidde(true);
    return;
  }
  if (location) location->setText("无法获取位置信息");
  if (refreshHeader_) refreshHeader_->setStartHidde(true);
  // endReloading is not used, because it needs the header and the table, and this callback can
  // arrive before the view has built them.
  reloading_ = false;
  bNeedRefreshLocation_ = true;
  if (refreshHeader_ && resultView_) refreshHeader_->refreshScrollViewDataSourceDidFinishedLoading(*resultView_);
  std::weak_ptr<GVGroupOnMainViewController> weak = self();
  // Keyed by this object, so the destructor can cancel it; the weak pointer guards the call
  // itself.
  RunLoop::main().performAfterDelay(this, kErrorDelaySeconds, [weak] {
    if (auto screen = weak.lock()) screen->showErrorToast(kLocationFailureText);
  });
}

void GVGroupOnMainViewController::tuanDataManagerDidFailWithError(GVTuanDataManager&, const Error&) {
  bNeedRefreshLocation_ = true;
  if (reloading_) endReloading();
  hideFooter();
  // Both loading flags must be cleared on an error. If isLoadingMore_ stayed set,
  // scrollViewDidScroll would never request another page.
  isLoadingMore_ = false;
  std::weak_ptr<GVGroupOnMainViewController> weak = self();
  RunLoop::main().performAfterDelay(this, kErrorDelaySeconds, [weak] {
    if (auto screen = weak.lock()) screen->showErrorToast(kNetworkFailureText);
  });
}

void GVGroupOnMainViewController::showErrorToast(const std::string& text) {
  auto toast = GVTuanErrorToastView::toastViewWithText(text);
  toast->setPassthroughTouches(true);
  toast->showInView(*view(), filterContainerView_.get(), kToastSeconds);
}

// ---- the table ----

int GVGroupOnMainViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  const int deals = static_cast<int>(manager_->dealsArray().size());
  // Without deals there is still one row, which carries the message. Any method that gets a row
  // number must therefore check for an empty list before indexing the deals.
  return deals > 0 ? deals : 1;
}

std::optional<double> GVGroupOnMainViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
  if (!manager_->dealsArray().empty()) return kRowHeight;
  const Size size = view()->bounds().size;
  const double barHeight = filterContainerView_ ? filterContainerView_->frame().size.height : 35;
  // The message row fills about a screen. The longer side is used, so the height is the same in
  // both orientations: 320 by 480 with a bar of 35 gives 480 - 83 - 80 = 317.
  return std::max(size.width, size.height) - (barHeight + 48) - 80;
}

std::shared_ptr<TableViewCell> GVGroupOnMainViewController::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                                         const IndexPath& indexPath) {
  const auto& deals = manager_->dealsArray();
  if (deals.empty()) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kGroupOnEmptyCellLayout);
    if (!cell) cell = std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(kGroupOnEmptyCellLayout, nullptr));
    if (!cell) return nullptr;
    if (auto* text = dynamic_cast<Label*>(cell->viewWithTag(GroupOnEmptyCellLabel))) {
      // Valid deals with an empty list mean that the filter matched nothing; otherwise there were
      // no deals to filter.
      text->setText(bDealsValid_ ? kNoMatchText : kNoDealsText);
    }
    cell->setSelectionStyle(TableViewCellSelectionStyleNone);
    return cell;
  }
  auto cell = tableView.dequeueReusableCellWithIdentifier(kGroupOnDealCellLayout);
  if (!cell) {
    cell = std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(kGroupOnDealCellLayout, nullptr));
    if (!cell) return nullptr;
    // Applied once to a new cell; a reused cell keeps its background.
    GVTableView::formatCell90Background(*cell);
  }
  // The range check covers a row number that no longer fits the manager's current list; the cell
  // is then returned unfilled.
  if (indexPath.row >= 0 && indexPath.row < int(deals.size())) fillDealCell(*cell, *deals[indexPath.row]);
  return cell;
}

// Fills a new or reused row, so every text is set again. The order counts: the price width and
// then the distance's left edge are settled first, because the list price is fitted into the space
// between them. A subview that is missing is skipped.
void GVGroupOnMainViewController::fillDealCell(TableViewCell& cell, const GVTuanDealDetailInfo& deal) {
  if (View* frame = cell.viewWithTag(GroupOnCellIconFrame)) {
    frame->layer().setBorderWidth(0.5);
    frame->layer().setBorderColor(GVColor::grayTextColor());
  }
  if (auto* title = dynamic_cast<Label*>(cell.viewWithTag(GroupOnCellTitle))) {
    title->setTextColor(GVColor::blackTextColor());
    title->setText(groupOnTitleText(deal));
  }
  auto* price = dynamic_cast<Label*>(cell.viewWithTag(GroupOnCellPrice));
  if (price) {
    price->setTextColor(Color::rgb255(252, 76, 78));
    price->setFont(Font::systemFont(24));
    price->setText(groupOnPriceText(deal.iCurrent_price));
    Rect frame = price->frame();
    // The frame is fitted to the text, since the list price starts right after it; the 4 is slack
    // against clipping.
    frame.size.width = sizeOfText(price->text(), *price->font()).width + 4;
    price->setFrame(frame);
  }
  auto* distance = dynamic_cast<Label*>(cell.viewWithTag(GroupOnCellDistance));
  if (distance) {
    distance->setTextColor(GVColor::grayTextColor());
    distance->setText(groupOnDistanceText(deal.iDistance));
    // The label keeps its right edge, so a reused row does not creep right by its margin.
    Rect frame = distance->frame();
    const double right = frame.origin.x + frame.size.width;
    frame.size.width = sizeOfText(distance->text(), *distance->font()).width + 4;
    frame.origin.x = right - frame.size.width;
    distance->setFrame(frame);
  }
  // One strike-through label per cell, made once and reused with it.
  auto* listPrice = dynamic_cast<GVStrikeThroughLabelView*>(cell.contentView().viewWithTag(kStrikeLabelTag));
  if (!listPrice) {
    auto made = std::make_shared<GVStrikeThroughLabelView>(Rect(217, 50, 50, 12));
    made->setTag(kStrikeLabelTag);
    made->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    cell.contentView().addSubview(made);
    listPrice = made.get();
  }
  listPrice->setEnableStrikeThrough(true);
  listPrice->setStrikeThroughRGB(153 / 255.0, 153 / 255.0, 153 / 255.0, 1);
  listPrice->setFont(Font::systemFont(12));
  listPrice->setTextColor(GVColor::grayTextColor());
  listPrice->setTextAlignment(TextAlignment::Left);
  listPrice->setBackgroundColor(Color::clear());
  listPrice->setText(groupOnPriceText(deal.iList_price, "¥ "));
  // The sign and its space stay unstruck; the end is the last character's index.
  const int length = static_cast<int>(utf16Length(listPrice->text()));
  // For ¥ 98 the length is 4, so positions 2 to 3 are struck, which are the two digits. A text of
  // only the sign and space has nothing to strike.
  if (length > 2) listPrice->setStartEndPos(2, length - 1);
  if (price) {
    Rect frame = listPrice->frame();
    frame.origin.x = price->frame().origin.x + price->frame().size.width + 6;
    frame.size.width = sizeOfText(listPrice->text(), *listPrice->font()).width + 2;
    // A price label at 110 and 104 wide puts the list price at 220. With the distance starting at
    // 256, 220 + 50 is past it, so the width becomes 256 - 220 - 1 = 35 and the two do not
    // overlap.
    if (distance && distance->frame().origin.x < frame.origin.x + 50) {
      frame.size.width = distance->frame().origin.x - frame.origin.x - 1;
    }
    listPrice->setFrame(frame);
  }
  if (auto* bought = dynamic_cast<Label*>(cell.viewWithTag(GroupOnCellBought))) {
    bought->setTextColor(GVColor::darkTextColor());
    bought->setText(std::to_string(deal.iPurchase_count) + "人");
  }
  if (auto* region = dynamic_cast<Label*>(cell.viewWithTag(GroupOnCellRegion))) {
    region->setTextColor(GVColor::grayTextColor());
    region->setText(groupOnRegionText(deal));
  }
  if (auto* icon = dynamic_cast<ImageView*>(cell.viewWithTag(GroupOnCellIcon))) {
    // Only the manager's cache is asked, with no download from here. When an icon arrives later,
    // handleItemIconUploaded reloads the row and this line runs again.
    icon->setImage(manager_->imageCachedFor(GVTuanDataManager::iconKey(deal)));
  }
}

void GVGroupOnMainViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  const auto& deals = manager_->dealsArray();
  if (deals.empty()) return;
  // Row 3 is counted as I_GPOITEM_3. The tap is recorded before the checks below, so it counts
  // even when the deal has no page to open.
  GVUserActionStatistics::accumulate(stringWithFormat("I_GPOITEM_%d", {int64_t(indexPath.row)}));
  tableView.deselectRowAtIndexPath(indexPath, false);
  if (indexPath.row < 0 || indexPath.row >= int(deals.size())) return;
  const GVTuanDealDetailInfo& deal = *deals[indexPath.row];
  if (!deal.sDeal_h5_url || deal.sDeal_h5_url->empty()) return;
  auto browser = std::make_shared<GVWebBrowser>();
  browser->setUrlString(*deal.sDeal_h5_url);
  browser->setLeftButtonText("返回");
  // The browser's left button comes back through didClickLeftButton, which pops it.
  browser->setDelegate(self());
  browser->setPreLoadingTitle(deal.sTitle);
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(browser, true);
}

void GVGroupOnMainViewController::didClickLeftButton(GVWebBrowser&) {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- notifications and back ----

void GVGroupOnMainViewController::handleItemIconUploaded(const Value& rowValue) {
  if (!resultView_) return;
  const int64_t row = rowValue.asInt(-1);
  const int64_t deals = static_cast<int64_t>(manager_->dealsArray().size());
  // The row is checked against both the manager's deals and the table's own count, as the table
  // may not have taken in the latest change yet. A value that is not an integer or lies out of
  // range leads to a full reload.
  if (rowValue.type() == Value::Type::Integer && row >= 0 && row < deals && row < resultView_->numberOfRowsInSection(0)) {
    const IndexPath path{0, static_cast<int>(row)};
    const IndexPaths visible = resultView_->indexPathsForVisibleRows();
    // A row out of view needs no work: its cell reads the cached icon when it scrolls in.
    if (std::find(visible.begin(), visible.end(), path) != visible.end()) {
      resultView_->reloadRowsAtIndexPaths({path}, TableViewRowAnimationNone);
    }
    return;
  }
  resultView_->reloadData();
}

void GVGroupOnMainViewController::handleReachabilityStatusChanged(bool reachable) {
  // Regained contact resumes the icon downloads; losing it needs no action here.
  if (reachable) manager_->processIconDownloadTask();
}

void GVGroupOnMainViewController::handleBackButton() {
  // The filter state and deals live in the manager, which outlasts this screen if held elsewhere,
  // so it is reset before leaving. The notification goes out after the pop.
  manager_->reset();
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}
