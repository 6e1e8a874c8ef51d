// A whole speed run against the running service on 127.0.0.1: the service's speed strategy names
// its quick page, its slow page and its refusing port; the run stores three results with the
// times the probes measured; the mixed upload delivers them to the service.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "analytics/analytics_operation_center.hpp"
#include "analytics/speed/ana_speed_strategy.hpp"
#include "analytics/speed/analytics_speed_module.hpp"
#include "analytics/speed/speed_track_handler.hpp"
#include "analytics/upload/ana_mix_data_uploader.hpp"
#include "platform/net/url_connection.hpp"
#include "service/http_service.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"
#include "tests/analytics/speed/speed_test_support.hpp"
#include "tests/service/service_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

class SpeedAgainstService : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    sdktest::SdkTest::SetUp();
    AnaMixDataUploader::resetForTesting();
    AnalyticsSpeedModule::resetForTesting();
    SpeedTrackHandler::resetForTesting();
    AnalyticsSpeedModule::registerModule();
    port_ = http_.bind(0);
    ASSERT_GT(port_, 0);
    base_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    sampleService().setBaseAddress(base_);
    std::ofstream(settings_) << R"({"modules": [{"key": 1}, {"key": 2, "uploadUrl": ")" << base_
                             << R"(analytics/upload"}, {"key": 3}]})";
    sampleService().setAnalyticsStrategyFile(settings_);
    serving_ = std::thread([this] { http_.serve(); });
  }
  void TearDown() override {
    AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
    AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
    platform::RunLoop::main().runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
    http_.stop();
    serving_.join();
    sdktest::SdkTest::TearDown();
    SpeedTrackHandler::resetForTesting();
    AnalyticsSpeedModule::resetForTesting();
    AnaMixDataUploader::resetForTesting();
  }
  static std::vector<std::shared_ptr<AnalyticsPersistObject>> stored() {
    platform::Error error;
    return AnaSqlitePersistHandler::getDefaultHandler()
        ->getObjectsWithCountOfTypes({AnaPersistTypeIPMonitor, AnaPersistTypeDomainMonitor}, 100, &error)
        .value_or(AnalyticsPersistObjects{});
  }

  testsupport::TemporaryFolder folder_;
  std::string settings_ = (folder_ / "strategy.json").string();
  HttpService http_{sampleService(), [](std::string_view) {}};
  int port_ = 0;
  std::string base_;
  std::thread serving_;
};

TEST_F(SpeedAgainstService, ARunOverTheServicesTargetsReachesTheServiceInTheMixedUpload) {
  auto guard = std::make_shared<speedtest::LoopbackOnlyTracker>();
  SpeedTrackHandler::getDefaultHandler()->setTracker(guard);
  AnalyticsInterface::setAnalyticsServer(base_ + "analytics/upload");
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics("device-1", std::nullopt));
  const auto module = AnalyticsSpeedModule::sharedInstance();
  ASSERT_TRUE(waitFor([&] { return module->isEnabled(); }));

  // The speed strategy's reply installs the service's targets and starts a run.
  AnaSpeedStrategyHandler::sharedInstance()->startStrategyQuery();
  ASSERT_TRUE(waitFor([] { return SpeedTrackHandler::getDefaultHandler()->speedsource() != nullptr; }));
  ASSERT_TRUE(waitFor([&] {
    AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
    return !module->isRunning() && stored().size() == 3;
  }));
  EXPECT_EQ(guard->probed(), 3);

  std::shared_ptr<NSIPMonitor> refused;
  std::shared_ptr<NSDomainMonitor> quick, slow;
  for (const auto& record : stored()) {
    if (auto ip = std::dynamic_pointer_cast<NSIPMonitor>(record)) refused = ip;
    if (auto domain = std::dynamic_pointer_cast<NSDomainMonitor>(record)) {
      (domain->destDomain.value_or("").find("slow") != std::string::npos ? slow : quick) = domain;
    }
  }
  ASSERT_TRUE(refused && quick && slow);
  EXPECT_EQ(refused->destPort, sampleService().speedTargets().refusingPort());
  EXPECT_EQ(refused->resultCode, SpeedIpConnectFailed);
  EXPECT_EQ(refused->connectTime, -1);
  for (const auto& page : {quick, slow}) {
    EXPECT_EQ(page->targetIp, "127.0.0.1");
    EXPECT_GE(page->tcpTime, 0);
    EXPECT_GE(page->netWaitTime, 0);
    const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
    ASSERT_TRUE(model.gotServerTime);
    EXPECT_EQ(page->testTime, (static_cast<int64_t>(clock_->wallTime()) + model.serverTimeDelta) * 1000)
        << "the device's time, corrected by the server's";
  }
  // The service starts its delay as the request arrives, which may be before the prober reads the
  // clock after sending: the delay lies within the send and the wait together, not always within
  // the wait alone (a loaded machine moved 5 ms of it into the send).
  EXPECT_GE(slow->reqSendTime + slow->netWaitTime, AnalyticsSpeedTargets::kDefaultSlowMilliseconds)
      << "the slow page answers after its delay";
  // The time reported holds the wait. (Not compared with the quick page's: that leant on the two
  // look-ups and connections taking alike, which a loaded machine breaks by a few milliseconds.)
  EXPECT_GE(slow->getTestElapse(), AnalyticsSpeedTargets::kDefaultSlowMilliseconds) << "the slow page's reported time";

  ASSERT_TRUE(AnaMixDataUploader::sharedInstance()->doUpload());
  ASSERT_TRUE(waitFor([] {
    return sampleService().analyticsSpeed().ipResults().size() == 1 &&
           sampleService().analyticsSpeed().domainResults().size() == 2;
  }));
  const auto delivered = sampleService().analyticsSpeed().domainResults();
  const auto& slowDelivered = delivered[0].destDomain.find("slow") != std::string::npos ? delivered[0] : delivered[1];
  EXPECT_EQ(slowDelivered.netWaitTime, slow->netWaitTime);
  EXPECT_EQ(sampleService().analyticsSpeed().ipResults()[0].resultCode, SpeedIpConnectFailed);
  EXPECT_TRUE(waitFor([] { return stored().empty(); })) << "delivered results leave the store";
}

}  // namespace
