#pragma once
// GVOverlay: the base class of every layer of markers. A feature subclasses it, sets its models
// in doLoad, makes one GVAnnotationView per model in viewForAnnotation (reusing the view it is
// offered), and adds the overlay to the map view once; each reload hands the engine one item
// per view under the overlay's type id (gv_overlay_type.hpp).
//
// Calling order a subclass sees at each reload: doLoad, then for each model in order
// dequeAnnotationView and viewForAnnotation, then the hand-over to the engine.
//
// Overlays are shared (make them with std::make_shared) and main thread only. The overlay owns
// its views; views point back without owning.
#include <memory>
#include <vector>

#include "core/gv_annotation.hpp"
#include "map/engine/gl_map_annotation_item.hpp"
#include "map/view/gv_map_overlay.hpp"
#include "markers/gv_annotation_view.hpp"
#include "platform/ui/button.hpp"

class GVCalloutView;

class GVOverlay : public GVMapOverlay, public std::enable_shared_from_this<GVOverlay> {
 public:
  GVOverlay() = default;
  ~GVOverlay() override;

  const std::vector<std::shared_ptr<GVAnnotation>>& annotationSet() const { return annotationSet_; }
  void setAnnotationSet(std::vector<std::shared_ptr<GVAnnotation>> annotations) {
    annotationSet_ = std::move(annotations);
  }
  // The views of the last reload in model order; a view kept for the mini callout comes last.
  const std::vector<std::shared_ptr<GVAnnotationView>>& annotationViewSet() const { return annotationViewSet_; }

  // The view for a model: every subclass returns one (reusing `reusingView` when given). The
  // base class returns none.
  virtual std::shared_ptr<GVAnnotationView> viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                              std::shared_ptr<GVAnnotationView> reusingView);
  // The shared callout's owner, whatever view is passed.
  virtual GVAnnotationView* annotationViewWithCalloutView(const platform::View* view);
  virtual void setHighlight(int index) { highlightIndex_ = index; }
  int highlightIndex() const { return highlightIndex_; }
  // Rebuilds the views and hands the engine one item per view.
  void reload() override;
  virtual GLMapAnnotationItem itemForAnnotationView(const GVAnnotationView& view);
  // Sets annotationSet from the feature's data; the base class has none to set.
  virtual void doLoad() {}
  // The last free view, taken out of the reuse cache; null when it is empty.
  virtual std::shared_ptr<GVAnnotationView> dequeAnnotationView();
  std::vector<std::shared_ptr<GVAnnotationView>>& cachedAnnotationViews() { return cachedAnnotationViews_; }
  // Hides or shows the engine overlay, and a shared callout owned by one of its markers.
  void setHidden(bool hidden) override;
  bool hidden() const override { return isHidden_; }
  int type() const override { return -1; }
  // The engine's drop-down of the markers; the highlighted one is selected when it ends.
  virtual void animateDropDown();
  void animationDropDownDidStop(bool finished) override;
  bool isAnimating() const { return isAnimating_; }
  bool needsAnimate() const { return needsAnimate_; }
  void setNeedsAnimate(bool needs) { needsAnimate_ = needs; }
  // Keep the marker that owns the mini callout across reloads.
  bool needsReserveMiniCalloutView() const { return needsReserveMiniCalloutView_; }
  void setNeedsReserveMiniCalloutView(bool reserve) { needsReserveMiniCalloutView_ = reserve; }

  // Callout accessories offered to subclasses: none on the left; the route button on the right,
  // made on first use with clickRightAccessory as its action.
  virtual std::shared_ptr<platform::Button> defaultLeftCalloutButton() { return nullptr; }
  virtual std::shared_ptr<platform::Button> defaultRightCalloutButton();
  // The left accessory opens the nearby search around the callout owner's model.
  virtual void clickLeftAccessory(platform::Control& sender);
  virtual void clickRightAccessory(platform::Control& sender) {}
  // A tap on the body of a callout whose right accessory this overlay made: sent only when
  // respondsToClickCalloutView says so.
  virtual bool respondsToClickCalloutView() const { return false; }
  virtual void clickCalloutView(GVCalloutView& callout) {}

  // The map view's side.
  size_t markerCount() const override { return annotationViewSet_.size(); }
  std::shared_ptr<GVMapMarker> markerAt(size_t index) const override { return annotationViewSet_.at(index); }
  bool holdsAnnotation(const GVAnnotation& annotation) const override;

 private:
  std::vector<std::shared_ptr<GVAnnotation>> annotationSet_;
  std::vector<std::shared_ptr<GVAnnotationView>> annotationViewSet_;
  int highlightIndex_ = -1;
  bool isHidden_ = false;
  bool isAnimating_ = false;
  bool needsAnimate_ = false;
  std::vector<std::shared_ptr<GVAnnotationView>> cachedAnnotationViews_;
  bool needsReserveMiniCalloutView_ = false;
  std::shared_ptr<platform::Button> defaultRightCalloutButton_;
};
