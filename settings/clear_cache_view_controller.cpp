/*
 * Shows the size of four caches and their sum, and deletes one or all of them after a
 * confirmation. Measuring and deleting run on a background queue; results return to the main
 * queue, where sizes_, pendingWork_ and the views are changed. A tapped row opens a sheet whose
 * tag names the cache, deleteCaches acts on that tag, and refreshCell then measures again.
 * Background work holds only a weak reference, so leaving the page neither stops a deletion nor
 * keeps the controller alive.
 */
#include "settings/clear_cache_view_controller.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/gv_file_manager.hpp"
#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/settings_cells.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// One table row with all that depends on it: its caption, the tag passed through the confirmation
// sheet, the sheet's question and the toast shown after deletion.
struct CacheRow {
  const char* caption;
  int tag;
  const char* question;
  const char* toast;
};
// The order matters: deleteCaches turns a tag's distance from kTagStreetView into both a Cache
// value and an index into this array. Rows, tags and Cache values must therefore be changed
// together.
constexpr CacheRow kRows[] = {
    {"街景图片", ClearCacheViewController::kTagStreetView, "您确定要删除街景图片吗？", "街景图片已清空"},
    {"卫星图片", ClearCacheViewController::kTagSat, "您确定要删除卫星图片吗？", "卫星图片已清空"},
    {"路口放大图", ClearCacheViewController::kTagNavi, "您确定要删除路口放大图吗？", "路口放大图已清空"},
    {"自动缓存的地图数据", ClearCacheViewController::kTagOfflineMap, "您确定要删除自动缓存的地图数据吗？",
     "缓存的地图数据已清空"},
};
constexpr CacheRow kAllRow = {"全部缓存", ClearCacheViewController::kTagAll, "您确定要删除全部缓存吗？", "全部缓存已清空"};

// The folder of a cache kept in a folder of its own; empty for the map data cache.
std::string folderOf(ClearCacheViewController::Cache cache) {
  const auto files = GVFileManager::defaultManager();
  switch (cache) {
    case ClearCacheViewController::CacheStreetView: return files->streetViewCacheDirectory();
    case ClearCacheViewController::CacheSat: return files->sateliteCacheDirectory();
    case ClearCacheViewController::CacheNavi: return files->routeGuidanceDirectory();
    case ClearCacheViewController::CacheOfflineMap: break;
  }
  // An empty path is harmless to both users: folderSize returns 0 for it and removeFolder does
  // nothing.
  return {};
}

// Walks a whole folder tree for most caches, so refreshCell calls it from the background queue.
uint64_t measure(ClearCacheViewController::Cache cache) {
  if (cache == ClearCacheViewController::CacheOfflineMap) {
    return OfflineMapDataManager::defaultManager()->calcCacheDataSize();
  }
  return ClearCacheViewController::folderSize(folderOf(cache));
}

// Removes a cache's folder with what is inside; links inside are removed, never followed.
void removeFolder(const std::string& path) {
  if (path.empty()) return;
  // With an error code remove_all does not throw. A failure is not reported here; the measurement
  // after the deletion shows what is left.
  std::error_code error;
  fs::remove_all(path, error);
}

}  // namespace

// The sheet may outlive the controller, so it is told to forget its delegate.
ClearCacheViewController::~ClearCacheViewController() {
  if (confirmation_) confirmation_->setDelegate({});
}

// Adds up the lengths of the regular files at all depths. It never fails: a missing folder gives
// 0, and entries that cannot be read are left out of the sum.
uint64_t ClearCacheViewController::folderSize(const std::string& path) {
  if (path.empty()) return 0;
  std::error_code error;
  uint64_t total = 0;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
  if (error) return 0;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    // The walk cannot go on after a failed step, so the sum reached so far is returned.
    if (error) break;
    // Looks at the entry itself and not at a link's target, so files elsewhere are not counted.
    const fs::file_status status = it->symlink_status(error);
    if (error) {
      // A file may vanish during the walk; only that entry is skipped, and the error is cleared
      // before the next step.
      error.clear();
      continue;
    }
    if (fs::is_regular_file(status)) {
      const auto bytes = it->file_size(error);
      if (!error) total += bytes;
      error.clear();
    }
  }
  return total;
}

// One MB is 1048576 bytes here: 1572864 bytes give "1.5MB", while 50000 bytes round to "0.0MB".
std::string ClearCacheViewController::megabytesText(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

void ClearCacheViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(settingsui::pageColour());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);
  // Each row holds a size label and a spinner in about the same place. Both are found later by
  // tag, so the cells need no members of their own for them.
  auto makeRow = [](const char* caption) {
    auto cell = settingsui::captionedRow(caption);
    settingsui::addValueLabel(*cell, kSizeLabelTag, 120).setFrame(Rect(160, 20, 120, 20));
    auto indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    indicator->setCenter(Point{262, 30});
    indicator->setTag(kIndicatorTag);
    // Stopping the spinner is thus enough to clear the place for the size.
    indicator->setHidesWhenStopped(true);
    cell->contentView().addSubview(indicator);
    return cell;
  };
  for (int i = 0; i < 4; ++i) cells_[i] = makeRow(kRows[i].caption);
  cellAll_ = makeRow(kAllRow.caption);
  const double top = settingsui::contentTop();
  tableView_ = std::make_shared<GVTableView>(Rect(0, top, 320, root->bounds().height() - top), TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(std::nullopt);
  root->addSubview(tableView_);
}

void ClearCacheViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("清理缓存");
  // The phone's grouped tables leave room above the first group that iOS 7 pulls up by 20 points;
  // ours start the first group at the top, so there is nothing to pull up.
  settingsui::formatCellsBackground({cells_[0], cells_[1], cells_[2], cells_[3]});
  settingsui::formatCellsBackground({cellAll_});
  // Gives each row a defined look, "0.0MB" with the spinner stopped, until viewDidAppear starts
  // measuring.
  for (const auto& cell : {cells_[0], cells_[1], cells_[2], cells_[3], cellAll_}) showSize(*cell, 0);
  const auto self = std::static_pointer_cast<ClearCacheViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
}

// Runs on each appearance, so sizes that changed while the page was covered are measured anew.
void ClearCacheViewController::viewDidAppear(bool) {
  for (Cache cache : {CacheStreetView, CacheNavi, CacheSat, CacheOfflineMap}) refreshCell(cache);
}

bool ClearCacheViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

void ClearCacheViewController::showSize(TableViewCell& cell, uint64_t bytes) {
  if (auto* label = dynamic_cast<Label*>(cell.viewWithTag(kSizeLabelTag))) {
    label->setText(megabytesText(bytes));
    label->setHidden(false);
  }
  if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(cell.viewWithTag(kIndicatorTag))) indicator->stopAnimating();
}

// Sums the last known sizes. While several caches are being measured, the total moves step by step
// as each result comes in.
void ClearCacheViewController::updateTotal() {
  uint64_t total = 0;
  for (uint64_t size : sizes_) total += size;
  showSize(*cellAll_, total);
}

// Swaps the size for the spinner, measures in the background and stores the result on the main
// queue. showSize then reverses the swap.
void ClearCacheViewController::refreshCell(Cache cache) {
  TableViewCell& cell = cellOf(cache);
  if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(cell.viewWithTag(kIndicatorTag))) indicator->startAnimating();
  if (View* label = cell.viewWithTag(kSizeLabelTag)) label->setHidden(true);
  ++pendingWork_;
  const std::weak_ptr<ViewController> weak = weak_from_this();
  globalQueue(QueuePriority::Background).async([weak, cache] {
    // Touches no member, as the controller may already be gone and its state belongs to the main
    // queue.
    const uint64_t bytes = measure(cache);
    MainQueue::async([weak, cache, bytes] {
      auto self = std::static_pointer_cast<ClearCacheViewController>(weak.lock());
      // The page was closed in the meantime, so the result has nowhere to go.
      if (!self) return;
      --self->pendingWork_;
      self->sizes_[cache] = bytes;
      self->showSize(self->cellOf(cache), bytes);
      self->updateTotal();
    });
  });
}

void ClearCacheViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::shared_ptr<TableViewCell> ClearCacheViewController::tableViewCellForRowAtIndexPath(TableView&,
                                                                                        const IndexPath& indexPath) {
  if (indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < 4) return cells_[indexPath.row];
  return cellAll_;
}

void ClearCacheViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, false);
  const CacheRow& row = indexPath.section == 0 && indexPath.row >= 0 && indexPath.row < 4 ? kRows[indexPath.row] : kAllRow;
  // Detaches the previous sheet, so a late answer to it cannot start a deletion.
  if (confirmation_) confirmation_->setDelegate({});
  confirmation_ = std::make_shared<ActionSheet>(
      row.question, std::static_pointer_cast<ClearCacheViewController>(shared_from_this()), std::string("取消"),
      std::string("删除"));
  // The tag carries the choice to actionSheetClickedButtonAtIndex, which needs no other record of
  // the tapped row.
  confirmation_->setTag(row.tag);
  confirmation_->showInView(*view());
}

void ClearCacheViewController::actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
  // Only the delete button goes on; cancelling or any other index changes nothing.
  if (buttonIndex != actionSheet.destructiveButtonIndex()) return;
  deleteCaches(actionSheet.tag());
}

// Deletes in the background, then measures the affected caches again on the main queue, so the
// rows show what is really left. The deletion completes even if the page is closed meanwhile.
void ClearCacheViewController::deleteCaches(int tag) {
  ++pendingWork_;
  const std::weak_ptr<ViewController> weak = weak_from_this();
  globalQueue(QueuePriority::Background).async([weak, tag] {
    if (tag == kTagStreetView || tag == kTagAll) removeFolder(folderOf(CacheStreetView));
    if (tag == kTagSat || tag == kTagAll) removeFolder(folderOf(CacheSat));
    if (tag == kTagNavi || tag == kTagAll) removeFolder(folderOf(CacheNavi));
    if (tag == kTagOfflineMap || tag == kTagAll) OfflineMapDataManager::defaultManager()->deleteCacheData();
    // removeFolder takes away the folders themselves and not just their contents, so they are put
    // back before anything is measured.
    GVFileManager::defaultManager()->recreateRemovedDirectories();
    MainQueue::async([weak, tag] {
      auto self = std::static_pointer_cast<ClearCacheViewController>(weak.lock());
      if (!self) return;
      --self->pendingWork_;
      const char* toast = kAllRow.toast;
      if (tag == kTagAll) {
        for (Cache cache : {CacheStreetView, CacheSat, CacheNavi, CacheOfflineMap}) self->refreshCell(cache);
      } else if (tag >= kTagStreetView && tag <= kTagOfflineMap) {
        // kTagStreetView gives 0, the first row, and each following tag the next one.
        const int index = tag - kTagStreetView;
        self->refreshCell(static_cast<Cache>(index));
        toast = kRows[index].toast;
      }
      if (self->isViewLoaded()) GVToastView::toastViewWithText(toast)->showInView(*self->view(), 1.0);
    });
  });
}
