#pragma once
// The drawing half of a view: geometry as the compositor sees it (position of the anchor point in
// the superlayer, bounds, anchor point, transform, opacity), appearance (background, corner
// radius, border, shadow, contents image) and the animations running on it.
//
// Setters change the model value at once. Inside a view animation (View::animateWithDuration,
// View::beginAnimations) a change of position, bounds, opacity, transform or background colour
// also starts an animation from the value on screen to the new one; presentation() tells what is
// on screen at the clock's current time, which is what the renderer draws.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/color.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/path.hpp"
#include "platform/ui/layer_animation.hpp"

namespace platform {

class View;

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  // What the renderer draws: the model values with the running animations applied.
  struct Presentation {
    Point position;
    Rect bounds;
    AffineTransform transform;
    double opacity = 1;
    std::optional<Color> backgroundColor;
  };

  Layer() = default;
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  virtual ~Layer() = default;

  // The view this layer draws (null for a free layer).
  View* delegate() const { return delegate_; }
  void setDelegate(View* view) { delegate_ = view; }

  Point position() const { return position_; }
  void setPosition(Point position);
  const Rect& bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  // In units of the bounds size; (0.5, 0.5) is the centre. Position and transform refer to it.
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point anchor) { anchorPoint_ = anchor; }
  const AffineTransform& affineTransform() const { return transform_; }
  void setAffineTransform(const AffineTransform& transform);
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  // The bounding box of the transformed bounds in the superlayer; setting it moves position and
  // resizes bounds (the transform is kept).
  Rect frame() const;
  void setFrame(const Rect& frame);

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& color) { borderColor_ = color; }

  const Color& shadowColor() const { return shadowColor_; }
  void setShadowColor(const Color& color) { shadowColor_ = color; }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset) { shadowOffset_ = offset; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius) { shadowRadius_ = radius; }
  // In the layer's own coordinates; without a path the shadow follows the drawn content.
  const std::optional<Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<Path> path) { shadowPath_ = std::move(path); }

  // An image drawn over the background, filling the bounds.
  const ImageRef& contents() const {
    if (contentsSource_) resolveContentsSource();
    return contents_;
  }
  void setContents(ImageRef image) {
    contents_ = std::move(image);
    contentsSource_ = nullptr;
  }
  // Contents made when first read (the renderer, a snapshot): a GL view presents frames that
  // nobody may look at, and reading one back costs a copy of the screen. A source that gives
  // nothing leaves the contents as they were. Setting contents drops the source.
  void setContentsSource(std::function<ImageRef()> source) { contentsSource_ = std::move(source); }
  bool hasContentsSource() const { return static_cast<bool>(contentsSource_); }
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double scale) { contentsScale_ = scale; }

  // Marks the drawn content (View::drawRect) stale; the renderer redraws it.
  void setNeedsDisplay() { ++displayGeneration_; }
  uint64_t displayGeneration() const { return displayGeneration_; }

  // A transition of the content: `before` (a picture of the layer's tree before the change) is
  // shown giving way to the current content over the duration.
  void startTransition(TransitionKind kind, ImageRef before, double durationSeconds, AnimationCurve curve,
                       AnimationGroup::Completion completion);
  TransitionKind transitionKind() const { return transitionKind_; }
  const ImageRef& transitionSnapshot() const { return transitionSnapshot_; }
  // 0 at the start of a running transition, 1 when none runs.
  double transitionProgress() const;

  // Explicit animations by key. Adding under a key that is in use replaces that animation (its
  // completion hears finished = false).
  void addAnimation(const BasicAnimation& animation, const std::string& key);
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  bool hasRunningAnimations() const;
  // True while an animation that does not allow user interaction runs.
  bool blocksInteraction() const;

  Presentation presentation() const;
  AnimatedValue modelValue(LayerProperty property) const;
  AnimatedValue presentationValue(LayerProperty property) const;
  // The presentation value with `model` standing for the model value.
  AnimatedValue presentationValue(LayerProperty property, const AnimatedValue& model) const;

  // Used by view animations and animation groups.
  void addPropertyAnimation(LayerProperty property, const std::string& key, PropertyAnimation animation);
  const PropertyAnimation* animationForId(uint64_t id) const;
  const PropertyAnimation* animationForKey(const std::string& key) const;
  void finishAnimation(const std::string& key, uint64_t id);

 private:
  struct Entry {
    std::string key;
    LayerProperty property;
    PropertyAnimation animation;
  };
  void modelChanged(LayerProperty property, const AnimatedValue& oldValue, const AnimatedValue& newValue);
  void setModelValue(LayerProperty property, const AnimatedValue& value);
  void removeEntryAt(size_t index, bool interrupted);

  View* delegate_ = nullptr;
  Point position_;
  Rect bounds_;
  Point anchorPoint_{0.5, 0.5};
  AffineTransform transform_;
  double opacity_ = 1;
  std::optional<Color> backgroundColor_;
  bool hidden_ = false;
  double cornerRadius_ = 0;
  bool masksToBounds_ = false;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  Color shadowColor_ = Color::black();
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  std::optional<Path> shadowPath_;
  void resolveContentsSource() const;

  mutable ImageRef contents_;
  mutable std::function<ImageRef()> contentsSource_;
  double contentsScale_ = 1;
  uint64_t displayGeneration_ = 1;
  std::vector<Entry> animations_;
  TransitionKind transitionKind_ = TransitionKind::None;
  ImageRef transitionSnapshot_;
};

}  // namespace platform
