/*
 * Shows a sheet of side-by-side cards that rests at a mini, half or full height. An outer vertical
 * scroll view moves the sheet and a paging scroll view inside it moves between cards. Scroll, pan
 * and card callbacks end in setCardMode, which records the state, moves the outer offset and tells
 * the data source. loadView must have built the views before reloadData can fill them. Vertical
 * positions are content offsets, where a larger offset means a higher sheet.
 */
#include "widgets/gv_card_container_view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/animation_curve.hpp"
#include "platform/ui/pan_gesture_recognizer.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kArrowSize = 16;
constexpr double kAnimationSeconds = 0.3;
// How far past a resting offset the sheet must be before a release moves it on. The larger margin
// goes with decisions based on displacement, the smaller with a release that still has speed.
constexpr double kDragMargin = 30;
constexpr double kCoastMargin = 10;

}  // namespace

// Hears both scroll views and the vertical pan; owned by the container, which it points back to.
class GVCardContainerView::ScrollDelegate : public ScrollViewDelegate,
                                            public GVPassthroughScrollViewDelegate,
                                            public GestureRecognizerDelegate {
 public:
  explicit ScrollDelegate(GVCardContainerView* owner) : owner_(owner) {}
  // Called when the container is destroyed, so that a callback arriving later through a surviving
  // reference finds no owner and does nothing.
  void forget() { owner_ = nullptr; }

  void scrollViewDidScroll(ScrollView& scrollView) override {
    if (!owner_ || &scrollView != owner_->verticalScrollView_.get()) return;
    // Just the selected card follows the sheet's offset; horizontalScrollDidEndScrolling brings a
    // newly selected card up to date.
    if (auto* card = owner_->selectedCardViewController()) card->verticalDidScroll(scrollView.contentOffset());
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) override {
    if (!owner_ || &scrollView != owner_->verticalScrollView_.get()) return;
    owner_->verticalScrollDidEndScrolling();
    // A release with momentum is left to scrollViewWillBeginDecelerating, so the resting mode is
    // chosen once. Without momentum there is no useful velocity, and the displacement from the
    // resting offset takes its place.
    if (!decelerate) owner_->handleDraggingWithVelocity(owner_->scrollDirection(), kDragMargin);
  }
  void scrollViewWillBeginDecelerating(ScrollView& scrollView) override {
    if (!owner_ || &scrollView != owner_->verticalScrollView_.get()) return;
    const Point velocity = owner_->scrollVelocity();
    // Positive y is a downward finger movement. A fast flick goes straight to mini or full,
    // passing over half; slower releases are decided by position.
    if (velocity.y > kFlickVelocity) {
      owner_->setCardMode(CardContainerStateMini, true);
    } else if (velocity.y < -kFlickVelocity) {
      owner_->setCardMode(CardContainerStateFull, true);
    } else {
      owner_->handleDraggingWithVelocity(velocity, kCoastMargin);
    }
  }
  void scrollViewDidEndDecelerating(ScrollView& scrollView) override {
    if (!owner_) return;
    if (&scrollView == owner_->horizontalScrollView_.get()) owner_->horizontalScrollDidEndScrolling(true);
    if (&scrollView == owner_->verticalScrollView_.get()) owner_->verticalScrollDidEndScrolling();
  }
  void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) override {
    if (owner_ && &scrollView == owner_->verticalScrollView_.get()) owner_->verticalScrollDidEndScrolling();
  }
  void scrollViewDidClick(GVPassthroughScrollView&) override {
    if (!owner_) return;
    // Must run before setCardMode replaces state_.
    if (owner_->state_ == CardContainerStateHalf) GVUserActionStatistics::accumulate("I_PD_HA_SK");
    owner_->setCardMode(CardContainerStateMini, true);
  }
  // The sheet moves on mostly vertical drags only, so that sideways ones page the cards.
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
    if (!owner_ || !pan) return true;
    const Point t = pan->translationInView(owner_);
    // A tie goes to the sheet: a translation of (10, 10) passes here and fails the strict
    // comparison in the container's own gestureRecognizerShouldBegin, so the two pans do not both
    // claim a diagonal.
    return std::abs(t.y) >= std::abs(t.x);
  }

 private:
  GVCardContainerView* owner_;
};

GVCardContainerView::GVCardContainerView(const Rect& frame)
    : GVPassthroughView(frame), scrollDelegate_(std::make_shared<ScrollDelegate>(this)) {}

GVCardContainerView::~GVCardContainerView() {
  scrollDelegate_->forget();
  // Cards are shared with others and may outlive the container, whose plain pointer they hold as
  // delegate.
  for (auto& card : cards_) card->setDelegate(nullptr);
}

void GVCardContainerView::setDatasource(std::weak_ptr<GVCardContainerViewDataSource> datasource) {
  assertMainThread("GVCardContainerView::setDatasource");
  // Two weak pointers count as the same source when neither orders before the other by ownership
  // and both lock to the same object. An empty source set on a container that has none therefore
  // returns here without building the views.
  if (!datasource_.owner_before(datasource) && !datasource.owner_before(datasource_) &&
      datasource_.lock() == datasource.lock()) {
    return;
  }
  datasource_ = std::move(datasource);
  loadView();
}

void GVCardContainerView::loadView() {
  assertMainThread("GVCardContainerView::loadView");
  // The views are built once. A later data source reuses them, and the cards change when
  // reloadData is called.
  if (verticalScrollView_) return;
  const double w = bounds().width(), h = bounds().height();
  setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setBackgroundColor(std::nullopt);

  verticalScrollView_ = std::make_shared<GVPassthroughScrollView>(Rect(0, 0, w, h));
  verticalScrollView_->setDecelerationRate(ScrollViewDecelerationRateFast);
  verticalScrollView_->setDelegate(scrollDelegate_);
  verticalScrollView_->setScrollEnabled(true);
  verticalScrollView_->setBounces(false);
  verticalScrollView_->setShowsHorizontalScrollIndicator(false);
  verticalScrollView_->setShowsVerticalScrollIndicator(false);
  verticalScrollView_->setBackgroundColor(std::nullopt);
  verticalScrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  verticalScrollView_->setExclusiveTouch(true);
  verticalScrollView_->panGestureRecognizer()->setDelegate(scrollDelegate_);
  addSubview(verticalScrollView_);

  double firstHeight = 0;
  if (auto source = datasource()) firstHeight = source->containerViewHeightForCardAtColumn(*this, 0);
  // This position is provisional: the unanimated setCardMode at the end of this method reaches
  // verticalScrollDidEndScrolling, which moves the sheet to fullOffset().
  horizontalScrollViewContainer_ = std::make_shared<View>(Rect(0, h - firstHeight, w, kSheetHeight));
  horizontalScrollViewContainer_->setAutoresizingMask(ViewAutoresizingFlexibleTopMargin);
  verticalScrollView_->addSubview(horizontalScrollViewContainer_);

  auto background = std::make_shared<ImageView>(Rect(0, -5, w, 92));
  background->setImage(imageNamed("details_bg.png"));
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  horizontalScrollViewContainer_->addSubview(background);

  // The background image runs from -5 for 92 points, so the plain fill takes over at 87.
  auto fill = std::make_shared<View>(Rect(0, 87, w, kSheetHeight - 87));
  fill->setBackgroundColor(Color::rgb255(247, 247, 247));
  fill->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  horizontalScrollViewContainer_->addSubview(fill);

  topArrowImageView_ = std::make_shared<ImageView>(Rect((w - kArrowSize) * 0.5, 0, kArrowSize, kArrowSize));
  topArrowImageView_->setImage(imageNamed("detail_card_close.png"));
  topArrowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                          ViewAutoresizingFlexibleBottomMargin);
  horizontalScrollViewContainer_->addSubview(topArrowImageView_);

  horizontalScrollView_ = std::make_shared<ScrollView>(horizontalScrollViewContainer_->bounds());
  horizontalScrollView_->setDelegate(scrollDelegate_);
  horizontalScrollView_->setScrollEnabled(true);
  horizontalScrollView_->setPagingEnabled(true);
  horizontalScrollView_->setShowsHorizontalScrollIndicator(false);
  horizontalScrollView_->setShowsVerticalScrollIndicator(false);
  horizontalScrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  horizontalScrollView_->setClipsToBounds(false);
  horizontalScrollView_->setExclusiveTouch(true);
  horizontalScrollViewContainer_->addSubview(horizontalScrollView_);

  // A sideways pan anywhere on the container pages the cards.
  if (auto pan = horizontalScrollView_->panGestureRecognizer()) addGestureRecognizer(pan);

  // Checked before setCardMode overwrites state_.
  if (state_ == 0) GVUserActionStatistics::accumulate("I_PD_MI_SH");
  setCardMode(CardContainerStateMini, false);
}

bool GVCardContainerView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (horizontalScrollView_ && &recognizer == horizontalScrollView_->panGestureRecognizer().get()) {
    // The pager's own rules, and mostly sideways movement (the sheet takes the rest).
    const Point t = horizontalScrollView_->panGestureRecognizer()->translationInView(this);
    return std::abs(t.x) > std::abs(t.y) && horizontalScrollView_->gestureRecognizerShouldBegin(recognizer);
  }
  return GVPassthroughView::gestureRecognizerShouldBegin(recognizer);
}

// The pager holds a page for every card the data source counts; the sheet travels from mini to full.
void GVCardContainerView::applyContentSizes(int32_t count) {
  const Size pager = horizontalScrollView_->bounds().size;
  // Three cards on a 320-point pager give a content width of 960; a negative count is treated as
  // 0.
  horizontalScrollView_->setContentSize({std::max(count, 0) * pager.width, pager.height});
  const Size vertical = verticalScrollView_->bounds().size;
  // Content height less the visible height is exactly fullOffset(), so the sheet cannot be
  // scrolled beyond full.
  verticalScrollView_->setContentSize({vertical.width, fullOffset() + vertical.height});
}

void GVCardContainerView::frameCard(GVCardViewController& card, int32_t column) {
  const Size size = bounds().size;
  // Column 2 in a 320-point wide container starts at x 640.
  card.view()->setFrame(Rect(column * size.width, 0, size.width, size.height));
}

void GVCardContainerView::reloadData() {
  assertMainThread("GVCardContainerView::reloadData");
  if (!verticalScrollView_) return;
  // Old cards lose their delegate first, so they can no longer move the sheet. Asking isViewLoaded
  // avoids creating a view merely to remove it.
  for (auto& card : cards_) {
    card->setDelegate(nullptr);
    if (card->isViewLoaded()) card->view()->removeFromSuperview();
  }
  cards_.clear();
  auto source = datasource();
  const int32_t count = source ? source->numberOfCardsInContainerView(*this) : 0;
  applyContentSizes(count);
  for (int32_t column = 0; column < count; ++column) {
    auto card = source->containerViewViewForCardAtColumn(*this, column);
    if (!card) continue;
    frameCard(*card, column);
    card->setDelegate(this);
    horizontalScrollView_->addSubview(card->view());
    cards_.push_back(std::move(card));
  }
}

void GVCardContainerView::selectCardViewControllerAtIndex(int32_t index, bool animated) {
  assertMainThread("GVCardContainerView::selectCardViewControllerAtIndex");
  if (!horizontalScrollView_) return;
  auto source = datasource();
  const int32_t count = source ? source->numberOfCardsInContainerView(*this) : 0;
  const double page = horizontalScrollView_->bounds().width();
  // An index outside the data source's count, including the -1 that stands for no selection, goes
  // to the first page without animation.
  if (index < 0 || index >= count) {
    setHorizontalContentOffset({0, 0}, false);
    return;
  }
  // An animated move spans at most one page: jump next to the target first.
  const double x = horizontalScrollView_->contentOffset().x;
  // With 320-point pages, going from page 0 to page 5 jumps to 1280 and then moves to 1600.
  if (x < (index - 1) * page) {
    horizontalScrollView_->setContentOffset({page * (index - 1), 0});
  } else if (x > (index + 1) * page) {
    horizontalScrollView_->setContentOffset({page * (index + 1), 0});
  }
  setHorizontalContentOffset({index * page, 0}, animated);
}

// Gives the page nearest to the current offset, -1 without cards and 0 while the pager has no
// width. With 320-point pages an offset of 470 gives 630 / 320, truncated to 1, and 500 gives 660
// / 320, truncated to 2.
int32_t GVCardContainerView::selectedCardViewControllerIndex() const {
  if (cards_.empty() || !horizontalScrollView_) return -1;
  const double page = horizontalScrollView_->bounds().width();
  if (page <= 0) return 0;
  const int32_t count = static_cast<int32_t>(cards_.size());
  const double position = (horizontalScrollView_->contentOffset().x + page * 0.5) / page;
  // Clamping as a double comes before the cast, because converting a value outside the integer's
  // range is undefined.
  const int32_t index = static_cast<int32_t>(std::clamp(std::trunc(position), -1.0, static_cast<double>(count)));
  return std::clamp(index, 0, count - 1);
}

GVCardViewController* GVCardContainerView::selectedCardViewController() const {
  const int32_t index = selectedCardViewControllerIndex();
  return index < 0 ? nullptr : cards_[index].get();
}

// Half is not used in landscape or with the full-screen layout, so opening goes directly to full.
void GVCardContainerView::expand(bool animated) {
  if (wantsFullScreenLayout_ || isLandscape()) {
    GVUserActionStatistics::accumulate("I_PD_EX_FU");
    setCardMode(CardContainerStateFull, animated);
  } else {
    GVUserActionStatistics::accumulate("I_PD_EX_HA");
    setCardMode(CardContainerStateHalf, animated);
  }
}

// Outside landscape and full-screen layout the target is half, even when the sheet is already
// there; otherwise it is mini.
void GVCardContainerView::shrink() {
  setCardMode(wantsFullScreenLayout_ || isLandscape() ? CardContainerStateMini : CardContainerStateHalf, true);
}

void GVCardContainerView::shrinkToMini() { setCardMode(CardContainerStateMini, false); }

// Central state change. A mode outside mini to full, or a call before loadView, still updates
// state_, the cards and the data source, but moves no views. Setting the current mode again is not
// filtered out, so the data source can be told of a change between equal states.
void GVCardContainerView::setCardMode(int32_t mode, bool animated) {
  assertMainThread("GVCardContainerView::setCardMode");
  const int32_t previous = state_;
  // Set before the offset moves, since an unanimated move runs its end-of-scroll callbacks inside
  // this call and they must see the new mode.
  state_ = mode;
  // Card contents scroll by themselves at full height; below that, dragging should move the sheet.
  for (auto& card : cards_) card->setScrollEnabled(mode == CardContainerStateFull);
  if (verticalScrollView_ && mode >= CardContainerStateMini && mode <= CardContainerStateFull) {
    const double arrowX = (bounds().width() - kArrowSize) * 0.5;
    if (mode == CardContainerStateFull) GVUserActionStatistics::accumulate("I_PD_EX_FU");
    // In mini the top margin flexes, which keeps the sheet's distance from the bottom when the
    // height changes; in half and full it keeps its distance from the top.
    horizontalScrollViewContainer_->setAutoresizingMask(mode == CardContainerStateMini
                                                            ? ViewAutoresizingFlexibleTopMargin
                                                            : ViewAutoresizingFlexibleBottomMargin);
    verticalScrollView_->setPassthroughTouches(mode == CardContainerStateMini);
    const double offset = mode == CardContainerStateFull ? fullOffset()
                          : mode == CardContainerStateHalf ? halfOffset()
                                                           : miniOffset();
    setVerticalContentOffset({0, offset}, animated);
    topArrowImageView_->setImage(
        imageNamed(mode == CardContainerStateMini ? "detail_card_close.png" : "detail_card_open.png"));
    topArrowImageView_->setFrame(
        Rect(arrowX, mode == CardContainerStateFull ? 68 : 0, kArrowSize, kArrowSize));
  }
  // Told last, once state and views are updated. With `animated` true the sheet may still be
  // moving at this point.
  if (auto source = datasource()) source->containerViewDidChangeState(*this, mode, previous, animated);
}

double GVCardContainerView::fullOffset() const {
  return verticalScrollView_ ? verticalScrollView_->frame().height() - kMiniStripHeight : 0;
}

// Two thirds of the way to full, computed in float: a full offset of 360 gives about 240.
double GVCardContainerView::halfOffset() const {
  return static_cast<float>(static_cast<float>(fullOffset()) * 0.6666667f);
}

// The area left uncovered above the sheet at half. With a full offset of 360 and a half offset of
// 240 it is 120 points high.
Rect GVCardContainerView::rectOfMiniMap() const { return Rect(0, 0, bounds().width(), fullOffset() - halfOffset()); }

Point GVCardContainerView::scrollVelocity() const {
  if (!verticalScrollView_ || !verticalScrollView_->panGestureRecognizer()) return {};
  return verticalScrollView_->panGestureRecognizer()->velocityInView(verticalScrollView_.get());
}

// Displacement from the resting offset of the current mode, signed like a finger velocity so that
// handleDraggingWithVelocity accepts either. Resting at 240 and dragged up to 290 gives y = -50,
// meaning upwards. A state without a resting offset gives zero.
Point GVCardContainerView::scrollDirection() const {
  if (!verticalScrollView_) return {};
  const Point offset = verticalScrollView_->contentOffset();
  double resting;
  switch (state_) {
    case CardContainerStateMini: resting = miniOffset(); break;
    case CardContainerStateHalf: resting = halfOffset(); break;
    case CardContainerStateFull: resting = fullOffset(); break;
    default: return {};
  }
  return {-offset.x, resting - offset.y};
}

// Chooses the resting mode from the sign of velocity.y and the current offset; the speed itself is
// not used. Take half at 240, full at 360 and a margin of 30. Moving up, an offset above 270 goes
// to full, and a smaller one that has cleared mini by the margin calls expand. Moving down, below
// 210 goes to mini, 210 up to 330 calls shrink, and from 330 the sheet returns to full. A y of 0
// counts as moving down.
void GVCardContainerView::handleDraggingWithVelocity(Point velocity, double difference) {
  if (!verticalScrollView_) return;
  const double o = verticalScrollView_->contentOffset().y;
  if (velocity.y < 0) {
    if (o > halfOffset() + difference) {
      if (state_ == CardContainerStateHalf) GVUserActionStatistics::accumulate("I_PD_EX_H2F");
      GVUserActionStatistics::accumulate("I_PD_EX");
      setCardMode(CardContainerStateFull, true);
    } else if (o > miniOffset() + difference) {
      GVUserActionStatistics::accumulate("I_PD_EX");
      expand(true);
    } else {
      setCardMode(CardContainerStateMini, true);
    }
    return;
  }
  if (o < halfOffset() - difference) {
    if (state_ == CardContainerStateHalf) GVUserActionStatistics::accumulate("I_PD_SH_H2M");
    GVUserActionStatistics::accumulate("I_PD_DG_SK");
    setCardMode(CardContainerStateMini, true);
  } else if (o < fullOffset() - difference) {
    GVUserActionStatistics::accumulate("I_PD_DG_SK");
    shrink();
  } else {
    setCardMode(CardContainerStateFull, true);
  }
}

// Both routes finish in horizontalScrollDidEndScrolling(false), which tells the data source that
// the selection did not come from a drag.
void GVCardContainerView::setHorizontalContentOffset(Point offset, bool animated) {
  if (!horizontalScrollView_) return;
  if (!animated) {
    horizontalScrollView_->setContentOffset(offset);
    horizontalScrollDidEndScrolling(false);
    return;
  }
  // The completion holds the container weakly because it may run after the container is gone. The
  // animation block captures locals by reference, so it has to run before animateWithDuration
  // returns.
  std::weak_ptr<View> weak = weak_from_this();
  auto pager = horizontalScrollView_;
  View::animateWithDuration(kAnimationSeconds, 0, 0, [&] { pager->setContentOffset(offset); },
                            [weak](bool) {
                              if (auto self = std::static_pointer_cast<GVCardContainerView>(weak.lock())) {
                                self->horizontalScrollDidEndScrolling(false);
                              }
                            });
}

void GVCardContainerView::setVerticalContentOffset(Point offset, bool animated) {
  if (!verticalScrollView_) return;
  if (!animated) {
    verticalScrollView_->setContentOffset(offset);
    // No animation callback follows an immediate move, so the end-of-scroll work is done here.
    verticalScrollDidEndScrolling();
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  auto vertical = verticalScrollView_;
  View::animateWithDuration(kAnimationSeconds, 0, AnimationOptionCurveEaseOut,
                            [&] { vertical->setContentOffset(offset); },
                            [weak](bool) {
                              if (auto self = std::static_pointer_cast<GVCardContainerView>(weak.lock())) {
                                self->verticalScrollDidEndScrolling();
                              }
                            });
}

// The newly selected card first receives the sheet's current offset, which it may have missed
// while another card was selected. The data source is told next, with a null card when there are
// none.
void GVCardContainerView::horizontalScrollDidEndScrolling(bool drag) {
  auto* card = selectedCardViewController();
  if (card && verticalScrollView_) card->verticalDidScroll(verticalScrollView_->contentOffset());
  if (auto source = datasource()) source->containerViewDidSelectCardViewController(*this, card, drag);
}

// Puts the sheet at y = fullOffset() in the scroll content, the position that the resting offsets
// assume: scrolling by fullOffset() then brings its top to the top of the view. Nothing happens
// when it is already there, so repeated calls are harmless to its frame.
void GVCardContainerView::verticalScrollDidEndScrolling() {
  if (!verticalScrollView_) return;
  const double full = fullOffset();
  if (verticalScrollView_->contentOffset().y <= full && horizontalScrollViewContainer_->frame().y() != full) {
    Rect frame = horizontalScrollViewContainer_->frame();
    frame.origin.y = full;
    horizontalScrollViewContainer_->setFrame(frame);
    if (auto* card = selectedCardViewController()) card->verticalDidScroll(verticalScrollView_->contentOffset());
  }
}

void GVCardContainerView::layoutSubviews() {
  GVPassthroughView::layoutSubviews();
  // Passes with unchanged bounds stop here; otherwise a layout during a drag would snap the sheet
  // back to its resting offset.
  if (!verticalScrollView_ || bounds() == oldBounds_) return;
  // Read before the sheet is resized, because the index depends on the page width. Offset 640 is
  // page 2 at a width of 320, but would be read as page 1 at 480.
  const int32_t index = selectedCardViewControllerIndex();
  Rect sheet = horizontalScrollViewContainer_->frame();
  // The sheet's resizing mask has no flexible width, so its width is set by hand; the pager inside
  // then follows through its own mask.
  sheet.size.width = bounds().width();
  horizontalScrollViewContainer_->setFrame(sheet);
  auto source = datasource();
  const int32_t count = source ? source->numberOfCardsInContainerView(*this) : 0;
  applyContentSizes(count);
  if (source) {
    for (int32_t column = 0; column < count; ++column) {
      // The data source is asked for its controllers again, so it should return the ones it gave
      // to reloadData; a new controller would be framed without being shown.
      if (auto card = source->containerViewViewForCardAtColumn(*this, column)) frameCard(*card, column);
    }
  }
  selectCardViewControllerAtIndex(index, false);
  // The full and half offsets depend on the height and must be applied again. A half sheet becomes
  // full in landscape, where half is not used.
  if (state_ == CardContainerStateFull) {
    setVerticalContentOffset({0, fullOffset()}, false);
  } else if (state_ == CardContainerStateHalf) {
    if (isLandscape()) {
      setCardMode(CardContainerStateFull, false);
    } else {
      setVerticalContentOffset({0, halfOffset()}, false);
    }
  }
  oldBounds_ = bounds();
}

void GVCardContainerView::cardViewControllerDidClickTopButton(GVCardViewController&, Button*) {
  if (state_ == CardContainerStateMini) {
    expand(true);
  } else {
    GVUserActionStatistics::accumulate("I_PD_HD_SK");
    setCardMode(CardContainerStateMini, true);
  }
}

// Passes a card's scrolling on to the sheet. Pulling a card below its top lowers the sheet, and
// scrolling it up raises the sheet until it is full, after which the card keeps its own offset.
// With full at 360 and the sheet at 300, a card offset of 20 gives 320, 80 stops at 360 and -15
// gives 285. Scrolling by momentum is ignored.
void GVCardContainerView::cardViewControllerDidScroll(GVCardViewController&, ScrollView& scrollView) {
  if (scrollView.isDecelerating() || !verticalScrollView_) return;
  const double dy = scrollView.contentOffset().y;
  const double current = verticalScrollView_->contentOffset().y;
  double next;
  if (dy < 0) {
    next = std::max(current + dy, 0.0);
  } else if (dy > 0 && current < fullOffset()) {
    next = std::min(fullOffset(), current + dy);
  } else {
    return;
  }
  verticalScrollView_->setContentOffset({0, next});
  // The card stays at its top while the sheet takes the movement. If this reset reports another
  // scroll, its offset of 0 leads to the plain return above.
  scrollView.setContentOffset({0, 0});
}

void GVCardContainerView::cardViewControllerDidEndDragging(GVCardViewController&, ScrollView&, bool willDecelerate) {
  if (!verticalScrollView_) return;
  verticalScrollDidEndScrolling();
  // With momentum the decision is left to cardViewControllerWillBeginDecelerating.
  if (!willDecelerate) handleDraggingWithVelocity(scrollDirection(), kDragMargin);
}

void GVCardContainerView::cardViewControllerWillBeginDecelerating(GVCardViewController&, ScrollView&) {
  // At full height the card keeps its momentum and scrolls on; below it, the sheet has to settle
  // in a mode.
  if (verticalScrollView_ && verticalScrollView_->contentOffset().y < fullOffset()) {
    handleDraggingWithVelocity(scrollDirection(), kDragMargin);
  }
}
