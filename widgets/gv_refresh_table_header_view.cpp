/*
 * Drives a pull-to-refresh header through three states: normal, pulling and loading. The table's
 * owner forwards scrolling, the end of a drag and the end of loading; the first two read the
 * content offset, which is negative while the table is pulled down, and choose the state. setState
 * brings text, arrow and spinner in line with it. The delegate is held weakly, is asked whether
 * loading is under way and is told when a refresh starts.
 */
#include "widgets/gv_refresh_table_header_view.hpp"

#include <algorithm>
#include <numbers>

#include "core/gv_nsstring.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"

using namespace platform;

namespace {
constexpr double kFlipSeconds = 0.18;
constexpr double kInsetSeconds = 0.2;
constexpr double kReturnSeconds = 1.2;
}  // namespace

GVRefreshTableHeaderView::GVRefreshTableHeaderView(const Rect& frame, const Color& textColor) : View(frame) {
  const double width = frame.width();
  const double height = frame.height();
  // Both labels take their height from this 12-point measure and are placed up from the bottom
  // edge: with a line of 14 in a view 400 high, the location label starts at 361 and the status
  // label at 334.
  const double lineHeight = GVNSString::sizeWithFont(*Font::systemFont(12), "刷新").height;
  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  setBackgroundColor(Color::clear());

  auto makeLabel = [&](const Rect& labelFrame, FontRef font) {
    auto label = std::make_shared<Label>(labelFrame);
    label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    label->setFont(std::move(font));
    label->setTextColor(textColor);
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    addSubview(label);
    label->setCenter(Point{width / 2, label->center().y});
    return label;
  };
  curLocationLabel_ = makeLabel(Rect(0, height - lineHeight - 24 - 1, width, lineHeight + 1), Font::systemFont(12));
  statusLabel_ = makeLabel(Rect(0, height - 2 * lineHeight - 36 - 2, width, lineHeight + 1), Font::boldSystemFont(13));

  arrowImage_ = std::make_shared<ImageView>(imageNamed("down.png"));
  arrowImage_->setFrame(Rect(80, height - 70, 22, 22));
  addSubview(arrowImage_);

  lineView_ = std::make_shared<View>(Rect(0, height - 2, width, 1));
  lineView_->setBackgroundColor(Color::rgb255(225, 228, 230));
  lineView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  addSubview(lineView_);

  activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityView_->setFrame(Rect(90, height - 69, 20, 20));
  addSubview(activityView_);

  setState(StateNormal);
}

std::shared_ptr<GVRefreshTableHeaderView> GVRefreshTableHeaderView::initWithExFrame(const Rect& frame) {
  return std::make_shared<GVRefreshTableHeaderView>(frame, Color::black());
}

// The new state is stored last, because the normal case still compares against the old one.
void GVRefreshTableHeaderView::setState(int state) {
  assertMainThread("GVRefreshTableHeaderView::setState");
  switch (state) {
    case StatePulling:
      statusLabel_->setText("松开即可刷新数据");
      View::beginAnimations("clockwiseAnimation");
      View::setAnimationDuration(kFlipSeconds);
      arrowImage_->setTransform(AffineTransform::rotation(std::numbers::pi));
      View::commitAnimations();
      break;
    case StateNormal:
      if (state_ == StatePulling) {
        View::beginAnimations("clockwiseAnimation");
        View::setAnimationDuration(kFlipSeconds);
        arrowImage_->setTransform(AffineTransform::identity());
        View::commitAnimations();
      }
      statusLabel_->setText("下拉刷新");
      activityView_->stopAnimating();
      arrowImage_->setHidden(false);
      // Coming from loading, the hidden arrow still carries the half turn from pulling; this
      // resets it without animation.
      arrowImage_->setTransform(AffineTransform::identity());
      break;
    case StateLoading:
      statusLabel_->setText("加载中...");
      activityView_->startAnimating();
      arrowImage_->setHidden(true);
      break;
    default:
      break;
  }
  state_ = state;
}

bool GVRefreshTableHeaderView::delegateIsLoading() {
  auto delegate = delegate_.lock();
  // A missing delegate counts as not loading.
  return delegate && delegate->refreshTableHeaderDataSourceIsLoading(*this);
}

void GVRefreshTableHeaderView::refreshScrollViewDidScroll(ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  if (state_ == StateLoading) {
    // While loading, the inset follows the pull up to the cap: an offset of -30 asks for 30, and
    // any offset from 0 upward gives 0.
    const double top = std::min(std::max(0.0, -y), kLoadingInsetCap);
    scrollView.setContentInset(EdgeInsets{top, 0, 0, 0});
    return;
  }
  // Only a finger on the table changes the state; coasting and programmatic scrolling do not.
  if (!scrollView.isDragging()) return;
  const bool loading = delegateIsLoading();
  // Both comparisons with the threshold are strict, so an offset exactly on it leaves the state as
  // it is.
  if (state_ == StatePulling && y > kTriggerOffset && y < 0 && !loading) {
    setState(StateNormal);
  } else if (state_ == StateNormal && y < kTriggerOffset && !loading) {
    setState(StatePulling);
  }
  if (scrollView.contentInset().top != 0) scrollView.setContentInset(EdgeInsets{});
}

void GVRefreshTableHeaderView::refreshScrollViewDidEndDragging(ScrollView& scrollView) {
  const bool loading = delegateIsLoading();
  if (scrollView.contentOffset().y <= kTriggerOffset && !loading) {
    // The delegate is told before the state turns to loading, so the call reporting the end of
    // loading must come after this method returns, or loading would overwrite the normal state.
    if (auto delegate = delegate_.lock()) delegate->refreshTableHeaderDidTriggerRefresh(*this);
    setState(StateLoading);
    View::animateWithDuration(kInsetSeconds, [&] { scrollView.setContentInset(EdgeInsets{kLoadingInset, 0, 0, 0}); });
    return;
  }
  // Reached when the drag ended short of the threshold or the delegate was already loading.
  if (startHidde_) refreshSrollToTop();
}

void GVRefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& scrollView) {
  // The inset takes this long to close, while the state returns to normal without waiting for it.
  View::animateWithDuration(kReturnSeconds, [&] { scrollView.setContentInset(EdgeInsets{}); });
  setState(StateNormal);
}

void GVRefreshTableHeaderView::refreshSrollToTop() {
  auto delegate = delegate_.lock();
  // The scroll to top is optional for a delegate, so it is asked first whether it supports it.
  if (delegate && delegate->respondsToRefreshAutoSrollToTop()) delegate->refreshAutoSrollToTop();
}
