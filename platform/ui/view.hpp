#pragma once
// A rectangle of the screen in a tree of views: geometry (frame, bounds, centre, transform),
// appearance (background, alpha, hidden, clipping, the layer's corners, border and shadow), its
// subviews in back-to-front order, layout, custom drawing, hit testing and gesture recognisers.
//
// Ownership: a view owns its subviews (shared_ptr); superview(), window() and the other links
// up the tree are plain pointers that a view clears when it lets go of a subview, so they never
// dangle. Views are made with std::make_shared; a view built on the stack works too, as long as
// nothing asks for its shared_from_this.
//
// Main thread only: the tree's mutations, geometry and display calls check it in debug builds
// (platform/foundation/main_thread.hpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/color.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/ui/animation_curve.hpp"
#include "platform/ui/layer.hpp"
#include "platform/ui/responder.hpp"
#include "platform/ui/ui_types.hpp"

namespace platform {

class Window;
class ViewController;
class GestureRecognizer;

class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry. The frame is in the superview's coordinates; the bounds are the view's own.
  Rect frame() const { return layer_->frame(); }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return layer_->bounds(); }
  virtual void setBounds(const Rect& bounds);
  Point center() const { return layer_->position(); }
  void setCenter(Point center) { layer_->setPosition(center); }
  const AffineTransform& transform() const { return layer_->affineTransform(); }
  void setTransform(const AffineTransform& transform) { layer_->setAffineTransform(transform); }

  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha) { layer_->setOpacity(alpha); }
  bool isHidden() const { return layer_->isHidden(); }
  virtual void setHidden(bool hidden);
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  const std::optional<Color>& backgroundColor() const { return layer_->backgroundColor(); }
  virtual void setBackgroundColor(std::optional<Color> color) { layer_->setBackgroundColor(color); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // This view or the first descendant (depth first) with the tag.
  View* viewWithTag(int tag);

  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  // While an exclusive-touch view is tracking a touch no other view gets one, and the reverse.
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }

  Layer& layer() { return *layer_; }
  const Layer& layer() const { return *layer_; }

  // The tree.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // The window at the root of this view's tree, or null when the tree is not in a window.
  Window* window() const;
  void addSubview(std::shared_ptr<View> view);
  void insertSubview(std::shared_ptr<View> view, size_t index);
  void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
  void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(size_t first, size_t second);
  bool isDescendantOfView(const View* view) const;
  // The owning pointer of this view held by its superview (null without one).
  std::shared_ptr<View> retainedSelf() const;

  // Hooks around moves in the tree.
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}
  virtual void willRemoveSubview(View* subview) {}

  // Conversion between coordinate systems; a null view means the window (the tree's root).
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;
  // Maps this view's coordinates to its superview's.
  AffineTransform transformToSuperview() const;

  // Layout: setNeedsLayout asks for layoutSubviews before the next drawing (or at the end of
  // the current run-loop pass); layoutIfNeeded runs it now for this view and its subtree.
  void setNeedsLayout();
  void layoutIfNeeded();
  bool needsLayout() const { return needsLayout_; }
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return bounds().size; }
  void sizeToFit();

  // Drawing: drawRect draws the view's own content over its background, in its bounds'
  // coordinates; setNeedsDisplay asks for it to be drawn again.
  void setNeedsDisplay() {
    assertMainThread("View::setNeedsDisplay");
    layer_->setNeedsDisplay();
    markDisplayCycle();
  }
  void setNeedsDisplayInRect(const Rect&) { setNeedsDisplay(); }
  virtual void drawRect(BitmapContext& context, const Rect& rect) {}
  // Content the view draws after its subviews (borders of a control over its children); rarely used.
  virtual void drawOverSubviews(BitmapContext& context, const Rect& rect) {}

  // Touches: the deepest visible, interactive view containing the point, asked front to back.
  virtual View* hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;

  void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
  void removeGestureRecognizer(const GestureRecognizer* recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) { return true; }

  Responder* nextResponder() const override;
  // The controller whose root view this is, or null.
  ViewController* owningViewController() const { return owner_; }
  // The nearest controller up the responder chain.
  ViewController* enclosingViewController() const;

  // Animations. A block animation records the changes made in `animations`; begin/commit does
  // the same for the changes between the two calls. See docs/ui.md.
  using Completion = std::function<void(bool finished)>;
  static void animateWithDuration(double durationSeconds, const std::function<void()>& animations,
                                  Completion completion = {});
  static void animateWithDuration(double durationSeconds, double delaySeconds, unsigned options,
                                  const std::function<void()>& animations, Completion completion = {});
  using AnimationDidStop = std::function<void(const std::string& animationID, bool finished, void* context)>;
  static void beginAnimations(std::string animationID, void* context = nullptr);
  static void commitAnimations();
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
  static void setAnimationRepeatCount(double count);
  static void setAnimationRepeatAutoreverses(bool autoreverses);
  // The delegate is kept until the animation stops; the did-stop callback runs only while a
  // delegate is set.
  static void setAnimationDelegate(std::shared_ptr<void> delegate);
  static void setAnimationDidStopSelector(AnimationDidStop didStop);
  static void setAnimationsEnabled(bool enabled);
  static bool areAnimationsEnabled();
  static void performWithoutAnimation(const std::function<void()>& changes);

  // A transition of one view's content: what `animations` changes in it is shown by flipping or
  // cross-dissolving from a picture of the view before.
  static void transitionWithView(View& view, double durationSeconds, unsigned options,
                                 const std::function<void()>& animations, Completion completion = {});
  // Replaces `from` with `to` in from's superview with a transition of the superview.
  static void transitionFromView(View& from, std::shared_ptr<View> to, double durationSeconds,
                                 unsigned options, Completion completion = {});

  // Layout of subviews of a resized view by their autoresizing masks.
  void resizeSubviewsWithOldSize(Size oldSize);

 protected:
  // Called with the old size after the bounds size changed.
  virtual void boundsSizeChanged(Size oldSize);

 private:
  friend class ViewController;
  friend class GestureRecognizer;
  void attachSubview(std::shared_ptr<View> view, size_t index);
  void detachFromSuperview();
  void notifyWindowChange(Window* oldWindow, Window* newWindow, bool before);
  AffineTransform transformToRoot() const;
  const View* rootView() const;
  static void markDisplayCycle();
  void autoresize(Size oldSuperSize, Size newSuperSize);

  std::shared_ptr<Layer> layer_;
  View* superview_ = nullptr;
  ViewController* owner_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  int tag_ = 0;
  bool opaque_ = true;
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  bool multipleTouchEnabled_ = false;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  unsigned autoresizingMask_ = ViewAutoresizingNone;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
};

// Runs layout of every window when the run loop gets to it; drawing front ends call it before a
// frame. Main thread only.
void flushPendingLayout();

}  // namespace platform
