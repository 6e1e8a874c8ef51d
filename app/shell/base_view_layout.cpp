// The main screen's bottom tab bar, its tab area, and the layout pass that places the location
// button, the zoom panel, the zoom slider and the tab bar for the mode, tab, hand and cards.
#include <algorithm>
#include <cmath>

#include "app/shell/badge_chain_manager.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "route/results/route_detail_for_map_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "search/poi_search_data_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "taxi/screens/gv_taxi_ui.hpp"

using namespace platform;

namespace {

// Statistics key and badge of each tab's action; -1: none.
struct TabAction {
  const char* statistic;
  int badge;
};
// The default covers the map tab and any other tag, so an unknown tab counts as the map tab and
// touches no badge.
TabAction tabAction(int tablebarId) {
  switch (tablebarId) {
    case TablebarIdRoute: return {"I_M_R_BAR", -1};
    case TablebarIdDiscover: return {"I_M_D_BAR", BaseViewController::kBadgeDiscover};
    case TablebarIdMe: return {"I_M_ME_BAR", BaseViewController::kBadgeSelf};
    default: return {"I_M_M_BAR", -1};
  }
}

double bottomOfLoadedView(ViewController* screen) {
  return screen && screen->isViewLoaded() ? screen->view()->frame().maxY() : 0;
}

}  // namespace

// A tab's id is also the tag of its button. The result is null before the bar is built and for a
// tag that no Button carries, so callers must check it.
Button* BaseViewController::tabButton(int tablebarId) const {
  if (!tableBarView_) return nullptr;
  return dynamic_cast<Button*>(tableBarView_->viewWithTag(tablebarId));
}

// The selected state of the buttons is the record of the current tab. With none selected the
// result is -1, which changeUI treats like a tab other than the map.
int BaseViewController::getTablebarId() {
  for (int id = TablebarIdMap; id <= TablebarIdMe; ++id) {
    if (Button* button = tabButton(id); button && button->isSelected()) return id;
  }
  return -1;
}

// Keeps at most one tab selected, by clearing every button but the given one. A null argument
// clears them all and hides the search bar.
void BaseViewController::switchSelectButton(View* given) {
  bool mapTab = false;
  for (int id = TablebarIdMap; id <= TablebarIdMe; ++id) {
    Button* button = tabButton(id);
    if (!button) continue;
    if (button == given) {
      button->setSelected(true);
      mapTab = id == TablebarIdMap;
    } else if (button->isSelected()) {
      button->setSelected(false);
    }
  }
  // The search bar belongs to the map tab.
  if (poiSearchController_ && poiSearchController_->isViewLoaded()) poiSearchController_->view()->setHidden(!mapTab);
  zoomTouchCancel();
}

void BaseViewController::switchSelectMapButton() { switchSelectButton(tabButton(TablebarIdMap)); }

ViewController* BaseViewController::existingTabScreen(int tablebarId) const {
  const auto found = tabScreens_.find(tablebarId);
  return found == tabScreens_.end() ? nullptr : found->second.get();
}

// Builds a tab's screen on first use and keeps it in tabScreens_. A kept screen gets the current
// bounds again, as they may have changed since its last use. A failed build leaves no entry, so
// the next call tries again.
ViewController* BaseViewController::tabScreen(int tablebarId) {
  if (auto* existing = existingTabScreen(tablebarId)) {
    existing->view()->setFrame(view()->bounds());
    return existing;
  }
  const auto& builders = BaseViewController::tabScreenBuilders();
  const auto builder = builders.find(tablebarId);
  if (builder == builders.end() || !builder->second) return nullptr;
  auto screen = builder->second();
  if (!screen) return nullptr;
  tabScreens_[tablebarId] = screen;
  screen->view()->setFrame(view()->bounds());
  return screen.get();
}

// The tab actions: counting and the badge only when the tab was not selected before.
void BaseViewController::handleTabButton(Button& sender) {
  const int id = sender.tag();
  // This test must come before the switchSelect calls below, which mark the tapped button
  // selected. After them every tap would look like a repeat and count nothing.
  if (!sender.isSelected()) {
    const TabAction action = tabAction(id);
    UserOpDataManager::accumulate(action.statistic);
    if (action.badge >= 0) BadgeChainManager::defaultManager()->tapOnBadge(action.badge);
    if (id == TablebarIdDiscover && markDiscover_) markDiscover_->setHidden(true);
    if (id == TablebarIdMe && markSelf_) markSelf_->setHidden(true);
  }
  if (id == TablebarIdMap) {
    // The map tab has no screen of its own: taking the tab view away uncovers the map.
    removeViewInTableBar();
    switchSelectMapButton();
  } else {
    if (ViewController* screen = tabScreen(id)) addViewInTableBar(screen->view());
    switchSelectButton(&sender);
  }
  if (id == TablebarIdMap || id == TablebarIdRoute) {
    NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  }
  cancelNetRequestForSwitchTablebar();
}

void BaseViewController::cancelNetRequestForSwitchTablebar() {
  POISearchDataManager::defaultManager()->cancel();
  for (int id : {TablebarIdRoute, TablebarIdDiscover}) {
    if (auto* screen = dynamic_cast<CancellableTabScreen*>(tabScreen(id))) screen->cancel();
  }
  BuslsDataManager::defaultManager()->cancel();
}

// Switches tabs from code rather than by a tap, so unlike handleTabButton it counts nothing,
// clears no badge and cancels no requests. An empty id or one without a button changes nothing.
void BaseViewController::handleSwitchTablebar(std::optional<int> tablebarId) {
  if (!tablebarId) return;
  Button* button = tabButton(*tablebarId);
  if (!button) return;
  switch (*tablebarId) {
    case TablebarIdRoute:
    case TablebarIdDiscover:
    case TablebarIdMe:
      if (ViewController* screen = tabScreen(*tablebarId)) addViewInTableBar(screen->view());
      switchSelectButton(button);
      if (*tablebarId == TablebarIdRoute) NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
      break;
    default:
      removeViewInTableBar();
      switchSelectButton(button);
  }
}

// Drops the kept route screen, so that the next tabScreen call for this tab builds a fresh one.
void BaseViewController::handleClearRouteInTableBar() {
  const auto found = tabScreens_.find(TablebarIdRoute);
  if (found == tabScreens_.end()) return;
  if (found->second->isViewLoaded()) {
    // A view keeps its tag after another tab has replaced it, so the tag alone does not prove that
    // it is showing. The superview check keeps the flag intact when another tab's view is in the
    // area.
    if (found->second->view()->tag() == kTabAreaTag && hasSubViewInTableBar_ &&
        found->second->view()->superview()) {
      hasSubViewInTableBar_ = false;
    }
    found->second->view()->removeFromSuperview();
  }
  // The erase comes last because the iterator is still used above to reach the view.
  tabScreens_.erase(found);
}

void BaseViewController::addViewInTableBar(const std::shared_ptr<View>& tabView) {
  // Only one view under the main view may carry kTabAreaTag, because the other methods find the
  // tab area by that tag. The old view therefore leaves before the new one is tagged.
  if (View* current = view()->viewWithTag(kTabAreaTag); current && current != tabView.get()) {
    current->removeFromSuperview();
  }
  tabView->setFrame(view()->bounds());
  tabView->setTag(kTabAreaTag);
  // Inserting below the tab bar keeps the bar visible and within reach over a view that fills the
  // screen.
  view()->insertSubviewBelow(tabView, tableBarView_.get());
  hasSubViewInTableBar_ = true;
}

void BaseViewController::removeViewInTableBar() {
  if (View* current = view()->viewWithTag(kTabAreaTag)) {
    // The view belongs to a screen that stays in tabScreens_. If hideViewInTableBar hid it, it
    // would still be hidden when its tab is opened again.
    current->setHidden(false);
    current->removeFromSuperview();
  }
  hasSubViewInTableBar_ = false;
}

// Unlike removeViewInTableBar this leaves the view in place, so that showViewInTableBar can find
// it by its tag and bring it back.
void BaseViewController::hideViewInTableBar() {
  if (View* current = view()->viewWithTag(kTabAreaTag)) current->setHidden(true);
  hasSubViewInTableBar_ = false;
}

void BaseViewController::showViewInTableBar() {
  if (View* current = view()->viewWithTag(kTabAreaTag)) {
    current->setHidden(false);
    hasSubViewInTableBar_ = true;
  }
}

// ---- The layout pass.

void BaseViewController::changeUI() {
  if (!isViewLoaded()) return;
  ++layoutPasses_;
  const Rect bounds = view()->bounds();
  const double height = bounds.height();
  const double width = bounds.width();
  const Rect lb0 = locationButton_->frame();
  const int tab = getTablebarId();
  const int mode = uiMode();
  const BaseViewLayoutFacts f = facts();

  // Bottom inset and whether the tab bar shows.
  std::optional<double> inset;
  bool showTabBar = false;
  if (mode == BaseViewUIModeMain) {
    if (tab == TablebarIdMap) {
      const bool results = f.placeResultCount > 0 || f.busLineResultCount > 0;
      // An open place card wins over results: with both the inset is 84, with results alone 0,
      // with neither 48.
      inset = f.placeCardVisible ? 84 : (results ? 0 : 48);
      showTabBar = !results && !f.placeCardVisible;
    } else {
      showTabBar = !f.routeHasRoutes && !f.isNavigating;
    }
  } else if (onMainView(mapSearchAroundNavigationBar_.get())) {
    // An empty result list is tested first, so it gives 0 even when the card state is 1.
    inset = f.placeResultCount == 0 ? 0 : (f.placeCardState == 1 ? 84 : 48);
    showTabBar = f.placeCardState != 1;
  } else if (onMainView(routeDetailTitleBar_.get())) {
    inset = f.routeCardState == 1 ? 84 : 48;
  } else if (mode == BaseViewUIModeTaxi) {
    // Above the taxi panel: the confirm panel's tip selector and button take two rows.
    inset = std::max(48.0, taxiUI_ ? taxiUI_->dockedPanelHeight() : 0.0);
  } else if (mode == BaseViewUIModeRoutePreview) {
    inset = 0;
  } else {
    inset = 84;
  }
  Rect lb = lb0;
  // The button's bottom edge ends 12 above the inset. With height 480, inset 48 and a button 40
  // high, y is 480 - 48 - 40 - 12 = 380 and the bottom edge is at 420. Without an inset the button
  // keeps its y.
  if (inset) lb = Rect(lb.x(), height - *inset - lb.height() - 12, lb.width(), lb.height());

  // The zoom panel beside the location button's bottom.
  Rect zv = zoomView_->frame();
  double zoomBottom = lb.maxY();
  double zoomX = width - 48;
  if (mode == BaseViewUIModeNavigation) {
    zoomX = width - 50;
    zoomBottom = height - 70;
  } else if (mode == BaseViewUIModeRoutePreview) {
    zoomBottom -= 58;
  } else if (mode == BaseViewUIModeLocationShare) {
    zoomBottom = locationShareButton_->frame().maxY();
  }
  // zoomBottom is the panel's lower edge, so the panel's height is taken off to get its y.
  zoomView_->setFrame(Rect(zoomX, zoomBottom - zv.height(), zv.width(), zv.height()));

  // The reference line under which the scale sits, and the zoom slider's range.
  double reference = lb.maxY();
  if (mode == BaseViewUIModeNavigation) reference = routeNavigationToolbar_->frame().y();
  if (mode == BaseViewUIModeLocationShare) reference = locationShareButton_->frame().y();
  if (mode == BaseViewUIModePointPicker) reference = height - 84 - 10;
  reference = std::trunc(reference);

  // The bars over the map bound the slider from above; one not made yet reads as the top.
  const double searchBottom = bottomOfLoadedView(poiSearchController_.get());
  const double routePagerBottom = bottomOfLoadedView(routeMapController_.get());
  const double shareMapBottom = locationShareMapBottom();
  double centerX = 0;
  double top = searchBottom;
  double bottom = 0;
  if (useLeftHand_) {
    lb = Rect(4, lb.y(), lb.width(), lb.height());
    // Moves the line from the button's bottom edge to its top in the modes that measure from the
    // button: 420 becomes 380 for a button 40 high, and the slider then ends at 364.
    if (mode != BaseViewUIModeLocationShare && mode != BaseViewUIModeNavigation) reference -= lb.height();
    centerX = lb.midX();
    if (mode == BaseViewUIModeNavigation) {
      // Mirrors the slider to the side away from the button. With width 320 and the button's
      // centre at 24, the slider's centre is at 296.
      centerX = width - lb.midX();
      top = trafficButton_->frame().maxY();
      bottom = routeNavigationToolbar_->frame().y();
    } else {
      bottom = reference - 16;
    }
    if (mode == BaseViewUIModeRoutePreview) top = routePagerBottom;
    if (mode == BaseViewUIModeLocationShare) top = shareMapBottom + 16;
  } else {
    lb = Rect(width - lb.width() - 4, lb.y(), lb.width(), lb.height());
    centerX = lb.midX();
    if (!popSettingButtonContainer_->isHidden()) top = popSettingButtonContainer_->frame().maxY();
    // Tested after the settings container, so the traffic button sets the bound when both are
    // visible. With both hidden, the search bar's bottom stays.
    if (!trafficButton_->isHidden()) top = trafficButton_->frame().maxY();
    bottom = lb.y();
    if (mode == BaseViewUIModeRoutePreview) {
      reference -= lb.height();
      // The route preview puts the button at the left edge for right-handed use too, and the
      // slider's centre follows it.
      lb = Rect(4, lb.y(), lb.width(), lb.height());
      centerX = lb.midX();
      top = routePagerBottom;
      bottom = buttonQuitCarRoutePreview_->frame().y();
    } else if (mode == BaseViewUIModeNavigation) {
      bottom = routeNavigationToolbar_->frame().y();
    } else if (mode == BaseViewUIModeLocationShare) {
      top = shareMapBottom + 16;
      bottom = height;
    }
  }
  top += 12;

  // The open track's frame is kept for the slider to open to; the track itself only moves, so
  // a closed track stays closed.
  const double slideWidth = zoomSlideViewFrame_.width();
  // Only the width carries over from the last pass. The rest is worked out anew, so repeated
  // passes do not drift: a centre of 296 and a width of 30 give x = 281.
  zoomSlideViewFrame_ = Rect(centerX - slideWidth / 2, top, slideWidth, bottom - top);
  zoomSlideView_->setCenter(zoomSlideViewFrame_.center());
  zoomButton_->setCenter(zoomSlideViewFrame_.center());
  layoutZoomSliderGuide();

  locationButton_->setFrame(lb);
  if (baseView_) baseView_->adjustScaleViewPosY(static_cast<int>(reference - 8), static_cast<int>(lb0.x()));

  // The tab bar just above the bottom, or just below it; left alone when already in place.
  const Rect bar = tableBarView_->frame();
  // The exact comparison works because hiding the bar writes this same height into its y. With
  // height 480 and a bar 48 high, it stands at 432 when shown and at 480 when hidden.
  const bool hiddenNow = bar.y() == height;
  if (hiddenNow == showTabBar) {
    tableBarView_->setFrame(Rect(bar.x(), showTabBar ? height - bar.height() : height, bar.width(), bar.height()));
  }
}
