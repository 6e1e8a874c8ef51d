/*
 * Shows a row of wheels, each a PickerColumn that scrolls and creates views only for the rows in
 * sight. reloadAllComponents rebuilds the columns from the data source, lays them out, then lets
 * each read its rows and restores the old selections. Scrolling runs tile on each offset change;
 * when a wheel stops, its Snapper calls settle, which goes through columnSettled to the picker's
 * delegate. Selections made in code take a shorter path through select and do not reach the
 * delegate.
 */
#include "platform/ui/picker_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"

namespace platform {

// One wheel: a vertical scroll view whose rows rest with one of them in the middle band.
class PickerColumn : public ScrollView {
 public:
  PickerColumn(PickerView& picker, int component) : picker_(picker), component_(component) {
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceVertical(true);
    setDecelerationRate(ScrollViewDecelerationRateFast);
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    snapper_ = std::make_shared<Snapper>(*this);
    setDelegate(snapper_);
  }

  int rows() const { return rows_; }
  double rowHeight() const { return rowHeight_; }

  // The order matters: geometry needs the new row count and height, the offset needs the insets
  // set by the geometry, and tile needs the final offset. The selection is kept where possible:
  // row 9 becomes row 4 when 5 rows remain, and -1 when none do.
  void reload() {
    auto source = picker_.dataSource();
    auto d = picker_.delegate();
    rows_ = source ? std::max(0, source->pickerViewNumberOfRowsInComponent(picker_, component_)) : 0;
    rowHeight_ = d ? d->pickerViewRowHeightForComponent(picker_, component_).value_or(PickerView::kDefaultRowHeight)
                   : PickerView::kDefaultRowHeight;
    // rowForOffset and tile divide by the height, so zero or less falls back to the default.
    if (rowHeight_ <= 0) rowHeight_ = PickerView::kDefaultRowHeight;
    // Shown views go to the spares, so the delegate is asked afresh for each row while the views
    // themselves can be reused.
    for (auto& [row, view] : shown_) recycle(std::move(view));
    shown_.clear();
    applyGeometry();
    selected_ = rows_ ? std::clamp(selected_, 0, rows_ - 1) : -1;
    if (selected_ >= 0) applyContentOffset(offsetForRow(selected_));
    tile();
  }

  // Insets of half the free height let the first and last rows reach the middle. With a height of
  // 200 and rows of 40, the band starts at 80.
  void applyGeometry() {
    double band = (bounds().height() - rowHeight_) / 2;
    setContentInset({band, 0, band, 0});
    setContentSize({bounds().width(), rowHeight_ * rows_});
  }

  // The offset that puts the row in the band: with rows of 40 and an inset of 80, row 0 rests at
  // -80 and row 3 at 3 * 40 - 80 = 40.
  Point offsetForRow(int row) const { return {0, row * rowHeight_ - contentInset().top}; }
  // The inverse of offsetForRow, rounded to the nearest row: with the same sizes, y = 55 gives 135
  // / 40 = 3.375, so row 3. Bouncing past either end is clamped to the first or last row, and -1
  // means there are no rows.
  int rowForOffset(double y) const {
    if (rows_ == 0) return -1;
    return std::clamp(static_cast<int>(std::lround((y + contentInset().top) / rowHeight_)), 0, rows_ - 1);
  }

  void select(int row, bool animated) {
    if (rows_ == 0) return;
    // The selection changes at once, even when the wheel is still to roll there, so selected()
    // already gives the new row during the animation.
    selected_ = std::clamp(row, 0, rows_ - 1);
    setContentOffset(offsetForRow(selected_), animated);
    tile();
  }
  int selected() const { return rows_ ? selected_ : -1; }

  View* viewForRow(int row) const {
    auto it = shown_.find(row);
    return it == shown_.end() ? nullptr : it->second.get();
  }

  // Works in content coordinates: at offset 40, with a height of 200 and rows of 40, it shows rows
  // 1 to 5. Subtracting 0.001 leaves out row 6, which merely touches the lower edge at 240.
  // Without rows, last is -1, so all views are recycled and none made. Rows that left are recycled
  // first so that the new ones can use their views.
  void tile() {
    Rect visible = bounds();
    int first = std::max(0, static_cast<int>(std::floor(visible.minY() / rowHeight_)));
    int last = std::min(rows_ - 1, static_cast<int>(std::floor((visible.maxY() - 0.001) / rowHeight_)));
    for (auto it = shown_.begin(); it != shown_.end();) {
      if (it->first < first || it->first > last) {
        recycle(std::move(it->second));
        it = shown_.erase(it);
      } else {
        ++it;
      }
    }
    auto d = picker_.delegate();
    for (int row = first; row <= last; ++row) {
      if (shown_.count(row)) continue;
      std::shared_ptr<View> reuse;
      if (!spare_.empty()) {
        reuse = std::move(spare_.back());
        spare_.pop_back();
      }
      // The delegate may refill the spare view or return one of its own. When it returns null, the
      // row becomes a label with the delegate's title, reusing the spare only if that is a Label.
      std::shared_ptr<View> view = d ? d->pickerViewViewForRow(picker_, row, component_, reuse) : nullptr;
      if (!view) {
        auto label = std::dynamic_pointer_cast<Label>(reuse);
        if (!label) label = std::make_shared<Label>();
        label->setText(d ? d->pickerViewTitleForRow(picker_, row, component_).value_or("") : "");
        label->setFont(Font::systemFont(21));
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(std::nullopt);
        label->setOpaque(false);
        view = label;
      }
      Size s = view->frame().size;
      // A view without a size fills the row, and a larger one is cut to it; the result is centred.
      // A 60 by 20 view for row 2, in a column 100 wide with rows of 40, lands at x = 20, y = 80 +
      // 10 = 90.
      double width = s.width > 0 ? std::min(s.width, bounds().width()) : bounds().width();
      double height = s.height > 0 ? std::min(s.height, rowHeight_) : rowHeight_;
      view->setFrame(Rect((bounds().width() - width) / 2, row * rowHeight_ + (rowHeight_ - height) / 2, width, height));
      if (view->superview() != this) addSubview(view);
      shown_[row] = view;
    }
  }

  // Takes the row from where the wheel actually stands, since a drag does not update selected_ on
  // its way.
  void settle() {
    int row = rowForOffset(contentOffset().y);
    if (row < 0) return;
    selected_ = row;
    picker_.columnSettled(component_, row);
  }

 protected:
  void contentOffsetDidChange() override { tile(); }

 private:
  // Chooses where a flick ends (on a row) and reports the row the wheel stopped on.
  class Snapper : public ScrollViewDelegate {
   public:
    explicit Snapper(PickerColumn& column) : column_(column) {}
    void scrollViewWillEndDragging(ScrollView&, Point, Point& target) override {
      // Coasting ends on the row nearest to where it would have stopped.
      int row = column_.rowForOffset(target.y);
      // Moving the target makes the coasting itself end on a row, instead of a second correcting
      // movement after the stop.
      if (row >= 0) target = column_.offsetForRow(row);
    }
    void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override {
      // A drag released without speed has no deceleration to wait for, so it settles here;
      // otherwise scrollViewDidEndDecelerating does it, and each drag that comes to rest is
      // reported once.
      if (!decelerate) column_.settle();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { column_.settle(); }

   private:
    PickerColumn& column_;
  };

  void recycle(std::shared_ptr<View> view) {
    view->removeFromSuperview();
    // At most 8 spares are kept; further views are let go.
    if (spare_.size() < 8) spare_.push_back(std::move(view));
  }

  PickerView& picker_;
  int component_;
  int rows_ = 0;
  double rowHeight_ = PickerView::kDefaultRowHeight;
  // Starts at 0, so the first reload that finds rows selects the first one.
  int selected_ = 0;
  std::map<int, std::shared_ptr<View>> shown_;
  std::vector<std::shared_ptr<View>> spare_;
  std::shared_ptr<Snapper> snapper_;
};

PickerView::PickerView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
}

PickerView::~PickerView() = default;

// Answers from the column's last reload, not from the data source, so a changed source shows only
// after a reload.
int PickerView::numberOfRowsInComponent(int component) const {
  if (component < 0 || component >= numberOfComponents()) return 0;
  return columns_[static_cast<size_t>(component)]->rows();
}

Size PickerView::rowSizeForComponent(int component) const {
  if (component < 0 || component >= numberOfComponents()) return {};
  auto widths = componentWidths();
  return {widths[static_cast<size_t>(component)], columns_[static_cast<size_t>(component)]->rowHeight()};
}

View* PickerView::viewForRow(int row, int component) const {
  if (component < 0 || component >= numberOfComponents()) return nullptr;
  return columns_[static_cast<size_t>(component)]->viewForRow(row);
}

// Widths from the delegate are kept as given, with negative ones raised to 0, and the open columns
// share what is left. With 300 available and one of three columns asking for 100, the other two
// get 100 each; if the fixed ones use up everything, the open ones get 0. The -1 marks an open
// column until the share is known.
std::vector<double> PickerView::componentWidths() const {
  size_t count = columns_.size();
  std::vector<double> widths(count, 0);
  if (count == 0) return widths;
  auto d = delegate();
  double available = bounds().width() - 2 * kSideMargin - kComponentGap * static_cast<double>(count - 1);
  double given = 0;
  size_t open = 0;
  for (size_t i = 0; i < count; ++i) {
    auto w = d ? d->pickerViewWidthForComponent(const_cast<PickerView&>(*this), static_cast<int>(i)) : std::nullopt;
    if (w) {
      widths[i] = std::max(0.0, *w);
      given += widths[i];
    } else {
      widths[i] = -1;
      ++open;
    }
  }
  double share = open ? std::max(0.0, available - given) / static_cast<double>(open) : 0;
  for (double& w : widths) {
    if (w < 0) w = share;
  }
  return widths;
}

void PickerView::reloadAllComponents() {
  auto source = dataSource();
  int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;
  std::vector<int> selections;
  // Read before the old columns are dropped; a column without rows gives -1 and is not restored
  // below.
  for (auto& column : columns_) selections.push_back(column->selected());
  for (auto& column : columns_) column->removeFromSuperview();
  columns_.clear();
  for (int c = 0; c < count; ++c) {
    auto column = std::make_shared<PickerColumn>(*this, c);
    columns_.push_back(column);
    addSubview(column);
  }
  // The columns need their frames before reload, which works out insets and visible rows from
  // their bounds.
  layoutSubviews();
  for (int c = 0; c < count; ++c) {
    auto& column = columns_[static_cast<size_t>(c)];
    column->reload();
    if (static_cast<size_t>(c) < selections.size() && selections[static_cast<size_t>(c)] >= 0) {
      column->select(selections[static_cast<size_t>(c)], false);
    }
  }
}

void PickerView::reloadComponent(int component) {
  if (component < 0 || component >= numberOfComponents()) return;
  columns_[static_cast<size_t>(component)]->reload();
}

void PickerView::selectRow(int row, int component, bool animated) {
  if (component < 0 || component >= numberOfComponents()) return;
  columns_[static_cast<size_t>(component)]->select(row, animated);
}

int PickerView::selectedRowInComponent(int component) const {
  if (component < 0 || component >= numberOfComponents()) return -1;
  return columns_[static_cast<size_t>(component)]->selected();
}

void PickerView::columnSettled(int component, int row) {
  // Settle exactly on the row, then tell.
  columns_[static_cast<size_t>(component)]->select(row, false);
  if (auto d = delegate()) d->pickerViewDidSelectRow(*this, row, component);
}

void PickerView::layoutSubviews() {
  auto widths = componentWidths();
  double total = 0;
  for (double w : widths) total += w;
  total += kComponentGap * static_cast<double>(widths.empty() ? 0 : widths.size() - 1);
  double x = std::max(kSideMargin, (bounds().width() - total) / 2);
  for (size_t i = 0; i < columns_.size(); ++i) {
    auto& column = columns_[i];
    Rect f(x, 0, widths[i], bounds().height());
    // A column whose frame is unchanged is left alone; selecting again would pull a wheel in
    // motion back to its old row. For a changed frame the geometry comes first, because select
    // computes its offset from the inset.
    if (!(column->frame() == f)) {
      column->setFrame(f);
      column->applyGeometry();
      if (column->selected() >= 0) column->select(column->selected(), false);
      column->tile();
    }
    x += widths[i] + kComponentGap;
  }
}

void PickerView::drawRect(BitmapContext&, const Rect&) {}

void PickerView::drawOverSubviews(BitmapContext& context, const Rect&) {
  // Rows away from the middle fade towards the edges; the band has hairlines above and below.
  Rect b = bounds();
  // The band takes its height from the first column, also when other columns use a different one.
  double rowHeight = columns_.empty() ? kDefaultRowHeight : columns_.front()->rowHeight();
  double bandTop = (b.height() - rowHeight) / 2;
  context.save();
  int steps = 12;
  // Paints 12 strips inward from the top and bottom edges at once, each fainter than the last:
  // white at 0.7 on the edge, 0.35 at the seventh strip and about 0.06 beside the band. With a
  // bandTop of 80 each strip is about 6.7 high.
  for (int i = 0; i < steps; ++i) {
    double alpha = 0.7 * (1.0 - static_cast<double>(i) / steps);
    double h = bandTop / steps;
    context.setFillColor(Color::white(1, alpha));
    context.fillRect(Rect(0, i * h, b.width(), h));
    context.fillRect(Rect(0, b.height() - (i + 1) * h, b.width(), h));
  }
  context.setFillColor(Color::rgb255(200, 199, 204));
  context.fillRect(Rect(0, bandTop, b.width(), 0.5));
  context.fillRect(Rect(0, bandTop + rowHeight - 0.5, b.width(), 0.5));
  if (showsSelectionIndicator_) {
    context.setFillColor(Color::rgb255(0, 122, 255, 0.08));
    context.fillRect(Rect(0, bandTop, b.width(), rowHeight));
  }
  context.restore();
}

}  // namespace platform
