// The built-in city table, finding records, and the archive that keeps their states.
#include <gtest/gtest.h>

#include <set>

#include "offline/offline_city_table.hpp"
#include "platform/foundation/property_list.hpp"
#include "tests/offline/offline_test_support.hpp"

namespace {

using offline_test::OfflineFolders;

// Each city list begins with the province's own entry, so the sum counts that entry along with its
// cities.
size_t recordCount(const ProvinceList& provinces) {
  size_t count = 0;
  for (const auto& province : provinces) count += province->cityList().size();
  return count;
}

TEST(OfflineCityTable, ANewTableHoldsEveryEntryNotDownloaded) {
  OfflineFolders folders;
  OfflineMapDataManager manager(folders.paths());
  const ProvinceList provinces = manager.provinceList();
  ASSERT_EQ(provinces.size(), 33u);
  EXPECT_EQ(recordCount(provinces), 391u);
  std::set<std::string> spellings;
  // The entries after the first of each list are numbered on from 5 across the provinces: 391
  // records less 33 first entries leave 358, so the last gets 5 + 358 - 1 = 362, the ID checked
  // further down.
  int32_t nextCityId = 5;
  for (const auto& province : provinces) {
    const auto& list = province->cityList();
    EXPECT_EQ(list.front()->provinceID(), list.front()->ID());
    for (size_t i = 0; i < list.size(); ++i) {
      const CityData& city = *list[i];
      EXPECT_EQ(city.curState(), OfflineCityStateNotDownloaded);
      EXPECT_EQ(city.version(), 0);
      EXPECT_EQ(city.totalSize() + city.displaySize() + city.downloadedSize(), 0);
      EXPECT_FALSE(city.isDataReadyForUse());
      // insert() reports false for a spelling already in the set. Spellings must be unique because
      // searchCityWithName tells records apart by them.
      EXPECT_TRUE(spellings.insert(city.spelling()).second) << "spelling twice: " << city.spelling();
      if (i > 0) {
        EXPECT_EQ(city.ID(), nextCityId++) << city.name();
        EXPECT_EQ(city.provinceID(), province->ID());
      }
    }
  }
  const auto& last = provinces[30]->cityList().back();
  EXPECT_EQ(last->name(), "阿拉善盟");
  EXPECT_EQ(last->ID(), 362);
  EXPECT_EQ(last->provinceID(), 1027);
  EXPECT_EQ(provinces[32]->name(), "澳门特别行政区");
  // The table is saved as soon as it is built.
  EXPECT_TRUE(std::filesystem::exists(manager.cityFilePath()));
}

TEST(OfflineCityTable, ShortSpellingsReadPolyphonesByTheSpellingAndDropSuffixes) {
  OfflineFolders folders;
  OfflineMapDataManager manager(folders.paths());
  struct Case {
    const char* spelling;
    const char* shortSpelling;
    const char* areaCode;  // nullptr: none
  };
  // The common suffix goes in hefeishi (hf) and hainanzangzuzizhizhou (hn) but stays in
  // chongqingshi (cqs) and in guangxizhuangzuzizhiqu, whose seven syllables give the seven letters
  // gxzzzzq.
  for (const Case c : {Case{"hefeishi", "hf", "0551"}, Case{"chongqingshi", "cqs", "023"},
                       Case{"changshashi", "cs", "0731"}, Case{"liuanshi", "la", "0564"},
                       Case{"xiamenshi", "xm", "0592"}, Case{"tongrendiqu", "tr", "0856"},
                       Case{"xinganmeng", "xa", "0482"}, Case{"hainanzangzuzizhizhou", "hn", "0974"},
                       Case{"xianshi", "xa", "029"}, Case{"luliangshi", "ll", "0358"},
                       Case{"guangxizhuangzuzizhiqu", "gxzzzzq", nullptr}, Case{"xianggangtebiexingzhengqu", "xg", "0852"}}) {
    const auto city = manager.searchCityWithName(c.spelling);
    ASSERT_TRUE(city) << c.spelling;
    EXPECT_EQ(city->spellingForShort(), c.shortSpelling) << c.spelling;
    // A nullptr area code is compared as nullopt, so such a record must have no area ID at all,
    // not an empty one.
    EXPECT_EQ(city->areaID(), c.areaCode ? std::optional<std::string>(c.areaCode) : std::nullopt) << c.spelling;
  }
}

TEST(OfflineCityTable, FindsByNameWithOrWithoutShiAndBySpellingExactly) {
  OfflineFolders folders;
  OfflineMapDataManager manager(folders.paths());
  struct Case {
    const char* text;
    int32_t id;  // 0: nothing
  };
  // A 市 too many in the query is forgiven, a missing one is not: 合肥市 finds 合肥, but 北京 does not
  // find 北京市.
  for (const Case c : {Case{"合肥市", 5}, Case{"合肥", 5}, Case{"北京市", 1}, Case{"北京", 0}, Case{"香港", 0},
                       Case{"安徽省", 1001}, Case{"", 0}}) {
    const auto city = manager.findCityByName(c.text);
    EXPECT_EQ(city ? city->ID() : 0, c.id) << c.text;
  }
  // Two cities share this spelling without tones, so the table keeps a tone digit in both, su4 and
  // su1, and the bare form matches neither.
  EXPECT_FALSE(manager.searchCityWithName("suzhoushi"));
  EXPECT_EQ(manager.searchCityWithName("su4zhoushi")->name(), "宿州");
  EXPECT_EQ(manager.searchCityWithName("su1zhoushi")->name(), "苏州");
}

TEST(OfflineCityTable, ARecordComesBackWholeAndADownloadComesBackPaused) {
  CityData city;
  city.setID(5);
  city.setVersion(3);
  city.setName("合肥");
  city.setSpelling("hefeishi");
  city.setSpellingForShort("hf");
  city.setAreaID("0551");
  city.setProvinceID(1001);
  city.setTotalSize(211384);
  city.setDisplaySize(206);
  city.setDownloadedSize(4096);
  city.setIsDataReadyForUse(true);
  // State 2 is a running download. It is read back as 3, paused, because no connection outlives
  // the process; the other states return unchanged.
  for (const int32_t state : {1, 2, 3, 4}) {
    city.setCurState(state);
    const auto back = CityData::fromArchived(city.archived());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->curState(), state == 2 ? 3 : state);
    // With the state put back, the two archives must be equal, which compares the remaining
    // archived fields in one step.
    back->setCurState(state);
    EXPECT_EQ(back->archived(), city.archived());
  }
  EXPECT_FALSE(CityData::fromArchived(platform::Value("no record")));
}

TEST(OfflineCityTable, AnEmptyProvinceHasNoNameAndIdMinusOne) {
  ProvinceData province;
  EXPECT_EQ(province.name(), std::nullopt);
  EXPECT_EQ(province.ID(), -1);
}

TEST(OfflineCityTable, StatesSurviveARestartAndAnUnreadableArchiveRebuildsTheTable) {
  OfflineFolders folders;
  {
    OfflineMapDataManager manager(folders.paths());
    // The search hands out the manager's own record, so the setters change what saveToArchive
    // writes.
    manager.searchCityWithName("wuhushi")->setVersion(2);
    manager.searchCityWithName("wuhushi")->setDisplaySize(40);
    ASSERT_TRUE(manager.saveToArchive());
  }
  {
    OfflineMapDataManager manager(folders.paths());
    EXPECT_EQ(manager.searchCityWithName("wuhushi")->version(), 2);
    EXPECT_EQ(manager.searchCityWithName("wuhushi")->displaySize(), 40);
    // The archive written is a property list the real tools read.
    const auto archive = platform::readPropertyListFile(manager.cityFilePath());
    ASSERT_TRUE(archive.ok());
    EXPECT_EQ((*archive)[0]["cityList"][0]["spelling"].asString(), "beijingshi");
  }
  // Text that is no property list and a file of no bytes must both lead to a fresh table: 391
  // records again, and version 0 where 2 had been saved.
  for (const std::string& damage : {std::string("not a property list"), std::string()}) {
    offline_test::writeBytes(folders.download() / "citydata.archive", std::vector<uint8_t>(damage.begin(), damage.end()));
    OfflineMapDataManager manager(folders.paths());
    EXPECT_EQ(recordCount(manager.provinceList()), 391u);
    EXPECT_EQ(manager.searchCityWithName("wuhushi")->version(), 0);
  }
}

}  // namespace
