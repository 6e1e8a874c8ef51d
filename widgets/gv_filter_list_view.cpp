/*
 * Shows one or two linked tables over a dimming view and reports what the user picks. A nested
 * adapter, Tables, serves both tables and passes their calls on to cellFor, secondLevelRows and
 * chooseRow. These share the entry array, the one-level flag and the two selected indexes: the
 * first index decides which entry fills the second table. Setting an array or picking a
 * first-level row asks for a new layout, and layoutSubviews then sizes the tables, reloads them
 * and scrolls to the selection.
 */
#include "widgets/gv_filter_list_view.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/table_view_cell.hpp"

using namespace platform;

namespace {

const Color kSecondLevelBackground = Color::rgb255(225, 228, 230);
const Color kMarkerColour = Color::rgb255(46, 123, 228);
const Color kSelectedSecondRow = Color::rgb255(204, 204, 204);
constexpr double kLabelInset = 38;

bool isPortrait() {
  const auto orientation = Application::sharedApplication().statusBarOrientation();
  return orientation == InterfaceOrientationPortrait || orientation == InterfaceOrientationPortraitUpsideDown;
}

}  // namespace

// The data source and delegate of both tables; owned by the list view, which it points back to.
class GVFilterListView::Tables : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Tables(GVFilterListView* owner) : owner_(owner) {}
  // Called when the list view is destroyed. If a table still holds this adapter afterwards, its
  // calls find a null owner and get zero rows or a blank cell instead of reaching a dead object.
  void forget() { owner_ = nullptr; }

  int tableViewNumberOfRowsInSection(TableView& table, int) override {
    if (!owner_) return 0;
    if (&table == owner_->l1TableView_.get()) return static_cast<int>(owner_->arr_.size());
    return owner_->secondLevelRows();
  }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
    if (!owner_) return std::make_shared<TableViewCell>();
    return owner_->cellFor(table, path.row);
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return kRowHeight; }
  void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
    if (owner_) owner_->chooseRow(table, path.row);
  }

 private:
  GVFilterListView* owner_;
};

GVFilterListView::GVFilterListView(const Rect& frame) : View(frame), tables_(std::make_shared<Tables>(this)) {
  const Size screen = screenSize();
  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  setUserInteractionEnabled(true);
  setClipsToBounds(false);

  dimmView_ = std::make_shared<View>(Rect(0, 0, screen.width, screen.height));
  dimmView_->setHidden(true);
  dimmView_->setBackgroundColor(Color::rgba(0, 0, 0, 0.5));
  addSubview(dimmView_);

  // These frames are only a starting point; layoutSubviews replaces them with ones measured from
  // this view's own origin.
  const Rect left(frame.x(), frame.y(), screen.width / 2, frame.height() - kPortraitReserve);
  const Rect right(frame.x() + screen.width / 2, frame.y(), screen.width / 2, frame.height() - kPortraitReserve);
  l1TableView_ = std::make_shared<TableView>(left);
  l2BgView_ = std::make_shared<View>(right);
  l2BgView_->setBackgroundColor(kSecondLevelBackground);
  l2TableView_ = std::make_shared<TableView>(right);
  l2TableView_->setBackgroundColor(kSecondLevelBackground);
  for (auto* table : {l1TableView_.get(), l2TableView_.get()}) {
    table->setDataSource(tables_);
    table->setDelegate(tables_);
    table->setSeparatorInset(EdgeInsets{});
  }
  addSubview(l1TableView_);
  addSubview(l2BgView_);
  addSubview(l2TableView_);
}

GVFilterListView::~GVFilterListView() { tables_->forget(); }

Size GVFilterListView::screenSize() {
  const Size size = Screen::mainScreen().bounds().size;
  const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
  // The sides are sorted first, so the result does not depend on whether the screen reports
  // rotated bounds: 320 by 568 and 568 by 320 both give 568 by 320 in landscape.
  return isPortrait() ? Size{shorter, longer} : Size{longer, shorter};
}

void GVFilterListView::showInView(View& view, const View* belowSubview) {
  assertMainThread("GVFilterListView::showInView");
  dimmView_->setHidden(false);
  setHidden(false);
  // Needs the list view to be owned by a shared_ptr already, so it cannot be shown as a plain
  // stack object.
  auto self = shared_from_this();
  // The sibling counts only if it is a direct child of the target view; otherwise, or when it is
  // null, the list goes on top.
  if (belowSubview && belowSubview->superview() == &view) {
    view.insertSubviewBelow(self, belowSubview);
  } else {
    view.addSubview(self);
  }
}

void GVFilterListView::setArray(const std::vector<Entry>& array) {
  assertMainThread("GVFilterListView::setArray");
  if (array.empty()) return;
  // The first entry alone sets the mode for the whole array. When it is neither kind, the method
  // returns before anything is changed, so the old entries and selection stay.
  if (std::holds_alternative<std::string>(array.front())) {
    bLevel1Flag_ = true;
  } else if (std::holds_alternative<std::shared_ptr<GVFilterListItem>>(array.front())) {
    bLevel1Flag_ = false;
  } else {
    return;
  }
  iIndex1_ = 0;
  iIndex2_ = -1;
  arr_ = array;
  setNeedsLayout();
}

void GVFilterListView::resetIndex() {
  iIndex1_ = 0;
  iIndex2_ = -1;
  // A hidden or detached list only stores the new indexes; its tables are not reloaded here.
  if (!isHidden() && superview()) {
    if (!l1TableView_->isHidden()) l1TableView_->reloadData();
    if (!l2TableView_->isHidden()) l2TableView_->reloadData();
  }
}

void GVFilterListView::setIndex(int32_t l1, int32_t l2) {
  assertMainThread("GVFilterListView::setIndex");
  // An index outside the array falls back to the first entry: with three entries, 3 and -1 both
  // become 0.
  iIndex1_ = l1 >= 0 && l1 < static_cast<int32_t>(arr_.size()) ? l1 : 0;
  l1TableView_->reloadData();
  if (bLevel1Flag_) return;
  const GVFilterListItem* entry = entryAt(iIndex1_);
  // The second index is checked against the entry just chosen, so the first index has to be
  // settled before this. A value that does not fit becomes 0, not the -1 that resetIndex uses for
  // no selection.
  if (entry && entry->vCategory_l2 && l2 >= 0 && l2 < static_cast<int32_t>(entry->vCategory_l2->size())) {
    iIndex2_ = l2;
    l2TableView_->reloadData();
  } else {
    iIndex2_ = 0;
  }
}

// Returns null for an index out of range, for a plain string and for an empty pointer, so callers
// need just one test. The pointer belongs to arr_ and must not be kept once the array is replaced.
const GVFilterListItem* GVFilterListView::entryAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(arr_.size())) return nullptr;
  const auto* item = std::get_if<std::shared_ptr<GVFilterListItem>>(&arr_[index]);
  return item ? item->get() : nullptr;
}

int32_t GVFilterListView::secondLevelRows() const {
  if (bLevel1Flag_) return 0;
  const GVFilterListItem* entry = entryAt(iIndex1_);
  if (!entry || !entry->vCategory_l2) return 0;
  // An empty second level counts as one row, for which cellFor supplies the kAllEntries text; an
  // absent one gives no rows.
  return entry->vCategory_l2->empty() ? 1 : static_cast<int32_t>(entry->vCategory_l2->size());
}

void GVFilterListView::layoutSubviews() {
  View::layoutSubviews();
  const Size screen = screenSize();
  dimmView_->setFrame(Rect(0, 0, screen.width, screen.height));
  const double reserve = isPortrait() ? kPortraitReserve : kLandscapeReserve;
  double column = screen.width;
  l2TableView_->setHidden(bLevel1Flag_);
  l2BgView_->setHidden(bLevel1Flag_);
  if (!bLevel1Flag_) column = screen.width / 2;
  // The list is as tall as its rows until it reaches the reserve at the bottom. In portrait with
  // bounds 480 high, 5 entries give 200, while 12 entries would need 480 and are cut to 396, so
  // the table scrolls.
  const double height = std::min(bounds().height() - reserve, kRowHeight * static_cast<double>(arr_.size()));
  l1TableView_->setFrame(Rect(0, 0, column, height));
  // The background takes the full list height because the second table may be shorter: beside a
  // 400-point list, 3 areas fill 120 points and this view colours the other 280.
  l2BgView_->setFrame(Rect(column, 0, column, height));
  if (!bLevel1Flag_ && entryAt(iIndex1_)) {
    const GVFilterListItem* entry = entryAt(iIndex1_);
    const double rows = entry->vCategory_l2 ? static_cast<double>(entry->vCategory_l2->size()) : 0;
    const double secondHeight = rows > 0 ? std::min(height, kRowHeight * rows) : 0;
    l2TableView_->setFrame(Rect(column, 0, column, secondHeight));
  }
  if (!l1TableView_->isHidden()) {
    // Reload before scrolling, so that the target row is looked up in the current entries and not
    // in those of the last load.
    l1TableView_->reloadData();
    if (iIndex1_ >= 0 && iIndex1_ < static_cast<int32_t>(arr_.size())) {
      l1TableView_->scrollToRowAtIndexPath(IndexPath::forRow(iIndex1_, 0), TableViewScrollPositionNone, true);
    }
  }
  if (!l2TableView_->isHidden()) {
    l2TableView_->reloadData();
    const int32_t rows = secondLevelRows();
    if (iIndex2_ >= 0 && iIndex2_ < rows) {
      l2TableView_->scrollToRowAtIndexPath(IndexPath::forRow(iIndex2_, 0), TableViewScrollPositionNone, true);
    } else if (rows > 0) {
      l2TableView_->scrollToRowAtIndexPath(IndexPath::forRow(0, 0), TableViewScrollPositionNone, true);
    }
  }
}

std::shared_ptr<TableViewCell> GVFilterListView::cellFor(TableView& table, int32_t row) {
  const std::string identifier(kCellIdentifier);
  const bool first = &table == l1TableView_.get();
  // Each table is asked for its own reusable cells, so the marker, added only for the first table,
  // does not turn up in the second.
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(TableViewCellSelectionStyleGray);
    auto label = std::make_shared<Label>(Rect());
    label->setTag(kLabelTag);
    label->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1));
    label->setFont(Font::systemFont(14));
    label->setTextAlignment(TextAlignment::Left);
    label->setNumberOfLines(1);
    label->setLineBreakMode(LineBreakMode::TruncatingTail);
    label->setBackgroundColor(std::nullopt);
    label->setAutoresizingMask(ViewAutoresizingFlexibleHeight);
    cell->contentView().addSubview(label);
    if (first) {
      auto marker = std::make_shared<View>(Rect(0, 0, 4, kRowHeight));
      marker->setTag(kMarkerTag);
      marker->setOpaque(true);
      marker->setBackgroundColor(kMarkerColour);
      cell->contentView().addSubview(marker);
    }
  }
  const double width = table.bounds().width();
  // Set on reused cells too, since the column width changes with rotation and between one-level
  // and two-level mode.
  cell->setFrame(Rect(0, cell->frame().y(), width, kRowHeight));
  auto* label = dynamic_cast<Label*>(cell->contentView().viewWithTag(kLabelTag));
  if (label) {
    label->setFrame(Rect(kLabelInset, 0, width - kLabelInset, kRowHeight));
    // Lifts the label 2 points above the middle: its centre lies at 18 in a 40-point row.
    label->setCenter({label->center().x, kRowHeight / 2 - 2});
  }
  if (first) {
    std::string text;
    if (row >= 0 && row < static_cast<int32_t>(arr_.size())) {
      if (const auto* s = std::get_if<std::string>(&arr_[row])) text = *s;
      if (const GVFilterListItem* entry = entryAt(row)) text = entry->sCategory_l1;
    }
    if (label) label->setText(text);
    const bool selected = row == iIndex1_;
    cell->contentView().setBackgroundColor(selected ? kSecondLevelBackground : Color::whiteColor());
    // Both states are set each time, because a reused cell may still show the marker of a row that
    // was selected.
    if (View* marker = cell->contentView().viewWithTag(kMarkerTag)) marker->setHidden(!selected);
  } else {
    cell->contentView().setBackgroundColor(row == iIndex2_ ? kSelectedSecondRow : kSecondLevelBackground);
    std::string text;
    if (const GVFilterListItem* entry = entryAt(iIndex1_); entry && entry->vCategory_l2) {
      text = entry->vCategory_l2->empty()                                      ? std::string(kAllEntries)
             : row >= 0 && row < static_cast<int32_t>(entry->vCategory_l2->size()) ? (*entry->vCategory_l2)[row]
                                                                               : std::string();
    }
    if (label) label->setText(text);
  }
  return cell;
}

void GVFilterListView::chooseRow(TableView& table, int32_t row) {
  const bool first = &table == l1TableView_.get();
  if (first) {
    iIndex1_ = row;
  } else {
    iIndex2_ = row;
  }
  // Locks the weak delegate once, which keeps it alive through the calls below; it may be null.
  auto listener = delegate();
  if (bLevel1Flag_) {
    l1TableView_->reloadData();
    if (listener) listener->didSelectAtIndex(*this, iIndex1_, iIndex2_);
    return;
  }
  if (first) {
    l1TableView_->reloadData();
    // The old second index belonged to the previous entry, so it is cleared before the second
    // table is filled again.
    iIndex2_ = -1;
    const GVFilterListItem* entry = entryAt(iIndex1_);
    // An entry that has a second level, even an empty one, is not reported yet; the delegate hears
    // of it when a second-level row is chosen.
    if (entry && !entry->vCategory_l2 && listener) listener->didSelectAtIndex(*this, iIndex1_, -1);
    // The second table's height depends on the chosen entry's row count, so new data alone is not
    // enough.
    setNeedsLayout();
    l2TableView_->reloadData();
    return;
  }
  if (listener) listener->didSelectAtIndex(*this, iIndex1_, iIndex2_);
  l2TableView_->reloadData();
}

void GVFilterListView::touchesEnded(const TouchSet& touches, const Event*) {
  if (touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  if (!dimmView_->frame().contains(p)) return;
  // Hidden before the delegate is told, so the delegate already sees a closed list. Only the first
  // touch is examined.
  setHidden(true);
  if (auto listener = delegate()) listener->cancelSelect(*this);
}
