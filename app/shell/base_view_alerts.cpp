// The alerts the main screen answers (the upgrade, the new offline maps and the location-share
// invitation, told apart by their tags) and the notice shown while an offline package installs.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "app/shell/introduce_view_controller.hpp"
#include "core/gv_file_manager.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

// The main screen answers its alerts; the alerts hold this delegate weakly, so one still open
// when the screen goes tells nobody.
class BaseViewController::AlertDelegate : public AlertViewDelegate {
 public:
  // Holds the screen by plain reference, so this object must not be used after the screen is gone.
  // The screen keeps it in alertDelegate_.
  explicit AlertDelegate(BaseViewController& screen) : screen_(screen) {}
  void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) override {
    screen_.alertViewClickedButtonAtIndex(alertView, buttonIndex);
  }

 private:
  BaseViewController& screen_;
};

// Makes the delegate before subscribing, so that no notification can raise an alert without one.
// The blocks capture `this`; their tokens go into observers_, which the destructor clears first.
void BaseViewController::observeAlertNotifications() {
  alertDelegate_ = std::make_shared<AlertDelegate>(*this);
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(GVShowFirstUseAlert, [this](const Notification&) { showFirstUseAlert(); }));
  observers_.push_back(center.addObserver(GVSoftwareVersionStateDidUpdateNotification, [this](const Notification&) {
    handleSoftwareVersionDidUpdateNotification();
  }));
  observers_.push_back(center.addObserver(GVShowOfflineDataInstallNotification, [this](const Notification&) {
    handleShowOfflineDataInstall();
  }));
}

// Builds an alert with one or two buttons: an empty `other` leaves just the cancel button. The
// answer comes back through alertDelegate_, where index 1 stands for `other`.
void BaseViewController::showAlert(int tag, std::string title, std::string message, std::string cancel,
                                   std::string other) {
  std::vector<std::string> others;
  if (!other.empty()) others.push_back(std::move(other));
  auto alert = std::make_shared<AlertView>(std::move(title), std::move(message), alertDelegate_, std::move(cancel),
                                           std::move(others));
  // Set before the alert shows, since the tag is all the click handler has to tell one alert from
  // another.
  alert->setTag(tag);
  alert->show();
}

// Once per installation: the flag that data of the first version were found is cleared at once.
void BaseViewController::showFirstUseAlert() {
  auto files = GVFileManager::defaultManager();
  if (!files->v1DataExist()) return;
  files->setV1DataExist(false);
  showAlert(kNewOfflineMapsAlertTag, "Corvath地图换新装",
            "2012夏季全新离线地图，数据更详细道路更清晰，立即告别已失效的旧版地图包，重新下载新版本吧", "忽略", "立即下载");
}

// The permission is checked now, while the alert comes up only after the delay and doesn't ask
// again. The call is queued under `this`, the key that cancelPendingWork and the destructor pass
// to cancelPerforms.
void BaseViewController::handleSoftwareVersionDidUpdateNotification() {
  if (!SoftwareVersionManager::defaultManager()->allowToAlertUpgrade()) return;
  // Lets the delayed block notice that the screen is gone before it touches `this`.
  // shared_from_this needs the screen to be owned by a shared_ptr when the notification arrives.
  std::weak_ptr<void> alive = shared_from_this();
  RunLoop::main().performAfterDelay(this, kUpgradeAlertDelaySeconds, [this, alive] {
    if (!alive.expired()) showUpgradingAlertView();
  });
}

// Reads the product name and introduction when the alert is shown, so it presents what the version
// manager holds after the delay, not what it held when the notification came.
void BaseViewController::showUpgradingAlertView() {
  auto versions = SoftwareVersionManager::defaultManager();
  showAlert(kUpgradeAlertTag, "Corvath地图升级",
            stringWithFormat("%@发布啦！%@", {versions->nextVersionProductName(), versions->nextVersionIntroduction()}),
            "忽略", "立即升级");
}

// Index 1 is the accepting button. For the upgrade and offline-map alerts any other index counts
// as a refusal, and both answers are recorded under their own statistics key; an unknown tag is
// ignored.
void BaseViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  switch (alertView.tag()) {
    case kUpgradeAlertTag:
      if (buttonIndex == 1) {
        UserOpDataManager::accumulate("I_ALT_UP_OK");
        const std::string store = Settings::shared().string(kAppStoreURLSetting);
        // The empty test comes first, so openURL is never called without an address. Either
        // failure is only logged, and the user stays on the map.
        if (store.empty() || !Application::sharedApplication().openURL(store)) {
          log(LogLevel::Info, "BaseViewController", "the store page could not be opened");
        }
      } else {
        UserOpDataManager::accumulate("I_ALT_UP_C");
      }
      break;
    case kNewOfflineMapsAlertTag:
      if (buttonIndex == 1) {
        UserOpDataManager::accumulate("I_ALT_OD_OK");
        handleDownLoadNewMapData();
      } else {
        UserOpDataManager::accumulate("I_ALT_OD_C");
      }
      break;
    // Only acceptance acts: the invitation goes to the location-share hook and the application's
    // icon badge is then cleared. Refusing leaves the badge number as it is.
    case kLocationShareInvitationAlertTag:
      if (buttonIndex == 1) {
        acceptLocationShareInvitation();
        Application::sharedApplication().setApplicationIconBadgeNumber(0);
      }
      break;
    default:
      break;
  }
}

void BaseViewController::handleShowOfflineDataInstall() {
  // Before the root navigation controller is known to the toasts, the notice goes on this screen.
  View* top = GVToastView::topView();
  // isViewLoaded is asked first so that a notice can't force the screen's view to be built early.
  // With neither view available the notice is dropped, not kept for later.
  if (!top && isViewLoaded()) top = view().get();
  if (!top) return;
  auto toast = GVToastView::toastViewWithIndicatorAndText("正在安装离线地图");
  toast->showInView(*top, kOfflineInstallToastSeconds);
}
