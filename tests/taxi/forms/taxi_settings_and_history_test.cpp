// The verified number in the defaults and the local order history file: its bound and order, what
// a damaged file does, and that a write stopped at any step leaves the old file or the new one.
#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/protocol/taxi_history_file.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

std::shared_ptr<GVTaxiHistoryItem> order(int n, std::string driverPhone = "13900000000") {
  auto item = std::make_shared<GVTaxiHistoryItem>();
  item->strOrderId = "T" + std::to_string(n);
  item->strPhoneNum = std::move(driverPhone);
  item->lCreateTime = 1797200000000 + n;
  return item;
}

std::vector<std::string> ids(const GVTaxiHistoryItemList& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item->strOrderId);
  return result;
}

TEST(TaxiSettingsManager, TheStoredFlagCountsOnlyWithItsNumber) {
  struct Case {
    const char* what;
    std::optional<bool> flag;
    std::optional<std::string> number;
    bool verified;
    bool flagAfterLoad;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, false, false},
      {"flag and number", true, "13800001234", true, true},
      {"flag without a number", true, std::nullopt, false, false},
      {"flag with an empty number", true, "", false, false},
      {"a number without the flag", false, "13800001234", false, false},
  };
  for (const Case& c : cases) {
    testsupport::TemporarySandbox sandbox;
    UserDefaults::resetStandardForTesting();
    UserDefaults& defaults = UserDefaults::standard();
    if (c.flag) defaults.setBool(KKeyTaxiSettingsIsVerified, *c.flag);
    if (c.number) defaults.setObject(KKeyTaxiSettingsPhoneNumber, Value(*c.number));
    TaxiSettingsManager manager(defaults);
    EXPECT_EQ(manager.bIsVerified(), c.verified) << c.what;
    EXPECT_EQ(defaults.boolForKey(KKeyTaxiSettingsIsVerified), c.flagAfterLoad) << c.what;
    if (c.verified) {
      EXPECT_EQ(manager.strVerifiedPhoneNum(), *c.number);
    }
  }
}

TEST(TaxiSettingsManager, AVerificationIsStoredAndAnEmptyOneIgnored) {
  testsupport::TemporarySandbox sandbox;
  UserDefaults::resetStandardForTesting();
  TaxiSettingsManager manager(UserDefaults::standard());
  manager.setVerified("");
  EXPECT_FALSE(manager.bIsVerified());
  manager.setVerified("13800001234");
  // A new launch reads it back from the defaults file.
  UserDefaults::resetStandardForTesting();
  TaxiSettingsManager again(UserDefaults::standard());
  EXPECT_TRUE(again.bIsVerified());
  EXPECT_EQ(again.strVerifiedPhoneNum(), "13800001234");
}

TEST(TaxiHistoryManager, KeepsTheFirstTwentyInOrderAndSavesThem) {
  testsupport::TemporaryFolder folder;
  const auto file = folder / "taxihistory.dat";
  TaxiHistoryManager history(file);
  EXPECT_TRUE(history.isEmpty());
  GVTaxiHistoryItemList server;
  for (int n = 0; n < 25; ++n) server.push_back(order(n, n == 3 ? "" : "13900000000"));
  history.addRecords(server);
  ASSERT_EQ(history.taxiHistoryArray().size(), 20u);
  EXPECT_EQ(history.taxiHistoryArray().front()->strOrderId, "T0");
  EXPECT_EQ(history.taxiHistoryArray().back()->strOrderId, "T19");
  // Saved with the entry that has no driver's phone; reading drops it, and filtering does too.
  EXPECT_EQ(readTaxiHistoryFile(file).size(), 19u);
  history.validRecordFilter();
  EXPECT_EQ(history.taxiHistoryArray().size(), 19u);
  TaxiHistoryManager reopened(file);
  EXPECT_EQ(ids(reopened.taxiHistoryArray()), ids(history.taxiHistoryArray()));

  // A record added to a full history replaces the last one.
  reopened.addRecords({order(30)});
  ASSERT_EQ(reopened.taxiHistoryArray().size(), 20u);
  reopened.addRecord(order(31));
  EXPECT_EQ(reopened.taxiHistoryArray().size(), 20u);
  EXPECT_EQ(reopened.taxiHistoryArray().back()->strOrderId, "T31");
  EXPECT_EQ(reopened.taxiHistoryArray()[18]->strOrderId, "T19");

  for (long index : {-1L, 20L, 1000L}) {
    reopened.removeRecordAtIndex(index);
    EXPECT_EQ(reopened.taxiHistoryArray().size(), 20u) << index;
  }
  reopened.removeRecordAtIndex(0);
  EXPECT_EQ(readTaxiHistoryFile(file).size(), 19u);
  reopened.clear();
  EXPECT_TRUE(TaxiHistoryManager(file).isEmpty());
}

TEST(TaxiHistoryManager, ADamagedFileIsSetAsideAndWhatItHeldBeforeTheDamageStays) {
  testsupport::TemporaryFolder folder;
  const auto file = folder / "taxihistory.dat";
  {
    TaxiHistoryManager history(file);
    history.addRecords({order(1), order(2)});
  }
  auto bytes = readFile(file).value();
  // Cut inside the second entry: the first one is whole.
  const Data damaged(bytes.begin(), bytes.end() - 5);
  ASSERT_TRUE(writeFileAtomically(file, ByteView(damaged)).ok());

  TaxiHistoryManager history(file);
  ASSERT_FALSE(history.isEmpty());
  EXPECT_EQ(history.taxiHistoryArray().front()->strOrderId, "T1");
  EXPECT_EQ(ids(history.taxiHistoryArray()), ids(TaxiProtocolEngine::getTaxiHistoryFromData(ByteView(damaged))));
  std::filesystem::path aside = file;
  aside += TaxiHistoryManager::kDamagedSuffix;
  ASSERT_TRUE(fileExists(aside));
  EXPECT_EQ(readFile(aside).value(), damaged) << "the damaged bytes are kept for a look";
  history.addRecord(order(3));
  EXPECT_EQ(TaxiHistoryManager(file).taxiHistoryArray().back()->strOrderId, "T3");
}

TEST(TaxiHistoryManager, AWriteStoppedAtAnyStepLeavesTheOldFileOrTheNew) {
  testsupport::TemporaryFolder folder;
  const auto file = folder / "taxihistory.dat";
  TaxiHistoryManager history(file);
  history.addRecords({order(1)});
  for (int stopAt = 0; stopAt < 6; ++stopAt) {
    int step = 0;
    setAtomicWriteHookForTesting([&](AtomicWriteStep, const std::filesystem::path&) { return step++ != stopAt; });
    history.addRecord(order(10 + stopAt));
    setAtomicWriteHookForTesting(nullptr);
    const auto kept = ids(readTaxiHistoryFile(file));
    const auto now = ids(history.taxiHistoryArray());
    std::vector<std::string> before(now.begin(), now.end() - 1);
    EXPECT_TRUE(kept == now || kept == before) << "stopped at step " << stopAt;
    history.save();  // the next round starts from a whole file
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary left behind, step " << stopAt;
  }
}

}  // namespace
