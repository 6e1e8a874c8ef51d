/*
 * Switches the map screen between UI modes and keeps packs of the states left behind. A change
 * saves a pack if asked, runs the old mode's exit effects, stores the new mode, runs its entry
 * effects, then posts notifications and writes the user defaults. Restoring pops a pack and goes
 * through the same change without saving, then puts back what the pack holds.
 */
#include "app/shell/ui_mode_stack.hpp"

#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "stats/user_op_data_manager.hpp"

void UIModeStack::setUiMode(int mode, bool backup) {
  platform::assertMainThread("UIModeStack::setUiMode");
  // Pending work is cancelled even when the change itself is then ignored.
  screen_.cancelPendingWork();
  if (mode == uiMode_ && screen_.isViewLoaded()) return;
  if (!screen_.isViewLoaded()) {
    // Loading the view enters mode 1 itself; that change sees isLoadingView.
    isLoadingView_ = true;
    screen_.loadViewForModeChange();
    isLoadingView_ = false;
  }
  if (mode == BaseViewUIModeMain) clearUiModeStack();
  // The pack must be taken before the exit effects run and uiMode_ changes, or it would not
  // describe the state being left.
  if (backup) backupUiMode();
  clearUiMode(uiMode_);
  uiMode_ = mode;
  enterUiMode(mode);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(GVHandleBaseViewUIUpdateNotification);
  center.post(GVShowPopSettingButtonInMainNotification);
  platform::UserDefaults::standard().setInteger(kBaseViewUIModeKey, mode);
}

void UIModeStack::backupUiMode() {
  platform::assertMainThread("UIModeStack::backupUiMode");
  GVUIModePack pack;
  pack.uiMode = uiMode_;
  if (auto position = screen_.mapPosition()) {
    pack.centerMapPoint = position->centerMapPoint;
    pack.scale = position->scale;
  }
  pack.cardState = screen_.placeCardState();
  pack.annotation = screen_.placeCardAnnotation();
  pack.stackedViewControllers = stackedViewControllers_;
  uiModeStack_.push_back(std::move(pack));
}

std::optional<GVUIModePack> UIModeStack::lastUiMode() const {
  if (uiModeStack_.empty()) return std::nullopt;
  return uiModeStack_.back();
}

void UIModeStack::restoreUiMode() {
  platform::assertMainThread("UIModeStack::restoreUiMode");
  std::optional<GVUIModePack> pack = lastUiMode();
  if (!pack) {
    setUiMode(BaseViewUIModeMain);
    return;
  }
  uiModeStack_.pop_back();
  setUiMode(pack->uiMode, false);
  // Set after the mode change, because entering the main mode empties stackedViewControllers_,
  // along with any packs still below this one.
  stackedViewControllers_ = pack->stackedViewControllers;
  platform::NotificationCenter::defaultCenter().post(kGVResetPOIMiniDetailNotification);
  if (pack->annotation) screen_.refocusAnnotation(pack->annotation, pack->cardState);
  screen_.setMapPosition(UIModeMapPosition{pack->centerMapPoint, pack->scale});
}

void UIModeStack::clearUiModeStack() {
  platform::assertMainThread("UIModeStack::clearUiModeStack");
  uiModeStack_.clear();
  stackedViewControllers_.clear();
}

std::shared_ptr<UserOpDataManager> UIModeStack::statistics() {
  return statistics_ ? statistics_ : UserOpDataManager::sharedInstance();
}
