#pragma once
// The UI mode of the main map screen and the stack of saved states behind it. Entering a mode
// normally pushes a GVUIModePack of the current state; leaving it by restoreUiMode pops the pack
// and returns to that state exactly (mode, map position, stacked screens, place card). Each mode
// has entry and exit effects, which this class runs as calls on the screen (UIModeScreen), and
// every change posts the relayout notifications and records the mode in the user defaults.
//
// Entering mode 1 empties the stack first, so with backup it leaves exactly one pack: the state
// that was left. A change to the current mode is ignored once the screen's view is loaded;
// before that it still loads the view, pushes and runs the effects.
//
// Main thread only. The screen outlives the stack (it owns it).
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/gv_ui_mode_pack.hpp"
#include "app/shell/ui_mode_screen.hpp"
#include "platform/foundation/date.hpp"

class UserOpDataManager;

class UIModeStack {
 public:
  explicit UIModeStack(UIModeScreen& screen) : screen_(screen) {}
  UIModeStack(const UIModeStack&) = delete;
  UIModeStack& operator=(const UIModeStack&) = delete;

  int uiMode() const { return uiMode_; }
  void setUiMode(int mode) { setUiMode(mode, true); }
  void setUiMode(int mode, bool backup);
  // Pushes a pack of the current state.
  void backupUiMode();
  // The pack on top of the stack.
  std::optional<GVUIModePack> lastUiMode() const;
  // Pops the top pack and returns to its state; with an empty stack enters mode 1.
  void restoreUiMode();
  // Empties the stack and forgets the stacked screens.
  void clearUiModeStack();
  // The exit effects of `mode`.
  void clearUiMode(int mode);

  const std::vector<GVUIModePack>& uiModeStack() const { return uiModeStack_; }
  // The screens that were above the map when it was brought to the front.
  const std::vector<std::shared_ptr<platform::ViewController>>& stackedViewControllers() const {
    return stackedViewControllers_;
  }
  void setStackedViewControllers(std::vector<std::shared_ptr<platform::ViewController>> controllers) {
    stackedViewControllers_ = std::move(controllers);
  }
  // True while a mode change loads the screen's view.
  bool isLoadingView() const { return isLoadingView_; }
  // When navigation was entered; nothing outside it.
  std::optional<platform::Date> naviStartTime() const { return naviStartTime_; }
  void setNaviStartTime(std::optional<platform::Date> date) { naviStartTime_ = date; }

  // Where the navigation time is counted; the shared statistics manager unless set.
  void setStatistics(std::shared_ptr<UserOpDataManager> statistics) { statistics_ = std::move(statistics); }

 private:
  void enterUiMode(int mode);
  void enterMain();
  void enterRouteResult();
  void enterNavigation();
  void leaveNavigation();
  void enterTaxi();
  void countNavigationTime();
  // Makes the system apply the root controller's orientation mask at once.
  void applyOrientationMask();
  std::shared_ptr<UserOpDataManager> statistics();

  UIModeScreen& screen_;
  int uiMode_ = kBaseViewUIModeNone;
  std::vector<GVUIModePack> uiModeStack_;
  std::vector<std::shared_ptr<platform::ViewController>> stackedViewControllers_;
  bool isLoadingView_ = false;
  std::optional<platform::Date> naviStartTime_;
  std::shared_ptr<UserOpDataManager> statistics_;
};
