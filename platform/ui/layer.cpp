/*
 * Keeps a layer's model values apart from the animations laid over them. The animatable setters
 * store the new value first and then report old and new to the active view animation context, if
 * there is one. Reads of the on-screen state start from the model value and let the entries in
 * animations_ override it at the clock's current time. Entries removed early are reported to their
 * AnimationGroup, whose completion depends on that count; finishAnimation skips the report because
 * the group itself calls it.
 */
#include "platform/ui/layer.hpp"

#include <algorithm>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/ui/view_animation_context.hpp"

namespace platform {
namespace {
double now() { return Clock::current()->monotonicTime(); }
}  // namespace

void Layer::setPosition(Point position) {
  assertMainThread("Layer::setPosition");
  Point old = position_;
  position_ = position;
  modelChanged(LayerProperty::Position, old, position);
}

void Layer::setBounds(const Rect& bounds) {
  assertMainThread("Layer::setBounds");
  Rect old = bounds_;
  bounds_ = bounds;
  modelChanged(LayerProperty::Bounds, old, bounds);
}

void Layer::setAffineTransform(const AffineTransform& transform) {
  assertMainThread("Layer::setAffineTransform");
  AffineTransform old = transform_;
  transform_ = transform;
  modelChanged(LayerProperty::Transform, old, transform);
}

void Layer::setOpacity(double opacity) {
  assertMainThread("Layer::setOpacity");
  double old = opacity_;
  // The clamped value is the one reported below, so setting 1.4 animates towards 1, not past it.
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  modelChanged(LayerProperty::Opacity, old, opacity_);
}

void Layer::setBackgroundColor(std::optional<Color> color) {
  assertMainThread("Layer::setBackgroundColor");
  // An animation needs a Color at both ends, so an unset background counts as clear: going from
  // unset to red fades in from clear.
  Color old = backgroundColor_.value_or(Color::clear());
  backgroundColor_ = color;
  modelChanged(LayerProperty::BackgroundColor, old, color.value_or(Color::clear()));
}

Rect Layer::frame() const {
  // Placing the anchor at the local origin makes the transform pivot around it. With bounds 100 x
  // 40, a centred anchor, scale 2 and position (200, 100), local is (-50, -20, 100, 40), scaled
  // (-100, -40, 200, 80), and the frame (100, 60, 200, 80).
  Point anchorOffset{bounds_.size.width * anchorPoint_.x, bounds_.size.height * anchorPoint_.y};
  Rect local(-anchorOffset.x, -anchorOffset.y, bounds_.size.width, bounds_.size.height);
  Rect r = transform_.apply(local);
  return r.offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& frame) {
  Rect f = frame.standardized();
  // The transform keeps its effect: the new size is the untransformed size that fills the frame
  // for transforms that only scale; rotations keep the bounds size.
  Size size = f.size;
  // With b and c zero the transform only scales along the axes, so dividing undoes it; a and d
  // must be nonzero for that. The absolute value keeps the size positive for mirroring scales.
  // Scale 2 and a 200 x 80 frame give bounds of 100 x 40.
  if (!transform_.isIdentity() && transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
    size = {f.size.width / std::abs(transform_.a), f.size.height / std::abs(transform_.d)};
  } else if (!transform_.isIdentity()) {
    size = bounds_.size;
  }
  // Both go through the setters, so inside a view animation bounds and position are reported as
  // two separate changes. The bounds origin is kept.
  setBounds(Rect(bounds_.origin, size));
  setPosition({f.origin.x + f.size.width * anchorPoint_.x, f.origin.y + f.size.height * anchorPoint_.y});
}

AnimatedValue Layer::modelValue(LayerProperty property) const {
  switch (property) {
    case LayerProperty::Position: return position_;
    case LayerProperty::Bounds: return bounds_;
    case LayerProperty::Opacity: return opacity_;
    case LayerProperty::Transform: return transform_;
    case LayerProperty::BackgroundColor: return backgroundColor_.value_or(Color::clear());
    // No field stores the progress; its resting value is 1, a transition that is over.
    case LayerProperty::TransitionProgress: return 1.0;
  }
  return 0.0;
}

// Writes the fields without calling modelChanged, so no animation context hears of it. The value
// must hold the property's own type, or std::get throws.
void Layer::setModelValue(LayerProperty property, const AnimatedValue& value) {
  switch (property) {
    case LayerProperty::Position: position_ = std::get<Point>(value); break;
    case LayerProperty::Bounds: bounds_ = std::get<Rect>(value); break;
    case LayerProperty::Opacity: opacity_ = std::get<double>(value); break;
    case LayerProperty::Transform: transform_ = std::get<AffineTransform>(value); break;
    case LayerProperty::BackgroundColor: backgroundColor_ = std::get<Color>(value); break;
    case LayerProperty::TransitionProgress: break;
  }
}

AnimatedValue Layer::presentationValue(LayerProperty property) const {
  return presentationValue(property, modelValue(property));
}

AnimatedValue Layer::presentationValue(LayerProperty property, const AnimatedValue& model) const {
  AnimatedValue value = model;
  double t = now();
  // Entries are visited in the order they were added and each value replaces the one before, so
  // the newest wins: opacity entries showing 0.3 and then 0.7 give 0.7. An entry that returns
  // nullopt leaves the value untouched.
  for (const Entry& e : animations_) {
    if (e.property != property) continue;
    if (auto v = e.animation.valueAt(t)) value = *v;
  }
  return value;
}

Layer::Presentation Layer::presentation() const {
  Presentation p;
  p.position = std::get<Point>(presentationValue(LayerProperty::Position));
  p.bounds = std::get<Rect>(presentationValue(LayerProperty::Bounds));
  p.transform = std::get<AffineTransform>(presentationValue(LayerProperty::Transform));
  p.opacity = std::get<double>(presentationValue(LayerProperty::Opacity));
  // Without a colour or an animation of it the field stays unset, rather than becoming an explicit
  // clear colour.
  if (backgroundColor_ || std::any_of(animations_.begin(), animations_.end(), [](const Entry& e) {
        return e.property == LayerProperty::BackgroundColor;
      })) {
    p.backgroundColor = std::get<Color>(presentationValue(LayerProperty::BackgroundColor));
  }
  return p;
}

void Layer::modelChanged(LayerProperty property, const AnimatedValue& oldValue, const AnimatedValue& newValue) {
  if (ViewAnimationContext* context = ViewAnimationContext::active()) {
    context->propertyChanged(*this, property, oldValue, newValue);
  }
}

void Layer::addPropertyAnimation(LayerProperty property, const std::string& key, PropertyAnimation animation) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].key != key) continue;
    // A second change within one group is not an interruption, so the group can still report
    // finished = true. Animations without a group never count as the same.
    bool sameGroup = animations_[i].animation.group && animations_[i].animation.group == animation.group;
    removeEntryAt(i, !sameGroup);
    break;
  }
  // These are read before the animation is moved into the list.
  auto group = animation.group;
  uint64_t id = animation.id;
  // Seconds from now to the end: a delay of 0.5 and a 0.25 duration played twice give 1.0. A begin
  // time in the past adds nothing, and endless repeats give infinity.
  double ends = animation.activeDuration() + std::max(0.0, animation.beginTime - now());
  animations_.push_back({key, property, std::move(animation)});
  // Needs the layer to be owned by a shared_ptr.
  if (group) group->addMember(shared_from_this(), key, id, ends);
}

void Layer::removeEntryAt(size_t index, bool interrupted) {
  // Copied first, because erasing the entry drops its reference to the group, which is told only
  // once the list is up to date.
  auto group = animations_[index].animation.group;
  animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!group) return;
  if (interrupted) {
    group->memberInterrupted();
  } else {
    group->memberReplaced();
  }
}

void Layer::addAnimation(const BasicAnimation& basic, const std::string& key) {
  PropertyAnimation a;
  // Read before addPropertyAnimation removes an entry under the same key, so a replacement picks
  // up from what is on screen.
  a.from = basic.fromValue.value_or(presentationValue(basic.property));
  a.to = basic.toValue.value_or(modelValue(basic.property));
  a.beginTime = now() + basic.beginDelaySeconds;
  a.duration = basic.duration;
  a.curve = basic.curve;
  a.repeatCount = basic.repeatCount;
  a.autoreverses = basic.autoreverses;
  a.removedOnCompletion = basic.removedOnCompletion;
  a.allowsUserInteraction = true;
  a.id = nextAnimationId();
  // Each explicit animation gets a group of its own, which carries didStop.
  a.group = std::make_shared<AnimationGroup>(basic.didStop);
  auto group = a.group;
  addPropertyAnimation(basic.property, key, std::move(a));
  // Sealing must follow the add: a group sealed while empty would complete on the next run loop
  // pass.
  group->seal();
}

void Layer::startTransition(TransitionKind kind, ImageRef before, double durationSeconds, AnimationCurve curve,
                            AnimationGroup::Completion completion) {
  // The layer holds the entry, the entry its group, and the group this closure; a strong reference
  // would close a cycle.
  std::weak_ptr<Layer> weak = weak_from_this();
  auto group = std::make_shared<AnimationGroup>([weak, completion](bool finished) {
    // If a newer transition has taken the key, kind and snapshot belong to it and must stay. The
    // caller's completion runs either way, even when the layer is gone.
    if (auto self = weak.lock(); self && !self->animationForKey("transition")) {
      self->transitionKind_ = TransitionKind::None;
      self->transitionSnapshot_.reset();
    }
    if (completion) completion(finished);
  });
  PropertyAnimation a;
  a.from = 0.0;
  a.to = 1.0;
  a.beginTime = now();
  a.duration = durationSeconds;
  a.curve = curve;
  a.id = nextAnimationId();
  a.group = group;
  transitionKind_ = kind;
  transitionSnapshot_ = std::move(before);
  addPropertyAnimation(LayerProperty::TransitionProgress, "transition", std::move(a));
  group->seal();
}

double Layer::transitionProgress() const {
  if (transitionKind_ == TransitionKind::None) return 1.0;
  return std::get<double>(presentationValue(LayerProperty::TransitionProgress));
}

// The pointer goes into animations_, so adding or removing an animation can invalidate it.
const PropertyAnimation* Layer::animationForKey(const std::string& key) const {
  for (const Entry& e : animations_) {
    if (e.key == key) return &e.animation;
  }
  return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    if (animations_[i].key == key) {
      removeEntryAt(i, true);
      return;
    }
  }
}

void Layer::removeAllAnimations() {
  while (!animations_.empty()) removeEntryAt(animations_.size() - 1, true);
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const Entry& e : animations_) keys.push_back(e.key);
  return keys;
}

// Delayed animations count as running; ended ones that stay in the list to hold their end value do
// not.
bool Layer::hasRunningAnimations() const {
  double t = now();
  return std::any_of(animations_.begin(), animations_.end(),
                     [t](const Entry& e) { return !e.animation.hasEnded(t); });
}

bool Layer::blocksInteraction() const {
  double t = now();
  return std::any_of(animations_.begin(), animations_.end(), [t](const Entry& e) {
    return !e.animation.allowsUserInteraction && !e.animation.hasEnded(t);
  });
}

const PropertyAnimation* Layer::animationForId(uint64_t id) const {
  for (const Entry& e : animations_) {
    if (e.animation.id == id) return &e.animation;
  }
  return nullptr;
}

void Layer::finishAnimation(const std::string& key, uint64_t id) {
  for (size_t i = 0; i < animations_.size(); ++i) {
    // The id must match too, since a newer animation may have taken the key and has to stay.
    if (animations_[i].key == key && animations_[i].animation.id == id) {
      if (!animations_[i].animation.removedOnCompletion) return;  // keeps showing its end value
      animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void Layer::resolveContentsSource() const {
  // The source is taken out before it is called, so it runs once, and a read of contents() from
  // inside it returns the old image instead of recursing.
  auto source = std::move(contentsSource_);
  contentsSource_ = nullptr;
  if (ImageRef image = source()) contents_ = std::move(image);
}

}  // namespace platform
