#pragma once
// GVCommonlyViewController: the commonly-used page, shown in the search bar's pane while the field
// is empty. Section 0: a header of hot-category buttons (tags 120 and up; "更多" opens the nearby
// page); section 1: the shared GVCommonDataSource's list (frequent words first, then the search
// history), or the prompt "暂无最近搜索记录" when it is empty; section 2: the clear-history row
// while the list is not empty, which asks "清空全部历史记录？" before clearing.
//
// A tapped row or category goes to the delegate (the search bar), which records the search once
// and starts it; the arrow of a row copies its word into the field.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/gv_common_data_source.hpp"
#include "search/bar/suggest_row_cell.hpp"

class GVCommonlayViewDelegate {
 public:
  virtual ~GVCommonlayViewDelegate() = default;
  // A category title (a text) or a list entry (its point record); `fromNearbyPage` when the
  // nearby page sent it.
  virtual void didSelectItemFrom(const CommonItem& item, bool fromNearbyPage) = 0;
  virtual void commonlyViewControllerWillBeginDragging() {}
  virtual void upText(const std::string& text) {}
};

class GVCommonlyViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::AlertViewDelegate {
 public:
  static constexpr double kHeaderHeight = 69;
  static constexpr double kRowHeight = 52;
  static constexpr int kFirstCategoryTag = 120;
  static constexpr const char* kMoreTitle = "更多";
  // The hot categories of the header, in order; the last opens the nearby page.
  static const std::vector<std::string>& headerTitles();

  explicit GVCommonlyViewController(std::shared_ptr<GVCommonDataSource> dataSource = nullptr);
  ~GVCommonlyViewController() override;

  void loadView() override;
  void viewDidLoad() override;

  void updateData();
  void scrollTotop();
  void updateClearCellIfNeeds();
  void clickButton(platform::Button& button);

  std::shared_ptr<GVCommonlayViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVCommonlayViewDelegate> delegate) { delegate_ = std::move(delegate); }
  GVCommonDataSource& dataSource() { return *dataSource_; }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }
  bool hasClearCell() const { return showsClearCell_; }
  platform::View* headerView() const { return headerView_.get(); }

  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

 private:
  std::shared_ptr<GVCommonDataSource> dataSource_;
  std::weak_ptr<GVCommonlayViewDelegate> delegate_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::TableViewCell> headerView_;
  std::shared_ptr<platform::TableViewCell> footerView_;
  std::shared_ptr<platform::AlertView> alertView_;
  bool showsClearCell_ = false;
};
