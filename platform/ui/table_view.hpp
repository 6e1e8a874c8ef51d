#pragma once
// A table: a vertical scroll view of rows in sections, plain (headers float at the top while
// their section shows) or grouped (sections apart on a grey ground, titles above and below).
// The data source gives the counts and the cells; only the rows that show are asked for, and
// cells with a reuse identifier that scroll away wait in a pool for dequeueReusableCell.
//
// Changes: reloadData asks for everything again; insert/delete/reload of rows and sections,
// alone or grouped between beginUpdates and endUpdates, move the rows in place with the given
// animation. The data source must already answer the new counts; when its counts do not match
// the changes, the table logs the mismatch, keeps it as lastUpdateError() and reloads instead.
//
// Selection follows a tap (the delegate may veto or redirect it); editing shows delete controls,
// and a sideways swipe over a row shows its delete button, when the data source commits edits.
//
// Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/ui/index_path.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/swipe_gesture_recognizer.hpp"
#include "platform/ui/table_view_cell.hpp"

namespace platform {

class TableView;

enum class TableViewStyle { Plain, Grouped };

enum TableViewRowAnimation : int {
  TableViewRowAnimationFade = 0,
  TableViewRowAnimationRight = 1,
  TableViewRowAnimationLeft = 2,
  TableViewRowAnimationTop = 3,
  TableViewRowAnimationBottom = 4,
  TableViewRowAnimationNone = 5,
  TableViewRowAnimationMiddle = 6,
  TableViewRowAnimationAutomatic = 100,
};

enum TableViewScrollPosition : int {
  TableViewScrollPositionNone = 0,
  TableViewScrollPositionTop = 1,
  TableViewScrollPositionMiddle = 2,
  TableViewScrollPositionBottom = 3,
};

using TableViewSeparatorStyle = TableViewCellSeparatorStyle;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView& tableView) { return 1; }
  virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
  virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& tableView, int section) { return std::nullopt; }
  virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& tableView, int section) { return std::nullopt; }
  virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
  // Swipe-to-delete and the delete controls are offered only to a data source that commits edits.
  virtual bool respondsToCommitEditingStyle() const { return false; }
  virtual void tableViewCommitEditingStyle(TableView& tableView, TableViewCellEditingStyle style, const IndexPath& indexPath) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Heights: nullopt uses the table's own (rowHeight, sectionHeaderHeight …).
  virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return std::nullopt; }
  virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& tableView, int section) { return std::nullopt; }
  virtual std::optional<double> tableViewHeightForFooterInSection(TableView& tableView, int section) { return std::nullopt; }
  virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tableView, int section) { return nullptr; }
  virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& tableView, int section) { return nullptr; }
  virtual void tableViewWillDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {}
  // The row to select instead (the same one by default); nullopt refuses the selection.
  virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return indexPath; }
  virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return indexPath; }
  virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return TableViewCellEditingStyleDelete;
  }
  virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                                                const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
};

class TableView : public ScrollView {
 public:
  // The delete button's title when the delegate gives none.
  static constexpr const char* kDefaultDeleteTitle = "删除";
  static constexpr double kRowAnimationDuration = 0.3;
  // With delaysContentTouches, a touched row lights up only after this long.
  static constexpr double kHighlightDelay = 0.1;

  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }

  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // The delegate also hears the scroll view's callbacks.
  void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; invalidateGeometry(); }
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; invalidateGeometry(); }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height) { sectionFooterHeight_ = height; invalidateGeometry(); }
  TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewSeparatorStyle style) { separatorStyle_ = style; decorateVisibleCells(); }
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& color) { separatorColor_ = color; decorateVisibleCells(); }
  // Where the separators start and end; unset, they start 15 points in (a grouped section's last
  // row from the edge), as on systems before 7. Zero insets draw them edge to edge.
  const std::optional<EdgeInsets>& separatorInset() const { return separatorInset_; }
  void setSeparatorInset(std::optional<EdgeInsets> insets) { separatorInset_ = insets; decorateVisibleCells(); }
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }

  // Data.
  void reloadData();
  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRowsInSection(int section) const;
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

  // Changes. Outside beginUpdates/endUpdates each call is applied at once.
  void beginUpdates();
  void endUpdates();
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation);
  void reloadRowsAtIndexPaths(const IndexPaths& paths, TableViewRowAnimation animation);
  // The failure of the last change that did not fit the data source's counts; cleared by the next good one.
  const std::optional<Error>& lastUpdateError() const { return lastUpdateError_; }

  // Geometry, in the table's content coordinates.
  Rect rectForSection(int section) const;
  Rect rectForHeaderInSection(int section) const;
  Rect rectForFooterInSection(int section) const;
  Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  IndexPaths indexPathsForRowsInRect(const Rect& rect) const;
  IndexPaths indexPathsForVisibleRows() const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  // The cell of a row that shows, else null.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
  View* headerViewForSection(int section) const;
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // Selection.
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

  // Editing.
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  // Used by the cells.
  void accessoryButtonTapped(TableViewCell& cell);
  void deleteControlTapped(TableViewCell& cell);
  void commitDelete(TableViewCell& cell);
  TableViewCellEditingStyle editingStyleForCell(TableViewCell& cell);

  void layoutSubviews() override;
  void setFrame(const Rect& frame) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 protected:
  void contentOffsetDidChange() override;

 private:
  struct SectionGeometry {
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;
    std::vector<double> rowHeights;
    double bottom = 0;
    std::optional<std::string> headerTitle;
    std::optional<std::string> footerTitle;
  };
  struct Update {
    std::set<int> deletedSections, insertedSections, reloadedSections;
    std::set<IndexPath> deletedRows, insertedRows, reloadedRows;
    TableViewRowAnimation animation = TableViewRowAnimationNone;
    bool empty() const {
      return deletedSections.empty() && insertedSections.empty() && reloadedSections.empty() && deletedRows.empty() &&
             insertedRows.empty() && reloadedRows.empty();
    }
  };

  void invalidateGeometry();
  void rebuildGeometry();
  double sectionsTop() const;
  void tile();
  void placeCell(TableViewCell& cell, const IndexPath& path);
  void decorateCell(TableViewCell& cell, const IndexPath& path);
  void decorateVisibleCells();
  void enqueue(std::shared_ptr<TableViewCell> cell);
  void relightTouchedRow();
  bool hasRow(const IndexPath& path) const;  // the path names one of the rows laid out now
  std::shared_ptr<View> makeSectionTitleView(const std::string& title, bool header);
  void placeSupplementaryViews();
  void layoutTableHeaderAndFooter();
  void applyUpdate(Update update);
  std::optional<Error> checkUpdate(const Update& update, const std::vector<int>& newCounts) const;
  void animateOut(std::shared_ptr<TableViewCell> cell, TableViewRowAnimation animation);
  void animateIn(TableViewCell& cell, TableViewRowAnimation animation);
  std::optional<IndexPath> pathOfTouch(const TouchSet& touches) const;
  void handleSwipe();
  void hideDeleteConfirmation();
  void performSelection(const IndexPath& path);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = TableViewCell::kDefaultHeight;
  double sectionHeaderHeight_;
  double sectionFooterHeight_;
  TableViewSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyleSingleLine;
  Color separatorColor_ = Color::rgb255(200, 199, 204);
  std::optional<EdgeInsets> separatorInset_;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  std::shared_ptr<View> backgroundView_;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool editing_ = false;

  bool geometryValid_ = false;
  bool loaded_ = false;
  std::vector<SectionGeometry> sections_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  std::map<int, std::shared_ptr<View>> headerViews_;
  std::map<int, std::shared_ptr<View>> footerViews_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> touchedRow_;
  bool touchedRowLit_ = false;  // the touched row's highlight has shown
  std::optional<IndexPath> deleteConfirmationRow_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_;
  int updateDepth_ = 0;
  Update pending_;
  std::optional<Error> lastUpdateError_;
  bool tiling_ = false;
};

}  // namespace platform
