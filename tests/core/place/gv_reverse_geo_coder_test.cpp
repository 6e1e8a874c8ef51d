/*
 * Tests GVReverseGeoCoder at two levels: building the request URL and parsing an answer without a
 * network, then whole lookups against a local service. A lookup starts on the main thread and its
 * answer comes back through the main run loop, so the tests pump that loop until
 * RecordingGeocoderDelegate has logged a callback. The server setting, the common query parameters
 * and the connection pool are shared by the whole process. Whatever a test changes there has to be
 * put back, or it leaks into the next test.
 */
#include "core/place/gv_reverse_geo_coder.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/core/place/running_location_service.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Value;

// Both callbacks append to `from`, so heard() is found.size() + failures, and from[i] tells which
// geocoder made the i-th report. The raw pointers serve for identity comparison and do not keep a
// geocoder alive.
class RecordingGeocoderDelegate : public GVReverseGeocoderDelegate {
 public:
  std::vector<std::shared_ptr<JsonPOIInfo>> found;
  int failures = 0;
  std::vector<GVReverseGeoCoder*> from;

  void reverseGeocoderDidFindPOI(GVReverseGeoCoder& geocoder, const std::shared_ptr<JsonPOIInfo>& poi) override {
    EXPECT_TRUE(platform::RunLoop::isMainThread());
    // The lookup must already count as finished when the delegate is told, on success and on
    // failure alike.
    EXPECT_FALSE(geocoder.isQuerying());
    found.push_back(poi);
    from.push_back(&geocoder);
  }
  void reverseGeocoderDidFailWithError(GVReverseGeoCoder& geocoder,
                                       const std::optional<platform::Error>& error) override {
    // An answer without a place and a failed connection both arrive here without an error object.
    EXPECT_FALSE(error.has_value());
    EXPECT_FALSE(geocoder.isQuerying());
    ++failures;
    from.push_back(&geocoder);
  }
  size_t heard() const { return from.size(); }
};

// 合肥站 of the sample city, in client units.
const _ZGMapPoint kStation{CoordinateTransformer::serverToClientX(13059499),
                           CoordinateTransformer::serverToClientY(3751470)};

TEST(GVReverseGeoCoderTest, RequestURLCarriesThePointInDegrees) {
  platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value("http://127.0.0.1:9/"));
  // 1 << 27 (134217728) is the client coordinate of zero degrees on both axes, so this URL can be
  // compared whole. The station's degrees are compared to three decimals.
  EXPECT_EQ(GVReverseGeoCoder::requestURL({1 << 27, 1 << 27}),
            "http://127.0.0.1:9/loc?&s=2&fm=0&npois=1&enable_xp=1&px=0.000000&py=0.000000");
  const std::string url = GVReverseGeoCoder::requestURL(kStation);
  EXPECT_NE(url.find("&px=117.315"), std::string::npos) << url;
  EXPECT_NE(url.find("&py=31.909"), std::string::npos) << url;

  // The common parameters follow, and the whole URL is escaped.
  GVReverseGeoCoder::setCommonQueryParameters([] { return std::string("&fr=02000&city=合肥 市"); });
  // Each Chinese character turns into three escaped UTF-8 bytes and the space into %20, while &
  // and = stay as they are and keep separating parameters.
  EXPECT_EQ(GVReverseGeoCoder::requestURL({1 << 27, 1 << 27}),
            "http://127.0.0.1:9/loc?&s=2&fm=0&npois=1&enable_xp=1&px=0.000000&py=0.000000"
            "&fr=02000&city=%E5%90%88%E8%82%A5%20%E5%B8%82");
  // The callback belongs to the class, not to one geocoder, so leaving it set would add its text
  // to the requests of later tests.
  GVReverseGeoCoder::setCommonQueryParameters(nullptr);
  platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value());
}

TEST(GVReverseGeoCoderTest, ParseTakesTheLastResultWithoutItsPosition) {
  // A row gives a place when info holds error 0 and type 32, as numbers or as numeric text, and
  // results is a non-empty array whose last item is a dictionary. A missing error is a refusal,
  // not a zero. With several results the last one wins, so 乙 is expected and not 甲. An absent name
  // becomes 未知地点, and an absent or null addr becomes an empty string.
  struct Case {
    const char* answer;
    const char* name;  // nullptr: no place
    const char* addr;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"info":{"error":0,"type":32},"detail":{"results":[{"name":"甲","addr":"一路"},
               {"uid":"7","name":"乙","addr":"二路","pointx":1,"pointy":2}]}})",
            "乙", "二路"},
           {R"({"info":{"error":0,"type":32},"detail":{"results":[{"name":"无址"}]}})", "无址", ""},
           {R"({"info":{"error":0,"type":32},"detail":{"results":[{"addr":""}]}})", "未知地点", ""},
           {R"({"info":{"error":0,"type":32},"detail":{"results":[{"name":"丙","addr":null}]}})", "丙", ""},
           {R"({"info":{"error":"0","type":"32"},"detail":{"results":[{"name":"丁"}]}})", "丁", ""},
           {R"({"info":{"error":0,"type":31},"detail":{"results":[{"name":"甲"}]}})", nullptr, nullptr},
           {R"({"info":{"error":1,"type":32},"detail":{"results":[{"name":"甲"}]}})", nullptr, nullptr},
           {R"({"info":{"type":32},"detail":{"results":[{"name":"甲"}]}})", nullptr, nullptr},
           {R"({"info":{"error":0,"type":32},"detail":{"results":[]}})", nullptr, nullptr},
           {R"({"info":{"error":0,"type":32},"detail":{"results":[{"name":"甲"},"乙"]}})", nullptr, nullptr},
           {R"({"info":{"error":0,"type":32},"detail":{"results":{"name":"甲"}}})", nullptr, nullptr},
           {R"({"info":{"error":0,"type":32},"detail":[]})", nullptr, nullptr},
           {R"({"info":[],"detail":{"results":[{"name":"甲"}]}})", nullptr, nullptr},
           {R"([{"info":{"error":0,"type":32}}])", nullptr, nullptr},
           {"", nullptr, nullptr},
           {"{\"info\":", nullptr, nullptr},
       }) {
    std::shared_ptr<JsonPOIInfo> poi = GVReverseGeoCoder::parse(c.answer);
    if (!c.name) {
      EXPECT_EQ(poi, nullptr) << c.answer;
      continue;
    }
    ASSERT_NE(poi, nullptr) << c.answer;
    EXPECT_EQ(poi->name(), c.name) << c.answer;
    // Looks at the raw content instead of the addr() getter, so the empty string must really be
    // stored there.
    EXPECT_EQ(poi->content()["addr"], Value(c.addr)) << c.answer;
    EXPECT_FALSE(poi->content().contains("pointx")) << c.answer;
    EXPECT_FALSE(poi->content().contains("pointy")) << c.answer;
  }
}

class GVReverseGeoCoderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::UserDefaults::resetStandardForTesting(); }
  // Runs before the members are destroyed, so work still queued on the main loop finishes while
  // the service is up.
  void TearDown() override {
    platform::RunLoop::main().runUntilIdle();
    platform::UserDefaults::resetStandardForTesting();
  }
  // The time limit keeps a lookup that gets no answer from hanging the run; callers assert the
  // result.
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }
  // The pool is shared by the process, so tasks are picked out by their command and other traffic
  // is not counted.
  static size_t lookupsInFlight() {
    size_t count = 0;
    for (const auto& item : GVConnectionPool::defaultConnectionPool().tasks()) {
      if (item->cmd() == GVReverseGeoCoder::kReverseGeocodingCommand) ++count;
    }
    return count;
  }

  // Members are built in this order and destroyed in reverse, so the service is still running when
  // the delegate goes, and the sandbox outlives both.
  testsupport::TemporarySandbox sandbox_;
  placetest::RunningLocationService service_;
  std::shared_ptr<RecordingGeocoderDelegate> delegate_ = std::make_shared<RecordingGeocoderDelegate>();
};

TEST_F(GVReverseGeoCoderServiceTest, FindsTheNearestPlaceNamedNearby) {
  auto geocoder = GVReverseGeoCoder::initWithCoordinate(kStation);
  geocoder->setDelegate(delegate_);
  geocoder->start();
  geocoder->start();
  EXPECT_TRUE(geocoder->isQuerying());
  EXPECT_EQ(lookupsInFlight(), 1u) << "a second start while querying sends nothing";

  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 0; }));
  ASSERT_EQ(delegate_->found.size(), 1u);
  EXPECT_EQ(delegate_->from[0], geocoder.get());
  const std::shared_ptr<JsonPOIInfo>& poi = delegate_->found[0];
  // Compares pointers: the delegate receives the same object that the geocoder keeps, not a copy.
  EXPECT_EQ(poi, geocoder->poi());
  EXPECT_EQ(poi->name(), "合肥站附近");
  EXPECT_FALSE(poi->addr().empty());
  EXPECT_FALSE(poi->uid().empty());
  EXPECT_FALSE(poi->content().contains("pointx"));
  EXPECT_FALSE(geocoder->isQuerying());
}

TEST_F(GVReverseGeoCoderServiceTest, NoPlaceNearbyIsAFailure) {
  // This point lies in Beijing, far from the sample city, so the service is reached but has no
  // place to offer.
  auto geocoder = GVReverseGeoCoder::initWithCoordinate(CoordinateTransformer::coordinateToClientPoint({116.39, 39.91}));
  geocoder->setDelegate(delegate_);
  geocoder->start();
  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 0; }));
  EXPECT_EQ(delegate_->failures, 1);
  EXPECT_EQ(geocoder->poi(), nullptr);
  EXPECT_FALSE(geocoder->isQuerying());
}

TEST_F(GVReverseGeoCoderServiceTest, AnUnreachableServiceIsAFailure) {
  // Replaces the address that the fixture installed. Nothing is expected to listen on port 1, so
  // the connection itself fails.
  platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value("http://127.0.0.1:1/"));
  auto geocoder = GVReverseGeoCoder::initWithCoordinate(kStation);
  geocoder->setDelegate(delegate_);
  geocoder->start();
  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 0; }));
  EXPECT_EQ(delegate_->failures, 1);
  // A later start asks again.
  platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value(service_.address()));
  geocoder->start();
  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 1; }));
  EXPECT_EQ(delegate_->found.size(), 1u);
}

TEST_F(GVReverseGeoCoderServiceTest, CancelledOrSupersededLookupsHearNothing) {
  auto cancelled = GVReverseGeoCoder::initWithCoordinate(kStation);
  cancelled->setDelegate(delegate_);
  cancelled->start();
  cancelled->cancel();
  // Checked without running the loop in between: cancel() must clear the flag and empty the pool
  // before it returns.
  EXPECT_FALSE(cancelled->isQuerying());
  EXPECT_EQ(lookupsInFlight(), 0u);

  // A newer lookup anywhere supersedes a running one, which then no longer reports querying.
  auto older = GVReverseGeoCoder::initWithCoordinate(kStation);
  older->setDelegate(delegate_);
  older->start();
  auto dropped = GVReverseGeoCoder::initWithCoordinate(kStation);
  dropped->setDelegate(delegate_);
  dropped->start();  // supersedes `older`
  // The flag of the older geocoder falls during the other one's start(), again without a turn of
  // the loop.
  EXPECT_FALSE(older->isQuerying());
  EXPECT_TRUE(dropped->isQuerying());
  dropped.reset();  // going away withdraws its request
  EXPECT_EQ(lookupsInFlight(), 0u);

  auto newer = GVReverseGeoCoder::initWithCoordinate(kStation);
  newer->setDelegate(delegate_);
  newer->start();
  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 0; }));
  // Gives late callbacks of the cancelled, superseded and destroyed lookups time to show up; a
  // single entry in the log proves that none did.
  platform::RunLoop::main().runFor(0.2);
  ASSERT_EQ(delegate_->heard(), 1u);
  EXPECT_EQ(delegate_->from[0], newer.get());

  // The superseded one may start again.
  older->start();
  ASSERT_TRUE(runUntil([&] { return delegate_->heard() > 1; }));
  EXPECT_EQ(delegate_->from[1], older.get());
}

TEST_F(GVReverseGeoCoderServiceTest, AGoneDelegateHearsNothing) {
  auto geocoder = GVReverseGeoCoder::initWithCoordinate(kStation);
  geocoder->setDelegate(delegate_);
  geocoder->start();
  // The fixture holds the last strong reference, so this destroys the delegate in mid-lookup. If
  // the geocoder kept it alive, the case would not be tested.
  delegate_.reset();
  // With no delegate left to record anything, the querying flag is the sign that the lookup has
  // ended. The place must be stored all the same.
  ASSERT_TRUE(runUntil([&] { return !geocoder->isQuerying(); }));
  ASSERT_NE(geocoder->poi(), nullptr);
  EXPECT_EQ(geocoder->poi()->name(), "合肥站附近");
}

}  // namespace

namespace {

TEST(GVReverseGeoCoderDeathTest, StartAndCancelBelongToTheMainThread) {
  if (!platform::kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The threadsafe style runs the test binary again for the dying child instead of going on from a
  // bare fork, which matters because the statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto geocoder = GVReverseGeoCoder::initWithCoordinate({1 << 27, 1 << 27});
  // The statement runs in the child process, so the geocoder in this process is neither started
  // nor cancelled.
  EXPECT_DEATH(std::thread([&] { geocoder->start(); }).join(),
               "GVReverseGeoCoder::start must be called on the main thread");
  EXPECT_DEATH(std::thread([&] { geocoder->cancel(); }).join(),
               "GVReverseGeoCoder::cancel must be called on the main thread");
}

}  // namespace
