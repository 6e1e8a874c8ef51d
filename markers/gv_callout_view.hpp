#pragma once
// GVCalloutView: the one speech bubble that opens above a tapped or selected marker. It shows the
// owner's title with its subtitle (mode 0) or its star rating (mode 1), the owner's left and
// right accessory views, pops in elastically, re-lays itself out in 0.083 s when the owner's
// content changes, follows the marker as the camera moves, pans the map to be seen, and passes a
// tap on its body to the owning overlay. It sits in the map view's superview, right above the
// map view. Main thread only; made on first use and never released.
//
// The callout does not own its owner: a view that goes away, or gets another model, or is
// reloaded away, first makes the callout forget it.
#include <memory>

#include "map/view/gv_map_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"
#include "widgets/gv_stars_view.hpp"

class GVAnnotationView;

class GVCalloutView : public platform::View, public GVMapCallout {
 public:
  // Seconds of the re-layout when the owner's content changed.
  static constexpr double kUpdateAnimationSeconds = 0.083;
  // The text area: at least 60 points; measured texts of 200 points and more give 203.
  static constexpr double kMinimumTextWidth = 60;
  static constexpr double kWideTextLimit = 200;
  static constexpr double kWideTextWidth = 203;

  static const std::shared_ptr<GVCalloutView>& defaultCalloutView();
  // The shared callout when it was made, else null (for callers that must not make it).
  static GVCalloutView* existingCalloutView();

  GVCalloutView();
  ~GVCalloutView() override;

  // Opens the callout for the view (nil: nothing).
  void setOwner(GVAnnotationView* view);
  GVAnnotationView* user() const { return user_; }
  // Closes the callout: accessories and owner forgotten, out of the view tree.
  void clear();
  void clearIfOwnerIs(const GVAnnotationView* view);
  // For an overlay that rebuilds the owner's view with the same model: the callout lets go of the
  // old view before the rebuild (which would close it) and stays open on the new one, without the
  // pop-in of an opening; the map pans when the bubble would leave the screen.
  void releaseOwnerForRebuild() { user_ = nullptr; }
  void keepOpenOn(GVAnnotationView* view);
  void highlightImages(bool highlighted);
  void layoutView(bool animated);
  void layoutBackground();
  void startAnimation();
  void animationDidStop();
  void startUpdateAnimation();
  void updatePosition() override;
  void updatePositionIfItemId(void* item) override;
  void scrollSelfToVisible();
  bool pointInside(platform::Point point, const platform::Event* event) const override;

  bool isAnimating() const { return isAnimating_; }
  int mode() const { return mode_; }
  const platform::Rect& backupFrame() const { return backupFrame_; }
  platform::Point anchorPoint() const { return anchorPoint_; }
  const std::shared_ptr<platform::View>& leftAccessoryView() const { return leftAccessoryView_; }
  const std::shared_ptr<platform::View>& rightAccessoryView() const { return rightAccessoryView_; }
  platform::Label& titleLabel() { return *title_; }
  platform::Label& subtitleLabel() { return *subtitle_; }
  GVStarsView& starsView() { return *starsView_; }
  platform::Button& backgroundButton() { return *backgroundButton_; }
  // The five bubble pieces: left, middle-left, triangle, middle-right, right.
  platform::ImageView& leftImageView() { return *leftImageView_; }
  platform::ImageView& middleLeftImageView() { return *middleLeftImageView_; }
  platform::ImageView& triangleImageView() { return *triangleImageView_; }
  platform::ImageView& middleRightImageView() { return *middleRightImageView_; }
  platform::ImageView& rightImageView() { return *rightImageView_; }

  // The map view's side.
  bool calloutHidden() const override { return isHidden(); }
  void setCalloutHidden(bool hidden) override { setHidden(hidden); }
  bool pointInsideCallout(platform::Point pointInMapView, GVMapView& mapView) override;
  bool click() override { return false; }

 private:
  void handleAnnotaionViewDidUpdateNotification(const platform::Notification& notification);
  void handleBackgroundButtonTouchDown();
  void handleBackgroundButtonTouchUpInside();
  bool contentChangedSinceLayout() const;
  void adoptAccessories();

  std::shared_ptr<platform::Label> title_;
  std::shared_ptr<platform::Label> subtitle_;
  std::shared_ptr<GVStarsView> starsView_;
  std::shared_ptr<platform::ImageView> leftImageView_, middleLeftImageView_, triangleImageView_,
      middleRightImageView_, rightImageView_;
  GVAnnotationView* user_ = nullptr;
  platform::Rect backupFrame_;
  platform::Point anchorPoint_;
  bool isAnimating_ = false;
  std::shared_ptr<platform::Button> backgroundButton_;
  std::shared_ptr<platform::View> leftAccessoryView_, rightAccessoryView_;
  int mode_ = 0;
  platform::ObserverToken updateObserver_;
};
