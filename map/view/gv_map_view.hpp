#pragma once
// GVMapView: the one map view of the application. It owns a map engine instance and drives it
// from the main screen's display link: animationLoop steps the engine's animations and draws a
// frame when the engine reports a change, subject to the warm-up window, the drawing lock and
// the caller's draw flag. A second thread, the textures loop, renders tile and label textures in
// its own context of the view's share group; hibernate(false) stops and joins it.
//
// Main thread only, except lockEngine / unlockEngine (any thread), setTrafficData (the traffic
// loop's thread) and clearTrafficData (any thread; it hops to the main queue).
#include <atomic>
#include <functional>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/zg_map_point.hpp"
#include "map/engine/gl_map.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "map/view/gl_map_tile_downloader.hpp"
#include "map/view/gv_double_tap_pan_gesture_recognizer.hpp"
#include "map/view/gv_map_location_overlay.hpp"
#include "map/view/gv_map_overlay.hpp"
#include "map/view/gv_navigation_location_filter.hpp"
#include "map/view/gv_rect.hpp"
#include "map/view/gv_scale_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "platform/location/location_manager.hpp"
#include "map/view/traffic_data_manager.hpp"
#include "map/view/traffic_map_target.hpp"
#include "platform/foundation/work_in_flight.hpp"
#include "platform/foundation/value.hpp"
#include "platform/graphics/image.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/opengl_view.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/rotation_gesture_recognizer.hpp"

class GVMapView;

// What the main screen hears from the map view. Every method has an empty default.
class GVMapViewDelegate {
 public:
  virtual ~GVMapViewDelegate() = default;
  virtual void mapViewDidChangePosition(GVMapView& view, bool scaleChanged) {}
  virtual void mapViewDidUpdateUserLocation(GVMapView& view, const GVUserLocation& location) {}
  virtual void mapViewDidFailToLocateUserWithError(GVMapView& view, const platform::Error& error) {}
  virtual bool mapViewShouldClickTextAnnotation(GVMapView& view) { return true; }
  // Asked before a single tap is handled at all; NO drops the tap (a page rests over the map).
  virtual bool isAllowClickInMap() { return true; }
  // A finger touched or moved on the map: the zoom buttons show; they hide a while after it ends.
  virtual void showZoomButton() {}
  virtual void hideZoomButtonAfterDelay() {}
  // During navigation while the map does not follow the user: a touch began, and one ended.
  virtual void touchesBeganEvent() {}
  virtual void touchesEndedEvent() {}
};

// Posted when an operation of the view ends the following of the user's position; no object.
inline constexpr const char* kGVStopTrackingLocationNotification = "GVStopTrackingLocationNotification";
// Gestures and taps. Long press: the point in the superview. Single tap: whether it hit map
// content (bool). Text annotation: {"name", "coordinate": {"x", "y"}} (the label's text and map
// point, as floats). Switch
// route: the route index (int).
inline constexpr const char* kGVMapViewGestureDidBeginWithLongPressNotification =
    "GVMapViewGestureDidBeginWithLongPressNotification";
inline constexpr const char* kGVMapViewDidSingleTapNotification = "GVMapViewDidSingleTapNotification";
inline constexpr const char* kGVMapViewTextAnnotationDidClickNotification = "GVMapViewTextAnnotationDidClickNotification";
inline constexpr const char* kGVSwitchRouteNotification = "GVSwitchRouteNotification";
inline constexpr const char* kGVHidePopSettingViewNotification = "GVHidePopSettingViewNotification";
// After every accepted fix and when locating fails; no object.
inline constexpr const char* kGVUserLocationDidChangeNotification = "GVUserLocationDidChangeNotification";
// Object: {"oldUserTrackingMode": n, "newUserTrackingMode": n}.
inline constexpr const char* kGVUserTrackingModeDidChangeNotification = "GVUserTrackingModeDidChangeNotification";

class GVMapView : public platform::OpenGLView, public TrafficMapTarget, private TileDownloadOperationDelegate {
 public:
  // The longest time after setFirstDrawing(true) that a frame waits for every visible tile.
  static constexpr double kWarmUpSeconds = 1.5;
  // How long the textures loop sleeps when it found nothing to do.
  static constexpr double kTexturesIdleSeconds = 0.16;
  // The world's stencil keeps its second tile pass over buildings to the buildings' pixels.
  static constexpr platform::GLDrawableDepth kDrawableDepth = platform::GLDrawableDepth::Depth24Stencil8;
  // Draws once with each state combination the map's frames draw with into the framebuffer
  // bound, and leaves the context's state at its defaults: for the GL start-up thread
  // (GLStartUpWork::warmDrawing), so that the driver's code for them is built before the first
  // frame. Any thread with a context current.
  static void warmDriverStates();
  // The same while a frame waits for the work.
  static constexpr double kTexturesAwaitedSeconds = 0.002;

  // The view over the map data under rootDirectory (with a trailing '/'); null when no OpenGL ES
  // context can be made. The first view made becomes the default map view.
  static std::shared_ptr<GVMapView> create(const platform::Rect& frame, GVMapViewDelegate* delegate,
                                           const std::string& rootDirectory);
  GVMapView(const platform::Rect& frame, GVMapViewDelegate* delegate);
  ~GVMapView() override;

  // The shared instance: the first map view made, null before and after it is gone.
  static GVMapView* defaultMapView();
  void setDefaultMapView();

  GLMapHandle engine() const { return world_; }
  const std::shared_ptr<platform::GLContext>& glContext() const { return context_; }
  GVMapViewDelegate* delegate() const { return delegate_; }
  void setDelegate(GVMapViewDelegate* delegate) { delegate_ = delegate; }

  // Drawing loop.
  void animationLoop(double timestamp, bool draw);
  // Draws one frame when the engine has a change and the view was laid out; present copies it
  // to the view's layer. False when nothing was drawn.
  bool drawViewAnimated(bool animated, bool present);
  void setFirstDrawing(bool first);
  bool firstDrawing() const { return firstDrawing_; }
  void setLockDrawing(bool lock) { lockDrawing_ = lock; }
  bool lockDrawing() const { return lockDrawing_; }
  void setNeedsDisplayGL();
  bool isLayoutView() const { return isLayoutView_; }
  void reLayoutView(bool laidOut) { isLayoutView_ = laidOut; }
  void layoutSubviews() override;
  // Frames drawn so far (each drawViewAnimated that drew).
  int framesDrawn() const { return framesDrawn_; }
  bool lastFrameAnimated() const { return lastFrameAnimated_; }
  // The tiles and labels of the engine's last frame.
  std::vector<DrawnCount> drawnCounts() const override;

  // Animation flags; none of them gates drawing.
  void startAlwaysAnimation();
  void startAnimation() { animating_ = true; }
  void stopAnimation();
  bool isAnimating() const { return animating_; }

  // trimOnly: trims the engine's caches and keeps everything running (a memory warning).
  // Otherwise stops and joins the textures loop, drops the engine's textures and the
  // framebuffer (entering the background, opening another GL screen).
  void hibernate(bool trimOnly);
  bool texturesThreadRunning() const { return texturesThread_.joinable(); }
  // After another GL view was shown: the framebuffer is made again on the next frame.
  void backFromOtherOpenGLView();
  // Makes the context again and drops every engine texture (a lost context).
  bool checkContext();

  // Archive: "MAP1" with "pointX", "pointY" and "scale".
  void saveToDictionary(platform::Value& dictionary);
  void loadFromDictionary(const platform::Value& dictionary);

  // Camera.
  _ZGMapPoint centerCoordinate();
  void reloadPositionInfo();
  // The centre in degrees as last reloaded.
  _ZGLocationCoordinate2D getCenterCoordinate() const { return centerCoordinate_; }
  int scale() override;
  float getScale();
  void setScale(int level, bool animated);
  void setCenterCoordinate(_ZGMapPoint point, bool animated);
  void setCenterCoordinate(_ZGMapPoint point, bool animated, GLMapCompletionFunction completion, void* context);
  void setCenterCoordinate(_ZGMapPoint point, int level, bool animated, bool dontStopTrack = false);
  void moveByOffset(float dx, float dy, bool animated);
  void handleMapZoom(bool zoomIn);
  void zoomByDistance(float distance, float preScale);
  float skew();
  void setSkew(bool tilted, bool animated);
  void switchSkew();
  void setMapRotateAndSkew(float rotation, float skew, bool animated);
  void setCenterMoveDownFlag(bool flag);
  void setExtraHeaderHeight(int height);
  platform::Rect visibleRect() const;
  GVRect visibleMapRect();
  void setVisibleMapRect(const GVRect& rect, const platform::EdgeInsets& padding, bool animated);
  void setVisibleMapRect(const GVRect& rect, bool animated);
  // Fits a stepped-to route segment, animated; following ends at once. The circle point and the
  // direction are not used.
  void startFocusRouteSegmentAnimation(const GVRect& rect, _ZGMapPoint circlePoint, bool forward);
  // The screen's corners in degrees: west and north, east and south.
  void coordinateRectOfScreen(double* topLeftLongitude, double* topLeftLatitude, double* bottomRightLongitude,
                              double* bottomRightLatitude);
  void scrollRectToVisible(const platform::Rect& rect, bool animated);
  static float fitScale(float value);
  _ZGMapPoint devToGeo(platform::Point point);
  platform::Point geoToDev(_ZGMapPoint point);
  // The city at a map point, as the engine names it (decoded from GB18030); empty for none.
  std::string mapGetCityByPos(_ZGMapPoint point);
  std::string currentCity() override;

  // The scale bar: made once and put into the container at index 1 (again there, at its start
  // frame, on later calls), then sized for the current level.
  void addScaleViewToView(platform::View& container);
  // Moves the bar so that its bottom lies at y; x is not used.
  void adjustScaleViewPosY(int y, int x);
  void updateScaleView();
  GVScaleView* scaleView() const { return scaleView_.get(); }
  // Overlays of markers (the marker layer implements them). addOverlay keeps the overlay for the
  // life of the view and reloads it at once.
  static constexpr int kCircleOverlayType = 10;
  const std::vector<std::shared_ptr<GVMapOverlay>>& overlays() const { return overlays_; }
  void addOverlay(std::shared_ptr<GVMapOverlay> overlay);
  void removeOverlay(const GVMapOverlay* overlay);
  // The first marker showing the model, over the overlays in order; null when none, or when its
  // overlay is hidden.
  std::shared_ptr<GVMapMarker> viewForAnnotation(const GVAnnotation& annotation);
  GVMapOverlay* overlayForAnnotation(const GVAnnotation& annotation);
  // Opens the model's callout (after centring on it when asked) and draws its marker on top.
  // Centred and animated, the callout opens when the move ends, finished or cut short.
  void selectAnnotation(const GVAnnotation& annotation, bool centered, bool animated);
  // Drops the callouts of animated selections whose moves have not ended yet (the moves go on):
  // a screen that goes, or changes what the map shows, before they land keeps them from opening
  // over what comes next.
  void cancelPendingSelections();
  // The engine's drop-down of the type's markers; the overlay hears the end unless it is gone.
  void startDropDownAnimation(int type, std::weak_ptr<GVMapOverlay> callbackObject);
  void setCircleMapPoint(_ZGMapPoint point);
  // A tap on the engine item: the marker it belongs to handles it. False when none does.
  bool handleAnnotationViewTouchEvent(void* item);
  bool calloutViewHidden() const { return calloutViewHidden_; }
  void setCalloutViewHidden(bool hidden) { calloutViewHidden_ = hidden; }
  bool miniCalloutViewHidden() const { return miniCalloutViewHidden_; }
  void setMiniCalloutViewHidden(bool hidden) { miniCalloutViewHidden_ = hidden; }

  // Overlays, routes, traffic and modes: forwarded to the engine.
  void addOpenGLOverlay(int type, GLMapAnnotationItem* items, int count);
  void removeOpenGLOverlay(int type);
  void setOpenGLOverlayHidden(int type, bool hidden);
  void showRoute(const double* points, int doubleCount, int segmentCount, const OverlayLineInfo* segments,
                 int trafficCount, const OverlayLineInfo* traffic, int type);
  void clearRouteGroup(int type);
  void setSelectedRoute(int index, int type);
  // Highlights the segment of the type's selected route that starts at a point index (-1: none).
  void setRouteSegment(int segment, int type);
  // In navigation mode: guidance's route plain while the traffic layer is off, in traffic colours
  // while it is on.
  void setNavigationRouteColor();
  // Street view's look of the map: the cached tile textures are made again.
  void setStreetViewMode(bool streetView);
  bool streetViewMode() const { return streetViewMode_; }
  // The turn arrow of guidance on the route at a point, over the manoeuvre's length in metres.
  void setRouteArrowSegmentIndex(int segment, int actionLength);
  void setShowTraffic(bool show);
  bool showTraffic() const { return showTraffic_; }
  // From the traffic loop's thread; nothing without a city name.
  void setTrafficData(const std::vector<uint8_t>& data, const std::string& cityName, bool allRefresh) override;
  void clearTrafficData() override;
  bool isCityHasTrafficData(const std::string& cityName) override;
  void setMapMode(int mode);
  bool sateliteMode();
  void setSateliteMode(bool satellite);

  // User location and tracking (0 none, 1 follow, 2 follow with heading).
  static constexpr double kMaximumFixAgeSeconds = 5;
  static constexpr double kFirstFixFilteringSeconds = 0.3;
  // Faster than this (m/s), a fix's course is trusted over the compass.
  static constexpr double kBelievableCourseSpeed = 2;
  platform::LocationManager& locationManager();
  void setShowsUserLocation(bool shows);
  bool showsUserLocation() const { return showsUserLocation_; }
  void startLocation();
  void stopLocation();
  bool userLocationValid() const { return userLocation_ && userLocationValid_; }
  void setUserLocationValid(bool valid);
  const std::shared_ptr<GVUserLocation>& userLocation() const { return userLocation_; }
  double getAngleOfHeading() const { return angleOfHeading_; }
  void handleHeadingDirection(double degrees);
  int userTrackingMode() const { return userTrackingMode_; }
  int previousTrackingMode() const { return previousTrackingMode_; }
  void setUserTrackingMode(int mode);
  void stopTrackingLocation() { setUserTrackingMode(0); }
  bool followUserLocationEnabled() const { return followUserLocationEnabled_; }
  void setFollowUserLocationEnabled(bool enabled) { followUserLocationEnabled_ = enabled; }
  bool manualLocating() const { return manualLocating_; }
  void setManualLocating(bool manual) { manualLocating_ = manual; }
  // Set by the screen that runs guidance, while it runs.
  bool isNavigating() const { return navigating_; }
  void setNavigating(bool navigating) { navigating_ = navigating; }
  void setLocationInfo(int32_t x, int32_t y, float course, float accuracy, bool animated);
  // Places location sharing's friend marker (engine overlay 11) with its accuracy circle.
  void setLocationShareInfo(int32_t x, int32_t y, float accuracy, bool animated);
  // The overlay of the user's position, kept for the life of the view; from then on it places
  // the engine's marker (the view no longer does).
  void setLocationOverlay(std::shared_ptr<GVMapLocationOverlay> overlay) { locationOverlay_ = std::move(overlay); }
  GVMapLocationOverlay* locationOverlay() const { return locationOverlay_.get(); }
  void setLocationFollow(bool follow, bool headingNorth);
  // The user's own position is never reported as on screen.
  bool isUserLocationVisible() const { return false; }
  // The user location's horizontal accuracy in metres (0 before the first fix).
  double getLocationAccuracy() const;
  void startWaveAnimation();
  // The own-position marker in its location-sharing look, in the engine and in its overlay.
  void setLocationForShare(bool share);
  // The level of a city the engine names (none for a city not in the table), plugged in by the
  // application: a locate by hand zooms in to it.
  void setCityScaleLookup(std::function<std::optional<int>(const std::string&)> lookup) {
    cityScaleLookup_ = std::move(lookup);
  }
  // Location manager callbacks (main thread).
  void didUpdateToLocation(const platform::Location& location);
  void didFailWithError(const platform::Error& error);
  void didUpdateHeading(const platform::Heading& heading);
  // Shows a fix: shifted into the map datum (unless it is already in it, as simulated fixes
  // are), passed through the navigation's filter, kept as the user location, reported.
  void updateUserLocation(const platform::Location& location, bool inMapDatum = false);
  // The navigation's seam (not owned; it clears itself when it goes away).
  void setNavigationLocationFilter(GVNavigationLocationFilter* filter) { navigationFilter_ = filter; }
  GVNavigationLocationFilter* navigationLocationFilter() const { return navigationFilter_; }

  // Gestures. Each gesture is counted under its statistics key through the counter the
  // application plugs in (none: not counted).
  static constexpr float kFlingMinimum = 5;  // velocity ÷ 60, so 300 points a second
  static constexpr float kTapScale = 1;
  void setStatisticsCounter(std::function<void(std::string_view)> counter) { statisticsCounter_ = std::move(counter); }
  void setClickAnnotationEnabled(bool enabled) { clickAnnotationEnabled_ = enabled; }
  bool clickAnnotationEnabled() const { return clickAnnotationEnabled_; }
  void resetRotateAndSkew();
  void handlePan(platform::PanGestureRecognizer& pan);
  void handleDoubleTap(platform::GestureRecognizer& tap);
  void handleTwoFingersSingleTap(platform::GestureRecognizer& tap);
  void handleLongPress(platform::GestureRecognizer& press);
  void handlePinch(platform::PinchGestureRecognizer& pinch);
  void handleRotation(platform::RotationGestureRecognizer& rotation);
  void handleSwipe(bool up);
  // Each move of a double-tap drag (the recogniser), and its end (null).
  void handleDoubleTapPan(GVDoubleTapPanGestureRecognizer* recognizer);
  void handleSingleTap(platform::GestureRecognizer& tap);
  // A touch stops a gliding map where it is.
  void touchesBegan(const platform::TouchSet& touches, const platform::Event* event) override;
  void touchesMoved(const platform::TouchSet& touches, const platform::Event* event) override;

  // Snapshots. snapshotCenterAtSize: the middle of the last drawn frame, size in points (cut to
  // the viewport; the rest stays clear). snapshotAroundPoint: one frame centred on a point at a
  // level, drawn but not shown, the camera put back after; null unless the application is active.
  std::shared_ptr<const platform::Image> snapshotCenterAtSize(platform::Size size);
  std::shared_ptr<const platform::Image> snapshotAroundPoint(_ZGMapPoint point, int level, platform::Size size,
                                                             bool hidePointOverlays);
  void saveHideAllOverlays();
  void restoreAllOverlaysHiddenStatus();

  // Starts the traffic loop on the view's operation queue, feeding this view. The loop ends with
  // the view (cancelled and waited for).
  void startTrafficUpdates(std::shared_ptr<TrafficDataManager> traffic);
  const std::shared_ptr<TrafficDataManager>& trafficManager() const { return traffic_; }

  // The engine data lock: while held, the textures loop renders no tiles. Any thread.
  void lockEngine();
  void unlockEngine();
  void clearCache();

  GLMapGraphicsImpl& graphicsImpl() { return graphics_; }

 private:
  // The tile downloader's answer, handed to the engine (no bytes on failure).
  void operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) override;
  bool initSelf(const std::string& rootDirectory);
  bool makeContext();
  void setGLViewPort();
  void showMapRect(const GVRect& rect, const platform::EdgeInsets& padding, bool animated,
                   GLMapCompletionFunction completion);
  void stopTexturesThread();
  void texturesLoop();
  void mapPositionChanged(bool scaleChanged);
  void annotationItemMoved(int itemHandle);
  void updateUserLocationAndStopFiltering();
  void initGestureRecognizer();
  void count(std::string_view key);
  void clickTextAnnotation(const _GLMapTappedElement& element);
  void handleTouchesEndedEvent();
  static int engineEvent(void* context, int event, int argument1, int argument2);
  double screenScale() const;

  GVMapViewDelegate* delegate_;
  GLMapHandle world_ = nullptr;
  std::shared_ptr<platform::GLContext> context_;
  GLMapGraphicsImpl graphics_;
  std::unique_ptr<GLMapTileDownloader> downloader_;
  std::unique_ptr<GLMapPlatformBridge> bridge_;
  float width_ = 0, height_ = 0;
  bool isLayoutView_ = false;
  bool animating_ = false, alwaysAnimation_ = false;
  std::thread texturesThread_;
  std::atomic<bool> exitNow_{false};
  // Held from a frame that lacks a tile's or label's texture until the textures thread has no work
  // left: a hand-driven clock waits for them instead of drawing on without them.
  std::mutex texturesInFlightMutex_;
  std::unique_ptr<platform::WorkInFlight> texturesInFlight_;
  // From the textures thread's start to the end of the frame that started it, which asks for the
  // view's tiles only after: the thread's first look finds nothing yet, and must not take it for
  // an idle one (it would sleep through the first tiles). Under texturesInFlightMutex_.
  bool texturesStarting_ = false;
  bool firstDrawing_ = false;
  double firstDrawingTimestamp_ = 0;
  bool lockDrawing_ = false;
  bool showTraffic_ = false;
  bool streetViewMode_ = false;
  int framesDrawn_ = 0;
  bool lastFrameAnimated_ = false;
  double lastTimestamp_ = 0;
  _ZGLocationCoordinate2D centerCoordinate_;
  std::shared_ptr<TrafficDataManager> traffic_;
  class LocationForwarder;
  std::shared_ptr<LocationForwarder> locationForwarder_;
  GVNavigationLocationFilter* navigationFilter_ = nullptr;
  std::shared_ptr<platform::LocationManager> locationManager_;
  bool showsUserLocation_ = false;
  bool manualLocating_ = false;
  bool navigating_ = false;
  std::shared_ptr<GVUserLocation> userLocation_;
  int userTrackingMode_ = 0;
  int previousTrackingMode_ = 0;
  std::optional<platform::Location> candidateLocation_;
  bool needsFilteringFirstLocations_ = false;
  double angleOfHeading_ = 0;
  bool gpsHeadingBelievable_ = false;
  bool userLocationValid_ = false;
  bool followUserLocationEnabled_ = true;
  bool clickAnnotationEnabled_ = true;
  int scaleOnPinchGestureBegan_ = 0;
  std::function<void(std::string_view)> statisticsCounter_;
  std::function<std::optional<int>(const std::string&)> cityScaleLookup_;
  std::unique_ptr<platform::OperationQueue> operationUpdateQueue_;
  std::shared_ptr<GVScaleView> scaleView_;
  std::shared_ptr<GVMapLocationOverlay> locationOverlay_;
  std::vector<std::shared_ptr<GVMapOverlay>> overlays_;
  // What the pending animated selections hold weakly: cancelling replaces it, so that they open
  // nothing, and so does the view's going.
  std::shared_ptr<const bool> pendingSelections_ = std::make_shared<const bool>(true);
  bool calloutViewHidden_ = false, miniCalloutViewHidden_ = false;
};
