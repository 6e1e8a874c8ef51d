#pragma once
// The demonstration's list of actions as a table: one row a title, run when the row is tapped.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.hpp"

class DemoActionList : public platform::TableViewDataSource, public platform::TableViewDelegate {
 public:
  struct Action {
    std::string title;
    bool opensScreen = false;  // shows a disclosure arrow
    std::function<void()> run;
  };

  void add(Action action) { actions_.push_back(std::move(action)); }
  size_t count() const { return actions_.size(); }

  int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(actions_.size()); }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }

 private:
  std::vector<Action> actions_;
};
