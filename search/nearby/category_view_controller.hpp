#pragma once
// CategoryViewController: a quick strip of twenty category items (POISearchCategoryCellItem: a
// picture and a word), five to a row, 60 points a row; a tapped item goes to the delegate, which
// decides what it searches. loadData fills the items before the strip is shown.
//
// Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/results/poi_search_category_cell_item.hpp"

class CategoryViewController;

class CategoryViewControllerDelegate {
 public:
  virtual ~CategoryViewControllerDelegate() = default;
  virtual void categoryViewControllerCategoryItemDidSelect(CategoryViewController& screen,
                                                           const std::shared_ptr<POISearchCategoryCellItem>& item) = 0;
  // Optional: the user began dragging the strip.
  virtual void categoryViewControllerWillBeginDragging(CategoryViewController& screen) {}
};

class CategoryViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "CategoryCellItem";
  static constexpr double kRowHeight = 60;
  static constexpr int kItemButtonTag = 0x5143;  // marks the item buttons a reused cell loses

  CategoryViewController();

  void setDelegate(std::weak_ptr<CategoryViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // Fills the twenty items.
  void loadData();
  void reloadData();
  const std::vector<std::shared_ptr<POISearchCategoryCellItem>>& categoryItems() const { return categoryItems_; }
  void setCategoryItems(std::vector<std::shared_ptr<POISearchCategoryCellItem>> items) { categoryItems_ = std::move(items); }

  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

  platform::TableView* tableView() const { return tableView_.get(); }

 private:
  std::vector<std::shared_ptr<POISearchCategoryCellItem>> categoryItems_;
  std::weak_ptr<CategoryViewControllerDelegate> delegate_;
  std::shared_ptr<platform::TableView> tableView_;
};
