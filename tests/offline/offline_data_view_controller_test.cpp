// The offline city list screen over a manager of its own: the province list and its sections,
// the search by name and spelling, the rows' buttons by state and what a tap on them does, the
// action sheets, the delete gesture in the download manager, the error alert shown once, and
// the download manager opened when a newer package was announced.
#include <gtest/gtest.h>

#include <algorithm>

#include "offline/offline_data_view_controller.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "offline/offline_section_header_controller.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "tests/offline/offline_test_support.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;
using offline_test::OfflineFolders;

namespace {

// Each test gets its own manager over temporary folders, and the screen's calls to the outside
// (usage counter, open on map, stored status) are recorded in vectors. No package service runs
// here, so states and sizes are set on the records by hand.
class OfflineListTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The counter is static and the lambda holds this fixture, so TearDown has to take it out
    // again before the fixture is destroyed.
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });
    window_ = makeWindow();
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter(nullptr);
    // The environment's callbacks also hold this fixture. An empty environment replaces them, so
    // nothing static still points at a finished test.
    OfflineDataViewController::setEnvironment({});
    UiTest::TearDown();
  }
  // Shows a new screen on top of an empty root controller and lets the UI settle. The environment
  // is set before the screen is created, so the screen can already ask for the current city while
  // it loads. A second call builds another screen over the same manager, as the update test needs.
  std::shared_ptr<OfflineDataViewController> open(std::optional<std::string> currentCity = std::nullopt) {
    OfflineDataViewController::Environment environment;
    environment.currentCityName = [currentCity] { return currentCity; };
    environment.openCityOnMap = [this](const std::string& name) { opened.push_back(name); };
    environment.accumulateStatus = [this](std::string_view key, bool status) {
      // Calls with a false status leave no trace, so an entry in statuses means the flag was
      // stored as true.
      if (status) statuses.emplace_back(key);
    };
    OfflineDataViewController::setEnvironment(environment);
    auto screen = std::make_shared<OfflineDataViewController>(manager);
    navigation_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window_->setRootViewController(navigation_);
    navigation_->pushViewController(screen, false);
    settle();
    return screen;
  }
  // Returns the manager's shared record, not a copy: changing it changes what the screen shows
  // after its next refresh.
  std::shared_ptr<CityData> city(const char* spelling) { return manager->searchCityWithName(spelling); }
  // The section of a top-level entry in the province list, or -1.
  int sectionOf(const std::string& name) const {
    // The city list has one section for each entry of provinceList, in the same order, so the
    // index found here is the section number.
    const auto provinces = manager->provinceList();
    for (size_t i = 0; i < provinces.size(); ++i) {
      if (provinces[i]->name() == name) return int(i);
    }
    return -1;
  }
  int count(std::string_view key) const { return int(std::count(counted.begin(), counted.end(), std::string(key))); }
  static std::vector<std::string> names(const std::vector<std::shared_ptr<CityData>>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record->name());
    return out;
  }
  // The row's button of a record shown in a table.
  static Button* buttonOf(OfflineDataViewController& screen, TableView& table, const CityData& record) {
    // A row that is not on screen has no cell, and the result is then null. The cell owns the
    // button, so tests look it up again after a refresh rather than keep the pointer.
    TableViewCell* cell = screen.visibleCellOf(table, record);
    return cell ? dynamic_cast<Button*>(cell->viewWithTag(OfflineDataViewController::kButtonTag)) : nullptr;
  }

  // Members are built in the order they are declared, and the manager's initializer reads
  // folders.paths(), so folders has to come first. In reverse, the manager is released before its
  // folders go.
  OfflineFolders folders;
  std::shared_ptr<OfflineMapDataManager> manager = std::make_shared<OfflineMapDataManager>(folders.paths());
  std::vector<std::string> counted;
  std::vector<std::string> opened;
  std::vector<std::string> statuses;
  std::shared_ptr<Window> window_;
  std::shared_ptr<NavigationController> navigation_;
};

TEST_F(OfflineListTest, SizesReadInKilobytesOrMegabytes) {
  CityData record;
  struct Case {
    int32_t displaySize;
    const char* text;
  };
  // Sizes are in KiB and turn to megabytes at a tenth of one, 102.4: 102 still reads 102K, while
  // 103 / 1024 = 0.1006 reads 0.1M. Zero and negative sizes give no text.
  for (const Case& c : {Case{0, ""}, Case{-5, ""}, Case{50, "50K"}, Case{102, "102K"}, Case{103, "0.1M"},
                        Case{2048, "2.0M"}}) {
    record.setDisplaySize(c.displaySize);
    EXPECT_EQ(OfflineDataViewController::formatCityDataSize(&record), c.text) << c.displaySize;
  }
  EXPECT_EQ(OfflineDataViewController::formatCityDataSize(nullptr), "");
}

TEST_F(OfflineListTest, SearchFindsNamesSpellingsWithoutTonesAndShortSpellings) {
  auto screen = open();
  // Capitals and the space in the query and the tone digits in the records are ignored, so SU ZHOU
  // matches both su4zhoushi and su1zhoushi.
  screen->searchBarTextDidChange("SU ZHOU");
  ASSERT_TRUE(screen->filteredCityList());
  const auto found = names(*screen->filteredCityList());
  EXPECT_NE(std::find(found.begin(), found.end(), "宿州"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "苏州"), found.end());
  // The filtered list and the public cityMatches must agree on what a match is.
  for (const auto& record : *screen->filteredCityList()) {
    EXPECT_TRUE(OfflineDataViewController::cityMatches(*record, "SU ZHOU")) << record->name();
  }
  screen->searchBarTextDidChange("sz");
  for (const auto& record : *screen->filteredCityList()) {
    EXPECT_NE(record->spellingForShort().find("sz"), std::string::npos) << record->name();
  }
  // The loop above would also pass over an empty list, so the result must hold something.
  EXPECT_FALSE(screen->filteredCityList()->empty());
  screen->searchBarTextDidChange("合肥");
  EXPECT_EQ(names(*screen->filteredCityList()), std::vector<std::string>{"合肥"});
  // While a search is active the list shows its results as plain rows of section 0 in place of the
  // provinces.
  EXPECT_EQ(screen->cityListView()->numberOfRowsInSection(0), 1);
  screen->searchBarTextDidChange("没有这个城市");
  // A search without a match gives an empty list, which is different from no list at all: the
  // latter means that no search is active.
  EXPECT_TRUE(screen->filteredCityList()->empty());
  screen->searchBarTextDidChange("");
  EXPECT_FALSE(screen->filteredCityList()) << "an empty box shows the provinces again";
}

TEST_F(OfflineListTest, MunicipalitiesAreSingleRowsAndProvincesOpenWithTheirEntryFirst) {
  auto screen = open("合肥");
  ASSERT_NE(screen->currentCity(), nullptr);
  EXPECT_EQ(screen->currentCity()->name(), "合肥");
  EXPECT_EQ(screen->cityListHeaderView()->numberOfRowsInSection(0), 1);
  TableView& list = *screen->cityListView();
  const auto provinces = manager->provinceList();
  const int anhui = sectionOf("安徽省");
  ASSERT_GE(anhui, 0);
  EXPECT_EQ(provinces[0]->cityList().size(), 1u) << "the first entry is a municipality";
  EXPECT_EQ(list.numberOfRowsInSection(0), 1);
  // A municipality has one entry, shown as a row that is always there. It needs no header to open
  // it, hence the height 0, against 60 for a province.
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(list, 0), 0.0);
  EXPECT_EQ(screen->tableViewHeightForHeaderInSection(list, anhui), 60.0);
  EXPECT_EQ(list.numberOfRowsInSection(anhui), 0) << "closed";
  screen->handleTapSectionHeader(anhui);
  EXPECT_EQ(screen->expandedSection(), anhui);
  // An open province shows its whole city list, so its own entry is the first row and the cities
  // follow.
  EXPECT_EQ(list.numberOfRowsInSection(anhui), int(provinces[anhui]->cityList().size()));
  EXPECT_EQ(provinces[anhui]->cityList().front()->name(), "安徽省");
  // A second tap on the same header closes the province, and -1 stands for no open section.
  screen->handleTapSectionHeader(anhui);
  EXPECT_EQ(screen->expandedSection(), -1);
}

TEST_F(OfflineListTest, ProvinceHeadersShowTheirArrowAndProvinceEntriesTheirCitiesSizes) {
  // The other cities of the province have no size yet, so its sum is 3000 + 1000 = 4000 KiB, and
  // 4000 / 1024 = 3.906 reads 3.9M. The province entry itself stays at 0.
  city("hefeishi")->setDisplaySize(3000);
  city("wuhushi")->setDisplaySize(1000);
  auto screen = open();
  TableView& list = *screen->cityListView();
  const auto provinces = manager->provinceList();
  const int anhui = sectionOf("安徽省");
  ASSERT_GE(anhui, 0);

  // A province entry without a size of its own shows its cities' sum, in the search result too.
  screen->searchBarTextDidChange("anhuisheng");
  ASSERT_EQ(names(*screen->filteredCityList()), std::vector<std::string>{"安徽省"});
  // The cell can be found only after the table has laid out the search result.
  settle();
  TableViewCell* cell = screen->visibleCellOf(list, *provinces[anhui]->cityList().front());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(dynamic_cast<Label*>(cell->viewWithTag(OfflineDataViewController::kSizeTag))->text(), "3.9M");
  screen->searchBarTextDidChange("");

  // A header holds a background picture as well as the arrow, so the arrow is recognised by its
  // image. Comparing pointers is enough because the same name gives the same image object.
  const auto arrowOf = [&](int section) -> std::shared_ptr<const Image> {
    const auto header = screen->tableViewViewForHeaderInSection(list, section);
    if (!header) return nullptr;
    for (const auto& subview : header->subviews()) {
      auto* image = dynamic_cast<ImageView*>(subview.get());
      if (image && image->image() &&
          (image->image() == imageNamedIfPresent("list_down.png") || image->image() == imageNamedIfPresent("list_up.png"))) {
        return image->image();
      }
    }
    return nullptr;
  };
  EXPECT_EQ(arrowOf(anhui), imageNamedIfPresent("list_up.png")) << "closed";
  // The header is fetched anew after the tap, since its arrow depends on which section is open: up
  // when closed, down when open.
  screen->handleTapSectionHeader(anhui);
  EXPECT_EQ(arrowOf(anhui), imageNamedIfPresent("list_down.png")) << "open";

}

TEST_F(OfflineListTest, TheScreenRowsAndProvinceHeadersComeFromTheirLayouts) {
  // The screen's views are the registered layout's: one put in its place is what the screen shows,
  // with the screen's outlets filled.
  registerOfflineListLayouts();
  constexpr int kMarkTag = 4242;
  // This registration takes the place of the normal layout under the same name. It still calls the
  // normal one with the owner, so the outlets are filled, and adds a tag by which the view can be
  // recognised.
  LayoutRegistry::shared().registerLayoutFor<OfflineDataViewController>(
      "OfflineDataViewLayout", [](OfflineDataViewController* owner) {
        auto view = offlineDataViewLayout(owner);
        view->setTag(kMarkTag);
        return view;
      });
  auto screen = open();
  EXPECT_EQ(screen->nibName(), "OfflineDataViewLayout");
  EXPECT_EQ(screen->view()->tag(), kMarkTag);
  EXPECT_NE(screen->cityListView(), nullptr);
  EXPECT_NE(screen->downloadedListView(), nullptr);
  EXPECT_NE(screen->searchBar(), nullptr);
  // The registry is shared by the whole process, so the marked layout is taken out once the screen
  // has loaded from it.
  LayoutRegistry::shared().unregisterLayout("OfflineDataViewLayout");
  for (std::string_view layout : {"OfflineDataCell", "OfflineSectionHeader"}) {
    EXPECT_TRUE(LayoutRegistry::shared().hasLayout(layout)) << layout;
  }
  // The row is requested straight from the data source, without drawing the table. Section 0 is a
  // municipality, so row 0 exists without opening anything.
  const auto cell = screen->tableViewCellForRowAtIndexPath(*screen->cityListView(), {0, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->reuseIdentifier(), "OfflineDataCell");
  OfflineSectionHeaderController header;
  // The view is asked for before the outlets, as they are filled when the layout is loaded.
  ASSERT_NE(header.view(), nullptr);
  EXPECT_NE(header.backgroundImageView, nullptr);
  EXPECT_NE(header.labelTitle, nullptr);
  EXPECT_NE(header.imageViewCollapse, nullptr);
}

TEST_F(OfflineListTest, TheCurrentCityBlockHeadersAreTheTitlePictureWithTheirWords) {
  auto screen = open("合肥");
  ASSERT_NE(screen->currentCity(), nullptr);
  TableView& block = *screen->cityListHeaderView();
  const auto title = imageNamedIfPresent("list_title.png");
  ASSERT_NE(title, nullptr) << "the picture ships with the resources";
  // Section 0 of the block holds the current city, and section 1 is the heading above the list of
  // the whole country.
  for (const auto& [section, words] : {std::pair{0, "当前城市"}, std::pair{1, "全国"}}) {
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(block, section), 20.0);
    const auto header = std::dynamic_pointer_cast<ImageView>(screen->tableViewViewForHeaderInSection(block, section));
    ASSERT_NE(header, nullptr) << section;
    EXPECT_EQ(header->image(), title);
    EXPECT_EQ(header->frame(), Rect(0, 0, block.bounds().width(), 20));
    // A header without subviews gives a null label, so the test stops at the assertion below
    // instead of reading past an empty list.
    const auto* label = header->subviews().empty() ? nullptr : dynamic_cast<const Label*>(header->subviews().front().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), words);
    EXPECT_EQ(label->frame(), Rect(12, 0, 200, 20));
  }
}

TEST_F(OfflineListTest, TheButtonFollowsTheStateAndATapStartsPausesOrDoesNothing) {
  auto screen = open("合肥");
  const auto hefei = city("hefeishi");
  TableView& header = *screen->cityListHeaderView();
  struct Case {
    int32_t state;
    bool ready;
    std::optional<std::string> title;
    bool enabled;
  };
  // The pause and resume buttons say their word only where their pictures are missing.
  const bool pictures = imageNamedIfPresent("list_button_pause.png") && imageNamedIfPresent("list_button_goon.png");
  // With the pictures present the button carries a picture and no title, so the expected title is
  // nullopt; without them it is the given word.
  const auto word = [&](const char* text) { return pictures ? std::nullopt : std::optional<std::string>(text); };
  // The ready flag splits the not-downloaded state: with usable data on the device the button
  // offers an update, 更新. Installed is the one case whose button is disabled.
  const Case cases[] = {{OfflineCityStateInstalled, true, "已安装", false},
                        {OfflineCityStateNotDownloaded, true, "更新", true},
                        {OfflineCityStatePaused, false, word("继续"), true},
                        {OfflineCityStateDownloading, false, word("暂停"), true}};
  for (const Case& c : cases) {
    hefei->setCurState(c.state);
    hefei->setIsDataReadyForUse(c.ready);
    // 250 of 1000 bytes gives the 25.0% expected below for the downloading and paused states.
    hefei->setTotalSize(1000);
    hefei->setDownloadedSize(250);
    // The record does not redraw its row by itself, so the screen is told to, and the button is
    // looked up afterwards.
    screen->updateCityCell(hefei);
    Button* button = buttonOf(*screen, header, *hefei);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->titleForState(ControlStateNormal), c.title) << c.state;
    EXPECT_EQ(button->isEnabled(), c.enabled) << c.state;
    if (!imageNamedIfPresent("list_button_download.png")) {
      // Without its images a button is 36 wide, at the right of its place.
      EXPECT_EQ(button->frame().width(), 36.0) << c.state;
      // The right edge stays at 304, so a button 36 wide starts at 304 - 36 = 268.
      EXPECT_EQ(button->frame().maxX(), 304.0) << c.state;
    }
    TableViewCell* cell = screen->visibleCellOf(header, *hefei);
    auto* percent = dynamic_cast<Label*>(cell->viewWithTag(OfflineDataViewController::kPercentTag));
    const bool progress = c.state == OfflineCityStateDownloading || c.state == OfflineCityStatePaused;
    EXPECT_EQ(!percent->isHidden(), progress) << c.state;
    if (progress) {
      EXPECT_EQ(percent->text(), "25.0%");
    }
  }
  // Installed: a tap does nothing at all.
  hefei->setCurState(OfflineCityStateInstalled);
  hefei->setIsDataReadyForUse(true);
  screen->updateCityCell(hefei);
  // The handler is called directly, past the disabled button, so this checks that it looks at the
  // state itself.
  screen->clickDownload(*buttonOf(*screen, header, *hefei));
  EXPECT_EQ(hefei->curState(), OfflineCityStateInstalled);
  // Neither a start nor a pause was counted; the sum of two counts can be 0 only if both are.
  EXPECT_EQ(count("I_OL_CL_DO") + count("I_OL_CL_PA"), 0);
  // Downloading: a tap asks to pause (the real pause is walked against the service in the
  // session tests).
  hefei->setCurState(OfflineCityStateDownloading);
  hefei->setIsDataReadyForUse(false);
  screen->updateCityCell(hefei);
  screen->clickDownload(*buttonOf(*screen, header, *hefei));
  EXPECT_EQ(count("I_OL_CL_PA"), 1);
  EXPECT_EQ(names(screen->downloadedCityList()), std::vector<std::string>{"合肥"}) << "downloads are managed";
}

TEST_F(OfflineListTest, ActionSheetsOfferWhatTheStateAllowsAndOpenTheCity) {
  auto screen = open();
  const auto wuhu = city("wuhushi");
  struct Case {
    int32_t state;
    bool ready;
    std::vector<std::string> buttons;
    int tag;
  };
  // The tag tells the handler which sheet was answered. Installed and updatable cities share tag
  // 3, while the ready flag decides for a stopped or running download between 取消下载 (2) and 取消更新
  // (1).
  const Case cases[] = {{OfflineCityStateNotDownloaded, false, {"下载离线地图", "打开城市地图"}, 4},
                        {OfflineCityStateNotDownloaded, true, {"打开城市地图"}, 3},
                        {OfflineCityStateInstalled, true, {"打开城市地图"}, 3},
                        {OfflineCityStateDownloading, false, {"取消下载", "打开城市地图"}, 2},
                        {OfflineCityStatePaused, true, {"取消更新", "打开城市地图"}, 1}};
  for (const Case& c : cases) {
    wuhu->setCurState(c.state);
    wuhu->setIsDataReadyForUse(c.ready);
    screen->showActionSheetFor(wuhu);
    ActionSheet* sheet = screen->currentActionSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), c.tag);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "返回");
    for (size_t i = 0; i < c.buttons.size(); ++i) {
      EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex() + int(i)), c.buttons[i]) << c.tag;
    }
    // The answer is delivered by hand and the sheet then dismissed, so each sheet is answered
    // exactly once. That matters for the number of statuses checked after the loop.
    screen->actionSheetClickedButtonAtIndex(*sheet, sheet->cancelButtonIndex());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    settle();
    EXPECT_EQ(screen->currentActionSheet(), nullptr);
  }
  EXPECT_TRUE(opened.empty()) << "cancel opens nothing";
  // Two of the five cases show the sheet with tag 3, which makes two entries.
  EXPECT_EQ(statuses, (std::vector<std::string>{"I_OL_DN_CL", "I_OL_DN_CL"}))
      << "every answer to the sheet of an installed or updatable city stores the status, 返回 too";
  wuhu->setCurState(OfflineCityStateInstalled);
  screen->showActionSheetFor(wuhu);
  ActionSheet* sheet = screen->currentActionSheet();
  // For an installed city the first button besides 返回 is 打开城市地图, so this answer passes the city's
  // name to openCityOnMap.
  screen->actionSheetClickedButtonAtIndex(*sheet, sheet->firstOtherButtonIndex());
  EXPECT_EQ(opened, std::vector<std::string>{"芜湖"});
  EXPECT_EQ(count("I_OL_AS_OP"), 1);
}

TEST_F(OfflineListTest, OnlyInstalledOrUpdatableRowsOfTheDownloadManagerCanBeDeleted) {
  // The states, sizes and flags are set before the screen opens, so its managed list is built from
  // them.
  for (const char* spelling : {"hefeishi", "wuhushi", "huainanshi"}) city(spelling)->setTotalSize(1000);
  city("hefeishi")->setCurState(OfflineCityStateInstalled);
  city("hefeishi")->setIsDataReadyForUse(true);
  city("wuhushi")->setCurState(OfflineCityStatePaused);
  city("huainanshi")->setCurState(OfflineCityStateNotDownloaded);
  city("huainanshi")->setIsDataReadyForUse(true);  // a newer version announced
  auto screen = open();
  TableView& managed = *screen->downloadedListView();
  // The row numbers used below rely on this order: 0 is installed, 1 paused and 2 updatable.
  ASSERT_EQ(names(screen->downloadedCityList()), (std::vector<std::string>{"合肥", "芜湖", "淮南"}));
  EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(managed, {0, 0}));
  EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(managed, {0, 1})) << "a paused download";
  EXPECT_TRUE(screen->tableViewCanEditRowAtIndexPath(managed, {0, 2}));
  EXPECT_FALSE(screen->tableViewCanEditRowAtIndexPath(*screen->cityListView(), {0, 0})) << "another table";
  // Deleting resets both the state and the ready flag. With neither left the record no longer
  // belongs to the managed list, and the rows after it move up by one.
  screen->tableViewCommitEditingStyle(managed, TableViewCellEditingStyleDelete, {0, 0});
  EXPECT_EQ(city("hefeishi")->curState(), OfflineCityStateNotDownloaded);
  EXPECT_FALSE(city("hefeishi")->isDataReadyForUse());
  EXPECT_EQ(names(screen->downloadedCityList()), (std::vector<std::string>{"芜湖", "淮南"}));
  EXPECT_EQ(count("I_OL_FL_DE"), 1);
}

TEST_F(OfflineListTest, ASecondErrorWhileTheAlertShowsCountsAndPausesWithoutASecondAlert) {
  auto screen = open();
  const auto wuhu = city("wuhushi");
  // No transfer is running; the state is set by hand so that the change to paused is visible.
  wuhu->setCurState(OfflineCityStateDownloading);
  // The reachability flag selects the message: unreachable asks the user to check the network
  // settings, otherwise a general network failure is shown.
  manager->setIsNotReachable(true);
  screen->onReceiveError(wuhu, std::nullopt);
  AlertView* first = screen->errorAlert();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->title(), "城市地图下载");
  EXPECT_EQ(first->message(), "您的网络不可用，请检查网络设置!");
  EXPECT_EQ(wuhu->curState(), OfflineCityStatePaused);
  // The first error has paused the record, so it is set to downloading again; otherwise the second
  // pause could not be seen.
  wuhu->setCurState(OfflineCityStateDownloading);
  screen->onReceiveError(wuhu, std::nullopt);
  EXPECT_EQ(screen->errorAlert(), first) << "no second alert";
  EXPECT_EQ(wuhu->curState(), OfflineCityStatePaused);
  // The counter goes up for both errors, although one alert was shown.
  EXPECT_EQ(count("I_OL_DW_ER"), 2);
  // Once closed, the next error shows again.
  screen->alertViewClickedButtonAtIndex(*first, 0);
  first->dismissWithClickedButtonIndex(0, false);
  manager->setIsNotReachable(false);
  screen->onReceiveError(wuhu, std::nullopt);
  ASSERT_NE(screen->errorAlert(), first);
  EXPECT_EQ(screen->errorAlert()->message(), "网络故障，请稍后重试！");
  // The last alert is closed here so that it does not stay up while the test is torn down.
  screen->errorAlert()->dismissWithClickedButtonIndex(0, false);
}

TEST_F(OfflineListTest, AnAnnouncedUpdateOpensTheDownloadManagerOnce) {
  // The announcement is a value in the user defaults, so it has to be there before the screen
  // opens.
  UserDefaults::standard().setObject(kHaveUpdateOfCityKey, Value("YES"));
  auto screen = open();
  EXPECT_EQ(screen->segmentedControl()->selectedSegmentIndex(), 1);
  EXPECT_FALSE(screen->downloadedListView()->isHidden());
  EXPECT_TRUE(screen->cityListView()->isHidden());
  // Opening the screen uses the announcement up. That is why the second screen starts on segment
  // 0, the city list, and not on the manager again.
  EXPECT_FALSE(UserDefaults::standard().stringForKey(kHaveUpdateOfCityKey));
  auto again = open();
  EXPECT_EQ(again->segmentedControl()->selectedSegmentIndex(), 0);
  EXPECT_TRUE(again->downloadedListView()->isHidden());
}

}  // namespace
