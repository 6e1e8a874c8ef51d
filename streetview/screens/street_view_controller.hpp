#pragma once
// StreetViewController: the street-view screen. The panorama view full screen under a
// translucent title bar ("返回", the title, "分享"), the detail bar of the place at the bottom,
// the waiting indicator, the network and data alerts and the question whether to go on over a
// cellular network. While it is open it holds the main map's drawing resources: they are given
// up at the entry call, before the view exists, and handed back exactly once when it closes
// (after the back button's shrinking animation, or at teardown when it was dismissed from
// outside), always after the panorama view is gone.
//
// Opened three ways: for a recommended spot, for a place's street view, and for a shared link
// (with or without a place).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "streetview/screens/json_streetview_poi_info.hpp"
#include "streetview/screens/street_view_detail_controller.hpp"
#include "streetview/screens/street_view_share.hpp"
#include "streetview/view/q_street_view.hpp"
#include "widgets/gv_navigation_bar.hpp"

class StreetViewShareSession;

class StreetViewController : public platform::ViewController,
                             public QStreetViewDelegate,
                             public StreetViewDetailControllerDelegate,
                             public platform::AlertViewDelegate {
 public:
  static constexpr double kTitleBarHeight = 44;
  static constexpr double kEnterZoomSeconds = 0.3;
  static constexpr double kGrowSeconds = 0.5;

  StreetViewController() : platform::ViewController("StreetViewController") {}
  ~StreetViewController() override;
  static std::shared_ptr<StreetViewController> create() { return std::make_shared<StreetViewController>(); }

  // ---- Entries.
  void start(platform::ViewController& from, const std::string& streetViewId, float pitch, float yaw,
             std::shared_ptr<JsonStreetviewPOIInfo> streetPOI);
  void startWithPOI(std::shared_ptr<JsonPOIInfo> poi, platform::ViewController& from);
  void startWithPOIAndAngle(std::shared_ptr<JsonPOIInfo> poi, platform::ViewController& from, float pitch, float yaw);
  void setShowDetailPageAfterLoad(bool show) { showDetailPageAfterLoad_ = show; }
  void setIsFromWAP(bool fromWAP) { isFromWAP_ = fromWAP; }

  // ---- The view.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override { return !isOpeningShare_; }
  unsigned supportedInterfaceOrientations() override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation orientation, double durationSeconds) override;
  void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
  // The engine's orientation of a device orientation: 0 portrait, 1 upside down, 2 and 3 the
  // landscapes, 0 for any other value.
  static int engineOrientation(int deviceOrientation);

  // ---- Title bar, indicator, network.
  void handleSwitchNavigator(bool animated);
  void handleShowNavigator(bool show);
  void updateQuitButtonFrame();
  bool isTitleBarShown() const;
  void handleShowWaitingView(bool show);
  void handleNoWifiAlert();
  void handleNetworkChange(int status);
  void handleTitle(const std::string& title);

  // ---- Leaving.
  void handleBackButton();
  void quitStreetView();
  void handleCloseStreetView();

  // ---- Detail bar.
  void showDetailView(bool open, bool animated);
  bool isShowingDetailView() const;
  std::shared_ptr<JsonPOIInfo> anyPOI();
  void handlePOIClicked();

  // ---- Sharing.
  void handleShareButton();
  StreetViewShareState shareState() const;
  void shareDidFinish(int finishType);

  // QStreetViewDelegate
  void streetViewStreetViewShowState(QStreetView& view, int32_t state) override;
  void streetViewStreetViewInfo(QStreetView& view, const QStreetViewInfo& info) override;
  void streetViewDidSelectStreetViewRelationData(QStreetView& view, const SVMarkerRecord& record) override;
  void streetViewDidNofifyGestureEvent(QStreetView& view, int32_t event) override;
  void streetViewShowQuitBtnOfParkview(QStreetView& view, bool show) override;
  void streetViewDidNofifyActionEvent(QStreetView& view, int32_t event) override;
  // StreetViewDetailControllerDelegate
  void streetViewDetailControllerDidClickDestination(StreetViewDetailController& controller) override;
  void streetViewDetailControllerDidClickMap(StreetViewDetailController& controller) override;
  void streetViewDetailControllerDidClickHandle(StreetViewDetailController& controller) override;
  // AlertViewDelegate
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  // ---- State, for the session and its tests.
  QStreetView* streetView() const { return streetView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::ActivityIndicatorView* waitingView() const { return waitingView_.get(); }
  StreetViewDetailController* detailViewController() const { return detailViewController_.get(); }
  const std::shared_ptr<platform::AlertView>& alertView() const { return alertView_; }
  const std::shared_ptr<platform::AlertView>& lastErrorAlert() const { return errorAlert_; }
  const std::string& displayPOIName() const { return displayPOIName_; }
  const std::string& streetViewId() const { return sStreetViewId_; }
  const std::shared_ptr<JsonPOIInfo>& poi() const { return poi_; }
  const std::shared_ptr<JsonStreetviewPOIInfo>& streetPOI() const { return streetPOI_; }
  bool isParkView() const { return isParkView_; }
  bool isClosing() const { return isClosing_; }
  bool isOpeningShare() const { return isOpeningShare_; }
  bool isPauseDeviceMotion() const { return isPauseDeviceMotion_; }
  bool isHidingNavigator() const { return isHidingNavigator_; }
  bool hasMapDrawing() const { return holdsMapDrawing_; }
  const std::optional<StreetViewShareLink>& shareLink() const { return shareLink_; }

 private:
  platform::NavigationController* closeToTheMainScreen();
  std::shared_ptr<StreetViewController> self();
  void closeMapDrawing();
  void giveBackMapDrawing();
  void commonStart(platform::ViewController& from, const std::string& svid);
  void setAngleOfPOI(double poiX, double poiY, const std::optional<std::string>& svid);
  void createView();
  void enterAnimationFinished();
  void observeNotifications();
  void showErrorAlert(const char* message);
  void teardown();

  std::shared_ptr<QStreetView> streetView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::shared_ptr<platform::Label> guideTextView_;
  std::shared_ptr<platform::View> logoImgView_;
  std::shared_ptr<platform::View> holdImgView_;
  std::shared_ptr<platform::AlertView> alertView_;
  std::shared_ptr<platform::AlertView> errorAlert_;
  std::shared_ptr<StreetViewDetailController> detailViewController_;
  std::shared_ptr<StreetViewShareSession> shareSession_;
  std::optional<StreetViewShareLink> shareLink_;
  std::shared_ptr<JsonPOIInfo> poi_;
  std::shared_ptr<JsonStreetviewPOIInfo> streetPOI_;
  std::string displayPOIName_;
  std::string sStreetViewId_;
  platform::ViewController* parentViewController_ = nullptr;  // the presenting screen, not owned
  std::weak_ptr<platform::ViewController> presenting_;
  bool isShowWaitingView_ = false;
  bool isHidingNavigator_ = false;
  bool isClosing_ = false;
  bool isOpeningShare_ = false;
  bool isPauseDeviceMotion_ = false;
  bool isParkView_ = false;
  bool isManualQuiting_ = false;
  bool showDetailPageAfterLoad_ = false;
  bool isFromWAP_ = false;
  bool holdsMapDrawing_ = false;
  bool tornDown_ = false;
  double timeOnViewDidLoad_ = 0;
  std::vector<platform::ObserverToken> observers_;
};
