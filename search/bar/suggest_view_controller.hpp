#pragma once
// SuggestViewController: the list under the search field while the user types. Three sections:
// 0 head cells (none here), 1 the rows of its SuggestDataSource (or the prompt "暂无最近搜索记录",
// which cannot be selected, when there is nothing; a "我的位置" row first when the host asks for
// it and the text is empty), 2 the clear-history row while history rows are shown and the host
// allows it. A tap on a row hands its item to the host; the arrow of a row hands its index (the
// host copies the word into the field). Clearing asks "清空全部历史记录？" first.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert_view.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "search/bar/suggest_row_cell.hpp"

class SuggestViewController;

class SuggestViewControllerDelegate {
 public:
  virtual ~SuggestViewControllerDelegate() = default;
  virtual void suggestViewControllerDidSelectItem(SuggestViewController& list, const SuggestItem& item) = 0;
  virtual void suggestViewControllerUpTextAtIndex(SuggestViewController& list, int index) {}
  virtual void suggestViewControllerWillBeginDragging(SuggestViewController& list) {}
};

class SuggestViewController : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::AlertViewDelegate,
                              public SuggestCloudDataSouceDelegate {
 public:
  static constexpr double kRowHeight = 52;
  static constexpr const char* kEmptyPrompt = "暂无最近搜索记录";
  static constexpr const char* kClearQuestion = "清空全部历史记录？";
  static constexpr const char* kClearRowTitle = "清空历史记录";
  static constexpr int kIconTag = 101, kNameTag = 102, kAddressTag = 103, kArrowTag = 104;

  // Clearing the nearby search history (its owner plugs it in; the search history is ours).
  using CircumHistoryClearer = std::function<void()>;
  static void setCircumHistoryClearer(CircumHistoryClearer clearer);

  explicit SuggestViewController(std::shared_ptr<SuggestDataSource> dataSource = nullptr);
  ~SuggestViewController() override;

  void loadView() override;
  void viewDidLoad() override;

  void filter(const std::optional<std::string>& keyword);
  void setMatch(std::vector<SuggestItem> rows);
  void cancelCloudRequest() { dataSource_->cancelCloudRequest(); }
  // The name of row `index`; the row count gives the last row's; beyond: nothing.
  std::optional<std::string> wordAtIndex(int index) const;
  void updateClearCellIfNeeds();

  std::shared_ptr<SuggestViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SuggestViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::optional<std::string>& keyword() const { return keyword_; }
  bool isClearCellShow() const { return isClearCellShow_; }
  void setIsClearCellShow(bool on) { isClearCellShow_ = on; }
  bool isPOIHistoryShow() const { return isPOIHistoryShow_; }
  void setIsPOIHistoryShow(bool on);
  bool isRouteHistoryShow() const { return isRouteHistoryShow_; }
  void setIsRouteHistoryShow(bool on);
  bool isUserLocationShow() const { return isUserLocationShow_; }
  void setIsUserLocationShow(bool on);
  bool isCircumHistoryShow() const { return isCircumHistoryShow_; }
  void setIsCircumHistoryShow(bool on);
  void setEnableCloudSuggest(bool on) { dataSource_->setEnableCloudSuggest(on); }
  bool addFavoriteToSource() const { return dataSource_->addFavoriteToSource(); }
  void setAddFavoriteToSource(bool on) { dataSource_->setAddFavoriteToSource(on); }
  SuggestDataSource& dataSource() { return *dataSource_; }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }
  bool hasClearCell() const { return showsClearCell_; }

  // TableViewDataSource
  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  // TableViewDelegate
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  // AlertViewDelegate
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
  // SuggestCloudDataSouceDelegate
  void suggestCloudDataDidFinishLoading(SuggestDataSource& source) override;
  void suggestDataSourceUpTextAtIndex(SuggestDataSource& source, int index) override;

 private:
  bool userLocationLeads() const;
  SuggestRowCell::ArrowAction arrowAction();

  std::shared_ptr<SuggestDataSource> dataSource_;
  std::weak_ptr<SuggestViewControllerDelegate> delegate_;
  std::optional<std::string> keyword_;
  bool isClearCellShow_ = true;
  bool isPOIHistoryShow_ = true;
  bool isRouteHistoryShow_ = false;
  bool isUserLocationShow_ = false;
  bool isCircumHistoryShow_ = false;
  bool showsClearCell_ = false;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::TableViewCell> clearCell_;
  std::shared_ptr<platform::AlertView> alertView_;
};
