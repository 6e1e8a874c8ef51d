#pragma once
// GVTaxiUI: the taxi screen over the main map in taxi ordering. Not a view controller: the main
// screen makes one on first use and keeps it; this object lays its title bar and panels over the
// main view and runs the order's states:
//
//   0 closed · 1 entrance (nearby taxis, hold to talk or type) · 2 confirm a new order ·
//   3 resend · 4 waiting for a driver · 5 a driver accepted
//
// It sends the nearby, submit, reply, position, result and city requests through the shared
// connection pool, runs the count-down (0.1 s ticks) and the two 5 s polls on the main run loop,
// and tells the main screen by notification when the taxi screen is to be left. The order itself
// lives in GVTaxiDataMgr.
//
// Main thread only. The connection pool holds the controller weakly and the release removes its
// requests, so no reply reaches a released controller; the timers hold it weakly too.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/protocol/taxi_result.hpp"
#include "taxi/screens/gv_notification_panel_view_controller.hpp"
#include "taxi/screens/gv_taxi_overlay.hpp"
#include "taxi/screens/taxi_form_screens.hpp"
#include "taxi/screens/taxi_host_screen.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

class GVTaxiUI : public GVConnectionItemDelegate,
                 public platform::AlertViewDelegate,
                 public std::enable_shared_from_this<GVTaxiUI> {
 public:
  enum TaxiUIType { Closed = 0, Entrance = 1, Confirm = 2, Retry = 3, Ordering = 4, Accepted = 5 };
  // Connection codes: 243 + the command.
  static constexpr int kCodeNearby = 246, kCodeSubmit = 247, kCodeReply = 248, kCodePosition = 249,
                       kCodeSetResult = 250, kCodeCheckCity = 253;
  static constexpr double kCountDownTickSeconds = 0.1;
  static constexpr double kPollSeconds = 5.0;
  static constexpr int kCountDownStart = 100;
  static constexpr int kAlertOrderEnded = 100;
  static constexpr int kAlertDriverAnsweredOutside = 101;
  // Panel tags.
  static constexpr int kTagSubmitButton = 100, kTagTipSelector = 200;
  static constexpr int kTagDriversLabel = 101, kTagCountDownLabel = 103;
  static constexpr int kTagOnTaxiButton = 200, kTagMinutes = 100, kTagKilometres = 101, kTagDistanceKnown = 300,
                       kTagDistanceUnknown = 110;
  // The space between the pieces of the distance line.
  static constexpr double kDistanceLineGap = 3;
  static constexpr int kTagDriverName = 100, kTagTaxiNumber = 101, kTagOrderCount = 115, kTagCallButton = 200;

  static inline const char* const kErrorText = "网络异常，请稍后重试!";
  static inline const char* const kFailureText = "网络故障，请稍后重试!";
  static inline const char* const kButtonText = "我知道了";
  static inline const char* const kSendingText = "订单发送中，请稍候";
  static inline const char* const kNoLocationText = "定位服务异常，打车功能暂时无法使用";
  static inline const char* const kBarredText = "该手机号已被禁用,请更换号码后重试";
  static inline const char* const kNoDriverText = "暂时没有司机响应，请重试";
  static inline const char* const kNoDriverAwayText = "没有司机响应，请重新发送订单";
  static inline const char* const kCancelledText = "订单已取消，感谢您的使用";
  static inline const char* const kThanksText = "感谢您的使用，期待下次为您服务";
  static inline const char* const kDriverAnsweredText = "已有司机响应您的订单，立即查看详情!";
  static inline const char* const kVoiceTooShortText = "语音太短了!";

  GVTaxiUI();
  ~GVTaxiUI() override;

  // The main screen: makes the title bar (once) at its view's width and the toast container.
  void setBaseViewController(TaxiHostScreen* host);
  TaxiHostScreen* baseViewController() const { return host_; }
  const std::shared_ptr<GVTaxiOverlay>& taxiOverlay() const { return taxiOverlay_; }
  void setTaxiOverlay(std::shared_ptr<GVTaxiOverlay> overlay) { taxiOverlay_ = std::move(overlay); }
  GVNavigationBar* titleBar() const { return titleBar_.get(); }

  int taxiUIType() const { return taxiUIType_; }
  // Enters a state; the same state again builds its views again.
  void setTaxiUIType(int type);

  // Requests; false when nothing was sent.
  bool submitTaxiServiceCheckNetRequest();
  bool submitRoundTaxiInfoNetRequest();
  bool submitTaxiOrderNetRequest();
  bool submitTaxiOrderReplyNetRequest();
  bool submitRealTimeTaxiInfoNetRequest();
  bool submitTaxiOrderStateNetRequest(int state);

  bool isCountDown() const { return countDownTimer_ != nullptr; }
  void setIsCountDown(bool on);
  bool isAutoRequestTaxiOrderReply() const { return requestTaxiOrderTimer_ != nullptr; }
  void setIsAutoRequestTaxiOrderReply(bool on);
  bool isRealTimeTaxi() const { return realTimeTaxiTimer_ != nullptr; }
  void setIsRealTimeTaxi(bool on);
  int countDown() const { return countDown_; }

  // From the pages.
  void taxiToastViewOperationType(int operation);
  void notifyTaxiOrderCommitOK();
  void onTaxiCancelOrderResult(int result);
  void phoneNumberVerified(const std::string&) {}

  // Title bar and button actions.
  void taxiOrderInitBackEvent();
  void taxiOrderSettings();
  void taxiOrderConfirmBackEvent();
  void buttonTaxiConfirmEvent();
  void taxiOrderRetryBackEvent();
  void buttonTaxiRetryEvent();
  void taxiOrderringBackEvent();
  void taxiOrderringBackEventAnimation();
  void taxiOrderOKBackEvent();
  void taxiOrderOKExitEvent();
  void buttonOnTaxiEvent();
  void buttonPhoneTaxiManEvent();
  void backToEntrancePoint();

  void updateTaxiOrderingUI();
  void updateCountDownTimeEvent();

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  // The panel of the current state and its parts (null until built).
  platform::View* curView() const { return curView_.get(); }
  // The height of the panel docked at the bottom of the host view (states 2 to 5), else 0: the
  // host keeps its map controls above it.
  double dockedPanelHeight() const;
  platform::View* confirmView() const { return confirmView_.get(); }
  platform::View* orderringView() const { return orderringView_.get(); }
  platform::View* orderOKView() const { return orderOKView_.get(); }
  platform::View* taxiManView();
  TaxiInputPanel* taxiToastView() const { return taxiToastView_.get(); }
  platform::Label* countDownLabel() const { return countDownLabel_.get(); }
  platform::Label* totalTaxiNumLabel() const { return totalTaxiNumLabel_.get(); }
  GVToastView* toastView() const { return toastView_.get(); }
  bool isShowTaxiOrderSendingToastView() const { return isShowTaxiOrderSendingToastView_; }
  bool isShowNotificationPanelView() const { return isShowNotificationPanelView_; }
  GVNotificationPanelViewController* notificationPanel() const { return notificationPanelViewController_.get(); }
  // The last alert and the last short toast shown (tests and the session read them).
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return lastAlert_; }
  const std::shared_ptr<GVToastView>& lastToast() const { return lastToast_; }

  // Random draws (1 to 10 drivers, 1 to 5 more a second); tests fix them.
  using RandomSource = std::function<uint32_t()>;
  void setRandomSource(RandomSource source) { random_ = std::move(source); }

  // A driver's number that may go into the "telprompt://" URL.
  static bool isDialablePhoneNumber(std::string_view phone);

  // Degrees of the user's map position, narrowed to floats; 0, 0 without a location record.
  static std::pair<float, float> userDegrees();

 private:
  void buildTitleBar();
  void setTitleBarItems(const char* title, const char* left, void (GVTaxiUI::*leftAction)(), const char* right,
                        void (GVTaxiUI::*rightAction)());
  void loadConfirmView();
  void loadOrderringView();
  void loadOrderOKView();
  static void flowDistanceLine(platform::View& line);
  void showNotificationPanel();
  void hideNotificationPanel();
  void showSendingToast();
  void hideSendingToast();
  void showToast(const char* text, double seconds);
  void showAlert(const std::string& title, const std::string& message, const std::string& button);
  void showErrorUI();
  void postZoomAlpha(double alpha);
  void postShowTaxi(std::any object);
  void switchAnimation(void (GVTaxiUI::*selector)());
  void submitOrder();
  void leaveOrderingStates(bool fromRetry);
  void popMapPageIfPushed();
  void endAcceptedOrder();
  void driverAccepted(const TaxiResult& reply);
  void updateTaxiOrderOKUI();
  void showDriverAt(float longitude, float latitude);
  void updateTimeAndDistance(float longitude, float latitude);
  void updateMapRect(float longitude, float latitude);
  // Centres the map on the user, without animation, when the location is valid.
  void centreOnUser();
  // Selects the user's own marker (its bubble opens), centring the map on it.
  void selectMyLocation(bool animated);
  void setMyLocationType(int type);
  void clearCallout();
  void stopRecordingPanel();
  bool send(int code, std::optional<platform::Data> body);
  void stopAllTimers();
  int randomDrivers() { return static_cast<int>(random_() % 10 + 1); }
  void updateDriverCount();

  TaxiHostScreen* host_ = nullptr;
  std::shared_ptr<GVTaxiOverlay> taxiOverlay_;
  std::shared_ptr<GVNavigationBar> titleBar_;
  int taxiUIType_ = Closed;
  std::shared_ptr<TaxiInputPanel> taxiToastView_;
  std::shared_ptr<platform::View> confirmView_;
  std::shared_ptr<platform::View> orderringView_;
  std::shared_ptr<platform::View> orderOKView_;
  std::shared_ptr<platform::View> taxiManView_;
  std::shared_ptr<platform::View> curView_;
  std::shared_ptr<platform::Label> countDownLabel_;
  std::shared_ptr<platform::Label> totalTaxiNumLabel_;
  std::shared_ptr<GVToastView> toastView_;
  std::shared_ptr<GVToastView> lastToast_;
  std::shared_ptr<platform::View> toastContainerView_;
  std::shared_ptr<GVNotificationPanelViewController> notificationPanelViewController_;
  std::shared_ptr<platform::AlertView> lastAlert_;
  std::shared_ptr<platform::Timer> countDownTimer_;
  int countDown_ = 0;
  double curTime_ = 0;
  std::shared_ptr<platform::Timer> requestTaxiOrderTimer_;
  std::shared_ptr<platform::Timer> realTimeTaxiTimer_;
  bool isShowTaxiOrderSendingToastView_ = false;
  bool isShowNotificationPanelView_ = false;
  RandomSource random_;
};
