/*
 * Clears what lies over the map screen in two layers. The inner one gathers the open panels of all
 * windows into a list, cancels them, and then empties the navigation stack; the outer one wraps it
 * with the screen's own state, announcing the end of location sharing beforehand and the return to
 * the map afterwards.
 */
#include "app/shell/main_screen_reset.hpp"

#include <memory>
#include <vector>

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/window.hpp"
#include "search/poi_search_data_manager.hpp"

using namespace platform;

namespace {

// The alerts and sheets under `view`, found before any is dismissed: a dismissal takes its
// panel's window out of the list being walked.
void collectPanels(View& view, std::vector<std::shared_ptr<View>>& panels) {
  for (const auto& subview : view.subviews()) {
    if (dynamic_cast<AlertView*>(subview.get()) || dynamic_cast<ActionSheet*>(subview.get())) {
      // The list shares ownership, so a panel stays alive until its turn even if an earlier
      // dismissal removes it from its window. Its own subviews are not searched.
      panels.push_back(subview);
    } else {
      collectPanels(*subview, panels);
    }
  }
}

void dismissPanel(View& panel) {
  if (auto* alert = dynamic_cast<AlertView*>(&panel)) {
    // Visibility is tested only now, since cancelling an earlier panel may have closed this one
    // already.
    if (alert->isVisible()) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
  } else if (auto* sheet = dynamic_cast<ActionSheet*>(&panel)) {
    if (sheet->isVisible()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  }
}

}  // namespace

void cancelAllSuccesiveViewControllers(BaseViewController& screen) {
  assertMainThread("cancelAllSuccesiveViewControllers");
  std::vector<std::shared_ptr<View>> panels;
  for (Window* window : Application::sharedApplication().windows()) collectPanels(*window, panels);
  for (const auto& panel : panels) dismissPanel(*panel);
  // A screen outside any navigation stack has only its panels dismissed.
  if (NavigationController* navigation = screen.navigationController()) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*navigation, false);
    navigation->popToRootViewControllerAnimated(false);
  }
}

void closeOtherUI(BaseViewController& screen) {
  assertMainThread("closeOtherUI");
  auto& center = NotificationCenter::defaultCenter();
  // Has to precede setUiMode below, which overwrites the mode tested here.
  if (screen.uiMode() == BaseViewUIModeLocationShare) center.post(GVLocationShareShowMapNotification, Value(false));
  screen.cancelNetRequestForSwitchTablebar();
  cancelAllSuccesiveViewControllers(screen);
  screen.clearCallouts();
  screen.setTaxiUIType(0);
  screen.setUiMode(BaseViewUIModeMain);
  // Posted after the mode change, so observers that read the mode find the plain map.
  center.post(GVWipeUpAllAnnotationsNotification);
  center.post(GVSwitchTablebarNotification, Value(int64_t(TablebarIdMap)));
}
