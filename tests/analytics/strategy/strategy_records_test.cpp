// The strategy records on the wire and the SDK's objects made from them: defaults, optional
// tags, malformed bodies refused whole, the stored form both ways, and what loading a stored
// strategy brings back into range.
#include <gtest/gtest.h>

#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/strategy/ana_keyed_archive.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_module_strategies.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "analytics/strategy/strategy_records.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

// Serialises a record into a fresh buffer. Tests start from bytes made this way, then cut, extend
// or replace them to get the body they need.
template <class Record>
std::vector<char> bytesOf(const Record& record) {
  std::vector<char> bytes;
  analyticsrul::structToBytes(record, bytes, analyticsrul::VsxErrorPolicy::Raise);
  return bytes;
}

// Runs an object's own reader over raw bytes and passes on its verdict, so a test can check both
// the result and what the object holds afterwards. The stream is built from a bare pointer and
// size; a temporary vector passed here lives until the call returns.
template <class Object>
bool readInto(Object& object, const std::vector<char>& bytes) {
  common::InStream in(bytes.data(), bytes.size());
  return object.initLocalObjWithKibBuffer(in);
}

// The numbers differ from a new strategy's (interval 12 against 6, upload strategy 2 against 3),
// so a value read back cannot be a leftover default. Modules 1 and 3 are listed and 2 is left out
// on purpose.
strategy::CommonStrategy sampleCommon() {
  strategy::CommonStrategy record;
  record.moduleStrategy = {{{}, 1, "http://127.0.0.1/events", false}, {{}, 3, "", true}};
  record.security = {{}, "bodykey1", "replyke1", 1, 2};
  record.uploadStrategy = 2;
  record.queryInterval = 12;
  record.url = "http://127.0.0.1/analytics/upload";
  record.enforceQuery = false;
  record.useServer = false;
  return record;
}

// The bytes of a common strategy without its optional tags 5 and 6.
std::vector<char> commonWithoutOptionalTags(const strategy::CommonStrategy& record) {
  // Stopping after tag 4 means the sample's two false values never reach the bytes, so a true seen
  // after reading can come only from the reader.
  common::OutStream out;
  out.write(record.moduleStrategy, 0);
  out.write(record.security, 1);
  out.write(record.uploadStrategy, 2);
  out.write(record.queryInterval, 3);
  out.write(record.url, 4);
  return out.release();
}

class StrategyRecordsTest : public anatest::SandboxTest {};

TEST_F(StrategyRecordsTest, ANewStrategyHasTheDefaultsAndTheSettingsKeys) {
  const auto strategy = AnaLocalStrategy::getObjWithDefaultSet();
  EXPECT_EQ(strategy->zipAlg, 2);
  EXPECT_EQ(strategy->encAlg, 1);
  EXPECT_EQ(strategy->uploadStrategy, 3);
  EXPECT_EQ(strategy->queryInterval, 6);
  EXPECT_EQ(strategy->dbMaxSize, 400);
  EXPECT_FALSE(strategy->enforceQuery);
  EXPECT_FALSE(strategy->useServer);
  EXPECT_EQ(strategy->encKey, analyticsDefaultBodyKey());
  EXPECT_EQ(strategy->encPubKey, analyticsDefaultReplyKey());
  EXPECT_EQ(strategy->url, analyticsUploadURL());
  EXPECT_EQ(strategy->type(), AnaPersistTypeLocalStrategy);
  EXPECT_EQ(strategy->md5(), AnaModel::getDefualtAnaModel()->snapshot().versionuuid);
  // A new strategy carries no module entries, and a module without an entry counts as disabled.
  for (int key : {1, 2, 3}) EXPECT_FALSE(strategy->isModuleEnabled(key)) << key;
}

TEST_F(StrategyRecordsTest, AReplyIsCopiedInAndALaterModuleOfTheSameKeyWins) {
  strategy::CommonStrategy record = sampleCommon();
  // Key 1 is now in the list twice: first with the events address and false, last with the later
  // address and true. Both fields differ, so the checks below show that the whole last entry won,
  // not a blend of the two.
  record.moduleStrategy.push_back({{}, 1, "http://127.0.0.1/later", true});
  AnaLocalStrategy strategy;
  ASSERT_TRUE(readInto(strategy, bytesOf(record)));
  EXPECT_EQ(strategy.queryInterval, 12);
  EXPECT_EQ(strategy.uploadStrategy, 2);
  EXPECT_EQ(strategy.url, "http://127.0.0.1/analytics/upload");
  EXPECT_EQ(strategy.encKey, "bodykey1");
  EXPECT_EQ(strategy.encPubKey, "replyke1");
  EXPECT_FALSE(strategy.enforceQuery);
  EXPECT_FALSE(strategy.useServer);
  EXPECT_TRUE(strategy.isModuleEnabled(1));
  // Being listed is what enables a module: key 3 counts as enabled although its address is empty,
  // while key 2 has no entry.
  EXPECT_FALSE(strategy.isModuleEnabled(2));
  EXPECT_TRUE(strategy.isModuleEnabled(3));
  EXPECT_EQ(strategy.getStrategyForKey(1)->uploadUrl, "http://127.0.0.1/later");
  EXPECT_TRUE(strategy.getStrategyForKey(1)->needDetail);
}

TEST_F(StrategyRecordsTest, AbsentOptionalBooleansReadAsTrue) {
  AnaLocalStrategy strategy;
  ASSERT_TRUE(readInto(strategy, commonWithoutOptionalTags(sampleCommon())));
  EXPECT_TRUE(strategy.enforceQuery);
  EXPECT_TRUE(strategy.useServer);

  // A module strategy without tag 2, and a crash strategy without tag 2.
  strategy::ModuleStrategy read;
  // Writes just the key (tag 0) and the address (tag 1), leaving out needDetail.
  common::OutStream one;
  one.write(2, 0);
  one.write(std::string("u"), 1);
  const auto moduleBytes = one.release();
  common::InStream in(moduleBytes.data(), moduleBytes.size());
  read.readFrom(in);
  EXPECT_TRUE(read.needDetail);

  common::OutStream crash;
  // Tag 0 is present and zero, so isMerge must read as false, while the missing useAssert must
  // become true. The two checks together separate a sent false from an absent value.
  crash.write(static_cast<char>(0), 0);
  AnaCrashStrategy crashStrategy;
  ASSERT_TRUE(readInto(crashStrategy, crash.release()));
  EXPECT_FALSE(crashStrategy.isMerge);
  EXPECT_TRUE(crashStrategy.useAssert);
}

TEST_F(StrategyRecordsTest, AMalformedBodyIsRefusedWholeAndTheObjectKeepsItsFields) {
  const std::vector<char> good = bytesOf(sampleCommon());
  // Nothing at all, half a body, a body short of its end, and bytes that are no record. Losing
  // just the two trailing booleans would be accepted, as they are optional; three bytes reach into
  // the URL, which must be there.
  const std::vector<std::vector<char>> malformed{
      {},
      std::vector<char>(good.begin(), good.begin() + good.size() / 2),
      std::vector<char>(good.begin(), good.end() - 3),  // into the URL
      std::vector<char>(64, '\xff'),
  };
  for (size_t i = 0; i < malformed.size(); ++i) {
    SCOPED_TRACE(i);
    AnaLocalStrategy strategy;
    // 77 is neither the default 6 nor the sample's 12, so it survives only if the failed read
    // wrote nothing. The modules (tag 0) come before the URL (tag 4), so a reader that filled
    // fields as it went would already have set them when the cut URL stopped it.
    strategy.queryInterval = 77;
    EXPECT_FALSE(readInto(strategy, malformed[i]));
    EXPECT_EQ(strategy.queryInterval, 77);
    EXPECT_FALSE(strategy.moduleStrategys);
    EXPECT_EQ(strategy.url, analyticsUploadURL());

    // The same bodies must fail for the event strategy too, leaving its defaults of 50, 1 and 10.
    AnaEventStrategy event;
    EXPECT_FALSE(readInto(event, malformed[i]));
    EXPECT_EQ(event.maxSize, 50);
    EXPECT_EQ(event.realDelay, 1);
    EXPECT_EQ(event.realMax, 10);
  }
}

TEST_F(StrategyRecordsTest, TheStoredFormKeepsEveryStoredField) {
  AnaLocalStrategy strategy;
  ASSERT_TRUE(readInto(strategy, bytesOf(sampleCommon())));
  // 150 is a size checkSafe would keep, so the 400 found after loading shows that the size was not
  // stored, rather than stored and then corrected.
  strategy.dbMaxSize = 150;
  const auto stored = strategy.encodeData();
  ASSERT_TRUE(stored);
  AnaLocalStrategy back;
  ASSERT_TRUE(back.setEncodeData(*stored));
  EXPECT_EQ(back.queryInterval, 12);
  EXPECT_EQ(back.uploadStrategy, 2);
  EXPECT_EQ(back.encKey, "bodykey1");
  EXPECT_EQ(back.url, strategy.url);
  EXPECT_EQ(back.moduleStrategys, strategy.moduleStrategys);
  EXPECT_EQ(back.dbMaxSize, 400) << "the host's database size is never stored";

  AnaEventStrategy event;
  event.maxSize = 33;
  AnaEventStrategy eventBack;
  ASSERT_TRUE(eventBack.setEncodeData(*event.encodeData()));
  EXPECT_EQ(eventBack.maxSize, 33);
  AnaCrashStrategy crash;
  crash.isMerge = true;
  crash.assertUploadCount = 4;
  AnaCrashStrategy crashBack;
  ASSERT_TRUE(crashBack.setEncodeData(*crash.encodeData()));
  EXPECT_TRUE(crashBack.isMerge);
  EXPECT_EQ(crashBack.assertUploadCount, 4);

  // Empty data and data that is no archive must both be reported by a false return.
  for (const platform::Data& bad : {platform::Data(), platform::dataFromString("not an archive")}) {
    AnaLocalStrategy refused;
    EXPECT_FALSE(refused.setEncodeData(bad));
    EXPECT_FALSE(AnaEventStrategy().setEncodeData(bad));
    EXPECT_FALSE(AnaCrashStrategy().setEncodeData(bad));
  }
}

// One field of a module strategy: its key in the stored form and a value unlike its default.
template <class Strategy>
struct StoredField {
  const char* key;
  // Exactly one of the two member pointers is set and the other is null. read and write test
  // intField first and otherwise use boolField, so an entry with both null would dereference a
  // null member pointer.
  int Strategy::*intField;
  bool Strategy::*boolField;
  // Holds either kind of field: an int as it is, a bool as 0 or 1.
  int64_t value;
  int64_t read(const Strategy& strategy) const { return intField ? strategy.*intField : strategy.*boolField; }
  void write(Strategy& strategy) const {
    if (intField) {
      strategy.*intField = static_cast<int>(value);
    } else {
      strategy.*boolField = value != 0;
    }
  }
};

// Each field alone is written under its own key and read back from it into that field only.
template <class Strategy>
void expectEachFieldStoredUnderItsKey(const std::vector<StoredField<Strategy>>& fields) {
  for (const auto& field : fields) {
    SCOPED_TRACE(field.key);
    // One field is changed on an otherwise new object, so a value that turns up elsewhere can be
    // traced to this field.
    Strategy strategy;
    field.write(strategy);
    const auto stored = strategy.encodeData();
    ASSERT_TRUE(stored);
    const auto keys = anaarchive::decode(*stored);
    ASSERT_TRUE(keys);
    // Looks into the archive itself. A round trip alone would still pass if writer and reader
    // agreed on a wrong key.
    EXPECT_EQ((*keys)[field.key].asInt(), field.value);
    Strategy back;
    ASSERT_TRUE(back.setEncodeData(*stored));
    for (const auto& other : fields) {
      // Both loops walk the same vector by reference, so comparing addresses picks out the field
      // under test. With realMax stored as 21, realMax must read 21 while maxSize and realDelay
      // must still be 50 and 1.
      EXPECT_EQ(other.read(back), &other == &field ? field.value : other.read(Strategy())) << "read into " << other.key;
    }
  }
}

TEST_F(StrategyRecordsTest, EachFieldOfAModuleStrategyIsStoredUnderItsOwnKey) {
  using Crash = AnaCrashStrategy;
  // The template argument is spelled out because it cannot be deduced from a braced list.
  expectEachFieldStoredUnderItsKey<Crash>({{"isMerge", nullptr, &Crash::isMerge, 1},
                                           {"useAssert", nullptr, &Crash::useAssert, 1},
                                           {"assertUploadTime", &Crash::assertUploadTime, nullptr, 7},
                                           {"assertUploadCount", &Crash::assertUploadCount, nullptr, 4}});
  using Event = AnaEventStrategy;
  expectEachFieldStoredUnderItsKey<Event>({{"maxSize", &Event::maxSize, nullptr, 33},
                                           {"realDelay", &Event::realDelay, nullptr, 6},
                                           {"realMax", &Event::realMax, nullptr, 21}});
  // The crash strategy's map is stored only when it is set.
  AnaCrashStrategy withMap;
  // Makes the optional map present before an entry is added; a map never set must leave no key in
  // the archive, as the last check here shows.
  withMap.valueMap.emplace();
  (*withMap.valueMap)["a"] = platform::dataFromString("1");
  AnaCrashStrategy back;
  ASSERT_TRUE(back.setEncodeData(*withMap.encodeData()));
  EXPECT_EQ(back.valueMap, withMap.valueMap);
  EXPECT_FALSE(anaarchive::decode(*AnaCrashStrategy().encodeData())->contains("valueMap"));
}

TEST_F(StrategyRecordsTest, LoadingAStoredStrategyBringsItsValuesIntoRange) {
  struct Case {
    int zipAlg, encAlg, uploadStrategy, dbMaxSize;
    int wantZip, wantEnc, wantUpload, wantDb;
  };
  // Each row gives four inputs, then the four values wanted. Row three turns 0, 0, 7, 99 into -1,
  // -1, 3, 400. The sizes 100 and 400 are kept while 99 and 401 become 400, so both ends are
  // inclusive. A bad zipAlg or encAlg falls back to -1, not to a new strategy's 2 or 1.
  const Case cases[] = {
      {2, 1, 0, 100, 2, 1, 0, 100},     {-1, -1, 3, 400, -1, -1, 3, 400}, {0, 0, 7, 99, -1, -1, 3, 400},
      {3, 2, -1, 401, -1, -1, 3, 400},
  };
  for (const Case& c : cases) {
    // zipAlg differs in every row, so it is enough to name the failing one.
    SCOPED_TRACE(c.zipAlg);
    AnaLocalStrategy strategy;
    strategy.zipAlg = c.zipAlg;
    strategy.encAlg = c.encAlg;
    strategy.uploadStrategy = c.uploadStrategy;
    strategy.dbMaxSize = c.dbMaxSize;
    // A missing key must be filled in with the default body key.
    strategy.encKey.reset();
    strategy.checkSafe();
    EXPECT_EQ(strategy.zipAlg, c.wantZip);
    EXPECT_EQ(strategy.encAlg, c.wantEnc);
    EXPECT_EQ(strategy.uploadStrategy, c.wantUpload);
    EXPECT_EQ(strategy.dbMaxSize, c.wantDb);
    EXPECT_EQ(strategy.encKey, analyticsDefaultBodyKey());
  }
}

TEST_F(StrategyRecordsTest, AMixedBodyReadsTheEntriesOfRegisteredTypesOnly) {
  // The register is shared by the whole process, so it is emptied before the test and again at its
  // end; otherwise these type numbers would carry over into other tests.
  AnaProtocolDataRegister::sharedInstance().resetForTesting();
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaLocalStrategy>(300);
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaEventStrategy>(301);
  strategy::EventStrategy event;
  event.maxSize = 70;
  std::map<int, std::vector<char>> map{{300, bytesOf(sampleCommon())},
                                       {301, bytesOf(event)},
                                       {302, {1, 2, 3}},              // no class registered
                                       {299, {}}};
  map[300].resize(map[300].size() / 2);  // a common strategy cut short is dropped
  // Entry 299 gets a sound event body, so the missing registration is the one reason left for
  // dropping it.
  map[299] = bytesOf(event);
  common::OutStream out;
  out.write(map, 0);
  NSMixPackage mix;
  ASSERT_TRUE(readInto(mix, out.release()));
  // One entry in all, found under 301 below, proves that 299, 300 and 302 were dropped without
  // spoiling their neighbour.
  ASSERT_EQ(mix.mixMap.size(), 1u);
  const auto read = std::dynamic_pointer_cast<AnaEventStrategy>(mix.mixMap[301].reply);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->maxSize, 70);

  NSMixPackage broken;
  // Unlike the single strategies, a mixed package reports success even for an unreadable body and
  // is simply left empty, so a caller has to look at mixMap rather than at the return value.
  EXPECT_TRUE(readInto(broken, std::vector<char>(9, '\x7f')));
  EXPECT_TRUE(broken.mixMap.empty());
  AnaProtocolDataRegister::sharedInstance().resetForTesting();
}

}  // namespace
