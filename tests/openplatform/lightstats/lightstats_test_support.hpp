/*
 * Gives each test a private analytics kit whose uploads end in a local server and can be read back
 * as parsed events. The fixture points the report server setting at its ReportServer, so what the
 * dispatcher sends reaches the handler, which undoes the wire form and keeps the result under a
 * mutex shared with the test's accessors. A test calls openStore() first, lets work finish with
 * settle() or eventually(), and then reads uploads().
 */
#pragma once
// The light analytics tests' surroundings: a fresh sandbox, the kit's settings back at their
// defaults, a report server on 127.0.0.1 that deciphers and records every upload, and waiting for
// the kit's queues.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/base/zlib_stream.hpp"
#include "openplatform/lightstats/brq4xn_config.hpp"
#include "openplatform/lightstats/brq4xn_data_config.hpp"
#include "openplatform/lightstats/brq4xn_dispatcher.hpp"
#include "openplatform/lightstats/brq4xn_helper.hpp"
#include "openplatform/lightstats/brq4xn_store.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/testing/http_test_server.hpp"

namespace statstest {

// One upload as the server saw it: its encoding and its events.
struct Upload {
  // The Content-Encoding header as received, or empty when there was none.
  std::string encoding;
  platform::Value events;
};

class ReportServer {
 public:
  ReportServer() {
    server_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      testsupport::HTTPTestResponse response;
      // Held for the whole request, so the status, the answer and the recorded upload belong
      // together even if the test changes them meanwhile.
      std::lock_guard lock(mutex_);
      // Requests to another path get 404 and are not recorded, so a wrong path shows up as an
      // upload that never came.
      if (request.path != "/kxconnectutil/sdk") {
        response.status = 404;
        return response;
      }
      platform::Data body(request.body.begin(), request.body.end());
      BRQ4XNHelper::ChiperRC4(body);
      const std::string encoding = request.headers.value("Content-Encoding").value_or("");
      // Undoes the sender's steps in reverse: cipher, then the four-byte length prefix, then gzip.
      // The size check keeps subspan(4) within the body.
      if (encoding == "rc4,gzip" && body.size() > 4) {
        const auto inflated =
            inflateAll(std::span<const uint8_t>(body).subspan(4), ZlibFormat::Gzip, 64u << 20);
        // A body that does not inflate is still recorded, with an empty value for its events.
        body = inflated.value_or(platform::Data());
      }
      // Recorded whatever status is set, so an upload answered with an error counts too, and so
      // does its repetition.
      uploads_.push_back({encoding, platform::parseJSON(platform::ByteView(body)).valueOr(platform::Value())});
      response.status = status_;
      if (!answer_.empty()) {
        platform::Data enciphered(answer_.begin(), answer_.end());
        BRQ4XNHelper::ChiperRC4(enciphered);
        response.body.assign(enciphered.begin(), enciphered.end());
        response.headers = {{"Content-Encoding", "RC4"}};
      }
      return response;
    });
  }

  std::string url() const { return server_.url("/"); }
  void setStatus(int status) {
    std::lock_guard lock(mutex_);
    status_ = status;
  }
  // An answer body, sent enciphered.
  void setAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Returns a copy, so the test can walk through it while further uploads arrive.
  std::vector<Upload> uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
  }
  // Takes no lock itself: uploads() does, and std::mutex cannot be locked twice by one thread.
  // Uploads of 3 and 2 events give 5.
  size_t eventsUploaded() const {
    size_t count = 0;
    for (const auto& upload : uploads()) count += upload.events.size();
    return count;
  }

 private:
  testsupport::HTTPTestServer server_;
  mutable std::mutex mutex_;
  std::vector<Upload> uploads_;
  int status_ = 200;
  std::string answer_;
};

// Polls every 5 ms against the steady clock, which changes to the system time do not affect. The
// last check after the deadline catches a condition that came true during the final sleep.
inline bool eventually(const std::function<bool()>& condition, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Fixed values that tests can compare with; fields not named here keep the defaults of BRQ4XNEnv.
inline BRQ4XNEnv testFacts() {
  BRQ4XNEnv env;
  env.deviceid = "device-1";
  env.ifv = "device-1";
  env.app_version = "2.0";
  env.timezone = "Asia/Shanghai";
  env.os_version = "7.0";
  env.resolution = "640x1136";
  return env;
}

class LightStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(VURN_TEST_SANDBOX) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run of the same test left behind, such as its database.
    std::filesystem::remove_all(root_);
    platform::Sandbox::setRoot(root_);
    platform::UserDefaults::resetStandardForTesting();
    BRQ4XNConfig::getInstance().resetForTesting();
    BRQ4XNDataConfigHolder::resetForTesting();
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting(BRQ4XNDispatcher::kReportServerSetting, server_.url());
    // Fixes the network state, so results do not depend on the machine's own connection.
    settings.setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, "cellular");
  }
  void TearDown() override {
    // The fixture lets go of its store first, while the sandbox root and the setting overrides are
    // still in force.
    store_.reset();
    BRQ4XNDataConfigHolder::resetForTesting();
    BRQ4XNConfig::getInstance().resetForTesting();
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }

  std::filesystem::path databasePath() const { return root_ / "Documents" / "corvath_analysis_qc.db"; }
  // A second call opens a new store on the same file and dispatcher, which lets a test see what
  // was persisted. The reference is to the member, so it follows such a replacement.
  std::shared_ptr<BRQ4XNStore>& openStore() {
    store_ = std::make_shared<BRQ4XNStore>(databasePath(), dispatcher_, testFacts());
    return store_;
  }
  // Both queues drained, twice over (a send queues work on the store and back).
  void settle() {
    // Needs an open store. The store is waited for before the dispatcher in each round, so work
    // handed from one to the other and back is followed through several hops.
    for (int i = 0; i < 3; ++i) {
      store_->waitUntilIdle();
      dispatcher_->queue().sync([] {});
    }
    // Catches store work queued by the last dispatcher round.
    store_->waitUntilIdle();
  }

  // Members are destroyed in reverse order, so the fixture's store and dispatcher references go
  // before the server they send to.
  std::filesystem::path root_;
  ReportServer server_;
  std::shared_ptr<BRQ4XNDispatcher> dispatcher_ = std::make_shared<BRQ4XNDispatcher>();
  std::shared_ptr<BRQ4XNStore> store_;
};

}  // namespace statstest
