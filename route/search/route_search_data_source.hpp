#pragma once
// RouteSearchDataSource: the rows of the history list under the route search screen's inputs. The
// screen forwards its history table's data-source questions here. Route mode: one row per record
// of the route history and the clear row last (the cell the screen supplies); taxi mode (while the
// history manager reads the taxi address history): one row per taxi record, no clear row. An empty
// list shows one row, the prompt "暂无最近搜索记录", which cannot be selected.
//
// The clear cell is not owned: the screen keeps it. Main thread only.
#include <memory>

#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"

class RouteSearchDataSource {
 public:
  static constexpr const char* kEmptyPrompt = "暂无最近搜索记录";

  std::shared_ptr<platform::TableViewCell> clearCell() const { return clearCell_.lock(); }
  void setClearCell(std::weak_ptr<platform::TableViewCell> cell) { clearCell_ = std::move(cell); }

  int numberOfSectionsInTableView(platform::TableView&) const { return 1; }
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) const;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) const;

 private:
  std::weak_ptr<platform::TableViewCell> clearCell_;
};
