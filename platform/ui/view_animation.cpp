// The view animation calls: blocks, the begin/commit form and view transitions.
#include <memory>
#include <vector>

#include "platform/ui/renderer.hpp"
#include "platform/ui/view.hpp"
#include "platform/ui/view_animation_context.hpp"

namespace platform {
namespace {

ViewAnimationContext::Settings settingsFrom(double duration, double delay, unsigned options) {
  ViewAnimationContext::Settings s;
  s.durationSeconds = duration;
  s.delaySeconds = delay;
  s.curve = curveFromOptions(options);
  s.beginFromCurrentState = options & AnimationOptionBeginFromCurrentState;
  s.allowUserInteraction = options & AnimationOptionAllowUserInteraction;
  s.autoreverses = options & AnimationOptionAutoreverse;
  // Repeating by option has no end; a finite count can be set through setAnimationRepeatCount in
  // the begin/commit form.
  if (options & AnimationOptionRepeat) s.repeatCount = std::numeric_limits<double>::infinity();
  return s;
}

// What a begin/commit pair has been told so far.
struct PendingCommit {
  std::string animationID;
  void* context = nullptr;
  std::shared_ptr<void> delegate;
  View::AnimationDidStop didStop;
};

// A stack of begin calls not yet committed. Nested pairs close in reverse order, and the delegate
// and did-stop setters act on the last entry.
std::vector<std::shared_ptr<PendingCommit>>& pendingCommits() {
  static std::vector<std::shared_ptr<PendingCommit>> pending;
  return pending;
}

// Gives the settings to change, or null when no begin is pending. The setters below therefore do
// nothing outside a begin/commit pair, even within a block animation.
ViewAnimationContext::Settings* openSettings() {
  if (pendingCommits().empty()) return nullptr;
  ViewAnimationContext* context = ViewAnimationContext::innermost();
  return context ? &context->settings() : nullptr;
}

}  // namespace

void View::animateWithDuration(double durationSeconds, const std::function<void()>& animations, Completion completion) {
  animateWithDuration(durationSeconds, 0, 0, animations, std::move(completion));
}

void View::animateWithDuration(double durationSeconds, double delaySeconds, unsigned options,
                               const std::function<void()>& animations, Completion completion) {
  // Changes made between open and close belong to this animation. Each open needs its close, which
  // is why the catch closes the context before passing the exception on; otherwise later changes
  // would land in a context left open.
  ViewAnimationContext::open(settingsFrom(durationSeconds, delaySeconds, options), std::move(completion));
  try {
    if (animations) animations();
    // Layout runs while the context is still open, so the geometry it sets is part of the
    // animation too.
    if (options & AnimationOptionLayoutSubviews) flushPendingLayout();
  } catch (...) {
    ViewAnimationContext::close();
    throw;
  }
  ViewAnimationContext::close();
}

void View::beginAnimations(std::string animationID, void* context) {
  // Shared by the pending stack and the completion: commitAnimations drops the stack's reference,
  // and the completion still has the identifier, context, delegate and callback when the animation
  // stops.
  auto record = std::make_shared<PendingCommit>();
  record->animationID = std::move(animationID);
  record->context = context;
  pendingCommits().push_back(record);
  ViewAnimationContext::Settings settings;
  // The duration in seconds unless setAnimationDuration changes it before the commit.
  settings.durationSeconds = 0.2;
  // The completion reads the delegate and callback as they were set before the commit, and
  // lets the delegate go once it has been told.
  ViewAnimationContext::open(settings, [record](bool finished) {
    // Moving the delegate into a local releases it when this call ends, even if the record lives
    // on. Without a delegate the callback is skipped.
    auto delegate = std::move(record->delegate);
    if (delegate && record->didStop) record->didStop(record->animationID, finished, record->context);
  });
}

void View::commitAnimations() {
  // A commit without a begin is ignored, so it cannot close a context that a block animation
  // opened.
  if (pendingCommits().empty()) return;
  pendingCommits().pop_back();
  ViewAnimationContext::close();
}

void View::setAnimationDuration(double seconds) {
  if (auto* s = openSettings()) s->durationSeconds = seconds;
}
void View::setAnimationDelay(double seconds) {
  if (auto* s = openSettings()) s->delaySeconds = seconds;
}
void View::setAnimationCurve(AnimationCurve curve) {
  if (auto* s = openSettings()) s->curve = curve;
}
void View::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
  if (auto* s = openSettings()) s->beginFromCurrentState = fromCurrentState;
}
void View::setAnimationRepeatCount(double count) {
  if (auto* s = openSettings()) s->repeatCount = count;
}
void View::setAnimationRepeatAutoreverses(bool autoreverses) {
  if (auto* s = openSettings()) s->autoreverses = autoreverses;
}
void View::setAnimationDelegate(std::shared_ptr<void> delegate) {
  if (!pendingCommits().empty()) pendingCommits().back()->delegate = std::move(delegate);
}
void View::setAnimationDidStopSelector(AnimationDidStop didStop) {
  if (!pendingCommits().empty()) pendingCommits().back()->didStop = std::move(didStop);
}

void View::setAnimationsEnabled(bool enabled) { ViewAnimationContext::setAnimationsEnabled(enabled); }
bool View::areAnimationsEnabled() { return ViewAnimationContext::animationsEnabled(); }
// The namespace qualifier matters: without it the name would resolve to this member, which would
// call itself without end.
void View::performWithoutAnimation(const std::function<void()>& changes) { platform::performWithoutAnimation(changes); }

namespace {
TransitionKind transitionFromOptions(unsigned options) {
  // The transition kind is a number in bits 20 to 23, not a set of flags. Options of 0x500000
  // shift down to 5, a cross-dissolve; values without a case give None, and the changes then show
  // at once.
  switch ((options >> 20) & 0xF) {
    case 1: return TransitionKind::FlipFromLeft;
    case 2: return TransitionKind::FlipFromRight;
    case 5: return TransitionKind::CrossDissolve;
    default: return TransitionKind::None;
  }
}
}  // namespace

void View::transitionWithView(View& view, double durationSeconds, unsigned options,
                              const std::function<void()>& animations, Completion completion) {
  TransitionKind kind = transitionFromOptions(options);
  bool animate = kind != TransitionKind::None && durationSeconds > 0 && areAnimationsEnabled();
  // The picture must be taken before the changes run, as the transition starts from the old look.
  // It is skipped when nothing will be animated.
  ImageRef before = animate ? Renderer::snapshot(view) : nullptr;
  // The changes themselves are not animated: the transition shows them.
  platform::performWithoutAnimation([&] {
    if (animations) animations();
  });
  if (!animate || !before) {
    // With no transition to carry the completion, it is handed to an empty animation context, so
    // it takes the same route as that of a block animation.
    ViewAnimationContext::open({}, std::move(completion));
    ViewAnimationContext::close();
    return;
  }
  // The transition runs on the layer of the view passed in, which already holds the new content;
  // the picture supplies the old.
  view.layer().startTransition(kind, std::move(before), durationSeconds, curveFromOptions(options), std::move(completion));
}

void View::transitionFromView(View& from, std::shared_ptr<View> to, double durationSeconds, unsigned options,
                              Completion completion) {
  View* container = from.superview();
  if (!container) {
    // Without a superview there is nowhere to put the new view: it is not inserted, and the
    // completion is told at once that it finished.
    if (completion) completion(true);
    return;
  }
  // The container is what transitions, since its content is what changes. Capturing by reference
  // is fine because transitionWithView runs the block before it returns.
  transitionWithView(*container, durationSeconds, options, [&] {
    // Inserted before the old view goes, because that view marks the place: [A, from, C] becomes
    // [A, from, to, C], then [A, to, C]. Removed first, it would not be found and the new view
    // would land in front of C.
    container->insertSubviewAbove(to, &from);
    from.removeFromSuperview();
  }, std::move(completion));
}

}  // namespace platform
