#pragma once
// ClearCacheViewController: the page "清理缓存". Four caches (street-view images, satellite
// tiles, junction images, map data cached while browsing) and their total, each row with its
// size in megabytes, measured on the background queue each time the page appears. Choosing a row
// asks, then deletes that cache (or all of them) on the background queue: a cache's folder goes
// with what is inside it and comes back empty; nothing beside the folders is touched.
//
// Main thread only; the measuring and deleting blocks hand their results back to it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class ClearCacheViewController : public platform::ViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public platform::ActionSheetDelegate {
 public:
  static constexpr int kSizeLabelTag = 1;
  static constexpr int kIndicatorTag = 2;
  // The rows' caches, in the order of the rows; also the index of the size fields.
  enum Cache : int { CacheStreetView = 0, CacheSat = 1, CacheNavi = 2, CacheOfflineMap = 3 };
  // Tags of the confirmations: all, then one per cache.
  static constexpr int kTagAll = 100;
  static constexpr int kTagStreetView = 101;
  static constexpr int kTagSat = 102;
  static constexpr int kTagNavi = 103;
  static constexpr int kTagOfflineMap = 104;

  ~ClearCacheViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // The total of the sizes of the files below `path`, at any depth; 0 for a missing folder or
  // one that cannot be listed. Links are counted as links, never followed.
  static uint64_t folderSize(const std::string& path);
  // "%.1fMB" of bytes / 1,048,576.
  static std::string megabytesText(uint64_t bytes);

  void refreshCell(Cache cache);
  void handleBackButton();

  platform::TableViewCell* cellStreetView() const { return cells_[CacheStreetView].get(); }
  platform::TableViewCell* cellSat() const { return cells_[CacheSat].get(); }
  platform::TableViewCell* cellNavi() const { return cells_[CacheNavi].get(); }
  platform::TableViewCell* cellOfflineMap() const { return cells_[CacheOfflineMap].get(); }
  platform::TableViewCell* cellAll() const { return cellAll_.get(); }
  uint64_t size(Cache cache) const { return sizes_[cache]; }
  platform::ActionSheet* confirmation() const { return confirmation_.get(); }
  // Measurements and deletions started and not yet handed back.
  int pendingWork() const { return pendingWork_; }

  int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(platform::TableView&, int section) override { return section == 0 ? 4 : 1; }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return 60;
  }
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& actionSheet, int buttonIndex) override;

 private:
  platform::TableViewCell& cellOf(Cache cache) const { return *cells_[cache]; }
  void showSize(platform::TableViewCell& cell, uint64_t bytes);
  void updateTotal();
  void deleteCaches(int tag);

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::array<std::shared_ptr<platform::TableViewCell>, 4> cells_;
  std::shared_ptr<platform::TableViewCell> cellAll_;
  std::array<uint64_t, 4> sizes_{};
  std::shared_ptr<platform::ActionSheet> confirmation_;
  int pendingWork_ = 0;
};
