#pragma once
// AllCategoryViewController: the full catalogue "全部分类": five groups of category words, one
// open at a time; an open group shows its words as a flow of small buttons. A tapped word goes to
// the delegate (a title beginning with "ATM" as "ATM"), which searches it. Without a delegate,
// cancelling dismisses the screen (presented) or pops it (pushed, with a back title).
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/nearby/nearby_category_tables.hpp"
#include "widgets/gv_navigation_bar.hpp"

class AllCategoryViewController;

class AllCategoryViewControllerDelegate {
 public:
  virtual ~AllCategoryViewControllerDelegate() = default;
  virtual void allCategoryViewControllerDidSelectCategory(AllCategoryViewController& screen, const std::string& word) = 0;
  virtual void allCategoryViewControllerDidCancel(AllCategoryViewController& screen) = 0;
};

namespace category_catalogue {
// The flow of a group's words: each word's button frame (before snapping to whole points) and
// the number of lines. `widths` are the words' text widths in the 14-point system font.
struct Flow {
  std::vector<platform::Rect> frames;
  int lines = 1;
};
Flow flowLayout(const std::vector<double>& widths, double viewWidth, double pressedImageWidth);
// 34 points a line and 20 more.
inline double rowHeight(int lines) { return 34.0 * lines + 20.0; }
}  // namespace category_catalogue

class AllCategoryViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "全部分类";

  AllCategoryViewController();

  void setBackButtonName(std::string name) { backButtonName_ = std::move(name); }
  const std::string& backButtonName() const { return backButtonName_; }
  void setDelegate(std::weak_ptr<AllCategoryViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  void handleSectionButton(int section);
  void handleSubItemClicked(platform::Button& button);
  void handleCancelButton();

  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& tableView, int section) override;

  const std::vector<CategoryDirItem>& content() const { return content_; }
  int selectedSection() const { return selectedSection_; }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::ActivityIndicatorView* activityIndicator() const { return activityIndicator_.get(); }

 private:
  category_catalogue::Flow flowOf(const CategoryDirItem& item) const;

  std::vector<CategoryDirItem> content_;
  int selectedSection_ = -1;
  std::string backButtonName_;
  std::weak_ptr<AllCategoryViewControllerDelegate> delegate_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
  platform::ObserverToken resultObserver_;
};
