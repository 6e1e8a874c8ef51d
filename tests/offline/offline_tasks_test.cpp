// Download tasks without the network: restoring after a restart, the cellular question, version
// texts and the province roll-up.
#include <gtest/gtest.h>

#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/window.hpp"
#include "tests/offline/offline_test_support.hpp"

namespace {

using offline_test::OfflineFolders;

// Checks the offline map manager's download list, city records and cellular permission with no
// package server set up. Tests look a city up by spelling, set its record by hand, call the
// manager and read the record back. Replacing the fixture's manager imitates a restart, after
// which records must be looked up again. The folders are declared before the manager because it
// takes its paths from them, and it is destroyed first.
class OfflineTasksTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::RunLoop::main().runUntilIdle(); }
  std::shared_ptr<CityData> city(const char* spelling) { return manager->searchCityWithName(spelling); }

  OfflineFolders folders;
  std::unique_ptr<OfflineMapDataManager> manager = std::make_unique<OfflineMapDataManager>(folders.paths());
};

TEST_F(OfflineTasksTest, EveryStateComesBackAfterARestartAndUnfinishedOnesWaitPaused) {
  struct Case {
    const char* spelling;
    int32_t saved;
    int32_t restored;
    bool hasDownloader;
  };
  // A saved 2 comes back as 3, so an interrupted download waits instead of resuming; 1, 3 and 4
  // come back unchanged. Only the two cities that end in 3 get a downloader.
  const Case cases[] = {{"hefeishi", 1, 1, false}, {"wuhushi", 2, 3, true}, {"huainanshi", 3, 3, true},
                        {"bangbushi", 4, 4, false}};
  for (const Case& c : cases) {
    city(c.spelling)->setCurState(c.saved);
    city(c.spelling)->setTotalSize(1000);
    city(c.spelling)->setDownloadedSize(400);
  }
  ASSERT_TRUE(manager->saveToArchive());
  // The new manager is built before the old one is destroyed, so the archive must already be
  // complete; hence the ASSERT on the save.
  manager = std::make_unique<OfflineMapDataManager>(folders.paths());
  manager->restoreAllTask();
  const auto tasks = manager->downloadTasks();
  for (const Case& c : cases) {
    const auto record = city(c.spelling);
    EXPECT_EQ(record->curState(), c.restored) << c.spelling;
    EXPECT_EQ(record->downloadedSize(), 400) << c.spelling;
    // Compares pointers: the downloader must share the manager's own record, since an equal copy
    // would miss later state changes.
    const bool found = std::any_of(tasks.begin(), tasks.end(), [&](const auto& d) { return d->city() == record; });
    EXPECT_EQ(found, c.hasDownloader) << c.spelling;
  }
  // Nothing was started: no request is scheduled, nothing is downloading.
  EXPECT_FALSE(manager->isDownloading());
}

TEST_F(OfflineTasksTest, StartingARunningOrInstalledCityChangesNothing) {
  const auto running = city("wuhushi");
  running->setCurState(OfflineCityStatePaused);
  manager->restoreTask(running);
  running->setCurState(OfflineCityStateDownloading);
  manager->startTask(running);
  EXPECT_EQ(manager->downloadTasks().size(), 1u);
  const auto installed = city("hefeishi");
  installed->setCurState(OfflineCityStateInstalled);
  manager->restoreTask(installed);
  manager->startTask(installed);
  // Two calls were made for the installed city, yet the list has grown by only one.
  EXPECT_EQ(manager->downloadTasks().size(), 2u);
  EXPECT_EQ(installed->curState(), OfflineCityStateInstalled);
}

TEST_F(OfflineTasksTest, OnACellularNetworkTheUserIsAskedOnceAndHisAnswerCounts) {
  std::vector<std::string> prompts;
  // The recorded text leaves the message out; the system alert test below compares it.
  manager->setCellularPromptPresenter([&](const std::string& title, const std::string& message, const std::string& cancel,
                                          const std::string& other) { prompts.push_back(title + "|" + cancel + "|" + other); });
  manager->setIs3GNetwork(true);
  const auto first = city("hefeishi");
  const auto second = city("wuhushi");
  manager->startTask(first);
  ASSERT_EQ(prompts, std::vector<std::string>{"城市地图下载|取消|确定"});
  EXPECT_TRUE(manager->downloadTasks().empty());
  EXPECT_EQ(manager->cityWaiting3GPermit(), first);
  // While the question is open, another city starts without asking.
  manager->startTask(second);
  EXPECT_EQ(prompts.size(), 1u);
  EXPECT_EQ(manager->downloadTasks().size(), 1u);
  // Takes the second city out again so that the list is empty when the refusal is checked.
  manager->cancelTask(second);

  manager->alertViewClickedButtonAtIndex(OfflineMapDataManager::kAlertCancelButtonIndex);
  EXPECT_FALSE(manager->cityWaiting3GPermit());
  EXPECT_EQ(first->curState(), OfflineCityStateNotDownloaded);
  EXPECT_TRUE(manager->downloadTasks().empty());

  // A refusal is not remembered: the same city asks again, which makes two prompts. A consent is,
  // so the second city starts below with the count still at two.
  manager->startTask(first);
  ASSERT_EQ(prompts.size(), 2u);
  manager->alertViewClickedButtonAtIndex(1);
  EXPECT_TRUE(manager->is3GPermitted());
  ASSERT_EQ(manager->downloadTasks().size(), 1u);
  EXPECT_EQ(first->curState(), OfflineCityStateDownloading);
  manager->startTask(second);
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(manager->downloadTasks().size(), 2u);
  manager->pauseAllTasks();
}

// A province's text is the sum of its cities' versions, here 3 + 2 = 5. Where no version is set,
// as for Beijing or the whole of Fujian, and for a null city, the text is empty rather than "0".
TEST_F(OfflineTasksTest, VersionTextsOfCitiesAndProvinces) {
  city("hefeishi")->setVersion(3);
  city("wuhushi")->setVersion(2);
  EXPECT_EQ(manager->getVersion(city("anhuisheng")), "5");
  EXPECT_EQ(manager->getVersion(city("hefeishi")), "3");
  EXPECT_EQ(manager->getVersion(city("beijingshi")), "");
  EXPECT_EQ(manager->getVersion(city("fujiansheng")), "");
  EXPECT_EQ(manager->getVersion(nullptr), "");
}

TEST_F(OfflineTasksTest, AProvinceFollowsItsCities) {
  const ProvinceList provinces = manager->provinceList();
  const auto& fujian = provinces[5]->cityList();
  ASSERT_EQ(fujian.front()->spelling(), "fujiansheng");
  // Entry 0 is the province itself, so the cities start at 1. Odd positions get version 3 and even
  // ones 2; the province then takes the lowest, 2, unlike the summed text of getVersion.
  for (size_t i = 1; i < fujian.size(); ++i) {
    fujian[i]->setCurState(OfflineCityStateInstalled);
    fujian[i]->setIsDataReadyForUse(true);
    fujian[i]->setVersion(static_cast<int32_t>(2 + i % 2));
  }
  EXPECT_TRUE(manager->updateProvinceInfoOfCity(fujian[1]));
  EXPECT_EQ(fujian.front()->curState(), OfflineCityStateInstalled);
  EXPECT_TRUE(fujian.front()->isDataReadyForUse());
  EXPECT_EQ(fujian.front()->version(), 2);

  // One city out of step pulls the province down: state and readiness drop, the version becomes
  // the new lowest, 1, and the stale total of 99 is cleared. Passing null still recomputes Fujian.
  fujian[2]->setCurState(OfflineCityStateNotDownloaded);
  fujian[2]->setIsDataReadyForUse(false);
  fujian[2]->setVersion(1);
  fujian.front()->setTotalSize(99);
  EXPECT_TRUE(manager->updateProvinceInfoOfCity(nullptr));
  EXPECT_EQ(fujian.front()->curState(), OfflineCityStateNotDownloaded);
  EXPECT_FALSE(fujian.front()->isDataReadyForUse());
  EXPECT_EQ(fujian.front()->version(), 1);
  EXPECT_EQ(fujian.front()->totalSize(), 0);
  // A municipality has no cities to follow.
  city("beijingshi")->setCurState(OfflineCityStatePaused);
  manager->updateProvinceInfoOfCity(city("beijingshi"));
  EXPECT_EQ(city("beijingshi")->curState(), OfflineCityStatePaused);
}

TEST_F(OfflineTasksTest, WithoutAPresenterTheSystemAlertAsksAndItsAnswerStartsTheDownload) {
  manager->setIs3GNetwork(true);
  const auto hefei = city("hefeishi");
  manager->startTask(hefei);
  platform::Window* window = platform::Window::keyWindow();
  ASSERT_TRUE(window);
  std::shared_ptr<platform::AlertView> alert;
  for (const auto& view : window->subviews()) {
    if (auto candidate = std::dynamic_pointer_cast<platform::AlertView>(view)) alert = candidate;
  }
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "城市地图下载");
  EXPECT_EQ(alert->message(), "您正在使用2G/3G网络，下载地图会消耗流量，确定继续下载吗？");
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "确定");
  // Pressing the real button covers the link from the alert to the manager, which the presenter
  // test bypasses by calling the answer method itself.
  alert->buttonAtIndex(alert->firstOtherButtonIndex())->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_TRUE(manager->is3GPermitted());
  EXPECT_EQ(manager->downloadTasks().size(), 1u);
  manager->pauseAllTasks();
}

}  // namespace
