// The clear-cache page: sizes measured in the background and shown per cache and in total;
// deleting one cache or all of them after the confirmation removes exactly the cache's files
// (the folders come back empty), never a file beside a cache or one a link inside it points to;
// cancelling deletes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/gv_file_manager.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/ui/label.hpp"
#include "settings/clear_cache_view_controller.hpp"
#include "tests/settings/settings_test_support.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Real files in a sandbox stand behind the page: the fixture fills four cache folders with known
// sizes, and adds files beside them and links inside them that have to survive. A test opens the
// page, which measures in the background, then picks a row and answers the confirmation. Both
// open() and choose() wait until pendingWork() is zero, because sizes and folders read earlier
// could still be the old ones. makeFile writes one byte and stretches the file to the wanted
// length, which gives exact sizes without writing megabytes.
void makeFile(const fs::path& path, uintmax_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).put('x');
  fs::resize_file(path, size);
}

// A missing view and a view that is not a Label both end as null after the cast, and the
// placeholder text then shows up in the failed comparison. The cell itself must not be null.
std::string sizeText(TableViewCell* cell) {
  auto* label = dynamic_cast<Label*>(cell->viewWithTag(ClearCacheViewController::kSizeLabelTag));
  return label ? label->text() : "(no label)";
}

// The text of the toast shown last over the view.
std::string toastText(View& view) {
  std::string text;
  for (const auto& subview : view.subviews()) {
    // There is no break, so a later toast replaces the text of an earlier one that is still in the
    // view.
    if (auto* toast = dynamic_cast<GVToastView*>(subview.get())) text = toast->textLabel().text();
  }
  return text;
}

// Halves and quarters of it are whole numbers of bytes, so the sizes below are exact.
constexpr uintmax_t kMiB = 1048576;

// The folder's path without a closing separator.
fs::path folderPath(const std::string& path) { return fs::path(path.substr(0, path.find_last_not_of('/') + 1)); }
// A file beside a folder, in the folder above it.
fs::path besideOf(const fs::path& folder) { return folder.parent_path() / (folder.filename().string() + "-beside.txt"); }

class ClearCacheTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    const auto files = GVFileManager::defaultManager();
    // The closing separator has to go before besideOf is used: for "a/b/" the file name is empty
    // and the parent is "a/b", which would put the neighbouring file inside the cache.
    streetView_ = folderPath(files->streetViewCacheDirectory());
    navi_ = folderPath(files->routeGuidanceDirectory());
    sat_ = folderPath(files->sateliteCacheDirectory());
    mapData_ = folderPath(files->versionDirectory());
    // What the map data folder holds of its own beyond the files below.
    mapDataBefore_ = OfflineMapDataManager::defaultManager()->calcCacheDataSize();
    // The test's own files add 1.5, 0.25, 2 and 3 MiB to the four caches, all different, so a size
    // shown in the wrong row is noticed.
    makeFile(streetView_ / "p1.jpg", kMiB);
    makeFile(streetView_ / "deep/p2.jpg", kMiB / 2);
    makeFile(navi_ / "junction.png", kMiB / 4);
    makeFile(sat_ / "17/1/2.jpg", 2 * kMiB);
    makeFile(mapData_ / "wuhushi.dat", 3 * kMiB);       // cached while browsing
    makeFile(mapData_ / "china.dat", 5 * kMiB);         // the country, never a cache
    // Beside each cache, and the target of a link inside one: none of them is the cache's.
    for (const fs::path& folder : {streetView_, navi_, sat_}) makeFile(besideOf(folder), 10);
    makeFile(sat_.parent_path() / "beside-sat.txt", 10);
    makeFile(sandbox_.root() / "outside/target.txt", kMiB);
    // One link leads to a file and one to the folder holding it. Following either while measuring
    // would add 1 MiB to the street view's size, and following one while deleting would remove the
    // target.
    fs::create_symlink(sandbox_.root() / "outside/target.txt", streetView_ / "link.jpg");
    fs::create_directory_symlink(sandbox_.root() / "outside", streetView_ / "linked-folder");
  }
  std::shared_ptr<ClearCacheViewController> open() {
    auto page = std::make_shared<ClearCacheViewController>();
    push(page);
    page->viewDidAppear(false);
    EXPECT_TRUE(waitFor([&] { return page->pendingWork() == 0; }));
    return page;
  }
  // A failed ASSERT leaves only this method; the calling test goes on.
  void choose(ClearCacheViewController& page, IndexPath row, bool confirm) {
    TableView* table = tableOf(page);
    ASSERT_NE(table, nullptr);
    page.tableViewDidSelectRowAtIndexPath(*table, row);
    ActionSheet* sheet = page.confirmation();
    ASSERT_NE(sheet, nullptr);
    // The page gets the answer through its delegate method. The sheet is then dismissed with the
    // cancel index even after a confirmation, so the dismissal does not name the destructive
    // button a second time.
    page.actionSheetClickedButtonAtIndex(*sheet, confirm ? sheet->destructiveButtonIndex() : sheet->cancelButtonIndex());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    EXPECT_TRUE(waitFor([&] { return page.pendingWork() == 0; }));
  }
  // Looks at direct subviews only, and gives null when none of them is a table.
  static TableView* tableOf(ClearCacheViewController& page) {
    for (const auto& subview : page.view()->subviews()) {
      if (auto* table = dynamic_cast<TableView*>(subview.get())) return table;
    }
    return nullptr;
  }
  // Asks only for what must survive each choice, so it can follow whichever deletion. Whether a
  // folder is empty is left to the tests, as that depends on the row chosen.
  void expectOutsideUntouched() {
    for (const fs::path& folder : {streetView_, navi_, sat_}) {
      EXPECT_TRUE(fs::exists(besideOf(folder))) << folder;
      EXPECT_TRUE(fs::is_directory(folder)) << folder << " is made again, empty";
    }
    EXPECT_TRUE(fs::exists(sat_.parent_path() / "beside-sat.txt"));
    EXPECT_EQ(fs::file_size(sandbox_.root() / "outside/target.txt"), kMiB) << "a link's target is not the cache's";
    EXPECT_TRUE(fs::exists(mapData_ / "china.dat"));
  }

  fs::path streetView_, navi_, sat_, mapData_;
  // The map data's size before the test adds its files; the expected sizes start from it because
  // the folder need not be empty.
  uint64_t mapDataBefore_ = 0;
};

TEST_F(ClearCacheTest, MeasuresEachCacheAndTheTotalWithoutFollowingLinks) {
  auto page = open();
  EXPECT_EQ(page->size(ClearCacheViewController::CacheStreetView), kMiB + kMiB / 2);
  EXPECT_EQ(page->size(ClearCacheViewController::CacheNavi), kMiB / 4);
  EXPECT_EQ(page->size(ClearCacheViewController::CacheSat), 2 * kMiB);
  // The 5 MiB of china.dat are missing from this sum on purpose: only the 3 MiB of wuhushi.dat are
  // added.
  EXPECT_EQ(page->size(ClearCacheViewController::CacheOfflineMap), mapDataBefore_ + 3 * kMiB);
  EXPECT_EQ(sizeText(page->cellStreetView()), "1.5MB");
  // A quarter of a MiB lies exactly between 0.2 and 0.3, and the lower figure is expected.
  EXPECT_EQ(sizeText(page->cellNavi()), "0.2MB");
  EXPECT_EQ(sizeText(page->cellSat()), "2.0MB");
  EXPECT_EQ(sizeText(page->cellOfflineMap()), ClearCacheViewController::megabytesText(mapDataBefore_ + 3 * kMiB));
  // 1.5 + 0.25 + 2 + 3 makes 6.75 MiB on top of the earlier map data.
  EXPECT_EQ(sizeText(page->cellAll()), ClearCacheViewController::megabytesText(mapDataBefore_ + 6 * kMiB + kMiB * 3 / 4));
  // A folder that does not exist measures zero instead of raising an error.
  EXPECT_EQ(ClearCacheViewController::folderSize((sandbox_.root() / "missing").string()), 0u);
  EXPECT_EQ(ClearCacheViewController::megabytesText(0), "0.0MB");
}

TEST_F(ClearCacheTest, DeletingOneCacheRemovesOnlyItsFiles) {
  auto page = open();
  choose(*page, IndexPath{0, 0}, true);  // street view
  EXPECT_TRUE(fs::is_empty(streetView_));
  EXPECT_TRUE(fs::exists(navi_ / "junction.png"));
  EXPECT_TRUE(fs::exists(sat_ / "17/1/2.jpg"));
  EXPECT_TRUE(fs::exists(mapData_ / "wuhushi.dat"));
  EXPECT_EQ(sizeText(page->cellStreetView()), "0.0MB");
  // 6.75 less the street view's 1.5 leaves 5.25 MiB.
  EXPECT_EQ(sizeText(page->cellAll()), ClearCacheViewController::megabytesText(mapDataBefore_ + 5 * kMiB + kMiB / 4));
  EXPECT_EQ(toastText(*page->view()), "街景图片已清空");
  expectOutsideUntouched();

  choose(*page, IndexPath{0, 3}, true);  // the map data cached while browsing
  EXPECT_FALSE(fs::exists(mapData_ / "wuhushi.dat"));
  EXPECT_EQ(toastText(*page->view()), "缓存的地图数据已清空");
  expectOutsideUntouched();
}

TEST_F(ClearCacheTest, DeletingAllRemovesEveryCacheAndCancelRemovesNothing) {
  auto page = open();
  // The row {1, 0} stands for all caches together. Cancelling comes first, on the same page, so
  // the files are still there for the confirmed run.
  choose(*page, IndexPath{1, 0}, false);
  EXPECT_TRUE(fs::exists(streetView_ / "p1.jpg"));
  EXPECT_TRUE(fs::exists(mapData_ / "wuhushi.dat"));
  EXPECT_EQ(toastText(*page->view()), "") << "a cancelled confirmation shows no toast";

  choose(*page, IndexPath{1, 0}, true);
  // is_empty throws for a folder that is gone, so this also needs each folder to be there again.
  for (const fs::path& folder : {streetView_, navi_, sat_}) EXPECT_TRUE(fs::is_empty(folder)) << folder;
  EXPECT_FALSE(fs::exists(mapData_ / "wuhushi.dat"));
  // The total reaches zero even though china.dat stays, since that file is not counted, and the
  // map data measured before the test has gone too.
  EXPECT_EQ(sizeText(page->cellAll()), "0.0MB");
  EXPECT_EQ(toastText(*page->view()), "全部缓存已清空");
  expectOutsideUntouched();
}

}  // namespace
