#pragma once
// GVAnnotationView: one marker of an overlay. Not a view: the engine draws the marker from the
// item the overlay hands it; this object remembers the marker's image, anchor, callout settings
// and the engine's item handle, and decides what a tap on the marker does (the callout bubble,
// or the mini callout with the place card). Main thread only.
//
// The view does not own its overlay (the overlay owns its views and clears the link when it
// goes). Replacing the model or destroying the view makes both shared callouts forget it.
#include <memory>
#include <string>

#include "core/gv_annotation.hpp"
#include "map/view/gv_map_overlay.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/ui/view.hpp"

class GVOverlay;

// Posted by setChanged with the view (std::shared_ptr<GVAnnotationView>) as object: the
// marker's content changed and an open callout lays itself out again.
inline constexpr const char* kGVAnnotaionViewDidUpdateNotification = "GVAnnotaionViewDidUpdateNotification";
// Posted when a marker opens the mini callout, with the view as object: the main screen shows
// the place card of its model.
inline constexpr const char* kGVShowPOIMiniDetailNotification = "GVShowPOIMiniDetailNotification";

class GVAnnotationView : public GVMapMarker, public std::enable_shared_from_this<GVAnnotationView> {
 public:
  // Bounds (0, 0, width, height) of the frame; user interaction on.
  explicit GVAnnotationView(const platform::Rect& frame = platform::Rect());
  // An empty frame, showing the model.
  explicit GVAnnotationView(std::shared_ptr<GVAnnotation> annotation);
  ~GVAnnotationView() override;

  const std::shared_ptr<GVAnnotation>& annotation() const { return annotation_; }
  // A different model first closes any callout this view owns.
  virtual void setAnnotation(std::shared_ptr<GVAnnotation> annotation);
  const GVAnnotation* annotationModel() const override { return annotation_.get(); }

  bool canShowCallout() const { return canShowCallout_; }
  void setCanShowCallout(bool can) { canShowCallout_ = can; }
  // The image point (from its top left, points) that sits on the map position. A coordinate of
  // 0 means the image's centre in that direction; set the image name first.
  platform::Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(platform::Point anchor);
  const std::shared_ptr<platform::View>& leftCalloutAccessoryView() const { return leftCalloutAccessoryView_; }
  void setLeftCalloutAccessoryView(std::shared_ptr<platform::View> view) { leftCalloutAccessoryView_ = std::move(view); }
  const std::shared_ptr<platform::View>& rightCalloutAccessoryView() const { return rightCalloutAccessoryView_; }
  void setRightCalloutAccessoryView(std::shared_ptr<platform::View> view) {
    rightCalloutAccessoryView_ = std::move(view);
  }
  GVOverlay* overlay() const { return overlay_; }
  void setOverlay(GVOverlay* overlay) { overlay_ = overlay; }
  bool userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  const std::string& imageName() const { return imageName_; }
  // A new name also sizes the bounds to the named image (zero when there is none).
  void setImageName(const std::string& name);
  void* itemId() const override { return itemId_; }
  void setItemId(void* item) { itemId_ = item; }
  float angle() const { return angle_; }
  void setAngle(float degrees) { angle_ = degrees; }
  int itemIndex() const { return itemIndex_; }
  void setItemIndex(int index) { itemIndex_ = index; }
  const platform::Rect& bounds() const { return bounds_; }

  // The owning overlay's type id (the base class's -1 without an overlay).
  int annotationType() const;
  // The marker's rectangle in the map view's superview: its item's engine position on screen,
  // less the anchor, the size of the bounds. Empty without a default map view.
  platform::Rect frame() const;

  // A tap on the marker; true when handled.
  bool onTap() override;
  bool needsShowMiniCalloutView() override;
  // Opens the bubble or the mini callout for this marker.
  void showCallout() override;
  // The content changed: posts kGVAnnotaionViewDidUpdateNotification.
  void setChanged(bool changed = true);

 private:
  std::shared_ptr<GVAnnotation> annotation_;
  bool canShowCallout_ = false;
  platform::Point anchorPoint_;
  std::shared_ptr<platform::View> leftCalloutAccessoryView_;
  std::shared_ptr<platform::View> rightCalloutAccessoryView_;
  GVOverlay* overlay_ = nullptr;
  bool userInteractionEnabled_ = true;
  std::string imageName_;
  void* itemId_ = nullptr;
  float angle_ = 0;
  int itemIndex_ = 0;
  platform::Rect bounds_;
};
