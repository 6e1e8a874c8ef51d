// Event records on the wire and in the store, their parameter text, the seven ways to record,
// and merging.
#include <gtest/gtest.h>

#include "tests/analytics/events/events_test_support.hpp"

namespace {

using eventtest::EventsTest;

// Follows an event record from its wire form and parameter text through the ways of recording it
// to the merged row in the store. The function here builds the ordered dictionary that a caller
// passes as parameters. Tests that cover several variants call them through member pointers with
// one signature, then look in the real-time buffer or the record queue, depending on the variant.
// Merging is checked twice, first directly on two records and then through the merging queue.
platform::Value params(std::initializer_list<std::pair<std::string, platform::Value>> entries) {
  return platform::Value::dictionary(entries);
}

TEST(EventRecordWire, AllNineFieldsTravelAndTheMergeTypeIsOptional) {
  NSEventRecord event;
  event.apn = "cmnet";
  event.srcIp = "10.0.0.7";
  event.eventName = "search";
  event.isSuccess = 0;
  // Five thousand million does not fit in 32 bits, so a narrowed field would come back changed;
  // the negative elapse does the same for the sign.
  event.packageSize = 5'000'000'000;
  event.elapse = -3;
  event.eventValue = "A8=u&prod_ver=1.0&";
  event.eventTime = 1'400'000'000'123;
  event.eventType = 1;
  const auto bytes = event.encodeData();
  ASSERT_TRUE(bytes);
  NSEventRecord read;
  ASSERT_TRUE(read.setEncodeData(*bytes));
  eventrecord::EventRecord a, b;
  event.createKIBModel(a);
  read.createKIBModel(b);
  // The records are compared in their wire form, which has an equality over the fields.
  EXPECT_EQ(a, b);

  // A record written without tag 8 reads as an ordinary event.
  common::OutStream out;
  a.eventType = 0;
  // Tags 0 to 7 are written by hand in rising order, the order in which the reader looks for them,
  // and the stream ends before tag 8.
  out.write(a.apn, 0);
  out.write(a.srcIp, 1);
  out.write(a.eventName, 2);
  out.write(static_cast<char>(0), 3);
  out.write(a.packageSize, 4);
  out.write(a.elapse, 5);
  out.write(a.eventValue, 6);
  out.write(a.eventTime, 7);
  const auto shortBytes = out.release();
  NSEventRecord old;
  // Starting from 9 shows that reading sets the missing field to 0 and does not leave the old
  // value standing.
  old.eventType = 9;
  ASSERT_TRUE(old.setEncodeData(platform::ByteView(reinterpret_cast<const uint8_t*>(shortBytes.data()), shortBytes.size())));
  EXPECT_EQ(old.eventType, 0);
  EXPECT_EQ(old.eventName, "search");

  // A cut record raises, for the store to catch.
  const platform::Data cut(bytes->begin(), bytes->begin() + bytes->size() / 2);
  EXPECT_ANY_THROW(read.setEncodeData(cut));
}

TEST(EventRecordWire, ThePackageIsAListAtTagZeroInOrderKeepingOnlyEvents) {
  NSEventRecordPackage package;
  package.addPkgElements({NSEventRecord::initWithEName("a", "", "", "", 1, 0, 0, true), anatest::record("x"),
                          NSEventRecord::initWithEName("b", "", "", "", 2, 0, 0, false)});
  package.addPkgElements({});  // changes nothing
  common::OutStream out;
  package.setDataToBuffer(out);
  const auto list = eventrecord::readEventList(out.release());
  // Three elements went in, but the one made by anatest::record is no event and is dropped; "a"
  // and "b" keep their order.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].eventName, "a");
  EXPECT_EQ(list[1].eventName, "b");
  EXPECT_FALSE(list[1].isSuccess);
}

TEST_F(EventsTest, TheParameterTextPutsIdentityFirstAndTheCallersValuesInTheirPlace) {
  AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
    f.vop = "user one";
    f.apn = "wifi";
    f.channel_id = "ch";
    f.macadd = "model-mac";
    f.appVersion = "5.2";
  });
  // The id is not fixed by the test, so the expected text is built from the value the model itself
  // returns.
  const std::string udid = AnaModel::getDefualtAnaModel()->getOpenUdid();
  struct Case {
    const char* what;
    platform::Value params;
    std::string expected;
  };
  // These four items open every text in this order, with the space in "user one" written as %20.
  const std::string identity = "A8=user%20one&A19=wifi&A23=ch&A5=" + udid + "&";
  // A6 and prod_ver are defaults that the caller may override. A6 follows the identity unless the
  // caller supplies it, and then it stays among the caller's values; prod_ver closes the text
  // either way. A null value is left out. As & and = are not escaped, "x y&z=1" reads as x%20y
  // followed by a separate z=1.
  const std::vector<Case> cases{
      {"no parameters", platform::Value(), identity + "A6=model-mac&prod_ver=5.2&"},
      {"the caller's A6 stands at its own place", params({{"k", "v"}, {"A6", "mine"}}),
       identity + "k=v&A6=mine&prod_ver=5.2&"},
      {"the caller's prod_ver replaces the app version", params({{"prod_ver", "9"}}),
       identity + "A6=model-mac&prod_ver=9&"},
      {"spaces escaped, ampersands and equals kept, numbers in decimal",
       params({{"a key", "x y&z=1"}, {"n", 3}, {"r", 2.5}, {"none", platform::Value()}}),
       identity + "A6=model-mac&a%20key=x%20y&z=1&n=3&r=2.5&prod_ver=5.2&"},
      {"non-ASCII text as UTF-8 escapes", params({{"city", "北京"}}),
       identity + "A6=model-mac&city=%E5%8C%97%E4%BA%AC&prod_ver=5.2&"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handler()->createEventResultFromParam(c.params), c.expected) << c.what;
  }
}

TEST_F(EventsTest, AnEmptyNameIsRefusedLikeAMissingOneByEveryVariant) {
  using Variant = bool (EventRecordHandler::*)(const std::string&, bool, int32_t, int32_t, const platform::Value&);
  for (Variant variant : {&EventRecordHandler::recordUserEvent, &EventRecordHandler::recordTempUserEvent,
                          &EventRecordHandler::recordUserEventAndUpload,
                          &EventRecordHandler::recordUserEventAndImmediateUpload,
                          &EventRecordHandler::recordAndMergeUserEvent, &EventRecordHandler::recordAndMergeTempUserEvent,
                          &EventRecordHandler::recordAndMergeUserEventAndUpload}) {
    // Cleared for each variant, so that every one has to log the error itself.
    log_.clear();
    EXPECT_FALSE((handler().get()->*variant)("", true, 0, 0, platform::Value()));
    EXPECT_TRUE(logged("ERROR: got nil event name when create event reocord object"));
  }
  // Anything wrongly queued is pushed into the store first; otherwise the zero count below would
  // prove nothing.
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_TRUE(realTime()->bufferedForTesting().empty());
  EXPECT_EQ(storedCount({2, 41}), 0);
}

TEST_F(EventsTest, EachVariantStoresItsTypePriorityAndMergeMark) {
  using Variant = bool (EventRecordHandler::*)(const std::string&, bool, int32_t, int32_t, const platform::Value&);
  struct Case {
    Variant variant;
    bool realTime;
    int type;
    int priority;
    int eventType;
  };
  // Type 41 marks the temporary variants and 2 the others. Only the two plain, non-uploading
  // variants have priority 2; uploading or merging gives 1. The last column is 1 for merged
  // events.
  const std::vector<Case> cases{
      {&EventRecordHandler::recordUserEvent, false, 2, 2, 0},
      {&EventRecordHandler::recordTempUserEvent, false, 41, 2, 0},
      {&EventRecordHandler::recordUserEventAndUpload, true, 2, 1, 0},
      {&EventRecordHandler::recordAndMergeUserEvent, false, 2, 1, 1},
      {&EventRecordHandler::recordAndMergeTempUserEvent, false, 41, 1, 1},
      {&EventRecordHandler::recordAndMergeUserEventAndUpload, true, 2, 1, 1},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A separate name per case keeps the merging variants from folding into one another and makes
    // the lookup by name unambiguous.
    const std::string name = "event" + std::to_string(i++);
    ASSERT_TRUE((handler().get()->*c.variant)(name, true, 7, 9, params({{"k", 1}})));
    std::shared_ptr<NSEventRecord> record;
    if (c.realTime) {
      record = realTime()->findObjectByName(name);
    } else {
      // Uploading variants go to the real-time buffer, the others wait in the record queue and are
      // searched there. The selector gives no name for objects that are not events, so they never
      // match.
      const auto found = AnaLocalDataRecordInterface::sharedInstance().findObjBySelector(
          [](const AnalyticsPersistObject& o) -> std::optional<std::string> {
            const auto* e = dynamic_cast<const NSEventRecord*>(&o);
            return e ? std::optional(e->eventName) : std::nullopt;
          },
          name);
      record = std::dynamic_pointer_cast<NSEventRecord>(found);
    }
    // Catches both a record that was not found and one of another class, since the cast gives null
    // in either case.
    ASSERT_TRUE(record) << name;
    EXPECT_EQ(record->type(), c.type) << name;
    EXPECT_EQ(record->priority(), c.priority) << name;
    EXPECT_EQ(record->eventType, c.eventType) << name;
    EXPECT_EQ(record->elapse, 7);
    EXPECT_EQ(record->packageSize, 9);
    // The clock stands still unless a test advances it, so the time can be compared exactly.
    EXPECT_EQ(record->eventTime, static_cast<int64_t>(clock_->wallTime() * 1000));
    // Merged records keep their parameters in memory; plain ones carry them in the text.
    EXPECT_EQ(record->eventValue.find("k=1&") != std::string::npos, true) << name;
  }
}

TEST_F(EventsTest, TheServerTimeDeltaMovesTheEventTime) {
  AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
    f.gotServerTime = true;
    f.serverTimeDelta = 100;
  });
  ASSERT_TRUE(handler()->recordUserEventAndUpload("t", true, 0, 0, platform::Value()));
  // The delta is in seconds and is added before the conversion: 100 moves the event by 100,000 ms.
  // It counts here with gotServerTime set.
  EXPECT_EQ(realTime()->findObjectByName("t")->eventTime, static_cast<int64_t>((clock_->wallTime() + 100) * 1000));
}

TEST_F(EventsTest, TheDaysTrafficLimitRefusesEveryVariant) {
  // The provider answers that the day's limit is reached. The fixture's TearDown takes it away
  // again, so it does not reach the next test.
  EventRecordHandler::setDayFlowRetainedProvider([] { return true; });
  using Variant = bool (EventRecordHandler::*)(const std::string&, bool, int32_t, int32_t, const platform::Value&);
  for (Variant variant : {&EventRecordHandler::recordUserEvent, &EventRecordHandler::recordTempUserEvent,
                          &EventRecordHandler::recordUserEventAndUpload,
                          &EventRecordHandler::recordUserEventAndImmediateUpload,
                          &EventRecordHandler::recordAndMergeUserEvent, &EventRecordHandler::recordAndMergeTempUserEvent,
                          &EventRecordHandler::recordAndMergeUserEventAndUpload}) {
    EXPECT_FALSE((handler().get()->*variant)("e", true, 0, 0, platform::Value()));
  }
  EXPECT_TRUE(logged("ERROR: got max day flow set ,will not enable event recortd"));
  EXPECT_TRUE(realTime()->bufferedForTesting().empty());
}

TEST_F(EventsTest, MergingCountsSuccessesAndFailuresApartAndAddsNumbers) {
  auto first = NSEventRecord::initWithEName("tap", "", "", "", 1000, 40, 400, false);
  first->params = params({{"count", 3}, {"where", "map"}});
  // Turns the first event into the running total before anything is folded into it; its failure
  // with 40 and 400 goes to the failure sums.
  ASSERT_TRUE(handler()->initMergeEvent(first.get()));
  auto second = NSEventRecord::initWithEName("tap", "", "", "", 2000, 5, 50, true);
  // The caller's own hmwEC of 40 must not enter the count: two events give 2, not 42.
  second->params = params({{"count", 2}, {"where", "list"}, {"hmwEC", 40}});
  ASSERT_TRUE(handler()->mergeEvent(first.get(), second.get()));

  const auto& p = first->params;
  EXPECT_EQ(p["hmwEC"].asInt(), 2);
  EXPECT_EQ(p["hmwFC"].asInt(), 1);
  EXPECT_EQ(p["hmwTE"].asInt(), 5);
  EXPECT_EQ(p["hmwTS"].asInt(), 50);
  EXPECT_EQ(p["hmwFE"].asInt(), 40);
  EXPECT_EQ(p["hmwFS"].asInt(), 400);
  // hmwUT takes the later event's time, while eventTime keeps the first one's.
  EXPECT_EQ(p["hmwUT"].asInt(), 2000);
  // Numbers are added as reals, 3 + 2 = 5.0, yet the text below writes 5. Values that are not
  // numbers keep the first event's entry.
  EXPECT_TRUE(p["count"].isReal());
  EXPECT_EQ(p["count"].asDouble(), 5.0);
  EXPECT_EQ(p["where"].asString(), "map");
  // The record's own totals cover successes and failures together: 40 + 5 and 400 + 50.
  EXPECT_EQ(first->elapse, 45);
  EXPECT_EQ(first->packageSize, 450);
  EXPECT_EQ(first->eventTime, 1000);
  EXPECT_FALSE(first->isSuccess);
  EXPECT_NE(first->eventValue.find("count=5&"), std::string::npos) << first->eventValue;

  auto other = NSEventRecord::initWithEName("zoom", "", "", "", 3000, 0, 0, true);
  EXPECT_FALSE(handler()->mergeEvent(first.get(), other.get()));
  EXPECT_TRUE(logged("ERROR: two event has not same name, will not merge"));
  EXPECT_FALSE(handler()->initMergeEvent(nullptr));
}

TEST_F(EventsTest, TheMergingQueueFoldsEventsOfOneNameBeforeTheyAreStored) {
  module();  // the record kinds registered
  ASSERT_TRUE(handler()->recordAndMergeUserEvent("zoom", true, 1, 10, params({{"n", 1}})));
  ASSERT_TRUE(handler()->recordAndMergeUserEvent("zoom", false, 2, 20, params({{"n", 2}})));
  ASSERT_TRUE(handler()->recordAndMergeUserEvent("pan", true, 3, 30, platform::Value()));
  // Merged events wait in a queue of their own, so this is the one to flush before reading the
  // store.
  AnaLocalDataRecordInterfaceWithEventMerge::sharedInstance().flushObjectsToDB();
  platform::Error error;
  const auto rows = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(2, 10, &error);
  ASSERT_TRUE(rows);
  // Three calls give two rows, as both "zoom" events share one. It comes first, with n = 1 + 2 = 3
  // and one failure out of two.
  ASSERT_EQ(rows->size(), 2u);
  const auto* zoom = dynamic_cast<const NSEventRecord*>((*rows)[0].get());
  ASSERT_TRUE(zoom);
  EXPECT_EQ(zoom->eventName, "zoom");
  EXPECT_EQ(zoom->eventType, 1);
  EXPECT_NE(zoom->eventValue.find("hmwEC=2&"), std::string::npos) << zoom->eventValue;
  EXPECT_NE(zoom->eventValue.find("hmwFC=1&"), std::string::npos) << zoom->eventValue;
  EXPECT_NE(zoom->eventValue.find("n=3&"), std::string::npos) << zoom->eventValue;
}

}  // namespace
