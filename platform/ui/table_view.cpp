/*
 * Stacks sections and rows vertically in content coordinates and keeps live cells just for the
 * rows that meet the visible bounds. rebuildGeometry asks the data source and delegate for counts,
 * titles and heights and caches the positions; tile compares the rows in view with visible_,
 * recycles cells that left and requests missing ones, and scrolling repeats that step without
 * measuring again. Insertions, deletions and reloads gather in pending_, are checked against the
 * data source's new counts and then applied by translating old index paths into new ones, so the
 * data source must hold its new contents before the outermost update ends. Selection, the row
 * under the finger and the open delete button are stored as index paths, so each change of the
 * rows has to translate or drop them.
 */
#include "platform/ui/table_view.hpp"

#include <algorithm>

#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"

namespace platform {

namespace {

const Color kGroupedBackground = Color::rgb255(239, 239, 244);
const Color kPlainHeaderBackground = Color::rgb255(247, 247, 247);
const Color kSectionTitleGray = Color::rgb255(109, 109, 114);
constexpr double kGroupedTitleExtra = 28;  // room a grouped section's title adds above the rows
constexpr size_t kPoolLimit = 32;          // spare cells kept per reuse identifier

}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 22 : 10),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 22 : 10) {
  setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : kGroupedBackground);
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
  swipe_ = std::make_shared<SwipeGestureRecognizer>();
  swipe_->setDirection(SwipeGestureRecognizerDirectionLeft | SwipeGestureRecognizerDirectionRight);
  // The callback captures a raw this, which is why the destructor removes the target: another
  // owner of the recognizer could otherwise call into a destroyed table.
  swipe_->addTarget(this, [this](GestureRecognizer& r) {
    if (r.state() == GestureRecognizerStateRecognized) handleSwipe();
  });
  addGestureRecognizer(swipe_);
}

TableView::~TableView() {
  // The delayed highlight queued by touchesBegan captures this, so it must be cancelled before the
  // table's memory goes away.
  RunLoop::main().cancelPerforms(this);
  swipe_->removeTarget(this);
  // Cells kept elsewhere must not reach back into a table that is gone.
  for (auto& [path, cell] : visible_) cell->table_ = nullptr;
  for (auto& [identifier, pool] : reusePool_) {
    for (auto& cell : pool) cell->table_ = nullptr;
  }
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  // Clearing loaded_ makes the next layout pass run a full reloadData. Until then scrolling does
  // no tiling and row or section changes are ignored, so cells of the old source are not mixed
  // with the new one.
  loaded_ = false;
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  tableDelegate_ = delegate;
  // One object serves as both table and scroll delegate. The lock gives a shared pointer that
  // converts to the base type; an expired delegate becomes an empty one.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
  invalidateGeometry();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(view);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // The header's height is the top of section 0, so replacing the header shifts each section and
  // the cached positions must be computed again.
  invalidateGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(view);
  if (tableFooterView_) addSubview(tableFooterView_);
  invalidateGeometry();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  // Index 0 is the rearmost place. tile counts on it and inserts cells at index 1 while a
  // background view exists.
  if (backgroundView_) insertSubview(backgroundView_, 0);
  setNeedsLayout();
}

void TableView::setFrame(const Rect& frame) {
  // The content size stores the width, and a delegate may derive row heights from it, so a new
  // width drops the cached geometry. A new height alone leaves the row positions as they are.
  double oldWidth = bounds().width();
  ScrollView::setFrame(frame);
  if (bounds().width() != oldWidth) invalidateGeometry();
}

// Geometry ------------------------------------------------------------------------------------

void TableView::invalidateGeometry() {
  // Only marks the cache stale. The rebuild happens at the next layout, tile or
  // scrollToRowAtIndexPath, so several changes in a row cost one measuring pass.
  geometryValid_ = false;
  setNeedsLayout();
}

double TableView::sectionsTop() const { return tableHeaderView_ ? tableHeaderView_->frame().height() : 0; }

// Walks the sections with a running y, recording where each header, row and footer begins.
// Example: a plain section with no table header above it, a 22-point header, three rows of 44 and
// no footer gets row tops 22, 66 and 110 and a bottom of 154, which is the top of the next
// section.
void TableView::rebuildGeometry() {
  auto source = dataSource();
  auto d = tableDelegate();
  sections_.clear();
  int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
  double y = sectionsTop();
  for (int s = 0; s < count; ++s) {
    SectionGeometry g;
    g.top = y;
    g.headerTitle = source->tableViewTitleForHeaderInSection(*this, s);
    g.footerTitle = source->tableViewTitleForFooterInSection(*this, s);
    // An empty optional means the delegate leaves the height to the table, while 0 is a real
    // answer that hides the header.
    std::optional<double> header = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
    if (!header) {
      // In the plain style a header without a title has height only if the delegate supplies a
      // view, so the view has to be requested while measuring. It is cached, and
      // placeSupplementaryViews reuses it instead of asking for a second one.
      if (d && !headerViews_.count(s)) {
        if (auto view = d->tableViewViewForHeaderInSection(*this, s)) headerViews_[s] = view;
      }
      bool hasHeader = g.headerTitle || headerViews_.count(s);
      if (style_ == TableViewStyle::Plain) {
        header = hasHeader ? sectionHeaderHeight_ : 0;
      } else {
        // A grouped section keeps its gap even without a title: with the constructor's default of
        // 10 it takes 10 points untitled and 10 + 28 = 38 titled.
        header = sectionHeaderHeight_ + (g.headerTitle ? kGroupedTitleExtra : 0);
      }
    }
    std::optional<double> footer = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
    if (!footer) {
      if (style_ == TableViewStyle::Plain) {
        footer = g.footerTitle ? sectionFooterHeight_ : 0;
      } else {
        footer = sectionFooterHeight_ + (g.footerTitle ? kGroupedTitleExtra : 0);
      }
    }
    // Negative heights count as 0, here and for rows below. That keeps rowTops in ascending order,
    // which the binary search in indexPathsForRowsInRect depends on.
    g.headerHeight = std::max(0.0, *header);
    g.footerHeight = std::max(0.0, *footer);
    y += g.headerHeight;
    int rows = std::max(0, source->tableViewNumberOfRowsInSection(*this, s));
    g.rowTops.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
      g.rowTops.push_back(y);
      g.rowHeights.push_back(std::max(0.0, h.value_or(rowHeight_)));
      y += g.rowHeights.back();
    }
    y += g.footerHeight;
    g.bottom = y;
    sections_.push_back(std::move(g));
  }
  double footerHeight = tableFooterView_ ? tableFooterView_->frame().height() : 0;
  setContentSize({bounds().width(), y + footerHeight});
  geometryValid_ = true;
}

// An invalid section reports 0 rows, so a path with a bad section fails here before anything is
// indexed with it.
bool TableView::hasRow(const IndexPath& path) const { return path.row >= 0 && path.row < numberOfRowsInSection(path.section); }

int TableView::numberOfRowsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].rowTops.size());
}

Rect TableView::rectForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect::zero();
  const auto& g = sections_[static_cast<size_t>(section)];
  return Rect(0, g.top, bounds().width(), g.bottom - g.top);
}

Rect TableView::rectForHeaderInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect::zero();
  const auto& g = sections_[static_cast<size_t>(section)];
  return Rect(0, g.top, bounds().width(), g.headerHeight);
}

Rect TableView::rectForFooterInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect::zero();
  const auto& g = sections_[static_cast<size_t>(section)];
  return Rect(0, g.bottom - g.footerHeight, bounds().width(), g.footerHeight);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& path) const {
  if (!hasRow(path)) return Rect::zero();
  const auto& g = sections_[static_cast<size_t>(path.section)];
  return Rect(0, g.rowTops[static_cast<size_t>(path.row)], bounds().width(), g.rowHeights[static_cast<size_t>(path.row)]);
}

// Returns paths in ascending section and row order. Both edges are exclusive, so a row that merely
// touches the rectangle is left out, and rows of height 0 are left out too, which means they never
// get a cell from tile.
IndexPaths TableView::indexPathsForRowsInRect(const Rect& rect) const {
  IndexPaths paths;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& g = sections_[s];
    if (g.bottom <= rect.minY() || g.top >= rect.maxY()) continue;
    // upper_bound finds the first row that starts below the top edge; the row before it is the one
    // that may cover that edge. With tops 22, 66 and 110 and a top edge at 70 it finds index 2,
    // and stepping back gives row 1, which spans 66 to 110.
    auto first = std::upper_bound(g.rowTops.begin(), g.rowTops.end(), rect.minY());
    size_t r = first == g.rowTops.begin() ? 0 : static_cast<size_t>(first - g.rowTops.begin()) - 1;
    for (; r < g.rowTops.size() && g.rowTops[r] < rect.maxY(); ++r) {
      if (g.rowTops[r] + g.rowHeights[r] > rect.minY() && g.rowHeights[r] > 0) {
        paths.push_back({static_cast<int>(s), static_cast<int>(r)});
      }
    }
  }
  return paths;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
  if (point.x < 0 || point.x >= bounds().width()) return std::nullopt;
  // The rectangle needs some height: for a point exactly on a row's top at 66, a height of 0 would
  // make the test "66 < 66" fail and miss the row. The tiny height finds it without reaching the
  // next row in normal layouts.
  for (const IndexPath& path : indexPathsForRowsInRect(Rect(point.x, point.y, 1, 1e-6))) {
    if (rectForRowAtIndexPath(path).contains(point)) return path;
  }
  return std::nullopt;
}

// Searches only the cells on screen. A cell that was recycled or is still animating out yields no
// path, which lets the button handlers ignore late taps from it.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [path, c] : visible_) {
    if (c.get() == &cell) return path;
  }
  return std::nullopt;
}

// visible_ is ordered by path, so the result runs from top to bottom.
IndexPaths TableView::indexPathsForVisibleRows() const {
  IndexPaths paths;
  for (const auto& entry : visible_) paths.push_back(entry.first);
  return paths;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> cells;
  for (const auto& entry : visible_) cells.push_back(entry.second);
  return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& path) const {
  // A null result can also mean that the row exists but is scrolled out of view, so callers must
  // not take it for a missing row.
  auto it = visible_.find(path);
  return it == visible_.end() ? nullptr : it->second;
}

View* TableView::headerViewForSection(int section) const {
  auto it = headerViews_.find(section);
  return it == headerViews_.end() ? nullptr : it->second.get();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& path, TableViewScrollPosition position, bool animated) {
  // The caller may have just changed a header or the width, and a stale cache would give the row's
  // old position.
  if (!geometryValid_) rebuildGeometry();
  Rect row = rectForRowAtIndexPath(path);
  // The zero rectangle is the sign for a missing row. An existing row of height 0 still has the
  // table's width, so it is not mistaken for one.
  if (row.isEmpty() && row == Rect::zero()) return;
  double height = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPositionTop: y = row.y(); break;
    case TableViewScrollPositionMiddle: y = row.midY() - height / 2; break;
    case TableViewScrollPositionBottom: y = row.maxY() - height; break;
    default:
      // Without a requested position the table moves as little as needed. With a view height of
      // 400 and an offset of 100, a row from 480 to 524 ends below 500, so the offset becomes 524
      // - 400 = 124; a row already fully in view changes nothing.
      if (row.y() < y) {
        y = row.y();
      } else if (row.maxY() > y + height) {
        y = row.maxY() - height;
      }
      break;
  }
  // Rows near either end cannot reach the requested position without scrolling past the content,
  // so the offset stops at the limit.
  y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
  setContentOffset({contentOffset().x, y}, animated);
}

// Cells ---------------------------------------------------------------------------------------

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = reusePool_.find(identifier);
  // Null tells the data source that it has to create a cell itself.
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

// Takes a cell off the table and undoes the state the table put on it, so that its next row starts
// clean. The caller is responsible for removing the cell from visible_.
void TableView::enqueue(std::shared_ptr<TableViewCell> cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  cell->hideDeleteConfirmation();
  // animateOut fades cells to 0, and a reused cell would stay invisible without this.
  cell->setAlpha(1);
  // A cell without an identifier could not be asked for again, so the table just lets go of its
  // reference. The same happens to cells beyond the pool limit.
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = reusePool_[cell->reuseIdentifier()];
  if (pool.size() < kPoolLimit) pool.push_back(std::move(cell));
}

// The result depends on the row's place in its section, so a cell must be decorated again whenever
// rows around it come or go, for example when a deletion makes it the last row.
void TableView::decorateCell(TableViewCell& cell, const IndexPath& path) {
  int rows = numberOfRowsInSection(path.section);
  bool last = path.row == rows - 1;
  cell.separatorStyle_ = separatorStyle_;
  cell.separatorColor_ = separatorColor_;
  // An explicit inset wins. Otherwise the line starts 15 points in, except under the last row of a
  // grouped section, where it runs from the edge to close the group.
  cell.separatorLeftInset_ = separatorInset_ ? separatorInset_->left : style_ == TableViewStyle::Grouped && last ? 0 : 15;
  cell.separatorRightInset_ = separatorInset_ ? separatorInset_->right : 0;
  cell.drawsTopSeparator_ = style_ == TableViewStyle::Grouped && path.row == 0;
  cell.setNeedsDisplay();
}

void TableView::decorateVisibleCells() {
  for (auto& [path, cell] : visible_) decorateCell(*cell, path);
}

void TableView::placeCell(TableViewCell& cell, const IndexPath& path) {
  Rect r = rectForRowAtIndexPath(path);
  cell.setFrame(r);
}

std::shared_ptr<View> TableView::makeSectionTitleView(const std::string& title, bool header) {
  auto container = std::make_shared<View>();
  auto label = std::make_shared<Label>();
  label->setText(title);
  label->setBackgroundColor(std::nullopt);
  label->setOpaque(false);
  if (style_ == TableViewStyle::Plain) {
    container->setBackgroundColor(kPlainHeaderBackground);
    label->setFont(Font::boldSystemFont(15));
    label->setTextColor(Color::rgb255(40, 40, 40));
    label->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  } else {
    container->setBackgroundColor(std::nullopt);
    container->setOpaque(false);
    label->setFont(Font::systemFont(14));
    label->setTextColor(kSectionTitleGray);
    label->setNumberOfLines(0);
    label->setAutoresizingMask(header ? ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin
                                      : ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleBottomMargin);
  }
  // placeSupplementaryViews finds the label by this tag to set its margins; change both together.
  label->setTag(1);
  container->addSubview(label);
  return container;
}

// Works in passes: place the headers and footers in view, set the margins of their labels, detach
// cached views that are out of view, then cache what was used. It reads sections_, so the geometry
// has to be current.
void TableView::placeSupplementaryViews() {
  Rect visible = bounds();
  // The origin of bounds moves with scrolling. Adding the top inset gives the content position of
  // the first line below the inset, where a plain header comes to rest.
  double pinnedTop = visible.y() + contentInset().top;
  auto d = tableDelegate();
  std::map<int, std::shared_ptr<View>> headers, footers;
  for (int s = 0; s < numberOfSections(); ++s) {
    const auto& g = sections_[static_cast<size_t>(s)];
    Rect header = rectForHeaderInSection(s);
    // Example: a section from 0 to 154 with a 22-point header. At a pinned line of 100 the header
    // sits at 100; at 140 it stops at 154 - 22 = 132, so the end of the section pushes it out of
    // view. The inner max keeps the clamp's limits in order.
    if (style_ == TableViewStyle::Plain && g.headerHeight > 0) {
      // A plain header stays at the top while its section passes under it.
      double y = std::clamp(pinnedTop, g.top, std::max(g.top, g.bottom - g.headerHeight));
      header.origin.y = y;
    }
    if (header.height() > 0 && header.intersects(visible)) {
      // The order of choice is the cached view, then one from the delegate, then a bar built from
      // the title. If none exists, the space stays empty.
      auto view = headerViews_.count(s) ? headerViews_[s] : nullptr;
      if (!view && d) view = d->tableViewViewForHeaderInSection(*this, s);
      if (!view && g.headerTitle) view = makeSectionTitleView(*g.headerTitle, true);
      if (view) {
        view->setFrame(header);
        if (view->superview() != this) addSubview(view);
        // Cells added by later tiling must not cover a pinned header, so it is raised on every
        // pass.
        bringSubviewToFront(view.get());
        headers[s] = view;
      }
    }
    Rect footer = rectForFooterInSection(s);
    if (footer.height() > 0 && footer.intersects(visible)) {
      auto view = footerViews_.count(s) ? footerViews_[s] : nullptr;
      if (!view && d) view = d->tableViewViewForFooterInSection(*this, s);
      if (!view && g.footerTitle) view = makeSectionTitleView(*g.footerTitle, false);
      if (view) {
        view->setFrame(footer);
        if (view->superview() != this) addSubview(view);
        footers[s] = view;
      }
    }
  }
  // Title labels sit inside their bar with the margins of the style.
  for (auto* map : {&headers, &footers}) {
    for (auto& [s, view] : *map) {
      if (View* label = view->viewWithTag(1); label && label != view.get() && dynamic_cast<Label*>(label)) {
        Rect b = view->bounds();
        if (style_ == TableViewStyle::Plain) {
          label->setFrame(Rect(15, 0, std::max(0.0, b.width() - 30), b.height()));
        } else {
          double h = std::min(b.height(), label->sizeThatFits({b.width() - 30, 1e6}).height);
          // Grouped header text sits 7 points above the rows and footer text 7 points below them.
          // In a 38-point header a label 17 high gets y = 38 - 17 - 7 = 14.
          double y = map == &headers ? b.height() - h - 7 : 7;
          label->setFrame(Rect(15, std::max(0.0, y), std::max(0.0, b.width() - 30), h));
        }
      }
    }
  }
  // These views leave the table but remain in the cache. The superview test spares a view that has
  // meanwhile been moved somewhere else.
  for (auto& [s, view] : headerViews_) {
    if (!headers.count(s) && view->superview() == this) view->removeFromSuperview();
  }
  for (auto& [s, view] : footerViews_) {
    if (!footers.count(s) && view->superview() == this) view->removeFromSuperview();
  }
  // Keep the views made for sections that scrolled away; they come back on the way back.
  for (auto& [s, view] : headers) headerViews_[s] = view;
  for (auto& [s, view] : footers) footerViews_[s] = view;
}

// Table header and footer keep their own heights and take the table's width. The footer starts at
// the bottom of the last section, so the geometry must be rebuilt first.
void TableView::layoutTableHeaderAndFooter() {
  double width = bounds().width();
  // The background takes the bounds, including the scrolled origin, so it appears to stand still;
  // contentOffsetDidChange repeats this for each scroll step.
  if (backgroundView_) backgroundView_->setFrame(bounds());
  if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->frame().height()));
  if (tableFooterView_) {
    double top = sections_.empty() ? sectionsTop() : sections_.back().bottom;
    tableFooterView_->setFrame(Rect(0, top, width, tableFooterView_->frame().height()));
  }
}

// Brings visible_ in line with the rows in view: recycle first, then create, so that cells which
// just left can serve the rows coming in.
void TableView::tile() {
  // The data source and delegate are called in the loops below and may scroll or lay out the
  // table. A nested pass would change visible_ in the middle of this one.
  if (tiling_) return;
  tiling_ = true;
  if (!geometryValid_) rebuildGeometry();
  Rect visible = bounds();
  IndexPaths wanted = indexPathsForRowsInRect(visible);
  std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!wantedSet.count(it->first)) {
      // The cell is moved out before erase destroys the entry, and erase returns the next valid
      // iterator.
      auto cell = std::move(it->second);
      it = visible_.erase(it);
      enqueue(std::move(cell));
    } else {
      ++it;
    }
  }
  auto source = dataSource();
  auto d = tableDelegate();
  // Cells go in right above the background view, or at the very back if there is none, and so
  // below the headers.
  size_t firstCellIndex = backgroundView_ ? 1 : 0;
  for (const IndexPath& path : wanted) {
    if (visible_.count(path)) continue;
    std::shared_ptr<TableViewCell> cell = source ? source->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
    if (!cell) {
      logf(LogLevel::Error, "ui", "table view: the data source gave no cell for section %d row %d", path.section, path.row);
      // The row stays blank and is not entered in visible_, so the next tile asks for it again.
      continue;
    }
    cell->table_ = this;
    decorateCell(*cell, path);
    placeCell(*cell, path);
    insertSubview(cell, firstCellIndex);
    // Selection belongs to the path, not to the cell. A recycled cell may come from a selected
    // row, so the state is set either way.
    cell->setSelected(selected_ == path, false);
    // source cannot be null here, because the cell came from it.
    bool canEdit = source->tableViewCanEditRowAtIndexPath(*this, path);
    cell->setEditing(editing_ && canEdit, false);
    if (d) d->tableViewWillDisplayCell(*this, *cell, path);
    // The entry is made after the delegate's call, so during that call cellForRowAtIndexPath does
    // not yet find this cell.
    visible_[path] = cell;
  }
  tiling_ = false;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_) {
    // The first layout after a new data source loads everything. reloadData tiles and places all
    // views itself, so nothing is left to do here.
    reloadData();
    return;
  }
  if (!geometryValid_) rebuildGeometry();
  tile();
  // tile positions only the cells it adds; those already on screen need new frames after a change
  // of width or heights.
  for (auto& [path, cell] : visible_) placeCell(*cell, path);
  decorateVisibleCells();
  layoutTableHeaderAndFooter();
  placeSupplementaryViews();
}

// Runs for each scroll step. Cell frames are in content coordinates and stay valid, so only the
// set of cells and the pinned headers need work. Before the first load or with stale geometry the
// coming layout pass does it all.
void TableView::contentOffsetDidChange() {
  if (!loaded_ || !geometryValid_) return;
  if (backgroundView_) backgroundView_->setFrame(bounds());
  tile();
  placeSupplementaryViews();
}

void TableView::reloadData() {
  // Set before the callbacks below, so that a layout pass they cause does not start another
  // reload.
  loaded_ = true;
  for (auto& [path, cell] : visible_) enqueue(cell);
  visible_.clear();
  for (auto& [s, view] : headerViews_) view->removeFromSuperview();
  for (auto& [s, view] : footerViews_) view->removeFromSuperview();
  // The cached views have to go before rebuildGeometry, which skips the delegate for a section
  // that already has a header view.
  headerViews_.clear();
  footerViews_.clear();
  deleteConfirmationRow_.reset();
  rebuildGeometry();
  // The selection is kept by position: if row 3 was selected and still exists, it stays selected
  // even when it now shows other data.
  if (selected_ && !hasRow(*selected_)) selected_.reset();
  // A finger down on a row keeps it through the reload (a picture arriving must not eat a tap);
  // on a row that is gone its tap is over.
  if (touchedRow_ && !hasRow(*touchedRow_)) touchedRow_.reset();
  Point clamped{contentOffset().x,
                std::clamp(contentOffset().y, minimumContentOffset().y, maximumContentOffset().y)};
  // If the content got shorter, the old offset may lie past its end. During a drag or deceleration
  // the offset is left to the scrolling in progress.
  if (!isDragging() && !isDecelerating() && !(clamped == contentOffset())) applyContentOffset(clamped);
  tile();
  layoutTableHeaderAndFooter();
  placeSupplementaryViews();
  // The reload sent the cells through enqueue, which turned the highlight off, so the touched row
  // has to be lit again after tiling.
  relightTouchedRow();
}

void TableView::relightTouchedRow() {
  // With a highlight still waiting for its delay, touchedRowLit_ is false and the delayed call
  // does the lighting later.
  if (!touchedRow_ || !touchedRowLit_) return;
  if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(true);
}

// Updates -------------------------------------------------------------------------------------

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // A surplus endUpdates is ignored, so the depth does not go below zero.
  if (updateDepth_ == 0) return;
  if (--updateDepth_ > 0) return;
  // The batch is taken out and pending_ emptied first. applyUpdate calls the data source and
  // delegate, and changes they make must start a batch of their own.
  Update update = std::move(pending_);
  pending_ = Update{};
  applyUpdate(std::move(update));
}

// Shared body of the six change methods; it expects a parameter named animation and may return
// from the method using it. Before the first load a change is dropped, since the coming reload
// reads the data anyway. Within a batch the last animation given applies to all changes, and
// repeated items count once because the collections are sets.
#define VURN_TABLE_CHANGE(collection, items)         \
  do {                                               \
    if (!loaded_) return;                            \
    pending_.animation = animation;                  \
    for (const auto& item : items) pending_.collection.insert(item); \
    if (updateDepth_ == 0) {                         \
      Update update = std::move(pending_);           \
      pending_ = Update{};                           \
      applyUpdate(std::move(update));                \
    }                                                \
  } while (false)

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(insertedSections, sections);
}
void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(deletedSections, sections);
}
void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(reloadedSections, sections);
}
void TableView::insertRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(insertedRows, paths);
}
void TableView::deleteRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(deletedRows, paths);
}
void TableView::reloadRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation) {
  VURN_TABLE_CHANGE(reloadedRows, paths);
}

#undef VURN_TABLE_CHANGE

namespace {

Error updateError(std::string description) {
  return Error{"TableView", 1, std::move(description), Value()};
}

// Old section → new section: survivors keep their order and take the new places that are not inserted.
std::map<int, int> mapSections(int oldCount, int newCount, const std::set<int>& deleted, const std::set<int>& inserted) {
  // Example: three old sections, 1 deleted and 0 inserted. Old 0 skips the inserted place and
  // becomes 1, old 1 has no entry, and old 2 becomes 2.
  std::map<int, int> map;
  int next = 0;
  for (int s = 0; s < oldCount; ++s) {
    if (deleted.count(s)) continue;
    while (next < newCount && inserted.count(next)) ++next;
    map[s] = next++;
  }
  return map;
}

}  // namespace

// Deleted and reloaded items are numbered as before the update, inserted items as after it.
// sections_ must therefore still describe the old state when this runs. The first mismatch is
// returned as an error, and nothing is changed.
std::optional<Error> TableView::checkUpdate(const Update& u, const std::vector<int>& newCounts) const {
  int oldSections = numberOfSections();
  int newSections = static_cast<int>(newCounts.size());
  for (int s : u.deletedSections) {
    if (s < 0 || s >= oldSections) return updateError("deleting section " + std::to_string(s) + " of " + std::to_string(oldSections));
  }
  for (int s : u.reloadedSections) {
    if (s < 0 || s >= oldSections) return updateError("reloading section " + std::to_string(s) + " of " + std::to_string(oldSections));
  }
  for (int s : u.insertedSections) {
    if (s < 0 || s >= newSections) return updateError("inserting section " + std::to_string(s) + " of " + std::to_string(newSections));
  }
  // Checked before the mapping is used: with a wrong total, mapSections could give out places
  // beyond newCounts, which is indexed further down.
  int expected = oldSections - static_cast<int>(u.deletedSections.size()) + static_cast<int>(u.insertedSections.size());
  if (expected != newSections) {
    return updateError("the data source has " + std::to_string(newSections) + " sections after the update; " +
                       std::to_string(oldSections) + " before, " + std::to_string(u.insertedSections.size()) +
                       " inserted and " + std::to_string(u.deletedSections.size()) + " deleted make " +
                       std::to_string(expected));
  }
  auto map = mapSections(oldSections, newSections, u.deletedSections, u.insertedSections);
  for (const IndexPath& p : u.deletedRows) {
    if (u.deletedSections.count(p.section)) continue;
    if (p.section < 0 || p.section >= oldSections || p.row < 0 || p.row >= numberOfRowsInSection(p.section)) {
      return updateError("deleting row " + std::to_string(p.row) + " of section " + std::to_string(p.section) + ", which does not exist");
    }
  }
  for (const IndexPath& p : u.reloadedRows) {
    if (p.section < 0 || p.section >= oldSections || p.row < 0 || p.row >= numberOfRowsInSection(p.section)) {
      return updateError("reloading row " + std::to_string(p.row) + " of section " + std::to_string(p.section) + ", which does not exist");
    }
  }
  for (const IndexPath& p : u.insertedRows) {
    if (u.insertedSections.count(p.section)) continue;
    if (p.section < 0 || p.section >= newSections || p.row < 0 || p.row >= newCounts[static_cast<size_t>(p.section)]) {
      return updateError("inserting row " + std::to_string(p.row) + " of section " + std::to_string(p.section) + ", beyond its new rows");
    }
  }
  for (const auto& sections : map) {
    // Plain names, not a structured binding: the lambdas below capture them.
    const int oldSection = sections.first, newSection = sections.second;
    // The rows of a reloaded section are all made anew, so its count may change without matching
    // insertions and deletions.
    if (u.reloadedSections.count(oldSection)) continue;
    int deleted = static_cast<int>(std::count_if(u.deletedRows.begin(), u.deletedRows.end(),
                                                 [&](const IndexPath& p) { return p.section == oldSection; }));
    int inserted = static_cast<int>(std::count_if(u.insertedRows.begin(), u.insertedRows.end(),
                                                  [&](const IndexPath& p) { return p.section == newSection; }));
    int before = numberOfRowsInSection(oldSection);
    int after = newCounts[static_cast<size_t>(newSection)];
    // Example: 5 rows before, 2 deleted and 1 inserted must leave 4. If the data source reports 5,
    // it was not changed in step with the update.
    if (before - deleted + inserted != after) {
      return updateError("section " + std::to_string(newSection) + " has " + std::to_string(after) +
                         " rows after the update; " + std::to_string(before) + " before, " + std::to_string(inserted) +
                         " inserted and " + std::to_string(deleted) + " deleted make " +
                         std::to_string(before - deleted + inserted));
    }
  }
  return std::nullopt;
}

void TableView::animateOut(std::shared_ptr<TableViewCell> cell, TableViewRowAnimation animation) {
  if (animation == TableViewRowAnimationNone || !View::areAnimationsEnabled()) {
    enqueue(std::move(cell));
    return;
  }
  // Leaving cells pass under the others.
  sendSubviewToBack(cell.get());
  // The background goes to the back after the cell, which leaves the cell just above it and not
  // hidden behind it.
  if (backgroundView_) sendSubviewToBack(backgroundView_.get());
  Rect f = cell->frame();
  TableViewCell* raw = cell.get();
  View::animateWithDuration(
      kRowAnimationDuration,
      [&] {
        switch (animation) {
          case TableViewRowAnimationRight: raw->setFrame(f.offsetBy(f.width(), 0)); break;
          case TableViewRowAnimationLeft: raw->setFrame(f.offsetBy(-f.width(), 0)); break;
          case TableViewRowAnimationTop: raw->setFrame(f.offsetBy(0, -f.height())); break;
          case TableViewRowAnimationBottom: raw->setFrame(f.offsetBy(0, f.height())); break;
          case TableViewRowAnimationMiddle: raw->setFrame(Rect(f.x(), f.midY(), f.width(), 0)); break;
          default: break;
        }
        raw->setAlpha(0);
      },
      [weakTable = weak_from_this(), cell](bool) mutable {
        // The table may be gone by the time the animation ends; the cell still leaves.
        auto table = std::static_pointer_cast<TableView>(weakTable.lock());
        if (!table) {
          cell->removeFromSuperview();
          return;
        }
        bool shown = false;
        // During the animation the data source may have handed this same cell back for a row.
        // Recycling it then would pull a row in use off the screen.
        for (auto& entry : table->visible_) shown = shown || entry.second == cell;
        if (!shown) table->enqueue(std::move(cell));
      });
}

// Sets only the starting state: shifted, or squeezed to height 0, and transparent. The movement
// comes from finalPlacement in applyUpdate, which restores frame and alpha inside the animation
// block.
void TableView::animateIn(TableViewCell& cell, TableViewRowAnimation animation) {
  Rect f = cell.frame();
  switch (animation) {
    case TableViewRowAnimationRight: cell.setFrame(f.offsetBy(f.width(), 0)); break;
    case TableViewRowAnimationLeft: cell.setFrame(f.offsetBy(-f.width(), 0)); break;
    case TableViewRowAnimationTop: cell.setFrame(f.offsetBy(0, -f.height())); break;
    case TableViewRowAnimationBottom: cell.setFrame(f.offsetBy(0, f.height())); break;
    case TableViewRowAnimationMiddle: cell.setFrame(Rect(f.x(), f.midY(), f.width(), 0)); break;
    default: break;
  }
  cell.setAlpha(0);
}

// Validates the batch, carries surviving cells, selection and touch over to their new paths,
// rebuilds the geometry, and then moves the cells to their places. Until rebuildGeometry runs,
// sections_ is the old layout and newCounts the new one, and mapRow relies on having both.
void TableView::applyUpdate(Update u) {
  if (u.empty()) return;
  auto source = dataSource();
  std::vector<int> newCounts;
  int newSections = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
  for (int s = 0; s < newSections; ++s) newCounts.push_back(std::max(0, source->tableViewNumberOfRowsInSection(*this, s)));
  if (auto error = checkUpdate(u, newCounts)) {
    logf(LogLevel::Error, "ui", "table view: inconsistent update: %s", error->description.c_str());
    lastUpdateError_ = std::move(error);
    // With counts that do not add up the paths cannot be mapped, so the table loads the data
    // source's current state without animation and keeps the error in lastUpdateError_.
    reloadData();
    return;
  }
  lastUpdateError_.reset();
  // The open button is stored under an old path, so it has to be closed while that path still
  // leads to its cell.
  hideDeleteConfirmation();

  int oldSections = numberOfSections();
  auto sectionMap = mapSections(oldSections, newSections, u.deletedSections, u.insertedSections);
  // Old row → new row for every surviving row.
  auto mapRow = [&](const IndexPath& old) -> std::optional<IndexPath> {
    auto it = sectionMap.find(old.section);
    if (it == sectionMap.end() || u.reloadedSections.count(old.section) || u.deletedRows.count(old)) return std::nullopt;
    int newSection = it->second;
    // Example: old row 4, rows 1 and 2 deleted, row 0 inserted. Two survivors come before it (4 -
    // 2 = 2); the loop passes over the inserted row 0, counts new rows 1 and 2 as those survivors,
    // and stops at row 3.
    int survivorsBefore = old.row - static_cast<int>(std::count_if(u.deletedRows.begin(), u.deletedRows.end(), [&](const IndexPath& p) {
                            return p.section == old.section && p.row < old.row;
                          }));
    int row = -1;
    for (int r = 0, seen = -1; r < newCounts[static_cast<size_t>(newSection)]; ++r) {
      if (u.insertedRows.count({newSection, r})) continue;
      if (++seen == survivorsBefore) {
        row = r;
        break;
      }
    }
    if (row < 0) return std::nullopt;
    return IndexPath{newSection, row};
  };

  TableViewRowAnimation animation = u.animation;
  if (animation == TableViewRowAnimationAutomatic) animation = TableViewRowAnimationFade;
  bool animate = animation != TableViewRowAnimationNone && View::areAnimationsEnabled();

  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  std::set<IndexPath> reloadedTargets;
  for (auto& [path, cell] : visible_) {
    auto target = mapRow(path);
    // mapRow still gives a place for a reloaded row, which is why the selection survives its
    // reload. Its cell must be replaced, though, so the target is noted as new and the old cell
    // leaves.
    if (target && u.reloadedRows.count(path)) {
      reloadedTargets.insert(*target);
      target.reset();
    }
    if (target) {
      moved[*target] = cell;
    } else {
      animateOut(cell, animation);
    }
  }
  if (selected_) {
    // A selected row that was deleted, or whose section was deleted or reloaded, maps to nothing,
    // which clears the selection.
    selected_ = mapRow(*selected_);
  }
  // A finger stays on its row through the change: where the row moves, the finger is no longer
  // on it; where it goes, its tap is over.
  if (touchedRow_) {
    auto section = sectionMap.find(touchedRow_->section);
    // mapRow gives up on a reloaded section, but a touch is worth keeping there: it stays on the
    // same row number if the section's new count still reaches that far.
    if (section != sectionMap.end() && u.reloadedSections.count(touchedRow_->section)) {
      const IndexPath kept{section->second, touchedRow_->row};
      touchedRow_ = kept.row < newCounts[static_cast<size_t>(kept.section)] ? std::optional<IndexPath>(kept) : std::nullopt;
    } else {
      touchedRow_ = mapRow(*touchedRow_);
    }
  }
  visible_ = std::move(moved);
  for (auto& [s, view] : headerViews_) view->removeFromSuperview();
  for (auto& [s, view] : footerViews_) view->removeFromSuperview();
  headerViews_.clear();
  footerViews_.clear();

  std::map<IndexPath, Rect> oldFrames;
  for (auto& [path, cell] : visible_) oldFrames[path] = cell->frame();
  rebuildGeometry();
  Point clamped{contentOffset().x, std::clamp(contentOffset().y, minimumContentOffset().y, maximumContentOffset().y)};
  if (!(clamped == contentOffset())) applyContentOffset(clamped);

  std::set<IndexPath> before;
  for (auto& entry : visible_) before.insert(entry.first);
  // New cells must appear at their places at once, even if the caller runs the update inside an
  // animation of its own.
  View::performWithoutAnimation([&] { tile(); });
  // Tells inserted or reloaded rows from rows that merely slid into view, for example from below
  // after a deletion. Only the former get the entry animation.
  auto isNew = [&](const IndexPath& p) {
    return u.insertedRows.count(p) || u.insertedSections.count(p.section) || reloadedTargets.count(p) ||
           std::any_of(sectionMap.begin(), sectionMap.end(), [&](auto& e) {
             return e.second == p.section && u.reloadedSections.count(e.first);
           });
  };
  // The end state, used directly without animation and otherwise as the body of the animation.
  // Decorating again matters because first and last rows may have changed.
  auto finalPlacement = [&] {
    for (auto& [path, cell] : visible_) {
      placeCell(*cell, path);
      cell->setAlpha(1);
    }
    decorateVisibleCells();
    layoutTableHeaderAndFooter();
    relightTouchedRow();
  };
  if (!animate) {
    finalPlacement();
  } else {
    View::performWithoutAnimation([&] {
      for (auto& [path, cell] : visible_) {
        if (before.count(path)) {
          cell->setFrame(oldFrames[path]);
        } else if (isNew(path)) {
          animateIn(*cell, animation);
        }
      }
    });
    View::animateWithDuration(kRowAnimationDuration, finalPlacement);
  }
  // Section headers and footers take their final places directly and do not take part in the row
  // animation.
  placeSupplementaryViews();
}

// Selection -----------------------------------------------------------------------------------

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& path, bool animated, TableViewScrollPosition position) {
  // Selecting from code does not call the delegate's select and deselect methods; those belong to
  // performSelection. An empty or missing path clears the selection.
  if (selected_ && selected_ != path) {
    if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
  }
  if (!path || !hasRow(*path)) {
    selected_.reset();
    return;
  }
  selected_ = path;
  if (auto cell = cellForRowAtIndexPath(*path)) cell->setSelected(true, animated);
  if (position != TableViewScrollPositionNone) scrollToRowAtIndexPath(*path, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path, bool animated) {
  if (auto cell = cellForRowAtIndexPath(path)) cell->setSelected(false, animated);
  if (selected_ == path) selected_.reset();
}

// Handles a completed tap. The delegate hears will-select, will-deselect, did-deselect and
// did-select in that order, the middle two only when another row was selected.
void TableView::performSelection(const IndexPath& touched) {
  auto cell = cellForRowAtIndexPath(touched);
  auto d = tableDelegate();
  bool allowed = allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_);
  std::optional<IndexPath> target = touched;
  // The delegate may return another path to redirect the selection, or nothing to refuse it. The
  // result is checked with hasRow because it can name a row that does not exist.
  if (allowed && d) target = d->tableViewWillSelectRowAtIndexPath(*this, touched);
  if (!allowed || !target || !hasRow(*target)) {
    if (cell) cell->setHighlighted(false);
    return;
  }
  if (selected_ && selected_ != target) {
    IndexPath previous = *selected_;
    std::optional<IndexPath> deselect = d ? d->tableViewWillDeselectRowAtIndexPath(*this, previous) : previous;
    if (deselect) {
      deselectRowAtIndexPath(*deselect, false);
      if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *deselect);
    }
  }
  if (cell && target != touched) cell->setHighlighted(false);
  selected_ = target;
  if (auto chosen = cellForRowAtIndexPath(*target)) {
    chosen->setHighlighted(false);
    chosen->setSelected(true, false);
  }
  // Last on purpose of order: the delegate may reload or change the table here, and no state from
  // before the call is used afterwards.
  if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

std::optional<IndexPath> TableView::pathOfTouch(const TouchSet& touches) const {
  if (touches.empty()) return std::nullopt;
  return indexPathForRowAtPoint(touches.front()->locationInView(this));
}

void TableView::touchesBegan(const TouchSet& touches, const Event* event) {
  RunLoop::main().cancelPerforms(this);
  touchedRow_ = pathOfTouch(touches);
  if (deleteConfirmationRow_) return;  // the next tap only takes the delete button away
  if (!touchedRow_ || !allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
  touchedRowLit_ = false;
  auto highlight = [this, row = *touchedRow_] {
    // The row was copied when the finger went down. If the finger has left it since, or an update
    // gave it another path, this highlight is out of date.
    if (touchedRow_ != row) return;
    touchedRowLit_ = true;
    if (auto cell = cellForRowAtIndexPath(row)) cell->setHighlighted(true);
  };
  // A touch that turns out to be a drag should not flash the row it started on.
  if (delaysContentTouches()) {
    RunLoop::main().performAfterDelay(this, kHighlightDelay, highlight);
  } else {
    highlight();
  }
}

void TableView::touchesMoved(const TouchSet& touches, const Event*) {
  if (!touchedRow_) return;
  // Leaving the row ends the tap for good; touchedRow_ is empty afterwards, so moving back does
  // not revive it.
  if (pathOfTouch(touches) != touchedRow_) {
    if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false);
    touchedRow_.reset();
  }
}

void TableView::touchesEnded(const TouchSet& touches, const Event*) {
  RunLoop::main().cancelPerforms(this);
  // The touch state is cleared before the calls below, which can reach the delegate and from there
  // reload the table.
  std::optional<IndexPath> row = touchedRow_;
  touchedRow_.reset();
  if (deleteConfirmationRow_) {
    hideDeleteConfirmation();
    return;
  }
  // A tap counts only if the finger lifts on the row where it went down and the table is not
  // scrolling.
  if (!row || pathOfTouch(touches) != row || isDragging() || isDecelerating()) {
    if (row) {
      if (auto cell = cellForRowAtIndexPath(*row)) cell->setHighlighted(false);
    }
    return;
  }
  performSelection(*row);
}

void TableView::touchesCancelled(const TouchSet&, const Event*) {
  RunLoop::main().cancelPerforms(this);
  if (touchedRow_) {
    if (auto cell = cellForRowAtIndexPath(*touchedRow_)) cell->setHighlighted(false);
  }
  touchedRow_.reset();
}

// Editing -------------------------------------------------------------------------------------

TableViewCellEditingStyle TableView::editingStyleForCell(TableViewCell& cell) {
  auto path = indexPathForCell(cell);
  auto source = dataSource();
  // Without commit support in the data source, or for a row it does not allow to be edited, no
  // style is offered. An editable row without a delegate defaults to delete.
  if (!path || !source || !source->respondsToCommitEditingStyle() || !source->tableViewCanEditRowAtIndexPath(*this, *path)) {
    return TableViewCellEditingStyleNone;
  }
  auto d = tableDelegate();
  return d ? d->tableViewEditingStyleForRowAtIndexPath(*this, *path) : TableViewCellEditingStyleDelete;
}

void TableView::setEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  // Must run before editing_ changes: hideDeleteConfirmation reads it to decide whether a swipe
  // has ended and the delegate must be told.
  hideDeleteConfirmation();
  editing_ = editing;
  auto source = dataSource();
  for (auto& [path, cell] : visible_) {
    bool canEdit = source && source->tableViewCanEditRowAtIndexPath(*this, path);
    cell->setEditing(editing && canEdit, animated);
  }
}

void TableView::hideDeleteConfirmation() {
  if (!deleteConfirmationRow_) return;
  IndexPath row = *deleteConfirmationRow_;
  // Cleared before the cell and the delegate are called, so a nested call returns at once and the
  // end is not reported twice.
  deleteConfirmationRow_.reset();
  if (auto cell = cellForRowAtIndexPath(row)) cell->hideDeleteConfirmation();
  // Outside editing mode the button came from a swipe, which handleSwipe announced with
  // will-begin-editing; this is the matching end. The delete control in editing mode sends
  // neither.
  if (!editing_) {
    if (auto d = tableDelegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, row);
  }
}

bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  bool canSwipeDelete = [&] {
    auto source = dataSource();
    return source && source->respondsToCommitEditingStyle() && !editing_;
  }();
  if (&recognizer == panGestureRecognizer().get() && canSwipeDelete && contentSize().width <= bounds().width()) {
    // A sideways drag over a row is a swipe to delete, not a scroll.
    Point t = panGestureRecognizer()->translationInView(this);
    // Example: a drag of (30, 10) gives 30 > 15 and is refused as a scroll, leaving it to the
    // swipe. A drag of (30, 25) gives 30 < 37.5 and scrolls.
    if (std::abs(t.x) > std::abs(t.y) * 1.5) return false;
  }
  if (&recognizer == swipe_.get()) {
    if (!canSwipeDelete) return false;
    auto path = indexPathForRowAtPoint(swipe_->locationInView(this));
    auto cell = path ? cellForRowAtIndexPath(*path) : nullptr;
    return cell && editingStyleForCell(*cell) == TableViewCellEditingStyleDelete;
  }
  return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TableView::handleSwipe() {
  // While a delete button is showing, a further swipe anywhere on the table only closes it.
  if (deleteConfirmationRow_) {
    hideDeleteConfirmation();
    return;
  }
  auto path = indexPathForRowAtPoint(swipe_->locationInView(this));
  auto cell = path ? cellForRowAtIndexPath(*path) : nullptr;
  if (!cell || editingStyleForCell(*cell) != TableViewCellEditingStyleDelete) return;
  auto d = tableDelegate();
  if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, *path);
  std::optional<std::string> title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *path) : std::nullopt;
  cell->setHighlighted(false);
  cell->showDeleteConfirmation(title.value_or(kDefaultDeleteTitle));
  deleteConfirmationRow_ = path;
}

void TableView::deleteControlTapped(TableViewCell& cell) {
  auto path = indexPathForCell(cell);
  if (!path) return;
  // A second tap on the same row's control closes its button again.
  if (deleteConfirmationRow_ == path) {
    hideDeleteConfirmation();
    return;
  }
  // At most one row shows a delete button, so one open on another row is closed first.
  hideDeleteConfirmation();
  auto d = tableDelegate();
  std::optional<std::string> title = d ? d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *path) : std::nullopt;
  cell.showDeleteConfirmation(title.value_or(kDefaultDeleteTitle));
  deleteConfirmationRow_ = path;
}

void TableView::commitDelete(TableViewCell& cell) {
  auto path = indexPathForCell(cell);
  auto source = dataSource();
  if (!path || !source) return;
  // Read before the commit, since the data source may switch editing mode while handling it.
  bool fromSwipe = !editing_;
  // Reset directly, not through hideDeleteConfirmation, so that the end of a swipe is reported
  // after the commit. When the commit deletes the row, applyUpdate finds no open button and sends
  // no second report.
  deleteConfirmationRow_.reset();
  cell.hideDeleteConfirmation();
  source->tableViewCommitEditingStyle(*this, TableViewCellEditingStyleDelete, *path);
  if (fromSwipe) {
    // The path is the row's position before the commit; by now another row may have moved there.
    if (auto d = tableDelegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, *path);
  }
}

void TableView::accessoryButtonTapped(TableViewCell& cell) {
  auto path = indexPathForCell(cell);
  if (!path) return;
  if (auto d = tableDelegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *path);
}

}  // namespace platform
