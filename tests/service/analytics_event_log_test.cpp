// The service keeps the events of event and mixed uploads, bounded, and reads them back as JSON.
#include <gtest/gtest.h>

#include <map>

#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "platform/foundation/json.hpp"
#include "service/analytics_event_log.hpp"
#include "service/analytics_upload_handler.hpp"

namespace {

// Name and time are the parameters because the tests tell records apart by them. The other fields
// are fixed and differ from zero or empty, except isSuccess, so a field lost on the way through
// the log and its JSON shows up in the read-back checks.
eventrecord::EventRecord event(const std::string& name, int64_t time) {
  eventrecord::EventRecord record;
  record.apn = "wifi";
  record.srcIp = "10.0.0.7";
  record.eventName = name;
  record.isSuccess = false;
  record.packageSize = 12;
  record.elapse = 34;
  record.eventValue = "k=v&prod_ver=1&";
  record.eventTime = time;
  record.eventType = 1;
  return record;
}

// Gives the body of command 11: the record package written straight to the stream, with no map
// around it. The same bytes also serve as entry 1 of a mixed body.
std::vector<char> listBody(const std::vector<eventrecord::EventRecord>& list) {
  common::OutStream out;
  eventrecord::EventRecordPackage{list}.writeTo(out);
  return out.release();
}

// Gives the body of command 207: a map under tag 0 from part number to that part's encoded bytes.
// In these tests part 1 carries an event package and part 2 speed results.
std::vector<char> mixBody(const std::map<int, std::vector<char>>& entries) {
  common::OutStream out;
  out.write(entries, 0);
  return out.release();
}

// A body already encoded, posted as the SDK posts it.
class RawBody : public AnaNSObjTransToVsxBufferProtocol {
 public:
  explicit RawBody(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  bool setDataToBuffer(common::OutStream& out) const override {
    // The bytes go in without a tag or length of their own, so a truncated or senseless body
    // reaches the service exactly as the test built it.
    out.append(bytes_.data(), bytes_.size());
    return true;
  }

 private:
  std::vector<char> bytes_;
};

// Wraps a body in the SDK's request envelope, so the tests enter the service by the same form as a
// real upload. The envelope itself is well formed even when the body is damaged, which puts a
// refusal down to the body.
std::vector<uint8_t> posted(int cmd, std::vector<char> body) {
  AnaKibWrapHelper wrapper;
  platform::Error error;
  auto request = NSRequestPackage::initWithData("app", "4.3.1", "corvath.mkx.analytics", "1.6.3", cmd,
                                                std::make_shared<RawBody>(std::move(body)));
  auto bytes = wrapper.createReqData(*request, "detail", "upload", "access", -1, -1, "", &error);
  EXPECT_TRUE(bytes) << error.description;
  // A failed wrap is recorded by the expectation above and then yields empty bytes, so the test
  // goes on to its status check instead of reading an empty optional.
  return bytes.value_or(platform::Data());
}

TEST(AnalyticsEventLog, EventAndMixedUploadsAreKeptInArrivalOrder) {
  AnalyticsEventLog log;
  struct Case {
    const char* what;
    int cmd;
    std::vector<char> body;
    std::vector<std::string> kept;
  };
  // The cases run in order against one log. After the first it holds a, b; after the second a, b,
  // c; the last two are accepted with status 200 but must leave it at a, b, c.
  const std::vector<Case> cases{
      {"an event upload", 11, listBody({event("a", 1), event("b", 2)}), {"a", "b"}},
      {"the event part of a mixed upload", 207, mixBody({{1, listBody({event("c", 3)})}, {2, {'x'}}}), {"c"}},
      {"a mixed upload of speed results only", 207, mixBody({{2, {'x'}}}), {}},
      {"a strategy query", 200, {}, {}},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    const ServiceAnswer answer = answerAnalyticsUpload(posted(c.cmd, c.body), "127.0.0.1", 0, {}, nullptr, &log);
    EXPECT_EQ(answer.status, 200) << c.what << ": " << answer.error;
    expected.insert(expected.end(), c.kept.begin(), c.kept.end());
    std::vector<std::string> names;
    for (const auto& received : log.events()) names.push_back(received.record.eventName);
    EXPECT_EQ(names, expected) << c.what;
  }
  EXPECT_EQ(log.events()[0].record, event("a", 1));
  // Index 2 is event c, the third to arrive, so its command must be the mixed upload's 207 and not
  // the 11 of the two before it.
  EXPECT_EQ(log.events()[2].command, 207);

  const ServiceAnswer readBack = log.answer();
  ASSERT_EQ(readBack.status, 200);
  const auto json = platform::parseJSON(std::string(readBack.body.begin(), readBack.body.end()));
  ASSERT_TRUE(json.ok());
  const platform::Value& first = json.value()["events"][0];
  EXPECT_EQ(first["command"].asInt(), 11);
  EXPECT_EQ(first["eventName"].asString(), "a");
  EXPECT_EQ(first["apn"].asString(), "wifi");
  EXPECT_EQ(first["srcIp"].asString(), "10.0.0.7");
  EXPECT_FALSE(first["isSuccess"].asBool(true));
  EXPECT_EQ(first["packageSize"].asInt(), 12);
  EXPECT_EQ(first["elapse"].asInt(), 34);
  EXPECT_EQ(first["eventValue"].asString(), "k=v&prod_ver=1&");
  EXPECT_EQ(first["eventTime"].asInt(), 1);
  EXPECT_EQ(first["eventType"].asInt(), 1);
  EXPECT_EQ(json.value()["dropped"].asInt(), 0);
}

TEST(AnalyticsEventLog, ABodyThatDoesNotReadIsRefusedAndKeepsNothing) {
  AnalyticsEventLog log;
  const auto good = listBody({event("a", 1), event("b", 2)});
  // Both cut bodies come from a good list of two events, so a reader that stored records as it
  // went could keep event a before it met the damage. The empty log at the end rules that out. The
  // last case is a valid list sent as 207, where a map is expected.
  for (const auto& [cmd, body] : std::vector<std::pair<int, std::vector<char>>>{
           {11, std::vector<char>(good.begin(), good.end() - 5)},
           {11, {'\x7f', '\x01'}},
           {207, mixBody({{1, std::vector<char>(good.begin(), good.begin() + good.size() / 2)}})},
           {207, good}}) {
    EXPECT_EQ(answerAnalyticsUpload(posted(cmd, body), "127.0.0.1", 0, {}, nullptr, &log).status, 400) << cmd;
  }
  EXPECT_TRUE(log.events().empty());
}

TEST(AnalyticsEventLog, TheOldestEventsGoFirstPastTheCapacity) {
  AnalyticsEventLog log;
  std::vector<eventrecord::EventRecord> batch;
  // Times run from 0 to kCapacity + 2. Three records are too many, so times 0, 1 and 2 fall out,
  // the front becomes 3 and the back stays kCapacity + 2.
  for (size_t i = 0; i < AnalyticsEventLog::kCapacity + 3; ++i) batch.push_back(event("e", static_cast<int64_t>(i)));
  // A false result from take means the body was accepted. The whole batch arrives in one call, so
  // the limit has to hold within a single upload too.
  ASSERT_FALSE(log.take(11, listBody(batch)));
  const auto kept = log.events();
  // The size has to be asserted before front and back are used, since both are undefined on an
  // empty vector.
  ASSERT_EQ(kept.size(), AnalyticsEventLog::kCapacity);
  EXPECT_EQ(kept.front().record.eventTime, 3);
  EXPECT_EQ(kept.back().record.eventTime, static_cast<int64_t>(AnalyticsEventLog::kCapacity + 2));
  EXPECT_EQ(log.dropped(), 3u);
}

}  // namespace
