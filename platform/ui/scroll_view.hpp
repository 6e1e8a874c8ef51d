#pragma once
// A scroll view: a window onto content larger than itself. The content offset is the bounds
// origin; dragging (its own pan recogniser) moves it, a release with speed lets it coast to a
// stop at the deceleration rate, past the edges it rubber-bands and springs back when bounces
// are on, and with paging on it settles on a whole page. Pinching scales the delegate's zoomed
// view between the minimum and maximum scale. Everything that moves by itself is stepped by a
// display link on the main run loop, so it follows platform::Clock.
//
// The pan recogniser may be moved to another view (a container that pages wherever it is
// touched); the scroll view keeps reading it.
//
// Main thread only.
#include <memory>

#include "platform/foundation/display_link.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class ScrollView;

// Points of speed kept per millisecond while coasting.
inline constexpr double ScrollViewDecelerationRateNormal = 0.998;
inline constexpr double ScrollViewDecelerationRateFast = 0.99;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView) {}
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
  // `targetContentOffset` may be changed to pick where coasting ends.
  virtual void scrollViewWillEndDragging(ScrollView& scrollView, Point velocity, Point& targetContentOffset) {}
  virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {}
  // A delegate that sets the offset here (at once or animated) takes over: the coasting does not
  // start and no did-end-decelerating follows. `scrollView.decelerationTarget()` tells where it would stop.
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
  virtual View* viewForZoomingInScrollView(ScrollView& scrollView) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) {}
  virtual void scrollViewDidZoom(ScrollView& scrollView) {}
  virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

class ScrollView : public View {
 public:
  // Seconds an animated offset change takes.
  static constexpr double kScrollAnimationDuration = 0.3;
  // Release speeds (points per second) below this do not coast.
  static constexpr double kMinimumCoastingSpeed = 20;
  // Release speeds above this turn to the next page instead of the nearest.
  static constexpr double kPageFlickSpeed = 250;

  explicit ScrollView(const Rect& frame = Rect());
  ~ScrollView() override;

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  Point contentOffset() const { return bounds().origin; }
  // Stops any motion; animated, the offset moves there over kScrollAnimationDuration and the
  // delegate hears did-end-scrolling-animation at the end.
  void setContentOffset(Point offset, bool animated = false);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets insets);
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }
  // Scrolls the least needed to show `rect` (content coordinates).
  void scrollRectToVisible(const Rect& rect, bool animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double rate) { decelerationRate_ = rate; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool enabled) { directionalLock_ = enabled; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
  // What a tap on the status bar does: scrolls to the top when allowed.
  void scrollToTop();

  bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
  void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
  bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
  void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
  // Shows the indicators for a moment.
  void flashScrollIndicators();
  bool areScrollIndicatorsVisible() const;

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  // While coasting (from will-begin-decelerating on): the offset it will come to rest at.
  Point decelerationTarget() const { return decelerationTarget_; }
  bool isZoomBouncing() const { return false; }

  // Whether a touch that began on content goes to it only after a short wait (the scroll view
  // first sees whether it is a drag).
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool cancels) { canCancelContentTouches_ = cancels; }
  // Asked when a drag starts on `view`: true takes the touch away from it. Controls keep theirs.
  virtual bool touchesShouldCancelInContentView(View* view);

  // Zooming.
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale, bool animated = false);
  // Zooms so that `rect` (in the zoomed view's coordinates) fills the bounds as far as the limits allow.
  void zoomToRect(const Rect& rect, bool animated);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool bounces) { bouncesZoom_ = bounces; }

  // The drag recogniser (also after it was moved to another view) and the pinch one.
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
  const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

  // The offsets the content may rest at, inset included.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  void drawOverSubviews(BitmapContext& context, const Rect& rect) override;

 protected:
  // Called after every change of the offset, before the delegate hears did-scroll.
  virtual void contentOffsetDidChange() {}
  // Moves the offset and tells the delegate.
  void applyContentOffset(Point offset);

 private:
  enum class Motion { None, Decelerating, Animating };
  bool scrollsHorizontally() const;
  bool scrollsVertically() const;
  Point clampedOffset(Point offset) const;
  Point rubberBanded(Point offset) const;
  Point pageTarget(Point velocity) const;
  void handlePan();
  void handlePinch();
  void startMotion(Motion motion);
  void stopMotion();
  void step(double timestamp);
  void stepDeceleration(double dt);
  void stepAnimation(double now);
  void finishMotion(bool completed);
  View* zoomView();
  void applyZoom(double scale);

  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets indicatorInsets_;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  double decelerationRate_ = ScrollViewDecelerationRateNormal;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool directionalLock_ = false;
  bool scrollsToTop_ = true;
  bool showsHorizontalIndicator_ = true;
  bool showsVerticalIndicator_ = true;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool endingDrag_ = false;
  bool zooming_ = false;
  double flashUntil_ = -1;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  double zoomScale_ = 1;
  double pinchStartScale_ = 1;
  bool bouncesZoom_ = true;

  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  Point dragStartOffset_;
  Point decelerationTarget_;
  unsigned programmaticMoves_ = 0;  // offsets set by setContentOffset, to see a delegate take over
  int lockedAxis_ = 0;  // 0 none, 1 horizontal, 2 vertical

  // Motion by itself.
  std::shared_ptr<DisplayLink> link_;
  Motion motion_ = Motion::None;
  double lastFrame_ = 0;
  Point velocity_;  // content points per second
  Point animationFrom_;
  Point animationTo_;
  double animationStart_ = 0;
  double animationDuration_ = 0;
  bool animationIsPaging_ = false;
};

}  // namespace platform
