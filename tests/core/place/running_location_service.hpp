#pragma once
// Test helper: the real vurnmap-service on a free port of 127.0.0.1 over the sample city, with
// the location service setting pointed at it while the object lives.
#include <filesystem>
#include <string>

#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace placetest {

class RunningLocationService {
 public:
  RunningLocationService()
      : process_({VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--login-port", "0", "--stats-log",
                  (log_.path() / "statistics.log").string()}) {
    const std::string first = process_.readLine(20000);
    EXPECT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    port_ = testsupport::portAtEnd(first);
    platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, platform::Value(address()));
  }
  ~RunningLocationService() {
    platform::Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, platform::Value());
    // A kept-alive connection would hold the service's stop until its idle time-out.
    platform::RunLoop::main().runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5);
    process_.stop();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  testsupport::TemporaryFolder log_;
  testsupport::ChildProcess process_;
  int port_ = 0;
};

}  // namespace placetest
