#pragma once
// QStreetView: the panorama view. It owns one panorama engine (the flat interface of
// streetview/engine/sv_world.hpp), draws it with OpenGL ES 1.1 on the main thread into its GL
// layer, takes the engine's tasks one a frame from its display link and answers them (requests
// through its request thread, label and road-name bitmaps, notices to the screen), turns touches
// and device motion into camera moves, and reports to its delegate.
//
// Creation takes the drawing context that the map gave up (closeBaseViewOpenGLResource) or
// makes its own; null when no context can be made current. destroyStreetView (also run when the
// view goes) stops the request thread without reporting to the engine and destroys the engine;
// later calls reach a null engine and do nothing. Every delegate method is optional.
//
// Notifications posted (default centre, this view as sender): "GVShowStreetViewWaitingView"
// (object: Value bool), "GVStreetViewNoWifiAlertView", "GVUpdateStreetViewTile" (object: Value
// text, the title), "GVSwitchStreetViewNavigatorNotification".
//
// Main thread only, except the StreetViewDelegate methods, which the request thread calls.
#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/gesture_recognizer.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/opengl_view.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/poi_overlay.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/sv_world.hpp"
#include "streetview/view/background_thread.hpp"
#include "streetview/view/q_image_download_mgr.hpp"
#include "streetview/view/q_open_gl_render_timer.hpp"
#include "streetview/view/q_street_view_device_motion.hpp"
#include "streetview/view/q_street_view_overlay.hpp"

class QStreetView;

inline constexpr std::string_view GVShowStreetViewWaitingView = "GVShowStreetViewWaitingView";
inline constexpr std::string_view GVStreetViewNoWifiAlertView = "GVStreetViewNoWifiAlertView";
inline constexpr std::string_view GVUpdateStreetViewTile = "GVUpdateStreetViewTile";
inline constexpr std::string_view GVSwitchStreetViewNavigatorNotification = "GVSwitchStreetViewNavigatorNotification";

class QStreetViewDelegate {
 public:
  virtual ~QStreetViewDelegate() = default;
  // 1 loading panorama shown, 2 street information ready, 3 thumbnail panorama shown,
  // 4 full-resolution tiles shown, 5 network error, 6 data error.
  virtual void streetViewStreetViewShowState(QStreetView& view, int32_t state) {}
  virtual void streetViewStreetViewInfo(QStreetView& view, const QStreetViewInfo& info) {}
  // A marker was tapped: its application overlay (null for the engine's own markers), the
  // marker's record, then the tap relative to the marker's frame and the frame.
  virtual void streetViewDidSelectStreetViewOverlay(QStreetView& view, const std::shared_ptr<QStreetViewOverlay>& overlay) {}
  virtual void streetViewDidSelectStreetViewRelationData(QStreetView& view, const SVMarkerRecord& record) {}
  virtual void streetViewDidSelectStreetViewOverlayClickPosition(QStreetView& view, const std::shared_ptr<QStreetViewOverlay>& overlay,
                                                                platform::Point clickPosition, platform::Rect overlayFrame) {}
  // 0 fling started, 1 drag ended, 2 double tap, 3 pinch began, 4 drag moved.
  virtual void streetViewDidNofifyGestureEvent(QStreetView& view, int32_t event) {}
  virtual void streetViewShowQuitBtnOfParkview(QStreetView& view, bool show) {}
  // 0 entered through an entrance marker, 1 left through the quit button, 2 entrance markers
  // shown, 3 switched through a link marker.
  virtual void streetViewDidNofifyActionEvent(QStreetView& view, int32_t event) {}
};

class QStreetView : public platform::OpenGLView,
                    public StreetViewDelegate,
                    public QImageDownloadMgrDelegate,
                    public QOpenGLRenderTimerDelegate,
                    public platform::GestureRecognizerDelegate {
  struct Passkey {};

 public:
  // The engine's map units: spherical Mercator metres, truncated.
  static constexpr double kMetresPerDegree = 111319.49077777778;
  static void mercatorFromLongitudeLatitude(double longitude, double latitude, double* x, double* y);
  static void longitudeLatitudeFromMercator(double x, double y, double* longitude, double* latitude);

  // With the context given, or with a context of its own when none is; null when no context
  // can be made current.
  static std::shared_ptr<QStreetView> create(const platform::Rect& frame,
                                             std::shared_ptr<platform::GLContext> context = nullptr);
  QStreetView(Passkey, const platform::Rect& frame);
  ~QStreetView() override;

  World* world() const { return pWorld; }
  std::shared_ptr<QStreetViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<QStreetViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& title() const { return title_; }
  const QStreetViewInfo& streetViewInfoObject() const { return streetViewInfo_; }
  const std::vector<std::shared_ptr<QStreetViewOverlay>>& overlays() const { return overlays_; }
  bool isSupportES2() const { return isSupportES2_; }
  QOpenGLRenderTimer& openGLRenderTimer() { return *openGLRenderTimer_; }
  BackgroundThread* backgroundThread() const { return backgroundThread_.get(); }
  // Seconds a request waits for the server (60 unless set; tests shorten it).
  void setRequestTimeout(double seconds);

  // ---- Public operations.
  void startStreetBySvid(const char* svid);
  void startStreetBySvid(const char* svid, double x, double y);
  void setPitchAngle(float pitch, float yaw);
  void offsetAngle(double pitch, double yaw);
  // Only with a name and a panorama id: message 7 with the target place.
  void setAngleOfPOI(double oX, double oY, double poiX, double poiY, const char* poiName, const char* svid);
  void getCurrentImg(SVSnapshotRecord* record);
  _StreetViewInfo streetviewInfo();
  void getOriginX(int32_t* x, int32_t* y);
  void setScreenOrientation(int32_t orientation) { motion_.setScreenOrientation(orientation); }
  // Portrait 0, upside down 1, landscape left 2, landscape right 3.
  void setScreenOrientationOfOpenGLWorld(int interfaceOrientation);
  void initOverlay(const void* bytes, int32_t length);
  bool addStreetViewOverlay(const std::shared_ptr<QStreetViewOverlay>& overlay);
  bool addStreetViewOverlays(const std::vector<std::shared_ptr<QStreetViewOverlay>>& overlays);
  bool removeStreetViewOverlay(const std::shared_ptr<QStreetViewOverlay>& overlay);
  bool removeStreetViewOverlays(const std::vector<std::shared_ptr<QStreetViewOverlay>>& overlays);
  bool removeAllStreetViewOverlays();
  void addPoiOverlay(const SVPoiList* list);
  void removePoiOverlay();
  void addPoiOverlayItem(const SVMarkerRecord* item, bool animated, bool scaleEffect);
  void removePoiOverlayItem(intptr_t item);
  void handleDrawView() { dirty_ = true; }
  void reLayoutView(bool laidOut) { isLayoutView_ = laidOut; }
  void onNetAvailible();
  void cancelWifiInfo();
  void cancelDelayedSelectors();
  void destroyStreetView();
  void hibernate();
  void processLowMemory();
  std::shared_ptr<platform::GLContext> glContext() override { return context_; }
  static bool isRetina();

  // ---- Device motion.
  void startDeviceMotion() { motion_.startDeviceMotion(); }
  void stopDeviceMotion() { motion_.stopDeviceMotion(); }
  void pauseDeviceMotion(int32_t frames) { motion_.pauseDeviceMotion(frames); }
  void pauseDeviceMotionLongTime() { motion_.pauseDeviceMotionLongTime(); }
  void pauseDeviceMotionShortTime() { motion_.pauseDeviceMotionShortTime(); }
  void setIsSupportMotionManager(bool allowed) { motion_.setIsSupportMotionManager(allowed); }
  bool isDeviceMotion() const { return motion_.isDeviceMotion(); }
  const QStreetViewDeviceMotion& deviceMotion() const { return motion_; }

  // ---- Frame loop and engine tasks.
  void renderOpenGLEvent() override { animationLoop(); }
  void animationLoop();
  // Takes and handles at most one engine task; true when there was one.
  bool handleLibToAppTask();
  void handleLibToAppTaskDetail(const _LibToAppTaskInfo& task);
  void drawView();
  void startAnimation() { isAnimationDrawing_ = true; }
  void stopAnimation() { isAnimationDrawing_ = false; }
  void processUIEvent(int32_t event);
  void mainProcessUIEvent(int32_t event);
  void netError();
  void dataError();
  void reTryNetLater();
  void deLayReTryNetLater();
  void showProgressBar(bool show);
  void showNoWifiInfo();
  void delayshowNoWifiInfo();
  void sendRequest(const char* url, uintptr_t funCallBack, uintptr_t objectCallBack, int8_t zipFlag);
  void delaySendRequest(std::shared_ptr<SvThreadTask> task);
  int32_t drawTimes() const { return m_nDrawTimes; }
  bool isTryAgainNet() const { return isTryAgainNet_; }
  bool isDirty() const { return dirty_; }
  bool isLayoutView() const { return isLayoutView_; }
  // Frames drawn (the engine's draw ran), for tests and benchmarks.
  int32_t framesDrawn() const { return framesDrawn_; }

  // ---- Requests (StreetViewDelegate, on the request thread).
  void handleNetResponse(SvThreadTask& task) override;
  void handleNetFailWithError(SvThreadTask& task) override;
  void handleNetCancel(SvThreadTask& task) override;
  void handleNetCancelOrError(SvThreadTask& task, int32_t resCode);

  // ---- Gestures.
  void handlePan(platform::GestureRecognizer& recognizer);
  void handleSingleTap(platform::GestureRecognizer& recognizer);
  void handleDoubleTap(platform::GestureRecognizer& recognizer);
  void handlePinch(platform::GestureRecognizer& recognizer);
  void handleLongPress(platform::GestureRecognizer& recognizer);
  bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer, const platform::Touch& touch) override;
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(platform::GestureRecognizer& recognizer,
                                                                           platform::GestureRecognizer& other) override;
  void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;

  // ---- Bitmaps.
  void loadStreetViewIcons();
  void initLoading();
  void createIcon(int32_t iconId, std::string_view imageName);
  void createIconWithText(int32_t iconId, std::string_view imageName, std::string_view text);
  void handlePoiTextureOverlay(const SVLabelTextureRecord& record);
  void handleRoadNameTexture(const SVRoadNameRecord& record);

  void layoutSubviews() override;

  // ---- The scene bar of a scenic area (q_street_view_scene_bar.cpp): a quit button and one
  // thumbnail button per scene along the bottom, and a label with the area's or scene's name.
  static constexpr double kBarButtonSize = 52;
  static constexpr double kBarStep = 60;
  void createStreetViewBar();
  void showQuitBtnOfParkview(bool show);
  void handlePhotosInParkView(const _LibToAppTaskInfo& task);
  void updateStreetViewBar(const std::vector<GVStreetViewBarItem>& items);
  void clearStreetViewItems();
  // Selects and frames the scene button of a panorama id, when the bar has one.
  void selectScene(const std::string& svid);
  void streetViewBarButtonEvent(platform::Button& button);
  void quitParkViewEventDown();
  void notifyImageDownloadMgr(QImageDownloadMgr& manager, const std::string& identifier,
                              const std::shared_ptr<const platform::Image>& image) override;
  void updateParkViewName(const _StreetViewInfo* info);
  void updateStreetViewBarLabel(const std::string& text);
  void setQuitButtonFrame(const platform::Rect& frame);
  void resetViewAfterAnimation();
  static std::shared_ptr<const platform::Image> stretchImageWithName(std::string_view name);
  static std::shared_ptr<const platform::Image> stretchedImage(const std::shared_ptr<const platform::Image>& image);
  platform::ScrollView* streetViewBar() const { return streetViewBar_.get(); }
  platform::Button* quitParkViewBtn() const { return quitParkViewBtn_.get(); }
  platform::Button* overImageButton() const { return overImageButton_.get(); }
  platform::Label* streetViewBarLabel() const { return streetViewBarLabel_.get(); }
  platform::View* logoImageView() const { return logoImageView_.get(); }
  const std::vector<GVStreetViewBarItem>& streetViewBarList() const { return streetViewBarList_; }
  const std::vector<std::shared_ptr<platform::Button>>& streetViewButtonList() const { return streetViewButtonList_; }
  int32_t streetViewBarSelectIndex() const { return streetViewBarSelectIndex_; }
  QImageDownloadMgr* imageDownloadMgr() const { return imageDownloadMgr_.get(); }

 private:
  bool initialize(std::shared_ptr<platform::GLContext> context);
  void initStreetViewAPIGesture();
  void observeApplication();
  void rebuild(const platform::Rect& bounds);
  void handlePoiClick(const SVMarkerRecord* record);
  void refreshStreetViewInfo(int32_t type, bool report);
  void handleStatus(int32_t status);
  std::shared_ptr<QStreetViewOverlay> overlayForTag(intptr_t tag) const;
  bool inBackground() const;
  void post(std::string_view name, std::any object = {});
  _LibToAppTaskInfo* send(int32_t code, const void* data, int32_t length);
  template <typename F>
  void withDelegate(F&& f) {
    if (auto delegate = delegate_.lock()) f(*delegate);
  }

  World* pWorld = nullptr;
  std::shared_ptr<platform::GLContext> context_;
  bool allocContext_ = false;
  float m_fWdith = 0;
  float m_fHeight = 0;
  bool isLayoutView_ = false;
  bool isDrawingLock_ = false;
  bool isAfterDrawAgain_ = false;
  bool dirty_ = false;
  bool isAnimationDrawing_ = false;
  int32_t m_nDrawTimes = 0;
  int32_t framesDrawn_ = 0;
  std::atomic<bool> isTryAgainNet_{false};  // cleared by replies on the request thread
  std::unique_ptr<QOpenGLRenderTimer> openGLRenderTimer_;
  std::unique_ptr<BackgroundThread> backgroundThread_;
  double requestTimeout_ = BackgroundThread::kDefaultTimeoutSeconds;
  std::weak_ptr<QStreetViewDelegate> delegate_;
  std::string title_;
  QStreetViewInfo streetViewInfo_;
  std::vector<std::shared_ptr<QStreetViewOverlay>> overlays_;
  bool isSupportES2_ = true;
  QStreetViewDeviceMotion motion_;
  std::vector<platform::ObserverToken> observers_;
  platform::PerformHandle retryPerform_;
  platform::PerformHandle noWifiPerform_;
  std::shared_ptr<platform::View> logoImageView_;
  std::shared_ptr<platform::Button> quitParkViewBtn_;
  std::shared_ptr<platform::ScrollView> streetViewBar_;
  std::vector<GVStreetViewBarItem> streetViewBarList_;
  std::vector<std::shared_ptr<platform::Button>> streetViewButtonList_;
  std::shared_ptr<platform::Button> overImageButton_;
  std::shared_ptr<platform::Label> streetViewBarLabel_;
  int32_t streetViewBarSelectIndex_ = -1;
  std::shared_ptr<QImageDownloadMgr> imageDownloadMgr_;
  // Deferred work of this view checks it is still there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
