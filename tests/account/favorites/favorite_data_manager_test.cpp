/*
 * Checks the favourites store against real files in a temporary folder. Most tests change a
 * manager, then open a second one on the same folder and compare, so what they see has passed
 * through the disk. Adding a place changes only the list in memory until a save, while removing,
 * renaming and clearing write by themselves; several tests rest on that difference. Others plant
 * damaged, older or odd files, or make a write fail, and check what remains.
 */
#include "account/favorites/favorite_data_manager.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/ns_data_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "tests/account/favorites/favorite_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;

namespace {

// Gives each test its own empty folder and a manager on it that has loaded nothing.
class FavoriteStoreTest : public ::testing::Test {
 protected:
  // Stands for the next launch: the new manager knows only what was written, so an unsaved change
  // in manager_ does not show.
  std::shared_ptr<FavoriteDataManager> reopened() {
    auto manager = std::make_shared<FavoriteDataManager>(folder_.path());
    manager->loadFromArchive();
    return manager;
  }
  // The raw text of the places file. A file that can't be read gives an empty string, which the
  // tests' parse check then reports.
  std::string placesText() {
    auto bytes = platform::readFile(folder_ / FavoriteDataManager::kPlacesFile);
    return bytes.ok() ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  // Has to stay above manager_, whose initialiser reads the folder's path; members are built in
  // this order and destroyed in the reverse one.
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<FavoriteDataManager> manager_ = std::make_shared<FavoriteDataManager>(folder_.path());
};

// One place has no cloud id and one has id 7 with edit time 1700. The null id has to come back as
// null, not as 0, and the "&" in the name unchanged.
TEST_F(FavoriteStoreTest, PlacesRoundTripInListOrderWithTheirCloudIds) {
  manager_->addPOI(placeAt(100, 200, "甲"));
  manager_->addPOI(syncedAt(300, 400, "乙 & 丙", 7, 1700));
  manager_->saveToArchive();

  auto json = platform::parseJSON(placesText());
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["tag"].asString(), "POIs");
  EXPECT_EQ((*json)["version"].asString(), "2.4");

  auto again = reopened();
  ASSERT_EQ(again->POIs().size(), 2u);
  EXPECT_EQ(again->POIs()[0]->name(), "甲");
  EXPECT_TRUE(again->POIs()[0]->identify().isNull());
  EXPECT_EQ(again->POIs()[1]->name(), "乙 & 丙");
  EXPECT_EQ(again->POIs()[1]->identify().asInt(), 7);
  EXPECT_EQ(again->POIs()[1]->lastEditTime().asInt(), 1700);
}

// Place one is added, then two, then one again: the list still has 2 entries and the new name
// stands at index 0, not at the end.
TEST_F(FavoriteStoreTest, AddReplacesAnEqualPlaceInPlaceAndStopsAtTheLimit) {
  manager_->addPOI(placeAt(1, 1, "one"));
  manager_->addPOI(placeAt(2, 2, "two"));
  // Same integer position without ids: the same favourite.
  EXPECT_TRUE(manager_->addPOI(placeAt(1, 1, "one again")));
  ASSERT_EQ(manager_->POIs().size(), 2u);
  EXPECT_EQ(manager_->POIs()[0]->name(), "one again");

  // Each i is a new position, so every pass adds an entry until the list is full. After that even
  // a place equal to a stored one is refused and the stored name stays.
  for (int i = 3; manager_->POIs().size() < FavoriteDataManager::kMaximumPlaces; ++i) manager_->addPOI(placeAt(i, i, "p"));
  EXPECT_FALSE(manager_->addPOI(placeAt(5000, 5000, "new")));
  EXPECT_FALSE(manager_->addPOI(placeAt(1, 1, "equal to a stored one")));
  EXPECT_EQ(manager_->POIs()[0]->name(), "one again");
  EXPECT_EQ(manager_->POIs().size(), FavoriteDataManager::kMaximumPlaces);
}

// A cloud id is remembered when its place goes, so that the removal can still be told to the
// cloud; a place without an id leaves nothing to remember.
TEST_F(FavoriteStoreTest, RemovingAndRenamingRememberCloudIds) {
  manager_->addPOI(placeAt(1, 1, "never synced"));
  manager_->addPOI(syncedAt(2, 2, "synced", 42, 10));
  manager_->removePOIAtIndex(0);
  EXPECT_TRUE(manager_->deletedPOIIDs().empty());

  // Renaming a synced place: its old id is both deleted and renamed; the new one has no id.
  const auto synced = manager_->POIs()[0];
  // The renamed place counts as a new one: id 42 goes to both lists, and the entry loses its id
  // and its edit time.
  ASSERT_TRUE(manager_->addOrRenamePOI(*synced, "renamed"));
  ASSERT_EQ(manager_->POIs().size(), 1u);
  EXPECT_EQ(manager_->POIs()[0]->name(), "renamed");
  EXPECT_TRUE(manager_->POIs()[0]->identify().isNull());
  EXPECT_TRUE(manager_->POIs()[0]->lastEditTime().isNull());
  EXPECT_EQ(manager_->deletedPOIIDs(), std::vector<Value>{Value(42)});
  EXPECT_EQ(manager_->renamePOIIDs(), std::vector<Value>{Value(42)});

  // The id lists are kept across launches.
  auto again = reopened();
  // No save was called here, so the rename itself has to have written the places and both id
  // lists.
  EXPECT_EQ(again->deletedPOIIDs(), std::vector<Value>{Value(42)});
  EXPECT_EQ(again->renamePOIIDs(), std::vector<Value>{Value(42)});
  EXPECT_EQ(again->POIs()[0]->name(), "renamed");
}

// "favorite.dat" carries the pending ids beside "fav_list" (one write with the removal), the id
// files keep their own form, and a list file from before that holds no ids takes them from the id
// files.
TEST_F(FavoriteStoreTest, TheIdsGoWithThePlacesAndOlderFilesKeepTheirIdFiles) {
  // Removing the place with id 41 writes the file at once: one place is left in "fav_list",
  // "deleted_ids" holds 41, and "renamed_ids" is there as an empty array.
  manager_->addPOI(syncedAt(1, 1, "gone", 41, 10));
  manager_->addPOI(placeAt(2, 2, "kept"));
  manager_->removePOIAtIndex(0);
  const auto written = platform::parseJSON(placesText());
  ASSERT_TRUE(written.ok());
  EXPECT_EQ((*written)["tag"].asString(), "POIs");
  EXPECT_EQ((*written)["version"].asString(), "2.4");
  EXPECT_EQ((*written)["fav_list"].size(), 1u);
  EXPECT_EQ((*written)["deleted_ids"], Value::array({Value(41)}));
  EXPECT_EQ((*written)["renamed_ids"], Value::array());
  EXPECT_EQ(reopened()->deletedPOIIDs(), std::vector<Value>{Value(41)});

  // An older list file: the ids come from "deletedIDs.dat" as before.
  const std::string older = R"({"tag":"POIs","version":"2.4","fav_list":[]})";
  // Only the list file is replaced. The id file written by the removal still holds 41, and with no
  // "deleted_ids" in the list that is where the id has to come from.
  ASSERT_TRUE(platform::writeFileAtomically(folder_ / FavoriteDataManager::kPlacesFile, std::string_view(older)).ok());
  auto again = reopened();
  EXPECT_TRUE(again->POIs().empty());
  EXPECT_EQ(again->deletedPOIIDs(), std::vector<Value>{Value(41)});
}

// Removing "cloud" leaves id 5 waiting as deleted, and "cloud 2" sits in the list with id 6.
// Clearing has to drop both the entry and the waiting id, and write the result itself, as the
// reopened manager shows without a save.
TEST_F(FavoriteStoreTest, ClearItemsWithIdentifyKeepsOnlyLocalPlaces) {
  manager_->addPOI(placeAt(1, 1, "local"));
  manager_->addPOI(syncedAt(2, 2, "cloud", 5, 1));
  manager_->removePOIAtIndex(1);
  manager_->addPOI(syncedAt(3, 3, "cloud 2", 6, 1));
  manager_->clearItemsWithIdentify();
  auto again = reopened();
  ASSERT_EQ(again->POIs().size(), 1u);
  EXPECT_EQ(again->POIs()[0]->name(), "local");
  EXPECT_TRUE(again->deletedPOIIDs().empty());
}

// A damaged file is set aside for the user, never written over, and the list starts empty.
TEST_F(FavoriteStoreTest, ADamagedPlacesFileIsSetAsideAndKept) {
  // The text breaks off inside a name, as a file cut short would, so it is no valid JSON.
  const std::string damaged = "{\"tag\":\"POIs\",\"fav_list\":[{\"name\":\"半";
  ASSERT_TRUE(platform::writeFileAtomically(folder_ / FavoriteDataManager::kPlacesFile, std::string_view(damaged)).ok());
  auto again = reopened();
  EXPECT_TRUE(again->POIs().empty());
  const auto aside = again->damagedFiles();
  ASSERT_EQ(aside.size(), 1u);
  auto kept = platform::readFile(aside[0]);
  ASSERT_TRUE(kept.ok());
  // The file set aside has to match byte for byte.
  EXPECT_EQ(std::string(kept->begin(), kept->end()), damaged);

  again->addPOI(placeAt(9, 9, "new start"));
  again->saveToArchive();
  EXPECT_EQ(reopened()->POIs().size(), 1u);
  // Saving a new list neither touches the file set aside nor adds another.
  EXPECT_EQ(again->damagedFiles().size(), 1u);
}

// A write that fails at any step of the atomic write leaves the previous file whole.
TEST_F(FavoriteStoreTest, AFailedWriteAtAnyStepLeavesTheOldFile) {
  manager_->addPOI(placeAt(1, 1, "old"));
  manager_->saveToArchive();
  const std::string before = placesText();
  // Each pass makes the write fail at a different step and expects the same old text, so no pass
  // may depend on how far the one before it got.
  for (auto step : {platform::AtomicWriteStep::TemporaryCreated, platform::AtomicWriteStep::PartWritten,
                    platform::AtomicWriteStep::TemporaryWritten, platform::AtomicWriteStep::TemporarySynced,
                    platform::AtomicWriteStep::TemporaryNamed}) {
    SCOPED_TRACE(static_cast<int>(step));
    // A different position for each step, so the list in memory differs from the file and a write
    // that got through would show. The add itself leaves the file alone.
    manager_->addPOI(placeAt(2 + static_cast<int>(step), 2, "new"));
    // Returning false makes the write fail at that step; the steps before it go ahead.
    platform::setAtomicWriteHookForTesting([step](platform::AtomicWriteStep at, const std::filesystem::path&) {
      return at != step;
    });
    manager_->savePOIs();
    // The hook is taken off right after the save, so that it can't reach later writes.
    platform::setAtomicWriteHookForTesting({});
    EXPECT_EQ(placesText(), before);
  }
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) files.insert(entry.path().filename());
  // Just the four files of the first save are left, so no failed write leaves its temporary file
  // behind.
  EXPECT_EQ(files, (std::set<std::string>{"favorite.dat", "deletedIDs.dat", "renamedIDs.dat", "routes.idx"}));
}

TEST_F(FavoriteStoreTest, RoutesIndexIsReadByItsCountAndPlainNamesOnly) {
  // A route file beside the index, and one outside the folder that the index tries to reach.
  NSDataArchive route;
  route.writeData(platform::Data{'{', '}'});
  ASSERT_TRUE(platform::writeFileAtomically(folder_ / "1.r", route.data()).ok());
  // The count is kept apart from the names so that an index can claim fewer entries than it holds.
  struct Case {
    const char* name;
    std::vector<std::string> names;
    uint8_t count;
  };
  // With a count of 0 the name "1.r" is never read, though that file exists. With a count of 2
  // both names are read and refused, as they hold a path. "2.r" is a plain name, but has no file.
  for (const Case& c : {Case{"count 0 loads nothing", {"1.r"}, 0}, Case{"a path is no name", {"../1.r", "/etc/passwd"}, 2},
                        Case{"a missing file is dropped", {"2.r"}, 1}}) {
    SCOPED_TRACE(c.name);
    NSDataArchive index;
    index.writeUChar(c.count);
    for (const auto& name : c.names) index.writeString(name);
    ASSERT_TRUE(platform::writeFileAtomically(folder_ / FavoriteDataManager::kRoutesIndexFile, index.data()).ok());
    manager_->loadRoutes(folder_ / FavoriteDataManager::kRoutesIndexFile);
    EXPECT_TRUE(manager_->routes().empty());
  }
}

// A new manager isn't hidden, so the first false changes nothing. The first true posts once and
// calls the hider once; the second true does neither.
TEST_F(FavoriteStoreTest, HiddenPostsOnlyOnAChange) {
  int posts = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVFavoriteChangedNotification, [&](const platform::Notification&) { ++posts; });
  std::vector<bool> hider;
  FavoriteDataManager::setOverlayHider([&](bool hidden) { hider.push_back(hidden); });
  manager_->setHidden(false);
  manager_->setHidden(true);
  manager_->setHidden(true);
  // The hider is set on the class and refers to a local of this test, so it is cleared before the
  // test ends.
  FavoriteDataManager::setOverlayHider({});
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(hider, std::vector<bool>{true});
}

}  // namespace
