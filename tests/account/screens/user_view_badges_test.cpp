// The me page's new-item marks: which rows carry one (tag 9), shown as the badge chains say, the
// account row's only while nobody is signed in, redrawn when the chains change, and a row's tap
// opening its badge.
#include <gtest/gtest.h>

#include <set>

#include "account/screens/user_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;
using Row = UserViewController::Row;

namespace {

// The badge chains are replaced by a plain set of ids: what is in shown_ counts as visible, and a
// tap is noted in tapped_ and takes the id out of the set.
class UserPageBadgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first hook answers whether a badge is hidden, hence the negation; the second is told of
    // a tap.
    UserViewController::setBadgeHooks({[this](int id) { return !shown_.contains(id); },
                                       [this](int id) {
                                         tapped_.push_back(id);
                                         shown_.erase(id);
                                       }});
  }
  // The hooks belong to the class and capture this fixture, so they have to go before it does.
  // Redraws still queued then run without them.
  void TearDown() override {
    UserViewController::setBadgeHooks({});
    RunLoop::main().runUntilIdle();
  }
  // No table is laid out here, so the test asks for each cell of each section itself. cells_ holds
  // on to them, which keeps the badge views inside them alive for badgeOfRow.
  std::shared_ptr<UserViewController> loadedPage() {
    auto page = std::make_shared<UserViewController>(manager_);
    page->view();
    for (int section = 0; section < page->numberOfSectionsInTableView(*page->tableView()); ++section) {
      for (int row = 0; row < page->tableViewNumberOfRowsInSection(*page->tableView(), section); ++row) {
        cells_.push_back(page->tableViewCellForRowAtIndexPath(*page->tableView(), IndexPath{section, row}));
      }
    }
    return page;
  }
  // Whether the row's mark is shown, from the cell's view tagged 9.
  bool shows(UserViewController& page, Row row) {
    View* badge = page.badgeOfRow(row);
    if (!badge) return false;
    EXPECT_EQ(badge->tag(), UserViewController::kBadgeTag);
    EXPECT_NE(badge->superview(), nullptr);
    return !badge->isHidden();
  }

  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<logintest::TestSecretStore> store_ = std::make_shared<logintest::TestSecretStore>();
  std::shared_ptr<KXLoginManager> manager_ = KXLoginManager::create(folder_.path().string(), store_);
  std::set<int> shown_;
  std::vector<int> tapped_;
  std::vector<std::shared_ptr<TableViewCell>> cells_;
};

TEST_F(UserPageBadgesTest, RowsShowTheirChainsMarksAndRedrawWhenTheyChange) {
  shown_ = {UserViewController::kAccountBadge, UserViewController::kSettingsBadge};
  auto page = loadedPage();
  EXPECT_TRUE(shows(*page, Row::Account)) << "nobody is signed in";
  EXPECT_FALSE(shows(*page, Row::OfflineMaps));
  EXPECT_TRUE(shows(*page, Row::Settings));
  EXPECT_EQ(page->badgeOfRow(Row::Favorites), nullptr) << "the favourites row has no mark";

  // Changing the set alone tells the page nothing; the notification makes it ask the hooks again.
  // The three rows each change their state, so a redraw that missed one would show.
  shown_ = {UserViewController::kOfflineMapsBadge};
  NotificationCenter::defaultCenter().post("GVBadgeChainVisibilityDidUpdateNotification");
  RunLoop::main().runUntilIdle();
  EXPECT_FALSE(shows(*page, Row::Account));
  EXPECT_TRUE(shows(*page, Row::OfflineMaps));
  EXPECT_FALSE(shows(*page, Row::Settings));
}

// The hook reports the account badge as visible throughout, so only the uin can hide it: with
// 10001 the mark is hidden, and with 0 it is back.
TEST_F(UserPageBadgesTest, TheAccountMarkStaysHiddenWhileSomeoneIsSignedIn) {
  shown_ = {UserViewController::kAccountBadge};
  manager_->setUin(10001);
  auto page = loadedPage();
  EXPECT_TRUE(page->loginLabelUp()->isHidden());
  EXPECT_FALSE(shows(*page, Row::Account));
  manager_->setUin(0);
  // The page is told to refresh by hand after the uin is set directly on the manager.
  page->updateUI();
  EXPECT_TRUE(shows(*page, Row::Account));
}

TEST_F(UserPageBadgesTest, OpeningARowOpensItsBadge) {
  // All three badges start visible because each tap removes its own id from the set.
  shown_ = {UserViewController::kAccountBadge, UserViewController::kOfflineMapsBadge, UserViewController::kSettingsBadge};
  auto page = loadedPage();
  const std::vector<std::pair<Row, int>> cases{{Row::Account, UserViewController::kAccountBadge},
                                               {Row::OfflineMaps, UserViewController::kOfflineMapsBadge},
                                               {Row::Settings, UserViewController::kSettingsBadge}};
  for (const auto& [row, id] : cases) {
    // Emptied for each row, so the comparison with a single id also fails when one tap opens a
    // badge twice or opens another row's.
    tapped_.clear();
    page->selectRow(row);
    EXPECT_EQ(tapped_, std::vector<int>{id});
  }
  tapped_.clear();
  page->selectRow(Row::Favorites);
  // Opening a row without a mark must not reach the tap hook at all.
  EXPECT_TRUE(tapped_.empty());
}

}  // namespace
